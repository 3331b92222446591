// Metadata written by the writer, before the data and after it, read back by the description
// exactly as it was given: INFO tags, bext of every version, cue points with their labels,
// notes and regions, sampler loops, the instrument, acid, PEAK, and the caller's own chunks.
#include "test_support.h"
#include "wav_fixture.h"
#include "wavetools/description.hpp"
#include "wavetools/reader.hpp"
#include "wavetools/writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using testing_support::scratch_dir;

namespace
{

// Everything of a metadata value, as text, so that two compare whole.
std::string text_of(const wavetools::metadata& m)
{
    // The text is only for comparing two values, so its layout is free, but a field left out here
    // is a field no test compares. Floats go out with the stream's default six significant digits,
    // which the values in everything() fit exactly.
    std::ostringstream t;
    for (const wavetools::info_entry& e : m.info)
        t << "INFO " << e.id << "=" << e.text << "|";
    if (m.bext) {
        // An unset time reference or version prints as 0, so the text cannot tell unset from zero.
        // BextOfEachVersionAndInfoTextsOfEveryLength looks at the version's optional itself for
        // that reason.
        const wavetools::bext_fields& b = *m.bext;
        t << "bext " << b.description << "|" << b.originator << "|" << b.originator_reference << "|"
          << b.origination_date << "|" << b.origination_time << "|" << b.time_reference.value_or(0)
          << "|" << b.version.value_or(0) << "|" << b.umid << "|";
        // Here unset has its own mark, "-", so a loudness figure that comes back as 0 where none
        // was given changes the text. The order is fixed, so two figures swapped show up as well.
        for (const auto& f : {b.loudness_value, b.loudness_range, b.max_true_peak_level,
                              b.max_momentary_loudness, b.max_short_term_loudness})
            t << (f ? std::to_string(*f) : "-") << ",";
        for (const std::string& line : b.coding_history)
            t << line << "/";
        t << "|";
    }
    // The label and the note are optional each on its own, and the "-" keeps their places: a label
    // read back as a note gives "- start" for "start -".
    for (const wavetools::cue_point& c : m.cues)
        t << "cue " << c.id << "@" << c.frame << " " << c.label.value_or("-") << " "
          << c.note.value_or("-") << "|";
    for (const wavetools::cue_region& r : m.regions)
        t << "region " << r.id << "@" << r.frame.value_or(0) << "+" << r.length << " " << r.purpose
          << " " << r.text << "|";
    // The declared count is printed beside the loops, so a count that disagrees with the list
    // shows even when the loops themselves match.
    if (m.sampler) {
        t << "smpl " << m.sampler->unity_note << " " << m.sampler->pitch_fraction << " "
          << m.sampler->period_ns << " " << m.sampler->loops_declared;
        for (const wavetools::sampler_loop& l : m.sampler->loops)
            t << " [" << l.id << " " << l.type << " " << l.start << " " << l.end << " "
              << l.fraction << " " << l.play_count << "]";
        t << "|";
    }
    if (m.instrument) {
        // The casts matter: a field of a one-byte type would be streamed as a character, and a
        // zero would put a NUL into the text.
        const wavetools::instrument_fields& i = *m.instrument;
        t << "inst " << int(i.unshifted_note) << " " << int(i.fine_tune_cents) << " "
          << int(i.gain_db) << " " << int(i.low_note) << " " << int(i.high_note) << " "
          << int(i.low_velocity) << " " << int(i.high_velocity) << "|";
    }
    // An unset root note prints as 999, so it differs from a note of 0.
    if (m.acid)
        t << "acid " << m.acid->one_shot << " " << m.acid->root_note.value_or(999) << " "
          << m.acid->beats << " " << m.acid->meter_numerator << "/" << m.acid->meter_denominator
          << " " << m.acid->tempo << "|";
    if (m.peak) {
        t << "PEAK " << m.peak->version;
        for (const wavetools::peak_entry& p : m.peak->peaks)
            t << " " << p.channel << ":" << p.value << "@" << p.frame;
        t << "|";
    }
    return t.str();
}

// Builds an INFO entry from a literal. `id` must hold at least four characters, for exactly four
// are copied whatever its length.
wavetools::info_entry info(const char* id, std::string text)
{
    // The braces zero the entry first. text_of streams the id as a C string and memcpy brings no
    // terminator, so the zero after the four characters has to come from here.
    wavetools::info_entry e{};
    std::memcpy(e.id, id, 4);
    e.text = std::move(text);
    return e;
}

// A value with something in every field the writer writes.
wavetools::metadata everything()
{
    wavetools::metadata m;
    // The texts are 11, 3, 0 and 4 bytes long: the accented letters take two bytes each in UTF-8.
    // Odd, even and empty texts thus stand in one list, where a wrong pad or length would displace
    // the entries after it.
    m.info = {info("INAM", "Titre \xc3\xa9t\xc3\xa9"), info("IART", "odd"), info("ICMT", ""),
              info("ISFT", "even")};
    wavetools::bext_fields b;
    // 256 characters fill the description field to its last byte, which leaves no room for a
    // terminator: the reader has to stop at the field's width.
    b.description = std::string(256, 'd');
    b.originator = "wavetools";
    b.originator_reference = "ref-123";
    b.origination_date = "2027-01-04";
    b.origination_time = "05:40:00";
    // The value needs more than 32 bits, with 1 in the high half and 7 in the low one, so a lost
    // half or two halves swapped changes what is read.
    b.time_reference = 0x1'0000'0007ull;
    b.version = 2;
    // 6 and 122 hex digits make 128, the 64 bytes of a full UMID.
    b.umid = "0a0b0c" + std::string(122, '1');
    // Loudness is in hundredths, so -2300 is -23.00. The momentary maximum is not set at all and
    // has to come back unset among four figures that are, which text_of shows as "-".
    b.loudness_value = -2300;
    b.loudness_range = 450;
    b.max_true_peak_level = -100;
    b.max_short_term_loudness = -1800;
    b.coding_history = {"A=PCM,F=48000,W=16,M=stereo", "T=wavetools"};
    m.bext = b;
    // One cue point has a label alone, one a note alone and one both. Frame 2999 is the last of
    // the 3000 the test writes.
    m.cues = {{1, 0, "start", {}}, {2, 1500, {}, "a note"}, {3, 2999, "end", "last"}};
    // This region shares id 2 and frame 1500 with a cue point above, so no cue point has to be
    // added for it.
    wavetools::cue_region r;
    r.id = 2;
    r.frame = 1500;
    r.length = 700;
    std::memcpy(r.purpose, "rgn ", 4);
    r.text = "verse";
    wavetools::cue_region lone; // whose cue point the writer adds
    // No cue point above has id 9. Its id and frame are repeated in as_read, and the two places
    // must change together.
    lone.id = 9;
    lone.frame = 100;
    lone.length = 5;
    std::memcpy(lone.purpose, "mark", 4);
    lone.text = "x";
    m.regions = {r, lone};
    wavetools::sampler_fields s;
    s.unity_note = 60;
    // The top bit is set, so a value that passed through a signed 32-bit integer would print as a
    // negative number.
    s.pitch_fraction = 0x80000000u;
    // One sample at 48000 Hz lasts 1000000000 / 48000 = 20833 ns, the rate the test writes with.
    s.period_ns = 20833;
    s.loops = {{0, 0, 10, 2000, 0, 0}, {1, 1, 100, 200, 7, 3}};
    // Must equal the number of loops above, since text_of compares the count as well as the loops.
    s.loops_declared = 2;
    m.sampler = s;
    // The negative values show whether signs survive: -5 read as an unsigned byte would print as
    // 251.
    m.instrument = wavetools::instrument_fields{60, -5, -3, 0, 127, 1, 127};
    wavetools::acid_fields a;
    a.one_shot = true;
    a.root_note = 57;
    a.beats = 8;
    a.meter_denominator = 4;
    a.meter_numerator = 3;
    a.tempo = 128.5f;
    m.acid = a;
    // One entry for each of the two channels the test writes. 0.5 and 0.25 are exact in a float,
    // so they print the same after the round trip.
    m.peak = wavetools::peak_fields{1, {{0, 0.5f, 12}, {1, 0.25f, 34}}};
    return m;
}

// What the reader gives for `m`: the lone region's cue point among the cues.
std::string as_read(wavetools::metadata m)
{
    // The added cue point comes last and has neither label nor note. text_of keeps the order of
    // the cues, so its place counts. `m` is a copy, and the caller's value stays as it was.
    m.cues.push_back({9, 100, {}, {}});
    return text_of(m);
}

wavetools::description described(const std::string& path)
{
    wavetools::description d;
    const wavetools::error e = wavetools::describe(path.c_str(), d);
    // EXPECT and not ASSERT, which only a function returning void can use. After a failure the
    // caller goes on with whatever `d` holds.
    EXPECT_FALSE(e) << e.message;
    return d;
}

std::vector<std::string> tags_of(const wavetools::description& d)
{
    // The tags keep the order of the description's chunks, so a tag's position tells whether it
    // stands before or after the data.
    std::vector<std::string> tags;
    for (const wavetools::chunk& c : d.chunks)
        tags.emplace_back(c.tag);
    return tags;
}

} // namespace

