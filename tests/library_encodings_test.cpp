// The writer's encodings of 16-bit values (G.711, IMA and Microsoft ADPCM, GSM 6.10): what the
// reader decodes from them, from a file and a pipe alike, the blocks whatever the writes'
// sizes, the headers libsndfile writes, the refusals; and, where libsndfile is there, its
// decoding of the same files and its encoders' error on the same signals.
#include "test_support.h"
#include "wavetools/reader.hpp"
#include "wavetools/writer.hpp"

#include <gtest/gtest.h>

#if WAVETOOLS_WITH_SNDFILE
#include <sndfile.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

using testing_support::scratch_dir;
using wavetools::fault;
using wavetools::sample_format;

namespace
{

// One row for each encoding. The round-trip test uses all three members, the one against
// libsndfile only the format and the name, since there the values must be equal and not merely
// close.
struct encoding {
    sample_format format;
    const char* name;
    double least_snr; // on the speech-like noise below, in dB: far from what a wrong bit gives
};

// The bounds are ratios of power: 30 dB is a signal 1000 times its error, 12 dB about 16 times and
// 4 dB about 2.5 times. A format added here is taken up by both tests that loop over the table,
// with the channel counts they try.
const encoding encodings[] = {
    {sample_format::mu_law, "mu-law", 30},       {sample_format::a_law, "A-law", 30},
    {sample_format::ima_adpcm, "IMA ADPCM", 12}, {sample_format::ms_adpcm, "MS ADPCM", 12},
    {sample_format::gsm610, "GSM 6.10", 4},
};

// Speech-like noise: noise through a short low-pass, under an envelope that moves every 800
// frames, each channel its own.
std::vector<std::int16_t> speech(std::size_t frames, std::size_t channels, unsigned seed = 1)
{
    // The fixed seed makes each call with the same arguments give the same signal within a build.
    // The standard does not fix the numbers normal_distribution draws, so no test may rest on
    // particular values.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 1);
    std::vector<std::int16_t> v(frames * channels);
    // The channels are made one after the other from one generator and stored interleaved, so each
    // has its own noise. Level and filter start from zero for each.
    for (std::size_t c = 0; c < channels; ++c) {
        double level = 0;
        double a = 0;
        double b = 0;
        for (std::size_t f = 0; f < frames; ++f) {
            // True at frame 0 as well, so a level is drawn before the first value needs it.
            if (f % 800 == 0)
                level = std::abs(noise(random)) * 6000;
            const double x = noise(random);
            // The mean of this value and the two before it: a is the last one, b the one before. b
            // must take a's value before a is replaced, or the older value is lost.
            const double y = (x + a + b) / 3;
            b = a;
            a = x;
            // The clamp comes before the conversion, because a loud stretch can leave the 16-bit
            // range: a level of 12000 and a y of 3 give 36000, which becomes 32767.
            v[f * channels + c] =
                std::int16_t(std::lround(std::clamp(y * level, -32768.0, 32767.0)));
        }
    }
    return v;
}

// The power of the source over that of the difference, in dB: a source of 100 read back as 90
// gives 10000 / 100, so 20 dB. got must be at least as long as source, which is why the callers
// cut or check it first.
double snr_db(const std::vector<std::int16_t>& source, const std::vector<std::int16_t>& got)
{
    double signal = 0;
    double error = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
        signal += double(source[i]) * source[i];
        error += (double(got[i]) - source[i]) * (double(got[i]) - source[i]);
    }
    // No error at all would divide by zero, so it counts as infinite and meets any bound. A silent
    // source with some error gives the logarithm of 0, minus infinity, and meets none.
    return error == 0 ? INFINITY : 10 * std::log10(signal / error);
}

struct written {
    std::vector<unsigned char> bytes;
};

// The writer's output callback: user is the written it appends to, and returning n says that the
// whole piece was taken.
long long keep(void* user, const void* data, std::size_t n)
{
    auto* w = static_cast<written*>(user);
    const auto* p = static_cast<const unsigned char*>(data);
    w->bytes.insert(w->bytes.end(), p, p + n);
    return static_cast<long long>(n);
}

