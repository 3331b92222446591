// Typed reads of a regular file, whose frames come straight from its descriptor where they are
// the caller's type byte for byte, and through the stream otherwise: both on one reader, with
// seeks between, and a file cut short while it is read.
#include "library_support.h"
#include "test_support.h"
#include "wav_fixture.h"
#include "wavetools/reader.hpp"
#include "wavetools/writer.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace testing_support;

namespace
{

// Every frame of the file at `path` in each type, read whole from its bytes in memory.
struct whole_reads {
    std::vector<std::int16_t> shorts;
    std::vector<std::int32_t> ints;
    std::vector<float> floats;
};

whole_reads read_whole(const std::string& path, std::size_t frames)
{
    const std::vector<unsigned char> bytes = read_bytes(path);
    whole_reads w;
    wavetools::reader r = wavetools::reader::open_memory(bytes.data(), bytes.size());
    const std::size_t channels = r.format().channels;
    w.shorts.resize(frames * channels);
    w.ints.resize(frames * channels);
    w.floats.resize(frames * channels);
    EXPECT_EQ(r.read(w.shorts.data(), frames), frames);
    EXPECT_TRUE(r.seek(0));
    EXPECT_EQ(r.read(w.ints.data(), frames), frames);
    EXPECT_TRUE(r.seek(0));
    EXPECT_EQ(r.read(w.floats.data(), frames), frames);
    return w;
}

template <typename T>
void expect_piece(wavetools::reader& r, const std::vector<T>& whole, std::size_t at,
                  std::size_t frames, std::size_t channels)
{
    std::vector<T> got(frames * channels);
    ASSERT_EQ(r.read(got.data(), frames), frames) << r.error().message;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin() + long(at * channels)))
        << "frames " << at << " to " << at + frames;
}

} // namespace

TEST(LibraryFileReads, TheDescriptorAndTheStreamTakeTurnsOnOneReader)
{
    // Pieces of 1, 7, 997 and 4099 frames in turn as int16_t, float and int32_t, a seek back
    // now and then: every piece is the whole read's.
    scratch_dir dir;
    const std::string path = dir.path("turns.wav").string();
    std::mt19937 random(5);
    using wavetools::sample_format;
    for (const sample_format format : {sample_format::pcm_16, sample_format::pcm_24,
                                       sample_format::pcm_32, sample_format::float32}) {
        SCOPED_TRACE(::testing::Message() << "format " << int(format));
        const std::size_t frames = 30011;
        const std::size_t channels = 2;
        std::vector<double> written(frames * channels);
        for (double& v : written)
            v = double(random()) / 4294967296.0 * 1.8 - 0.9;
        wavetools::writer_options o;
        o.channels = channels;
        o.format = format;
        wavetools::writer w = wavetools::writer::create(path.c_str(), o);
        ASSERT_TRUE(w.write(written.data(), frames) && w.finish());
        const whole_reads whole = read_whole(path, frames);

        wavetools::reader r = wavetools::reader::open(path.c_str());
        ASSERT_TRUE(r.is_open());
        const std::size_t pieces[] = {1, 7, 997, 4099};
        std::size_t at = 0;
        for (std::size_t k = 0; at < frames; ++k) {
            if (k % 7 == 6) {
                at = at > 2000 ? at - 2000 : 0;
                ASSERT_TRUE(r.seek(at));
            }
            const std::size_t n = std::min(pieces[k % 4], frames - at);
            switch (k % 3) {
            case 0:
                expect_piece(r, whole.shorts, at, n, channels);
                break;
            case 1:
                expect_piece(r, whole.floats, at, n, channels);
                break;
            default:
                expect_piece(r, whole.ints, at, n, channels);
                break;
            }
            at += n;
        }
        std::int16_t none[2];
        EXPECT_EQ(r.read(none, 1), 0u);
        EXPECT_FALSE(r.error());
    }
}

