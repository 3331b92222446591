// The description through the C interface holds every fact the C++ one holds, on every
// fixture, with the peaks, the levels and the loudness.
#include "library_support.h"
#include "test_support.h"
#include "wavetools/description.h"
#include "wavetools/description.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

using namespace testing_support;

namespace
{

// Two doubles alike: equal, or both NaN.
void expect_same(double c, double cpp, const std::string& what)
{
    // NaN is unequal even to itself, so EXPECT_EQ would fail on two NaNs that agree. The branch is
    // chosen by the C++ value: a NaN there demands a NaN from C, and a number there makes a NaN
    // from C fail in the EXPECT_EQ.
    if (std::isnan(cpp))
        EXPECT_TRUE(std::isnan(c)) << what;
    else
        EXPECT_EQ(c, cpp) << what;
}

// A std::string cannot be made from a null pointer, so null becomes a visible word. A null from C
// therefore fails against an empty C++ string instead of passing for it or ending the program.
std::string text_of(const char* c)
{
    return c != nullptr ? c : "(null)";
}

// Takes the lists and the optional parts of m in turn and asks the C description for the same
// index or part. An ASSERT that fails leaves this function only, so compare() still goes on to the
// peaks, levels and loudness.
void compare_metadata(const wt_description* c, const wavetools::metadata& m,
                      const std::string& name)
{
    // The counts are asserted before the loop because one index then serves both sides; with
    // unequal counts it would run past the shorter one. The lists below keep the same order.
    ASSERT_EQ(wt_description_count(c, WT_LIST_INFO), m.info.size()) << name;
    for (std::size_t i = 0; i < m.info.size(); ++i) {
        // The caller states the struct's size in its first member before the call. A size that is
        // too small is refused, as the last test shows with a size of 1.
        wt_info info{sizeof info, {}, nullptr};
        ASSERT_EQ(wt_description_info(c, i, &info), WT_OK);
        EXPECT_STREQ(info.id, m.info[i].id) << name;
        EXPECT_EQ(text_of(info.text), m.info[i].text) << name;
    }
    // The index just past the end has to be refused, not answered with an empty entry. For a file
    // without INFO entries this is index 0, so the empty list is tried too.
    wt_info past{sizeof past, {}, nullptr};
    EXPECT_EQ(wt_description_info(c, m.info.size(), &past), WT_ERROR_BAD_ARGUMENT);

    wt_bext bext{};
    bext.size = sizeof bext;
    // Presence is compared as a truth value: where C++ holds no bext the C call must return
    // something other than WT_OK. The sampler, instrument, acid, peak chunk and loudness are
    // compared the same way.
    ASSERT_EQ(wt_description_bext(c, &bext) == WT_OK, m.bext.has_value()) << name;
    if (m.bext) {
        const wavetools::bext_fields& b = *m.bext;
        EXPECT_EQ(text_of(bext.description), b.description);
        EXPECT_EQ(text_of(bext.originator), b.originator);
        EXPECT_EQ(text_of(bext.originator_reference), b.originator_reference);
        EXPECT_EQ(text_of(bext.origination_date), b.origination_date);
        EXPECT_EQ(text_of(bext.origination_time), b.origination_time);
        // An optional of the C++ side is a flag and a plain number in C. Where the optional is
        // empty the flag must be 0 and the number 0 as well, which is what value_or(0) asks for.
        EXPECT_EQ(bext.has_time_reference != 0, b.time_reference.has_value());
        EXPECT_EQ(bext.time_reference, b.time_reference.value_or(0));
        EXPECT_EQ(bext.version, b.version.value_or(0));
        EXPECT_EQ(text_of(bext.umid), b.umid);
        EXPECT_EQ(bext.has_loudness_value != 0, b.loudness_value.has_value());
        EXPECT_EQ(bext.loudness_value, b.loudness_value.value_or(0));
        EXPECT_EQ(bext.max_true_peak_level, b.max_true_peak_level.value_or(0));
        // The coding history is a list of its own in the C interface, not a member of wt_bext, so
        // it is counted and read line by line. It is looked at only where there is a bext.
        ASSERT_EQ(wt_description_count(c, WT_LIST_CODING_HISTORY), b.coding_history.size());
        for (std::size_t i = 0; i < b.coding_history.size(); ++i)
            EXPECT_EQ(text_of(wt_description_coding_history(c, i)), b.coding_history[i]);
    }

    ASSERT_EQ(wt_description_count(c, WT_LIST_CUES), m.cues.size()) << name;
    for (std::size_t i = 0; i < m.cues.size(); ++i) {
        wt_cue cue{};
        cue.size = sizeof cue;
        ASSERT_EQ(wt_description_cue(c, i, &cue), WT_OK);
        EXPECT_EQ(cue.id, m.cues[i].id);
        EXPECT_EQ(cue.frame, m.cues[i].frame);
        // A cue without a label gives a null pointer, which is not the same as an empty label, so
        // presence is checked before the text.
        EXPECT_EQ(cue.label != nullptr, m.cues[i].label.has_value());
        if (m.cues[i].label) {
            EXPECT_EQ(text_of(cue.label), *m.cues[i].label);
        }
        // For the note only presence is compared, not its text.
        EXPECT_EQ(cue.note != nullptr, m.cues[i].note.has_value());
    }
    ASSERT_EQ(wt_description_count(c, WT_LIST_REGIONS), m.regions.size()) << name;
    for (std::size_t i = 0; i < m.regions.size(); ++i) {
        wt_region r{};
        r.size = sizeof r;
        ASSERT_EQ(wt_description_region(c, i, &r), WT_OK);
        EXPECT_EQ(r.id, m.regions[i].id);
        EXPECT_EQ(r.length, m.regions[i].length);
        EXPECT_EQ(r.frame, m.regions[i].frame.value_or(0));
        EXPECT_STREQ(r.purpose, m.regions[i].purpose);
        EXPECT_EQ(text_of(r.text), m.regions[i].text);
    }
    wt_sampler sampler{};
    sampler.size = sizeof sampler;
    ASSERT_EQ(wt_description_sampler(c, &sampler) == WT_OK, m.sampler.has_value()) << name;
    if (m.sampler) {
        EXPECT_EQ(sampler.unity_note, m.sampler->unity_note);
        // The number of loops the sampler declares is a fact apart from the number of loops
        // listed, so each is compared with its own counterpart.
        EXPECT_EQ(sampler.loops_declared, m.sampler->loops_declared);
        ASSERT_EQ(wt_description_count(c, WT_LIST_LOOPS), m.sampler->loops.size());
        for (std::size_t i = 0; i < m.sampler->loops.size(); ++i) {
            wt_loop loop{};
            loop.size = sizeof loop;
            ASSERT_EQ(wt_description_loop(c, i, &loop), WT_OK);
            EXPECT_EQ(loop.start, m.sampler->loops[i].start);
            EXPECT_EQ(loop.end, m.sampler->loops[i].end);
            EXPECT_EQ(loop.play_count, m.sampler->loops[i].play_count);
        }
    }
    wt_instrument inst{};
    inst.size = sizeof inst;
    ASSERT_EQ(wt_description_instrument(c, &inst) == WT_OK, m.instrument.has_value()) << name;
    if (m.instrument) {
        EXPECT_EQ(inst.gain_db, m.instrument->gain_db);
        EXPECT_EQ(inst.high_velocity, m.instrument->high_velocity);
    }
    wt_acid acid{};
    acid.size = sizeof acid;
    ASSERT_EQ(wt_description_acid(c, &acid) == WT_OK, m.acid.has_value()) << name;
    if (m.acid) {
        // The C field is compared in double, so it must hold exactly the widened C++ value, with
        // no rounding allowed for.
        EXPECT_EQ(acid.tempo, double(m.acid->tempo));
    }
    unsigned version = 0;
    ASSERT_EQ(wt_description_peak_chunk(c, &version) == WT_OK, m.peak.has_value()) << name;
    if (m.peak) {
        EXPECT_EQ(version, m.peak->version);
        ASSERT_EQ(wt_description_count(c, WT_LIST_PEAK_CHUNK), m.peak->peaks.size());
    }
}

// Compares the format, the refusal, the chunks, the metadata and then what was measured. Both
// descriptions must come from the same file with the same options, or the measured lists differ in
// length. A failed ASSERT returns from here to the test, which still closes its description.
void compare(const wt_description* c, const wavetools::description& d, const std::string& name)
{
    wt_description_format f{};
    f.size = sizeof f;
    ASSERT_EQ(wt_description_format_of(c, &f), WT_OK) << name;
    // The containers are compared by number, so the C constants and the C++ enumerators must keep
    // the same values; a new one has to be added to both at the same place. The encodings below
    // are held to the same rule.
    EXPECT_EQ(f.container, static_cast<int>(d.container)) << name;
    EXPECT_STREQ(wt_container_name(f.container), wavetools::to_string(d.container));
    EXPECT_EQ(f.audio_format, d.audio_format) << name;
    EXPECT_EQ(f.sub_format, d.sub_format) << name;
    // The C flag is the reverse of the C++ member: decoded is set exactly where there is no
    // refusal.
    EXPECT_EQ(f.decoded != 0, !d.refusal) << name;
    if (d.encoding) {
        EXPECT_EQ(f.encoding, static_cast<int>(*d.encoding)) << name;
        EXPECT_EQ(text_of(f.encoding_name),
                  wavetools::to_string(*d.encoding, d.bits, d.big_endian));
    }
    EXPECT_EQ(f.channels, d.channels) << name;
    EXPECT_EQ(f.channel_mask, d.channel_mask.value_or(0)) << name;
    EXPECT_EQ(f.valid_bits, d.valid_bits.value_or(0)) << name;
    EXPECT_EQ(f.rate, d.rate) << name;
    EXPECT_EQ(f.bits, d.bits) << name;
    EXPECT_EQ(f.block_align, d.block) << name;
    EXPECT_EQ(f.byte_rate, d.byte_rate) << name;
    EXPECT_EQ(f.expected_byte_rate, d.expected_byte_rate) << name;
    EXPECT_EQ(f.frames, d.frames) << name;
    EXPECT_EQ(f.frames_held, d.frames_held) << name;
    EXPECT_EQ(f.file_size, d.file_size.value_or(0)) << name;
    EXPECT_EQ(f.fact_frames, d.metadata.fact_frames.value_or(0)) << name;
    EXPECT_EQ(f.peak_first, d.peak_span.first) << name;
    EXPECT_EQ(f.peak_end, d.peak_span.end) << name;
    wt_error_facts refusal{};
    refusal.size = sizeof refusal;
    // The call's return value is the refusal's own code, not a report on whether the call worked,
    // so it is compared with the C++ code even where nothing was refused.
    EXPECT_EQ(wt_description_refusal(c, &refusal), static_cast<int>(d.refusal.code)) << name;

    ASSERT_EQ(wt_description_count(c, WT_LIST_CHUNKS), d.chunks.size()) << name;
    for (std::size_t i = 0; i < d.chunks.size(); ++i) {
        wt_chunk chunk{};
        chunk.size = sizeof chunk;
        ASSERT_EQ(wt_description_chunk(c, i, &chunk), WT_OK);
        // The tag is compared as four bytes, so the check does not depend on a terminator.
        EXPECT_EQ(std::memcmp(chunk.tag, d.chunks[i].tag, 4), 0) << name << " chunk " << i;
        // In this struct size is the struct's own size, so the chunk's size from the file has the
        // longer name.
        EXPECT_EQ(chunk.chunk_size, d.chunks[i].size) << name << " chunk " << i;
        EXPECT_EQ(chunk.offset, d.chunks[i].offset) << name << " chunk " << i;
        EXPECT_EQ(chunk.placeholder != 0, d.chunks[i].placeholder) << name << " chunk " << i;
    }
    compare_metadata(c, d.metadata, name);

    ASSERT_EQ(wt_description_count(c, WT_LIST_PEAKS), d.peaks.size()) << name;
    for (std::size_t i = 0; i < d.peaks.size(); ++i) {
        wt_signal_peak p{};
        p.size = sizeof p;
        ASSERT_EQ(wt_description_peak(c, i, &p), WT_OK);
        EXPECT_EQ(p.integer, d.peaks[i].integer) << name;
        // The real peak and its dBFS value go through expect_same because either may be NaN on
        // both sides; the integer peak and the frame are compared directly.
        expect_same(p.real, d.peaks[i].real, name);
        EXPECT_EQ(p.frame, d.peaks[i].frame) << name;
        expect_same(p.dbfs, d.peaks[i].dbfs, name);
        EXPECT_EQ(p.found != 0, d.peaks[i].found) << name;
    }
    ASSERT_EQ(wt_description_count(c, WT_LIST_LEVELS), d.levels.size()) << name;
    for (std::size_t i = 0; i < d.levels.size(); ++i) {
        wt_levels l{};
        l.size = sizeof l;
        ASSERT_EQ(wt_description_levels(c, i, &l), WT_OK);
        expect_same(l.rms, d.levels[i].rms, name);
        expect_same(l.dc_dbfs, d.levels[i].dc_dbfs, name);
        EXPECT_EQ(l.clipped, d.levels[i].clipped) << name;
    }
    wt_loudness loudness{};
    loudness.size = sizeof loudness;
    ASSERT_EQ(wt_description_loudness(c, &loudness) == WT_OK, d.loudness.has_value()) << name;
    if (d.loudness) {
        EXPECT_EQ(loudness.too_short != 0, d.loudness->too_short) << name;
        expect_same(loudness.integrated, d.loudness->integrated, name);
        expect_same(loudness.range, d.loudness->range, name);
        expect_same(loudness.true_peak, d.loudness->true_peak, name);
        EXPECT_EQ(text_of(loudness.layout), d.loudness->layout) << name;
    }
}

} // namespace