// The frames written in pieces of uneven sizes into a pipe (no seek), or in one write.
written write_into_pipe(const wavetools::writer_options& o, const std::vector<std::int16_t>& v,
                        bool in_pieces)
{
    // Declared before the writer, which holds its address, so it is destroyed after it.
    written out;
    wavetools::writer w = wavetools::writer::create_io({keep, nullptr, &out}, o);
    EXPECT_TRUE(w.is_open()) << w.error().message;
    const std::size_t channels = o.channels;
    const std::size_t frames = v.size() / channels;
    std::size_t done = 0;
    // piece runs 1, 4, 13, 40, 121, 364, 1093, which gives writes of 2, 5, 14, 41, 122, 365 and 97
    // frames, the last cut to what is left. Each write has at least one frame, so the loop ends;
    // in one write it ends after the first turn.
    for (std::size_t piece = 1; done < frames; piece = piece * 3 + 1) {
        const std::size_t n = in_pieces ? std::min(piece % 997 + 1, frames - done) : frames;
        EXPECT_TRUE(w.write(v.data() + done * channels, n)) << w.error().message;
        // n and done count frames, while v holds interleaved values, hence the factor of channels
        // in the pointer above.
        done += n;
    }
    // The last block may still be partly filled, so the bytes are complete only after finish().
    EXPECT_TRUE(w.finish()) << w.error().message;
    return out;
}

// frames goes in as the number expected and comes out as the number read, so the caller must set
// it first.
std::vector<std::int16_t> read_all(const std::vector<unsigned char>& file, std::size_t& frames)
{
    wavetools::reader r = wavetools::reader::open_memory(file.data(), file.size());
    EXPECT_TRUE(r.is_open()) << r.error().message;
    // Room for 100000 frames more than expected: a reader that gives too many is then seen by the
    // caller instead of being cut off at the expected count.
    std::vector<std::int16_t> v((frames + 100000) * r.format().channels);
    frames = r.read(v.data(), frames + 100000);
    v.resize(frames * r.format().channels);
    return v;
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit. The caller must see to it that four bytes are there.
std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// Starts after the 12 bytes of the RIFF header and steps over each chunk's 8-byte head, its
// content and the pad byte of an odd size: a chunk at 12 with 5 bytes leads to 12 + 8 + 5 + 1 =
// 26. The result is the tag's position, so the size is at +4 and the content at +8.
std::size_t find_chunk(const std::vector<unsigned char>& b, const char* tag)
{
    for (std::size_t at = 12; at + 8 <= b.size(); at += 8 + le32(b, at + 4) + (le32(b, at + 4) & 1))
        if (std::memcmp(b.data() + at, tag, 4) == 0)
            return at;
    return std::string::npos;
}

} // namespace