TEST(LibraryFileReads, AFileCutShortWhileItIsReadFailsWithTheMessageOfWhereItEnds)
{
    scratch_dir dir;
    const std::string path = dir.path("cut.wav").string();
    const std::size_t frames = 30011;
    const std::vector<std::int16_t> written(frames * 2, 3);
    wavetools::writer_options o;
    o.channels = 2;
    o.frames = frames;
    wavetools::writer w = wavetools::writer::create(path.c_str(), o);
    ASSERT_TRUE(w.write(written.data(), frames) && w.finish());

    wavetools::reader r = wavetools::reader::open(path.c_str());
    std::vector<std::int16_t> buffer(997 * 2);
    ASSERT_EQ(r.read(buffer.data(), 997), 997u);
    // 2000 frames and three bytes are left: the rest is gone while the reader reads.
    ASSERT_EQ(truncate(path.c_str(), 44 + 2000 * 4 + 3), 0);
    std::size_t total = 997;
    while (const std::size_t n = r.read(buffer.data(), 997))
        total += n;
    EXPECT_EQ(total, 2000u);
    EXPECT_EQ(r.error().code, wavetools::errc::data_cut_short);
    const wavetools::reader fresh = wavetools::reader::open(path.c_str());
    EXPECT_EQ(fresh.error().code, wavetools::errc::data_cut_short);
    EXPECT_EQ(r.error().message, fresh.error().message);
}

TEST(LibraryFileReads, SixtyFourBitIntegersIntoFloatAreRoundedOnce)
{
    // 7349874866746556420 / 2^63 is just above 0.796875 + half a float's step there: rounded
    // once it is the float above; through a double's 53 bits first it would tie and go down.
    wav_fixture::format wide;
    wide.bits = 64;
    const std::int64_t value = 7349874866746556420;
    wav_fixture::bytes data(8);
    for (int b = 0; b < 8; ++b)
        data[std::size_t(b)] = static_cast<unsigned char>(std::uint64_t(value) >> (8 * b));
    const wav_fixture::bytes file = wav_fixture::wav_file(wide, data);
    wavetools::reader r = wavetools::reader::open_memory(file.data(), file.size());
    ASSERT_TRUE(r.is_open()) << r.error().message;
    float f = 0;
    ASSERT_EQ(r.read(&f, 1), 1u);
    EXPECT_EQ(f, std::nextafter(0.796875f, 1.0f));
    EXPECT_EQ(f, float(value) * 0x1p-63f);
}

TEST(LibraryFileReads, TwentyFourBitSamplesGiveTheirValuesInEveryLaneWidth)
{
    // 24-bit samples of every byte value, read in pieces of many sizes, so that the vector
    // lanes (4, 8 and 16 samples at a time, their loads reaching 4 to 28 bytes past) start and
    // stop at every offset, for 1 and 3 channels. Each value is what its three bytes say: the
    // sample left-justified in 32 bits, its high 16 bits, and the same over 2^31.
    std::mt19937 random(24);
    for (const std::uint16_t channels : {1, 3}) {
        wav_fixture::format f;
        f.channels = channels;
        f.bits = 24;
        const std::size_t frames = 3001;
        std::vector<unsigned char> data(3 * frames * channels);
        for (unsigned char& b : data)
            b = static_cast<unsigned char>(random());
        data[0] = 0x00, data[1] = 0x00, data[2] = 0x80; // the most negative
        data[3] = 0xFF, data[4] = 0xFF, data[5] = 0x7F; // the most positive
        const std::vector<unsigned char> file = wav_fixture::wav_file(f, data);
        std::vector<std::int32_t> ints(frames * channels);
        for (std::size_t i = 0; i < ints.size(); ++i)
            ints[i] = static_cast<std::int32_t>(std::uint32_t(data[3 * i]) << 8 |
                                                std::uint32_t(data[3 * i + 1]) << 16 |
                                                std::uint32_t(data[3 * i + 2]) << 24);
        for (const std::size_t piece : {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 17, 19, 23, 29, 37, 101}) {
            wavetools::reader r = wavetools::reader::open_memory(file.data(), file.size());
            ASSERT_TRUE(r.is_open()) << r.error().message;
            std::vector<std::int16_t> shorts(piece * channels);
            std::vector<std::int32_t> got(piece * channels);
            std::vector<float> floats(piece * channels);
            for (std::size_t at = 0; at < frames;) {
                const std::size_t n = std::min(piece, frames - at);
                // Each piece three times over, in each type, from the same place.
                ASSERT_EQ(r.read(got.data(), n), n);
                ASSERT_TRUE(r.seek(at));
                ASSERT_EQ(r.read(shorts.data(), n), n);
                ASSERT_TRUE(r.seek(at));
                ASSERT_EQ(r.read(floats.data(), n), n);
                for (std::size_t i = 0; i < n * channels; ++i) {
                    const std::int32_t v = ints[at * channels + i];
                    ASSERT_EQ(got[i], v) << "piece " << piece << " value " << at * channels + i;
                    ASSERT_EQ(shorts[i], std::int16_t(v >> 16)) << "piece " << piece;
                    ASSERT_EQ(floats[i], float(v) / 2147483648.0f) << "piece " << piece;
                }
                at += n;
            }
        }
    }
}
