// The header report's reading of metadata chunks: every field of hand-built chunks, and chunks
// that lie about their sizes, counts and text.
#include "describe_options.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace wav_fixture;

namespace
{

// Gtest's ASSERT macros work only in functions returning void, so this helper throws when the walk
// fails. The exception fails the calling test before it reads an empty description.
wavetools::description described(const bytes& file)
{
    wavetools::description d;
    // A result that converts to true means failure, which is why other tests wrap the same call in
    // ASSERT_FALSE.
    if (describe_bytes(file, d))
        throw std::runtime_error("the header could not be walked");
    return d;
}

// Copies the characters with no zero byte after them. A zero inside the text gets here only if the
// caller builds the string with an explicit length.
bytes text(const std::string& s)
{
    return bytes(s.begin(), s.end());
}

// A stereo 16-bit file whose data is followed by the chunks given.
bytes with_chunks_after_data(const bytes& chunks)
{
    // The data is two stereo frames of 16 bits, 8 bytes in all, so the chunks after it start at an
    // even offset with no pad byte.
    format f;
    f.channels = 2;
    bytes file = riff_and_fmt(f);
    add(file, chunk("data", pcm16({1, -1, 2, -2})));
    add(file, chunks);
    return file;
}

// RIFF chunks start at even offsets, and the pad byte is not counted in the chunk's size. The
// 7-byte inst payload below declares 7 but takes up 8 bytes; without the pad, the chunk after it
// would be looked for one byte too far on.
bytes padded_chunk(const std::string& tag, const bytes& payload)
{
    bytes b = chunk(tag, payload);
    if (payload.size() % 2 != 0)
        b.push_back(0);
    return b;
}

} // namespace