TEST(LibraryEncodings, EachIsReadBackAsWrittenFromAFileAndAPipeAlike)
{
    // 1, 2 and 6 channels (GSM: mono), frame counts across the block sizes, written into a
    // pipe in uneven pieces and in one write, and to a file that seeks: the same data bytes,
    // a fact chunk with the frames written, whole blocks (the last filled with silence), and
    // the reader's values close to the source's.
    scratch_dir dir;
    for (const encoding& e : encodings) {
        for (const std::uint16_t channels : {1, 2, 6}) {
            if (e.format == sample_format::gsm610 && channels > 1)
                continue;
            // 319, 320 and 321 lie around GSM's block of 320 frames. In mono, 4000 fills eight
            // Microsoft blocks of 500 exactly, and 1017 goes just past two IMA blocks of 505.
            for (const std::size_t frames : {1, 319, 320, 321, 1017, 4000}) {
                const std::string what = std::string(e.name) + " x" + std::to_string(channels) +
                                         ", " + std::to_string(frames) + " frames";
                wavetools::writer_options o;
                o.channels = channels;
                o.rate = 8000;
                o.format = e.format;
                const std::vector<std::int16_t> source = speech(frames, channels);
                const written pieces = write_into_pipe(o, source, true);
                const written whole = write_into_pipe(o, source, false);
                // The bytes must not depend on how the frames were cut into writes, so a block
                // left open by one write has to be carried on by the next.
                EXPECT_EQ(pieces.bytes, whole.bytes) << what;
                const std::string path = dir.path("e.wav").string();
                {
                    // The scope ends the writer's life before the file is read back.
                    wavetools::writer w = wavetools::writer::create(path.c_str(), o);
                    ASSERT_TRUE(w.write(source.data(), frames)) << what;
                    ASSERT_TRUE(w.finish()) << what;
                }
                const std::vector<unsigned char> file = testing_support::read_bytes(path);
                const std::size_t data = find_chunk(file, "data");
                const std::size_t fact = find_chunk(file, "fact");
                ASSERT_NE(data, std::string::npos) << what;
                ASSERT_NE(fact, std::string::npos) << what;
                // The fact chunk holds the frames written, not those of the filled last block.
                EXPECT_EQ(le32(file, fact + 8), frames) << what;
                // The data is looked up in each output by itself, so the heads may differ between
                // a pipe and a file that seeks; only the audio has to match.
                const std::size_t piped_data = find_chunk(pieces.bytes, "data");
                ASSERT_NE(piped_data, std::string::npos) << what;
                EXPECT_TRUE(std::equal(file.begin() + std::ptrdiff_t(data + 8), file.end(),
                                       pieces.bytes.begin() + std::ptrdiff_t(piped_data + 8)))
                    << what;
                const std::uint32_t data_size = le32(file, data + 4);
                // The block align is 12 bytes into the fmt content, 20 from the tag, low byte
                // first.
                const std::uint32_t block =
                    file[find_chunk(file, "fmt ") + 20] | file[find_chunk(file, "fmt ") + 21] << 8;
                EXPECT_EQ(data_size % block, 0u) << what;
                std::size_t got = frames;
                const std::vector<std::int16_t> back = read_all(file, got);
                // The filling of the last block may give more frames than were written, never
                // fewer. The assertion also keeps the cut below within back and the subtraction
                // further down from wrapping.
                ASSERT_GE(got, frames) << what;
                const std::vector<std::int16_t> head(
                    back.begin(), back.begin() + std::ptrdiff_t(frames * channels));
                // The shorter signals lie within one 800-frame stretch, where a single drawn level
                // decides how loud they are, so only 1017 and 4000 frames are measured.
                if (frames >= 1000) {
                    EXPECT_GE(snr_db(source, head), e.least_snr) << what;
                }
                // With a bound of 1 the G.711 formats may add no frame at all. The others share a
                // loose bound of 2560 frames; GSM's 321 frames, for one, come back as 640, which
                // is 319 more.
                const std::size_t per_block =
                    e.format == sample_format::mu_law || e.format == sample_format::a_law ? 1
                                                                                          : 320 * 8;
                EXPECT_LT(got - frames, per_block) << what << ": one block filled at most";
            }
        }
    }
}