// Four runs over one path: the metadata given in the options or added after the samples, and the
// frame count announced or left for the writer to find out. All four must read back alike; only
// the place of the chunks differs.
TEST(LibraryMetadataWriting, WhatIsWrittenIsReadBackBeforeAndAfterTheData)
{
    scratch_dir dir;
    const std::string path = dir.path("m.wav").string();
    const std::vector<std::int16_t> frames(2 * 3000, 7);
    wavetools::chunk_bytes ixml;
    std::memcpy(ixml.tag, "iXML", 4);
    const std::string xml = "<BWFXML><PROJECT>p</PROJECT></BWFXML>"; // odd length
    ixml.bytes.assign(xml.begin(), xml.end());
    for (const bool at_end : {false, true}) {
        for (const bool announced : {false, true}) {
            wavetools::writer_options o;
            o.channels = 2;
            o.rate = 48000;
            if (announced)
                o.frames = 3000;
            if (!at_end) {
                o.metadata = everything();
                o.chunks = {ixml};
            }
            wavetools::writer w = wavetools::writer::create(path.c_str(), o);
            ASSERT_TRUE(w.write(frames.data(), 3000)) << w.error().message;
            // The late metadata has to go in between the last write and finish, which completes
            // the file.
            if (at_end) {
                ASSERT_TRUE(w.add_metadata(everything(), {ixml})) << w.error().message;
            }
            ASSERT_TRUE(w.finish()) << w.error().message;
            const wavetools::description d = described(path);
            // The two flags after the message print as digits: "01" is metadata before the data
            // with the frames announced.
            EXPECT_EQ(text_of(d.metadata), as_read(everything())) << at_end << announced;
            EXPECT_EQ(d.frames, 3000u);
            const std::vector<std::string> tags = tags_of(d);
            // find returns positions in the list of tags, so comparing two iterators compares the
            // order of the chunks in the file.
            const auto data = std::find(tags.begin(), tags.end(), "data");
            const auto list = std::find(tags.begin(), tags.end(), "LIST");
            const auto x = std::find(tags.begin(), tags.end(), "iXML");
            ASSERT_NE(x, tags.end());
            EXPECT_EQ(list < data, !at_end);
            EXPECT_EQ(x < data, !at_end);
            // The caller's chunk as it gave it, and the RIFF size the whole file less 8.
            const std::vector<unsigned char> file = testing_support::read_bytes(path);
            for (const wavetools::chunk& c : d.chunks)
                if (std::string(c.tag) == "iXML") {
                    // The text is 37 bytes, so a pad byte follows it in the file. The size must
                    // say 37 and not 38, or a reader would take the pad for content.
                    EXPECT_EQ(c.size, xml.size());
                    // A chunk's offset is that of its header: four bytes of tag and four of size
                    // come before the payload.
                    EXPECT_EQ(std::string(file.begin() + std::ptrdiff_t(c.offset + 8),
                                          file.begin() + std::ptrdiff_t(c.offset + 8 + c.size)),
                              xml);
                }
            // The size is little-endian in bytes 4 to 7. The last byte is widened to unsigned
            // before its shift, since a byte of 0x80 or more shifted by 24 would not fit an int.
            const std::uint32_t riff =
                file[4] | file[5] << 8 | file[6] << 16 | std::uint32_t(file[7]) << 24;
            EXPECT_EQ(riff, file.size() - 8);
        }
    }
}