TEST(Metadata, ReadsEveryFieldOfEachChunk)
{
    bytes info = text("INFO");
    // The length of 8 keeps the zero byte, at which a string made from the bare literal would
    // stop. The expected text is the 7 characters before it; the second name has no zero and must
    // end with its chunk.
    add(info, padded_chunk("INAM", text(std::string("a title\0", 8))));
    add(info, padded_chunk("IART", text("no zero at the end")));
    bytes cue;
    add_le32(cue, 2);
    // A cue point is 24 bytes and its frame is the last field. The second field stays 0, so a
    // reader that took the position from there would fail. The ids 1 and 3 differ from the indexes
    // 0 and 1, so the entries below must be matched by id.
    for (const auto& [id, frame] : {std::pair{1, 1000}, {3, 9000}}) {
        add_le32(cue, id);
        add_le32(cue, 0);
        add_tag(cue, "data");
        add_le32(cue, 0);
        add_le32(cue, 0);
        add_le32(cue, frame);
    }
    // The sub-chunks of this list name their cue by id in their first four bytes. Cue 1 gets a
    // label and a note, cue 3 only a region, so its label must come out unset.
    bytes adtl = text("adtl");
    bytes labl;
    add_le32(labl, 1);
    add(labl, text(std::string("intro\0", 6)));
    add(adtl, padded_chunk("labl", labl));
    bytes note;
    add_le32(note, 1);
    add(note, text("mind the gap"));
    add(adtl, padded_chunk("note", note));
    // The chunk holds a length but no start: the region's frame 9000 is that of cue 3. The 8 zero
    // bytes are the fields between the purpose and the text.
    bytes ltxt;
    add_le32(ltxt, 3);
    add_le32(ltxt, 1000);
    add_tag(ltxt, "rgn ");
    add(ltxt, bytes(8, 0));
    add(ltxt, text("text"));
    add(adtl, padded_chunk("ltxt", ltxt));
    bytes smpl;
    // Nine header words: the third is the period, the fourth the unity note and the eighth the
    // number of loops, here 2.
    for (const std::uint32_t v : {0u, 0u, 45351u, 69u, 0u, 0u, 0u, 2u, 0u})
        add_le32(smpl, v);
    // Two loops of six words each: id, type, start, end, fraction and play count. The second has a
    // type and a play count that are not zero, so that fields read in the wrong order show.
    for (const std::uint32_t v : {1u, 0u, 2000u, 8000u, 0u, 0u, 2u, 1u, 10u, 20u, 0u, 3u})
        add_le32(smpl, v);
    // The second and third bytes are signed: 0xFB is 251 - 256 = -5 cents and 0xFD is -3 dB.
    const bytes inst = {60, 0xFB, 0xFD, 0, 127, 1, 127};
    bytes acid;
    add_le32(acid, 3); // one-shot, root note set
    add_le16(acid, 60);
    add_le16(acid, 0);
    add_le32(acid, 0);
    add_le32(acid, 8);
    add_le16(acid, 4);
    add_le16(acid, 4);
    add_le32(acid, 0x42F00000); // 120.0f
    bytes peak;
    // Version and timestamp come first, then a value and a frame for each of the two channels.
    add_le32(peak, 1);
    add_le32(peak, 0);
    add_le32(peak, 0x3F400000); // 0.75f
    add_le32(peak, 1992);
    add_le32(peak, 0x3F000000); // 0.5f
    add_le32(peak, 7);
    bytes fact;
    // The data holds two frames, so 4800 can come only from this chunk, reported as stored.
    add_le32(fact, 4800);
    bytes chunks = padded_chunk("LIST", info);
    add(chunks, padded_chunk("cue ", cue));
    add(chunks, padded_chunk("LIST", adtl));
    add(chunks, padded_chunk("smpl", smpl));
    add(chunks, padded_chunk("inst", inst));
    add(chunks, padded_chunk("acid", acid));
    add(chunks, padded_chunk("PEAK", peak));
    add(chunks, padded_chunk("fact", fact));
    const wavetools::metadata m = described(with_chunks_after_data(chunks)).metadata;

    // The sizes are asserted, not merely expected, because the lines after them index into the
    // vectors.
    ASSERT_EQ(m.info.size(), 2u);
    EXPECT_STREQ(m.info[0].id, "INAM");
    EXPECT_EQ(m.info[0].text, "a title");
    EXPECT_EQ(m.info[1].text, "no zero at the end");
    ASSERT_EQ(m.cues.size(), 2u);
    EXPECT_EQ(m.cues[0].frame, 1000u);
    EXPECT_EQ(m.cues[0].label, "intro");
    EXPECT_EQ(m.cues[0].note, "mind the gap");
    EXPECT_FALSE(m.cues[1].label);
    ASSERT_EQ(m.regions.size(), 1u);
    EXPECT_EQ(m.regions[0].frame, 9000u);
    EXPECT_EQ(m.regions[0].length, 1000u);
    EXPECT_STREQ(m.regions[0].purpose, "rgn ");
    EXPECT_EQ(m.regions[0].text, "text");
    ASSERT_TRUE(m.sampler);
    EXPECT_EQ(m.sampler->period_ns, 45351u);
    EXPECT_EQ(m.sampler->unity_note, 69u);
    ASSERT_EQ(m.sampler->loops.size(), 2u);
    EXPECT_EQ(m.sampler->loops[0].start, 2000u);
    EXPECT_EQ(m.sampler->loops[0].end, 8000u);
    EXPECT_EQ(m.sampler->loops[1].type, 1u);
    EXPECT_EQ(m.sampler->loops[1].play_count, 3u);
    ASSERT_TRUE(m.instrument);
    EXPECT_EQ(m.instrument->fine_tune_cents, -5);
    EXPECT_EQ(m.instrument->gain_db, -3);
    EXPECT_EQ(m.instrument->high_note, 127);
    ASSERT_TRUE(m.acid);
    EXPECT_TRUE(m.acid->one_shot);
    EXPECT_EQ(m.acid->root_note, 60);
    EXPECT_EQ(m.acid->beats, 8u);
    EXPECT_EQ(m.acid->tempo, 120.0f);
    ASSERT_TRUE(m.peak);
    ASSERT_EQ(m.peak->peaks.size(), 2u);
    EXPECT_EQ(m.peak->peaks[0].value, 0.75f);
    EXPECT_EQ(m.peak->peaks[0].frame, 1992u);
    EXPECT_EQ(m.peak->peaks[1].frame, 7u);
    EXPECT_EQ(m.fact_frames, 4800u);
}