TEST(LibraryEncodings, TheHeadersAreLibsndfiles)
{
    // The fmt fields libsndfile writes for each, at 8 kHz mono: format tag, block align, bits,
    // bytes a second, and the extension (frames a block; Microsoft's seven coefficient pairs).
    struct header_case {
        sample_format format;
        std::uint16_t tag;
        std::uint32_t fmt_size;
        std::uint16_t block;
        std::uint16_t bits;
        // The block's bytes times the rate over its frames, rounded down: 8000 * 256 / 505 is 4055
        // for IMA, 8000 * 256 / 500 is 4096 for Microsoft and 8000 * 65 / 320 is 1625 for GSM.
        std::uint32_t byte_rate;
        std::uint16_t frames_per_block; // 0: none
    };
    // The ADPCM frames follow from the block. IMA has 4 header bytes that hold one sample, then
    // two samples a byte: 1 + 252 * 2 = 505. Microsoft has 7 that hold two: 2 + 249 * 2 = 500.
    const header_case cases[] = {
        {sample_format::mu_law, 7, 18, 1, 8, 8000, 0},
        {sample_format::a_law, 6, 18, 1, 8, 8000, 0},
        {sample_format::ima_adpcm, 0x11, 20, 256, 4, 4055, 505},
        {sample_format::ms_adpcm, 2, 50, 256, 4, 4096, 500},
        {sample_format::gsm610, 0x31, 20, 65, 0, 1625, 320},
    };
    for (const header_case& c : cases) {
        wavetools::writer_options o;
        o.rate = 8000;
        o.format = c.format;
        // The count is given ahead because a pipe cannot be gone back over to fill it in.
        o.frames = 1000;
        const written out = write_into_pipe(o, speech(1000, 1), false);
        const std::size_t fmt = find_chunk(out.bytes, "fmt ");
        ASSERT_NE(fmt, std::string::npos);
        // Offsets here count from the chunk's tag, so a field is 8 further on than its place in
        // the content.
        const auto u16 = [&](std::size_t at) {
            return std::uint16_t(out.bytes[fmt + at] | out.bytes[fmt + at + 1] << 8);
        };
        EXPECT_EQ(le32(out.bytes, fmt + 4), c.fmt_size) << c.tag;
        EXPECT_EQ(u16(8), c.tag);
        EXPECT_EQ(u16(20), c.block) << c.tag;
        EXPECT_EQ(u16(22), c.bits) << c.tag;
        EXPECT_EQ(le32(out.bytes, fmt + 16), c.byte_rate) << c.tag;
        // The extension's length is what follows the first 18 bytes, its own two included: 0 for
        // G.711, 2 for IMA and GSM, 32 for Microsoft.
        EXPECT_EQ(u16(24), c.fmt_size - 18) << c.tag;
        // An 18-byte fmt chunk ends at offset 26, so for G.711 this read would fall in the next
        // chunk.
        if (c.frames_per_block != 0) {
            EXPECT_EQ(u16(26), c.frames_per_block) << c.tag;
        }
        if (c.format == sample_format::ms_adpcm) {
            const std::int16_t pairs[14] = {256, 0,   512, -256, 0,    0,   192,
                                            64,  240, 0,   460,  -208, 392, -232};
            EXPECT_EQ(u16(28), 7);
            // The pairs start after their count and run to 30 + 28 = 58, the end of a 50-byte
            // chunk. The cast gives the negative coefficients their sign back.
            for (int i = 0; i < 14; ++i)
                EXPECT_EQ(std::int16_t(u16(30 + 2 * i)), pairs[i]);
        }
    }
    // libsndfile's block sizes by rate x channels, and one asked for.
    struct block_case {
        sample_format format;
        std::uint32_t rate;
        std::uint16_t channels;
        std::optional<std::uint32_t> asked;
        std::uint16_t block;
    };
    // The default grows with rate times channels: 8000 x 2 and 22050 x 1 both give 512. It is then
    // cut to whole groups of the channels: with six, 2048 becomes 85 * 24 = 2040 for IMA and 341 *
    // 6 = 2046 for Microsoft.
    const block_case blocks[] = {
        {sample_format::ima_adpcm, 8000, 2, {}, 512},
        {sample_format::ima_adpcm, 22050, 1, {}, 512},
        {sample_format::ima_adpcm, 44100, 2, {}, 2048},
        {sample_format::ms_adpcm, 44100, 1, {}, 2048},
        {sample_format::ima_adpcm, 48000, 6, {}, 2040},
        {sample_format::ms_adpcm, 48000, 6, {}, 2046},
        {sample_format::ima_adpcm, 8000, 1, 1024, 1024},
        {sample_format::ms_adpcm, 8000, 2, 70, 70},
    };
    for (const block_case& c : blocks) {
        wavetools::writer_options o;
        o.rate = c.rate;
        o.channels = c.channels;
        o.format = c.format;
        o.block_align = c.asked;
        // 100 frames do not fill a block, which is enough, as only the header is looked at.
        const written out = write_into_pipe(o, speech(100, c.channels), false);
        const std::size_t fmt = find_chunk(out.bytes, "fmt ");
        ASSERT_NE(fmt, std::string::npos);
        EXPECT_EQ(out.bytes[fmt + 20] | out.bytes[fmt + 21] << 8, c.block)
            << c.rate << " x" << c.channels;
    }
}