// A bext's version is kept where it is given. Where it is unset the writer chooses: 1 without
// loudness, 2 as soon as one loudness figure is set, since loudness fields came with version 2.
TEST(LibraryMetadataWriting, BextOfEachVersionAndInfoTextsOfEveryLength)
{
    scratch_dir dir;
    const std::string path = dir.path("b.wav").string();
    struct bext_case {
        std::optional<std::uint16_t> version;
        bool loudness;
        std::uint16_t read_version;
    };
    for (const bext_case c : {bext_case{0, false, 0}, bext_case{1, false, 1},
                              bext_case{{}, false, 1}, bext_case{{}, true, 2}}) {
        wavetools::writer_options o;
        wavetools::bext_fields b;
        b.description = "d";
        b.version = c.version;
        if (c.loudness)
            b.loudness_range = 12;
        o.metadata.bext = b;
        // Six entries of one id, with texts of 0 to 5 bytes: "", "b", "cc" up to "fffff". Each
        // length has its own letter, so an entry lost, merged or out of order shows in the
        // comparison below.
        for (std::size_t n = 0; n < 6; ++n)
            o.metadata.info.push_back(info("ICMT", std::string(n, 'a' + char(n))));
        const std::vector<std::int16_t> one(1);
        wavetools::writer w = wavetools::writer::create(path.c_str(), o);
        ASSERT_TRUE(w.write(one.data(), 1));
        ASSERT_TRUE(w.finish()) << w.error().message;
        const wavetools::description d = described(path);
        ASSERT_TRUE(d.metadata.bext);
        // An optional compared with a plain value is equal only if it is set, so this also checks
        // that a version was read.
        EXPECT_EQ(d.metadata.bext->version, c.read_version);
        EXPECT_EQ(d.metadata.bext->loudness_range.has_value(), c.loudness);
        // In the last case the bext is version 2 with only its range set: the integrated loudness
        // beside it must read as unset and not as 0.
        EXPECT_FALSE(d.metadata.bext->loudness_value);
        ASSERT_EQ(d.metadata.info.size(), 6u);
        for (std::size_t n = 0; n < 6; ++n)
            EXPECT_EQ(d.metadata.info[n].text, std::string(n, 'a' + char(n)));
    }
}