TEST(Metadata, ReadsBroadcastWave)
{
    // The fixed fields take 602 bytes; the coding history is whatever follows them.
    bytes bext(602, 0);
    // Writes no zero after the text: short texts end at the zeros already in the buffer. The date
    // fills its 10 bytes and the time its 8, so those two must be ended by their field's width.
    const auto put = [&](std::size_t at, const std::string& s) {
        std::memcpy(bext.data() + at, s.data(), s.size());
    };
    put(0, "a description");
    put(256, "originator");
    put(288, "reference");
    put(320, "2026-12-20");
    put(330, "12:00:00");
    // Little-endian: 0x88 + 0x58 * 256 + 0x01 * 65536 = 136 + 22528 + 65536 = 88200.
    bext[338] = 0x88; // 88200
    bext[339] = 0x58;
    bext[340] = 0x01;
    bext[346] = 2; // version 2
    // The UMID is 64 bytes shown as 128 hex digits: "ab" from this byte, then 126 zeros.
    bext[348] = 0xAB;
    // Signed hundredths, so -2300 is -23.00. It is stored as 0xF704, low byte 0x04 at 412 and high
    // byte 0xF7 at 413. The first and last of the five are checked below, which fixes both ends of
    // the run.
    const std::int16_t loudness[] = {-2300, 700, -100, -1200, -2400};
    for (int i = 0; i < 5; ++i) {
        bext[412 + 2 * i] = static_cast<unsigned char>(loudness[i] & 0xFF);
        bext[413 + 2 * i] = static_cast<unsigned char>((loudness[i] >> 8) & 0xFF);
    }
    // The history ends in a line break, which must not yield an empty third line.
    add(bext, text("A=PCM,F=22050,W=16,M=mono\r\nA=PCM,F=44100\r\n"));
    const wavetools::metadata m =
        described(with_chunks_after_data(padded_chunk("bext", bext))).metadata;
    ASSERT_TRUE(m.bext);
    const wavetools::bext_fields& b = *m.bext;
    EXPECT_EQ(b.description, "a description");
    EXPECT_EQ(b.originator, "originator");
    EXPECT_EQ(b.originator_reference, "reference");
    EXPECT_EQ(b.origination_date, "2026-12-20");
    EXPECT_EQ(b.origination_time, "12:00:00");
    EXPECT_EQ(b.time_reference, 88200u);
    EXPECT_EQ(b.version, 2);
    EXPECT_EQ(b.umid, "ab" + std::string(126, '0'));
    EXPECT_EQ(b.loudness_value, -2300);
    EXPECT_EQ(b.max_short_term_loudness, -2400);
    EXPECT_EQ(b.coding_history,
              (std::vector<std::string>{"A=PCM,F=22050,W=16,M=mono", "A=PCM,F=44100"}));
}