// Describes each .wav fixture through both interfaces with equal options and compares the two,
// then tries a slice, a missing file and options of a wrong size.
TEST(LibraryCDescription, HoldsEveryFactTheCppDescriptionHoldsOnEveryFixture)
{
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        if (entry.path().extension() != ".wav")
            continue;
        const std::string path = entry.path().string();
        wavetools::describe_options o;
        o.levels = true;
        // Both sides measure with three threads, so the comparison also covers work that is
        // divided.
        o.threads = 3;
        wavetools::description d;
        // describe() returns an error that counts as true on failure, hence ASSERT_FALSE for
        // success.
        ASSERT_FALSE(wavetools::describe(path.c_str(), d, o)) << path;
        wt_describe_options c{};
        c.size = sizeof c;
        c.levels = 1;
        c.threads = 3;
        wt_description* from_c = wt_describe(path.c_str(), &c);
        ASSERT_NE(from_c, nullptr);
        ASSERT_EQ(wt_description_error(from_c), WT_OK) << wt_description_error_message(from_c);
        compare(from_c, d, entry.path().filename().string());
        wt_description_close(from_c);
        ++files;
    }
    // A loop over an empty or wrong directory would pass without comparing anything; the lower
    // bound makes that a failure.
    EXPECT_GE(files, 40u);

    // A slice by time, a file that cannot be walked, and options too small.
    const std::string metadata = fixtures + "/metadata.wav";
    wavetools::describe_options sliced;
    sliced.peaks = true;
    sliced.span.first_seconds = 0.01;
    sliced.span.count = 7;
    wavetools::description d;
    ASSERT_FALSE(wavetools::describe(metadata.c_str(), d, sliced));
    wt_describe_options c{};
    c.size = sizeof c;
    c.peaks = 1;
    // A plain C number cannot say whether it was given, so has_first_seconds and has_count stand
    // beside the values and must be set with them.
    c.has_first_seconds = 1;
    c.first_seconds = 0.01;
    c.has_count = 1;
    c.count = 7;
    wt_description* from_c = wt_describe(metadata.c_str(), &c);
    compare(from_c, d, "a slice");
    wt_description_close(from_c);
    wt_description* missing = wt_describe("/nonexistent/x.wav", nullptr);
    wt_error_facts facts{};
    facts.size = sizeof facts;
    // A file that cannot be opened still gives a description to ask for its error, and that one is
    // closed like the others. The return value gives the general code, while facts.fault names the
    // precise cause.
    EXPECT_EQ(wt_description_error_facts_of(missing, &facts), WT_ERROR_OPEN);
    EXPECT_EQ(facts.fault, WT_FAULT_CANNOT_OPEN);
    wt_description_close(missing);
    // The options are those that worked for the slice with only the size changed, so a refusal can
    // come from nothing but the size.
    c.size = 8;
    wt_description* small = wt_describe(metadata.c_str(), &c);
    EXPECT_EQ(wt_description_error(small), WT_ERROR_BAD_ARGUMENT);
    wt_description_close(small);
}