// Metadata that does not fit its field fails already in create, and the error's path then names
// the field instead of a file. The writer must leave no file behind, even after finish is called
// on it.
TEST(LibraryMetadataWriting, WhatCannotBeWrittenIsRefused)
{
    scratch_dir dir;
    const std::string path = dir.path("r.wav").string();
    struct refusal {
        const char* field;
        wavetools::bext_fields bext;
    };
    // Each value breaks one limit: 33 characters where the originator holds 32, a digit that is
    // not hexadecimal, and 130 digits, 65 bytes, where a UMID has 64.
    wavetools::bext_fields long_originator;
    long_originator.originator = std::string(33, 'o');
    wavetools::bext_fields bad_umid;
    bad_umid.umid = "0g";
    wavetools::bext_fields long_umid;
    long_umid.umid = std::string(130, '0');
    for (const refusal& c : {refusal{"bext originator", long_originator},
                             refusal{"bext UMID", bad_umid}, refusal{"bext UMID", long_umid}}) {
        wavetools::writer_options o;
        o.metadata.bext = c.bext;
        wavetools::writer w = wavetools::writer::create(path.c_str(), o);
        EXPECT_EQ(w.error().what, wavetools::fault::bad_metadata);
        EXPECT_EQ(w.error().path, c.field);
        EXPECT_FALSE(w.finish());
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // After the data of a pipe: refused, for its sizes went out first.
    std::vector<unsigned char> out;
    // The sink appends to the vector that `user` points to and reports all n bytes as taken. `out`
    // must therefore outlive the writer.
    const auto keep = [](void* user, const void* b, std::size_t n) -> long long {
        auto* v = static_cast<std::vector<unsigned char>*>(user);
        v->insert(v->end(), static_cast<const unsigned char*>(b),
                  static_cast<const unsigned char*>(b) + n);
        return static_cast<long long>(n);
    };
    // The second callback is null: the output can only be appended to, and what has gone out
    // cannot be corrected.
    wavetools::writer w = wavetools::writer::create_io({keep, nullptr, &out}, {});
    EXPECT_FALSE(w.add_metadata(everything()));
    EXPECT_EQ(w.error().what, wavetools::fault::chunks_after_stream);
}

namespace
{

// A chunk with its pad byte where its payload is odd.
wav_fixture::bytes padded(const std::string& tag, const std::string& payload)
{
    // The pad goes on after the chunk is built, so it is never part of the payload handed over.
    wav_fixture::bytes b =
        wav_fixture::chunk(tag, wav_fixture::bytes(payload.begin(), payload.end()));
    if (payload.size() % 2 != 0)
        b.push_back(0);
    return b;
}

// Each chunk of the file but the container's own, as its tag and body, in order.
std::vector<std::string> bodies(const std::string& path)
{
    // Gives entries such as "abcd:odd", cut to each chunk's own size, so pad bytes are left out of
    // the comparison.
    const wavetools::description d = described(path);
    const std::vector<unsigned char> file = testing_support::read_bytes(path);
    std::vector<std::string> out;
    for (const wavetools::chunk& c : d.chunks) {
        const std::string tag(c.tag);
        // These chunks depend on the samples and the format, which a rewrite changes; the others
        // can be compared between source and result.
        if (tag == "fmt " || tag == "fact" || tag == "data" || tag == "JUNK")
            continue;
        out.push_back(tag + ":" +
                      std::string(file.begin() + std::ptrdiff_t(c.offset + 8),
                                  file.begin() + std::ptrdiff_t(c.offset + 8 + c.size)));
    }
    return out;
}

} // namespace

// The samples come from the test and the other chunks from an open reader passed as chunks_of, in
// the middle of its own reading. Afterwards the reader must continue from the frame it had
// reached.
TEST(LibraryMetadataWriting, AFileRewrittenKeepsEveryChunkItDoesNotReplace)
{
    // Unknown chunks of odd and even sizes before and after the data, an INFO list, iXML:
    // rewritten with new samples they all come back byte for byte, in their order; with new
    // tags the INFO list alone is the writer's.
    scratch_dir dir;
    const std::string source = dir.path("source.wav").string();
    wav_fixture::format f;
    f.channels = 2;
    wav_fixture::bytes file = wav_fixture::riff_and_fmt(f);
    wav_fixture::add(file, padded("abcd", "odd"));
    // The strings with zero bytes are given their lengths, for without them each would end at its
    // first zero. The list is "INFO", then INAM with size 4 and the text "old" with its
    // terminator.
    wav_fixture::add(file,
                     padded("LIST", std::string("INFO") + "INAM" + std::string("\x04\0\0\0", 4) +
                                        std::string("old\0", 4)));
    wav_fixture::add(file, padded("iXML", "<x/>"));
    wav_fixture::add(file, wav_fixture::chunk("data", wav_fixture::pcm16({1, -1, 2, -2})));
    wav_fixture::add(file, padded("zzzz", "z"));
    wav_fixture::add(file, padded("id3 ", std::string("ID3\x03\0\0\0\0\0\0", 10)));
    // The RIFF size can be filled in only now, when the last chunk is in. It counts everything
    // after its own eight bytes of tag and size.
    const std::uint32_t riff = std::uint32_t(file.size() - 8);
    for (int i = 0; i < 4; ++i)
        file[4 + std::size_t(i)] = static_cast<unsigned char>(riff >> (8 * i));
    testing_support::write_bytes(source, file);
    const std::vector<std::string> before = bodies(source);
    // In order: abcd, LIST, iXML, zzzz and id3. The steps below rely on LIST being the second.
    ASSERT_EQ(before.size(), 5u);

    const std::vector<std::int16_t> samples = {9, -9, 8, -8, 7, -7};
    const std::vector<unsigned char> bytes = testing_support::read_bytes(source);
    for (const bool retag : {false, true}) {
        // `announced` chooses two things at once: the reader over memory goes with a known frame
        // count, the one over a path with an unknown one.
        for (const bool announced : {false, true}) {
            // From a path, and from memory, whose reads go through the source the chunks are
            // read from.
            wavetools::reader r = announced
                                      ? wavetools::reader::open_memory(bytes.data(), bytes.size())
                                      : wavetools::reader::open(source.c_str());
            ASSERT_TRUE(r.is_open());
            std::vector<std::int16_t> first(2);
            ASSERT_EQ(r.read(first.data(), 1), 1u); // the reader goes on where it was
            wavetools::writer_options o;
            o.channels = 2;
            // The writer gets a pointer, so the reader has to be alive while the writer uses it.
            o.chunks_of = &r;
            if (announced)
                o.frames = 3;
            if (retag)
                o.metadata.info = {info("INAM", "new")};
            const std::string out = dir.path("out.wav").string();
            wavetools::writer w = wavetools::writer::create(out.c_str(), o);
            ASSERT_TRUE(w.write(samples.data(), 3)) << w.error().message;
            ASSERT_TRUE(w.finish()) << w.error().message;
            std::vector<std::int16_t> rest(2);
            ASSERT_EQ(r.read(rest.data(), 1), 1u);
            // The source's second frame: taking the chunks did not move the reader's position in
            // the samples.
            EXPECT_EQ(rest, (std::vector<std::int16_t>{2, -2}));
            std::vector<std::string> expected = before;
            if (retag) {
                // The kept LIST goes, and the writer's own stands first, ahead of abcd, because
                // the writer puts its metadata before the chunks it keeps. The other four hold
                // their order.
                expected.erase(expected.begin() + 1);
                expected.insert(expected.begin(), "LIST:" + std::string("INFO") + "INAM" +
                                                      std::string("\x04\0\0\0", 4) +
                                                      std::string("new\0", 4));
            }
            EXPECT_EQ(bodies(out), expected) << retag << announced;
            wavetools::reader back = wavetools::reader::open(out.c_str());
            std::vector<std::int16_t> got(6);
            ASSERT_EQ(back.read(got.data(), 3), 3u);
            EXPECT_EQ(got, samples);
        }
    }
    // A chunk of the caller's takes the place of the kept one of its tag.
    {
        wavetools::reader r = wavetools::reader::open(source.c_str());
        wavetools::writer_options o;
        o.channels = 2;
        o.chunks_of = &r;
        wavetools::chunk_bytes x;
        std::memcpy(x.tag, "iXML", 4);
        x.bytes = {'<', 'y', '/', '>'};
        o.chunks = {x};
        const std::string out = dir.path("out.wav").string();
        wavetools::writer w = wavetools::writer::create(out.c_str(), o);
        ASSERT_TRUE(w.write(samples.data(), 3));
        ASSERT_TRUE(w.finish());
        const std::vector<std::string> got = bodies(out);
        // The two counts work together: one chunk has the new body, and only one iXML exists at
        // all, so the old "<x/>" is gone.
        EXPECT_EQ(std::count(got.begin(), got.end(), "iXML:<y/>"), 1);
        EXPECT_EQ(std::count_if(got.begin(), got.end(),
                                [](const std::string& b) { return b.rfind("iXML:", 0) == 0; }),
                  1);
    }
    // A pipe's chunks cannot be read again: refused, and the reader goes on.
    struct pipe_view {
        // A source that only moves forward: `at` is how far it has been read, and once everything
        // is taken read returns 0, which marks the end.
        const std::vector<unsigned char>* b;
        std::size_t at = 0;
        static long long read(void* me, void* to, std::size_t n)
        {
            auto* p = static_cast<pipe_view*>(me);
            const std::size_t k = std::min(n, p->b->size() - p->at);
            std::memcpy(to, p->b->data() + p->at, k);
            p->at += k;
            return static_cast<long long>(k);
        }
    } pipe{&bytes};
    wavetools::reader piped = wavetools::reader::open_io({pipe_view::read, nullptr, &pipe});
    std::vector<wavetools::chunk_bytes> kept;
    // Asking for the chunks is an error here, yet it must not use up any of the stream: the read
    // below still gets both frames.
    EXPECT_EQ(piped.chunks(kept).what, wavetools::fault::chunks_unreadable);
    std::vector<std::int16_t> two(4);
    EXPECT_EQ(piped.read(two.data(), 2), 2u);
    wavetools::writer_options o;
    o.chunks_of = &piped;
    // The same fault reaches the caller through the writer, which reports it from create.
    const wavetools::writer refused = wavetools::writer::create(dir.path("x.wav").c_str(), o);
    EXPECT_EQ(refused.error().what, wavetools::fault::chunks_unreadable);
}

// The file is written twice with the same samples: once plain, to be measured, and once with the
// bext filled from that measurement. The bext goes in through the options, so the figures must be
// known before the second writer is created.
TEST(LibraryMetadataWriting, TheLevelsFillABextsLoudness)
{
    // Five seconds of a 1 kHz sine at -20 dBFS in stereo, measured, then written with its
    // loudness in a bext: each figure back to the hundredth; silence's left unset.
    scratch_dir dir;
    const std::string path = dir.path("tone.wav").string();
    // An amplitude of 0.1 is 20 * log10(0.1) = -20 dB. With 0.0 there is no level to measure.
    for (const double amplitude : {0.1, 0.0}) {
        std::vector<float> frames(2 * 48000 * 5);
        // `i` counts frames, and both channels get the same sample, so their energies add up.
        for (std::size_t i = 0; i < frames.size() / 2; ++i)
            frames[2 * i] = frames[2 * i + 1] =
                float(amplitude * std::sin(2 * 3.141592653589793 * 1000 * double(i) / 48000));
        wavetools::writer_options o;
        o.channels = 2;
        o.rate = 48000;
        o.format = wavetools::sample_format::float32;
        {
            wavetools::writer w = wavetools::writer::create(path.c_str(), o);
            ASSERT_TRUE(w.write(frames.data(), frames.size() / 2));
            ASSERT_TRUE(w.finish());
        }
        wavetools::description d;
        wavetools::describe_options levels;
        levels.levels = true;
        ASSERT_FALSE(wavetools::describe(path.c_str(), d, levels));
        ASSERT_TRUE(d.loudness);
        wavetools::bext_fields b;
        // The version is left to the writer and is read back as 2 below, for silence too, although
        // its loudness value stays unset.
        wavetools::set_bext_loudness(b, *d.loudness);
        o.metadata.bext = b;
        const std::string tagged = dir.path("tagged.wav").string();
        {
            wavetools::writer w = wavetools::writer::create(tagged.c_str(), o);
            ASSERT_TRUE(w.write(frames.data(), frames.size() / 2));
            ASSERT_TRUE(w.finish());
        }
        const wavetools::description back = described(tagged);
        ASSERT_TRUE(back.metadata.bext);
        EXPECT_EQ(back.metadata.bext->version, 2u);
        if (amplitude > 0) {
            EXPECT_NEAR(d.loudness->integrated, -20.0, 0.1); // two channels of -23
            // The field holds hundredths, rounded to the nearest: -20.026 would be stored as
            // -2003. Comparing with the measured figure, and not with -20, keeps the meter's own
            // tolerance out of this check.
            EXPECT_EQ(back.metadata.bext->loudness_value,
                      std::int16_t(std::lround(d.loudness->integrated * 100)));
            EXPECT_EQ(back.metadata.bext->max_true_peak_level,
                      std::int16_t(std::lround(d.loudness->true_peak * 100)));
        } else {
            EXPECT_FALSE(back.metadata.bext->loudness_value);
        }
    }
}