TEST(Metadata, ChunksThatLieAreReadOnlyInsideThemselves)
{
    // Counts past the chunk, sub-chunks whose sizes run past it, text without a zero byte at
    // the end of the chunk, a bext cut short before its version, an inst of 6 bytes.
    bytes cue;
    // The count promises far more than the 29 bytes that follow, which hold one whole 24-byte
    // point and 5 bytes over. One cue is expected, with the remainder dropped.
    add_le32(cue, 0x7FFFFFFF);
    add(cue, bytes(24 + 5, 1));
    bytes info = text("INFO");
    // The third argument is the size the chunk declares, whatever its payload. The name must be
    // cut at the end of its LIST, after "ab".
    add(info, chunk("INAM", text("ab"), 0x7FFFFFF0));
    bytes smpl(36, 0);
    // Byte 28 is the low byte of the eighth word, the loop count. The declared number is still
    // reported, while the list of loops stays empty.
    smpl[28] = 0xFF; // 255 loops, none held
    // 300 bytes hold the description (256), the originator (32) and 12 of the reference's 32. The
    // time reference would start at 338, so it must be unset rather than zero.
    bytes bext(300, 'x');
    // One byte short of the 7 that the fields need, so no instrument is reported at all.
    const bytes inst = {60, 0, 0, 0, 127, 1};
    bytes chunks = padded_chunk("cue ", cue);
    add(chunks, padded_chunk("LIST", info));
    add(chunks, padded_chunk("smpl", smpl));
    add(chunks, padded_chunk("bext", bext));
    add(chunks, padded_chunk("inst", inst));
    const wavetools::metadata m = described(with_chunks_after_data(chunks)).metadata;
    EXPECT_EQ(m.cues.size(), 1u);
    ASSERT_EQ(m.info.size(), 1u);
    EXPECT_EQ(m.info[0].text, "ab");
    ASSERT_TRUE(m.sampler);
    EXPECT_EQ(m.sampler->loops_declared, 255u);
    EXPECT_TRUE(m.sampler->loops.empty());
    ASSERT_TRUE(m.bext);
    EXPECT_EQ(m.bext->description, std::string(256, 'x'));
    EXPECT_EQ(m.bext->originator, std::string(32, 'x'));
    EXPECT_EQ(m.bext->originator_reference, std::string(12, 'x'));
    EXPECT_FALSE(m.bext->time_reference);
    EXPECT_FALSE(m.instrument);

    // A chunk whose size runs past the end of the file gives what the file holds of it.
    bytes cut_info = text("INFO");
    // Both sizes lie here: the name declares 10 bytes and holds 3, and the LIST around it declares
    // 1000000. The walk must still succeed, and the chunk list keeps the declared size.
    add(cut_info, chunk("INAM", text("abc"), 10));
    bytes past = with_chunks_after_data({});
    add(past, chunk("LIST", cut_info, 1000000));
    const wavetools::description d = described(past);
    ASSERT_EQ(d.metadata.info.size(), 1u);
    EXPECT_EQ(d.metadata.info[0].text, "abc");
    EXPECT_EQ(d.chunks.back().size, 1000000u);
}

TEST(Metadata, PeaksAreTheLargestMagnitudeOfEachChannel)
{
    // One input and what is expected of it; the last three vectors have an entry for each channel.
    struct peak_case {
        format f;
        bytes data;
        // The sample as stored, with its sign, or unsigned for 8 bits.
        std::vector<std::int64_t> integers;
        std::vector<std::uint64_t> frames;
        std::vector<double> dbfs;
    };
    format u8;
    u8.bits = 8;
    format s16;
    s16.channels = 2;
    format s24;
    s24.bits = 24;
    // In the 8-bit case 10 and 246 are both 118 from the middle; the earlier one wins, giving 10
    // at frame 2. Levels are relative to the largest positive value, so -32768 gives 20 *
    // log10(32768 / 32767) = 0.0003, just above zero. At 24 bits the same excess rounds to 0.0.
    const peak_case cases[] = {
        {u8, {128, 200, 10, 246}, {10}, {2}, {-0.6384}}, // 118 below 128, of 127
        {s16, pcm16({0, 0, -32768, 5, 32767, -5}), {-32768, 5}, {1, 1}, {0.0003, -76.3293}},
        {s24, {0, 0, 0x80, 0xFF, 0xFF, 0x7F}, {-8388608}, {0}, {0.0}},
    };
    for (const peak_case& c : cases) {
        wavetools::description d;
        ASSERT_FALSE(describe_bytes(wav_file(c.f, c.data), d, measuring()));
        ASSERT_EQ(d.peaks.size(), c.integers.size());
        for (std::size_t ch = 0; ch < d.peaks.size(); ++ch) {
            EXPECT_EQ(d.peaks[ch].integer, c.integers[ch]);
            EXPECT_EQ(d.peaks[ch].frame, c.frames[ch]);
            EXPECT_NEAR(d.peaks[ch].dbfs, c.dbfs[ch], 0.0001);
        }
    }
    // Silence has no level; a stream is decoded as a file is.
    std::vector<unsigned char> quiet = wav_file({}, pcm16({0, 0, 0}));
    for (const bool stream : {false, true}) {
        wavetools::description d;
        ASSERT_FALSE(describe_bytes(quiet, d, measuring(), stream));
        ASSERT_EQ(d.peaks.size(), 1u);
        // Compared with EXPECT_EQ because the difference of two infinities is NaN, which
        // EXPECT_NEAR would reject.
        EXPECT_EQ(d.peaks[0].dbfs, -HUGE_VAL);
        EXPECT_EQ(d.frames, 3u);
    }
}