// One wt_metadata is built, then used in both passes of the loop and freed at the very end. Each
// pass writes c.wav anew, so the reader after the loop opens the file of the second pass, whose
// metadata was added after the frames.
TEST(LibraryCDescription, MetadataBuiltInCIsWrittenAndReadBack)
{
    // Built a field at a time, written before the data and after it, read back through the
    // C description; a description's metadata written again, and a file's chunks kept.
    scratch_dir dir;
    const std::string path = dir.path("c.wav").string();
    wt_metadata* m = wt_metadata_new();
    ASSERT_NE(m, nullptr);
    wt_info info{sizeof info, "INAM", "Titre"};
    EXPECT_EQ(wt_metadata_add_info(m, &info), WT_OK);
    wt_bext bext{};
    bext.size = sizeof bext;
    bext.description = "d";
    bext.has_loudness_value = 1;
    bext.loudness_value = -2300;
    EXPECT_EQ(wt_metadata_set_bext(m, &bext), WT_OK);
    // The history is given apart from the bext struct and comes back through its own call.
    EXPECT_EQ(wt_metadata_add_coding_history(m, "A=PCM"), WT_OK);
    wt_cue cue{sizeof cue, 4, 10, "here", nullptr};
    EXPECT_EQ(wt_metadata_add_cue(m, &cue), WT_OK);
    // No sampler is set: adding a loop is enough for the loop to be written and read back.
    wt_loop loop{sizeof loop, 0, 0, 1, 20, 0, 0};
    EXPECT_EQ(wt_metadata_add_loop(m, &loop), WT_OK);
    EXPECT_EQ(wt_metadata_add_chunk(m, "iXML", "<x/>", 4), WT_OK);
    // A chunk's tag has four characters, so this one of seven is refused.
    EXPECT_EQ(wt_metadata_add_chunk(m, "toolong", "", 0), WT_ERROR_BAD_ARGUMENT);
    // Refused for its size alone. That nothing was added by it shows at the end, where the last
    // file holds one INFO entry, not two.
    wt_info small{1, "INAM", "x"};
    EXPECT_EQ(wt_metadata_add_info(m, &small), WT_ERROR_BAD_ARGUMENT);

    for (const bool after : {false, true}) {
        wt_writer_options o{};
        o.size = sizeof o;
        o.channels = 1;
        o.rate = 8000;
        o.format = WT_WRITE_PCM_16;
        // The first pass hands the metadata over at opening, the second leaves it null here and
        // adds it once the frames are written.
        o.metadata = after ? nullptr : m;
        wt_writer* w = wt_writer_open(path.c_str(), &o);
        // Thirty frames of silence are enough to hold the cue at frame 10 and the loop that ends
        // at 20.
        const std::int16_t frames[30] = {};
        EXPECT_EQ(wt_writef_short(w, frames, 30), WT_OK);
        if (after) {
            EXPECT_EQ(wt_writer_add_metadata(w, m), WT_OK);
        }
        // Closing completes the file and reports how that went, so it is asserted before the file
        // is described.
        ASSERT_EQ(wt_writer_close(w), WT_OK);
        wt_description* d = wt_describe(path.c_str(), nullptr);
        ASSERT_EQ(wt_description_error(d), WT_OK);
        wt_info got{sizeof got, {}, nullptr};
        ASSERT_EQ(wt_description_info(d, 0, &got), WT_OK);
        EXPECT_STREQ(got.text, "Titre");
        wt_bext b{};
        b.size = sizeof b;
        ASSERT_EQ(wt_description_bext(d, &b), WT_OK);
        EXPECT_EQ(b.loudness_value, -2300);
        // The version was left at 0 above. The loudness fields belong to version 2 of the bext
        // chunk, so a value given for one makes the writer state 2.
        EXPECT_EQ(b.version, 2u);
        EXPECT_STREQ(wt_description_coding_history(d, 0), "A=PCM");
        wt_cue c{sizeof c, 0, 0, nullptr, nullptr};
        ASSERT_EQ(wt_description_cue(d, 0, &c), WT_OK);
        EXPECT_EQ(c.frame, 10u);
        EXPECT_STREQ(c.label, "here");
        wt_loop l{};
        l.size = sizeof l;
        ASSERT_EQ(wt_description_loop(d, 0, &l), WT_OK);
        EXPECT_EQ(l.end, 20u);
        // The description's metadata, written again, describes the same.
        wt_metadata* again = wt_metadata_of(d);
        const std::string copy = dir.path("again.wav").string();
        // The copy takes its metadata at opening in both passes, so the second pass also compares
        // metadata written after the data with the same metadata written before it.
        o.metadata = again;
        wt_writer* v = wt_writer_open(copy.c_str(), &o);
        EXPECT_EQ(wt_writef_short(v, frames, 30), WT_OK);
        ASSERT_EQ(wt_writer_close(v), WT_OK);
        wavetools::description first;
        wavetools::description second;
        ASSERT_FALSE(wavetools::describe(path.c_str(), first));
        ASSERT_FALSE(wavetools::describe(copy.c_str(), second));
        EXPECT_EQ(second.metadata.info.size(), first.metadata.info.size());
        EXPECT_EQ(second.metadata.bext->coding_history, first.metadata.bext->coding_history);
        EXPECT_EQ(second.metadata.cues.size(), 1u);
        wt_metadata_free(again);
        wt_description_close(d);
    }
    // The iXML chunk of a file, kept by a writer that reads it through a C reader.
    wt_reader* r = wt_open(path.c_str(), nullptr);
    ASSERT_EQ(wt_error(r), WT_OK);
    wt_writer_options o{};
    o.size = sizeof o;
    o.channels = 1;
    o.rate = 8000;
    o.format = WT_WRITE_PCM_16;
    o.chunks_of = r;
    const std::string kept = dir.path("kept.wav").string();
    wt_writer* w = wt_writer_open(kept.c_str(), &o);
    // No frame is written: the chunks kept from the other file do not depend on there being audio.
    ASSERT_EQ(wt_writer_close(w), WT_OK);
    // The reader is closed after the writer, which takes the kept chunks through it.
    wt_close(r);
    wavetools::description d;
    ASSERT_FALSE(wavetools::describe(kept.c_str(), d));
    bool ixml = false;
    for (const wavetools::chunk& c : d.chunks)
        ixml = ixml || std::string(c.tag) == "iXML";
    EXPECT_TRUE(ixml);
    // No metadata was given to this writer, so the INFO entry too can only come from the file read
    // through r.
    EXPECT_EQ(d.metadata.info.size(), 1u);
    wt_metadata_free(m);
}