TEST(LibraryEncodings, WhatTheyCannotWriteIsRefusedBeforeAnything)
{
    // found is the number the error must report: the channels or the block that was asked for, or
    // 0 where the format takes no such option whatever its value.
    struct refusal {
        sample_format format;
        std::uint16_t channels;
        std::optional<std::uint32_t> block;
        std::optional<std::uint32_t> mask;
        fault what;
        std::uint64_t found;
    };
    // For two channels Microsoft's header takes 14 bytes, so 13 is too few. 65532 bytes would make
    // (65532 - 4) * 2 + 1 frames, more than the 16-bit field for frames a block can hold. GSM
    // refuses even 65, its own block size, because it takes no block at all.
    const refusal cases[] = {
        {sample_format::gsm610, 2, {}, {}, fault::codec_channels, 2},
        {sample_format::ima_adpcm, 2, 30, {}, fault::bad_block_align, 30}, // not 8 bytes a group
        {sample_format::ima_adpcm, 1, 4, {}, fault::bad_block_align, 4},   // a header alone
        {sample_format::ima_adpcm, 1, 65532, {}, fault::bad_block_align, 65532}, // 131057 frames
        {sample_format::ms_adpcm, 2, 13, {}, fault::bad_block_align, 13},        // under the header
        {sample_format::ms_adpcm, 1, 70000, {}, fault::bad_block_align, 70000},
        {sample_format::pcm_16, 1, 512, {}, fault::bad_block_align, 0},
        {sample_format::gsm610, 1, 65, {}, fault::bad_block_align, 0},
        {sample_format::mu_law, 2, {}, 3, fault::mask_needs_pcm, 0},
    };
    for (const refusal& c : cases) {
        wavetools::writer_options o;
        o.channels = c.channels;
        o.format = c.format;
        o.block_align = c.block;
        o.channel_mask = c.mask;
        written out;
        const wavetools::writer w = wavetools::writer::create_io({keep, nullptr, &out}, o);
        EXPECT_EQ(w.error().code, wavetools::errc::bad_argument) << w.error().message;
        EXPECT_EQ(w.error().what, c.what) << w.error().message;
        EXPECT_EQ(w.error().found, c.found) << w.error().message;
        // Checked with no frame written: the refusal must come at creation, before any header
        // reaches the output.
        EXPECT_TRUE(out.bytes.empty());
        EXPECT_EQ(w.error().message.find('\n'), std::string::npos);
    }
}

#if WAVETOOLS_WITH_SNDFILE
namespace
{

// The function returns a value, so an ASSERT cannot be used; the explicit return keeps a failed
// open from being read. frames is then left as the caller set it.
std::vector<std::int16_t> sndfile_read(const std::string& path, std::size_t& frames)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (f == nullptr)
        return {};
    std::vector<std::int16_t> v(std::size_t(info.frames * info.channels));
    frames = std::size_t(sf_readf_short(f, v.data(), info.frames));
    sf_close(f);
    return v;
}

// Encodes with libsndfile and decodes with it again, so the error measured is its own. Mono only,
// which is why the number of values serves as the number of frames.
std::vector<std::int16_t> sndfile_round_trip(const std::vector<std::int16_t>& v, int subtype,
                                             const std::string& path)
{
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_writef_short(f, v.data(), sf_count_t(v.size()));
    // The file is complete only once it is closed, so this comes before reading it back.
    sf_close(f);
    std::size_t frames = 0;
    return sndfile_read(path, frames);
}

} // namespace