namespace
{

// Appends the high byte first. The shift must be signed: the loop ends when it reaches -8.
void add_be32(bytes& b, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<unsigned char>(v >> shift));
}

// A RIFX file, every number big-endian: 16-bit mono, two samples, then the chunks given.
bytes rifx_with_chunks_after_data(const bytes& chunks)
{
    // The body is built first because the RIFX size counts it whole, "WAVE" included.
    bytes body = text("WAVEfmt ");
    add_be32(body, 16);
    // Pairs of 16-bit fields are packed into one word: 0x00010001 is PCM and one channel,
    // 0x00020010 is 2 bytes a frame and 16 bits.
    for (const std::uint32_t v : {0x00010001u, 8000u, 16000u, 0x00020010u})
        add_be32(body, v);
    add_tag(body, "data");
    add_be32(body, 4);
    add(body, {0, 1, 0, 2});
    add(body, chunks);
    bytes file = text("RIFX");
    add_be32(file, std::uint32_t(body.size()));
    add(file, body);
    return file;
}

// One 24-byte cue point, with the frame in the last field and the other positions zero.
bytes cue_point_bytes(std::uint32_t id, std::uint32_t frame)
{
    bytes b;
    add_le32(b, id);
    add_le32(b, 0);
    add_tag(b, "data");
    add_le32(b, 0);
    add_le32(b, 0);
    add_le32(b, frame);
    return b;
}

// An INFO list of `entries` names of `length` bytes each.
bytes info_of(std::size_t entries, std::size_t length)
{
    // No pad bytes are added, so an even length is needed to keep the entries at even offsets.
    bytes info = text("INFO");
    for (std::size_t i = 0; i < entries; ++i)
        add(info, chunk("INAM", bytes(length, 'n')));
    return info;
}

} // namespace

TEST(Metadata, FieldsAUserSeesAreReadAsTheChunksHoldThem)
{
    // RIFX: the cue chunk's numbers are big-endian like every other.
    bytes rifx_cue;
    add_be32(rifx_cue, 1);
    // The third word is "data" read big-endian. The frame's four bytes all differ, so a swapped
    // read would give 0x03020100.
    for (const std::uint32_t v : {7u, 0u, 0x64617461u, 0u, 0u, 0x00010203u})
        add_be32(rifx_cue, v);
    bytes rifx_chunks = text("cue ");
    // The header is written by hand so that its size, 28, is big-endian too.
    add_be32(rifx_chunks, std::uint32_t(rifx_cue.size()));
    add(rifx_chunks, rifx_cue);
    const wavetools::metadata rifx = described(rifx_with_chunks_after_data(rifx_chunks)).metadata;
    ASSERT_EQ(rifx.cues.size(), 1u);
    EXPECT_EQ(rifx.cues[0].id, 7u);
    EXPECT_EQ(rifx.cues[0].frame, 0x00010203u);

    // A cue chunk holding three points that declares one; two labels for one cue (the first
    // is its label); a labl sub-chunk whose size runs past its LIST, which ends after "ab"
    // while the next chunk's text follows.
    bytes cue;
    // The reverse of a count that is too large: here the declared count is the limit, and points 2
    // and 3 are ignored.
    add_le32(cue, 1);
    for (std::uint32_t id = 1; id <= 3; ++id)
        add(cue, cue_point_bytes(id, 100 * id));
    const auto label = [](const std::string& s) {
        bytes b;
        add_le32(b, 1); // the cue's id
        add(b, text(s));
        return b;
    };
    bytes adtl = text("adtl");
    add(adtl, chunk("labl", label(std::string("first\0", 6))));
    add(adtl, chunk("labl", label("second")));
    const bytes short_label = label("ab");
    // Cue 1 has its label by now, so this entry cannot show how far it was read; the file with
    // `alone` below checks that.
    add(adtl, chunk("labl", short_label, 100));
    bytes chunks = chunk("cue ", cue);
    add(chunks, chunk("LIST", adtl));
    add(chunks, chunk("LIST", info_of(1, 6)));
    // An acid meter of 3/4; a PEAK chunk of three entries in a stereo file.
    bytes acid(24, 0);
    acid[16] = 4; // the denominator, then the numerator
    acid[18] = 3;
    add(chunks, chunk("acid", acid));
    bytes peak;
    add_le32(peak, 1);
    add_le32(peak, 0);
    // The file has two channels, so the third entry must be dropped.
    for (std::uint32_t c = 0; c < 3; ++c) {
        add_le32(peak, 0x3F000000);
        add_le32(peak, c);
    }
    add(chunks, chunk("PEAK", peak));
    const wavetools::metadata m = described(with_chunks_after_data(chunks)).metadata;
    ASSERT_EQ(m.cues.size(), 1u);
    EXPECT_EQ(m.cues[0].label, "first");
    ASSERT_TRUE(m.acid);
    EXPECT_EQ(m.acid->meter_numerator, 3);
    EXPECT_EQ(m.acid->meter_denominator, 4);
    ASSERT_TRUE(m.peak);
    EXPECT_EQ(m.peak->peaks.size(), 2u);

    // The labl that runs past its LIST is read only to the LIST's end.
    bytes alone = text("adtl");
    add(alone, chunk("labl", short_label, 100));
    bytes past = chunk("cue ", [] {
        bytes c;
        add_le32(c, 1);
        add(c, cue_point_bytes(1, 5));
        return c;
    }());
    add(past, chunk("LIST", alone));
    // This text lies within the 100 bytes the labl declares, so a read past the LIST would bring
    // it into the label.
    add(past, chunk("JUNK", text("SECRET")));
    const wavetools::metadata p = described(with_chunks_after_data(past)).metadata;
    ASSERT_EQ(p.cues.size(), 1u);
    EXPECT_EQ(p.cues[0].label, "ab");

    // bext of version 1: its loudness fields are not loudness; a UMID of zeros is none.
    bytes bext(602, 0);
    bext[346] = 1;
    // 0xF710 is -2288, a believable loudness of -22.88, so only the version can tell the reader to
    // leave it out.
    bext[412] = 0x10;
    bext[413] = 0xF7;
    const wavetools::metadata v1 = described(with_chunks_after_data(chunk("bext", bext))).metadata;
    ASSERT_TRUE(v1.bext);
    EXPECT_EQ(v1.bext->version, 1);
    EXPECT_FALSE(v1.bext->loudness_value);
    EXPECT_EQ(v1.bext->umid, "");
}

TEST(Metadata, ReadsAMiBOfAChunkAndTwoMiBInAll)
{
    // Names of 1 KiB: a chunk's first MiB holds 1016 whole and the start of one more; the
    // third chunk of that size finds the 2 MiB read already.
    const std::size_t per_chunk = (std::size_t{1} << 20) / 1032 + 1;
    for (const std::size_t chunks : {1u, 2u, 3u}) {
        bytes list;
        for (std::size_t i = 0; i < chunks; ++i)
            add(list, chunk("LIST", info_of(1500, 1024)));
        const wavetools::metadata m = described(with_chunks_after_data(list)).metadata;
        // 1017 names from one chunk, and 2034 from two or from three.
        EXPECT_EQ(m.info.size(), per_chunk * (chunks < 2 ? chunks : 2)) << chunks;
        // The last name is the cut one: 1048576 - 4 for "INFO" - 1016 * 1032 - 8 for its own
        // header leaves 52 bytes of text.
        EXPECT_EQ(m.info.back().text.size(),
                  (std::size_t{1} << 20) - 4 - (per_chunk - 1) * 1032 - 8)
            << chunks;
    }
}