TEST(LibraryEncodings, LibsndfileDecodesThemAsTheReaderDoes)
{
    // The channel counts libsndfile takes (ADPCM: 1 and 2; GSM: 1).
    scratch_dir dir;
    const std::string path = dir.path("s.wav").string();
    for (const encoding& e : encodings)
        for (const std::uint16_t channels : {1, 2}) {
            if (e.format == sample_format::gsm610 && channels > 1)
                continue;
            wavetools::writer_options o;
            o.channels = channels;
            o.rate = 8000;
            o.format = e.format;
            // 3001 frames end inside a block for each of the block formats; for Microsoft's 500
            // the last block holds a single frame. The filled part is thus compared too.
            const std::vector<std::int16_t> source = speech(3001, channels, 7);
            {
                wavetools::writer w = wavetools::writer::create(path.c_str(), o);
                ASSERT_TRUE(w.write(source.data(), 3001));
                ASSERT_TRUE(w.finish());
            }
            std::size_t theirs_frames = 0;
            const std::vector<std::int16_t> theirs = sndfile_read(path, theirs_frames);
            std::size_t ours_frames = 3001;
            const std::vector<std::int16_t> ours =
                read_all(testing_support::read_bytes(path), ours_frames);
            EXPECT_EQ(theirs_frames, ours_frames) << e.name << " x" << channels;
            // Decoding is exact, so the values must be equal one by one, the filling included.
            EXPECT_EQ(theirs, ours) << e.name << " x" << channels;
        }
}

TEST(LibraryEncodings, AdpcmErrsNoMoreThanLibsndfilesEncoders)
{
    // Speech-like noise, a sweep and silence, encoded by each: the error of ours against the
    // source no larger than libsndfile's.
    scratch_dir dir;
    std::vector<std::int16_t> sweep(40000);
    for (std::size_t i = 0; i < sweep.size(); ++i) {
        const double t = double(i) / 8000;
        // The phase 50t + 197.5t² has the frequency 50 + 395t, so over the five seconds of 40000
        // frames the sweep climbs from 50 to 2025 Hz.
        sweep[i] = std::int16_t(16000 * std::sin(2 * M_PI * (50 * t + 197.5 * t * t)));
    }
    // Silence is the strict case: if libsndfile gives it back exactly its ratio is infinite, and
    // ours must then be exact as well.
    const std::vector<std::vector<std::int16_t>> signals = {speech(40000, 1, 3), sweep,
                                                            std::vector<std::int16_t>(40000)};
    for (const auto& [format, subtype] : {std::pair{sample_format::ima_adpcm, SF_FORMAT_IMA_ADPCM},
                                          std::pair{sample_format::ms_adpcm, SF_FORMAT_MS_ADPCM}}) {
        for (std::size_t s = 0; s < signals.size(); ++s) {
            const std::vector<std::int16_t>& source = signals[s];
            const std::vector<std::int16_t> theirs =
                sndfile_round_trip(source, subtype, dir.path("l.wav").string());
            wavetools::writer_options o;
            o.rate = 8000;
            o.format = format;
            const written out = write_into_pipe(o, source, false);
            std::size_t frames = source.size();
            const std::vector<std::int16_t> ours = read_all(out.bytes, frames);
            ASSERT_GE(theirs.size(), source.size());
            ASSERT_GE(ours.size(), source.size());
            // Both are cut to the source's length, as a filled last block would otherwise leave
            // them longer: 40000 frames take 80 IMA blocks of 505, which hold 40400.
            const std::vector<std::int16_t> a(ours.begin(),
                                              ours.begin() + std::ptrdiff_t(source.size()));
            const std::vector<std::int16_t> b(theirs.begin(),
                                              theirs.begin() + std::ptrdiff_t(source.size()));
            // A higher ratio is a smaller error. The 1e-9 dB allows for rounding in the sums only,
            // not for a worse encoding.
            EXPECT_GE(snr_db(source, a), snr_db(source, b) - 1e-9) << subtype << " signal " << s;
        }
    }
}
#endif
