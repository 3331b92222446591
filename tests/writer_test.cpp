/*
 * Checks the WAV writers by the exact bytes they produce and the status they return. The
 * path-based writer is run on scratch files that are read back and decoded with small
 * little-endian readers, while the stream-based writer gets an in-memory sink that stops accepting
 * data at a chosen byte. Moving that limit through the header and the samples makes each stage
 * fail in turn, so the status numbers are pinned to positions in the file. Refused arguments are
 * expected to give -1 and to leave both sink and file untouched.
 */
#include "classic/wave_stuff.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

using testing_support::read_bytes;
using testing_support::scratch_dir;
using bytes = std::vector<unsigned char>;

namespace
{

// Rebuilds a little-endian value, so AC 58 01 00 gives 88236. The top byte is widened to unsigned
// before the shift, because a byte of 0x80 or more shifted by 24 would not fit a signed int. There
// is no bounds check: the caller makes sure that at + 3 lies inside b. Sizes above 2147483647 come
// back negative and have to be cast to unsigned again.
std::int32_t le32_at(const bytes& b, std::size_t at)
{
    return static_cast<std::int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                                     (std::uint32_t(b[at + 3]) << 24));
}

std::int16_t le16_at(const bytes& b, std::size_t at)
{
    return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

// An unbuffered stream that accepts the first `limit` bytes written to it and no more.
struct limited_sink {
    // Total for the life of the stream, not a limit for each write.
    std::size_t limit;
    // What was accepted so far; its size is also the position from which the remaining room is
    // worked out.
    bytes written;
};

// Wraps the sink in a stdio stream with fopencookie, a GNU extension. The stream keeps only a
// pointer to the sink, so the sink must outlive it, and the caller closes the stream.
std::FILE* open_limited(limited_sink& sink)
{
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char* buf, size_t size) -> ssize_t {
        auto* s = static_cast<limited_sink*>(cookie);
        // Cannot wrap below zero, since no write appends more than the room that was left.
        const std::size_t room = s->limit - s->written.size();
        const std::size_t n = size < room ? size : room;
        s->written.insert(s->written.end(), buf, buf + n);
        // A count below size is how stdio learns of the shortage; once the sink is full this is 0,
        // which a cookie write function uses for an error.
        return static_cast<ssize_t>(n);
    };
    std::FILE* f = fopencookie(&sink, "w", io);
    // Without a buffer each write reaches the sink at once, so a shortage shows at the field that
    // caused it and not at a later flush.
    std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

// Returns only the writer's status and drops the bytes. The stream is closed here after the call,
// so the writer has to leave it open.
std::int32_t write_limited(std::size_t limit, const std::vector<float>& samples, int bits = 16)
{
    limited_sink sink{limit, {}};
    std::FILE* f = open_limited(sink);
    const std::int32_t status =
        write_wave_stream(f, samples.data(), std::int32_t(samples.size()), 44100, bits);
    std::fclose(f);
    return status;
}

} // namespace

TEST(WaveWriter, OneSecondHeaderHasRiffSizeOfFileLessEight)
{
    scratch_dir dir;
    const auto path = dir.path("one.wav");
    const std::vector<float> samples(44100, 0.0f);
    ASSERT_EQ(save_wave_from_array(samples.data(), 44100, path.c_str(), 44100, 16), 0);

    const bytes file = read_bytes(path);
    // Header of 44 bytes plus 44100 samples of 2 bytes. This is an ASSERT because the slice below
    // would run past the end of a shorter file.
    ASSERT_EQ(file.size(), 88244u);
    const bytes expected = {
        0x52, 0x49, 0x46, 0x46, 0xAC, 0x58, 0x01, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74,
        0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x88, 0x58,
        0x01, 0x00, 0x02, 0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x88, 0x58, 0x01, 0x00,
    };
    EXPECT_EQ(bytes(file.begin(), file.begin() + 44), expected);
    EXPECT_EQ(le32_at(file, 4), std::int32_t(file.size()) - 8);
}

// One row of the size table. file_length counts the pad byte after odd data, data_size does not:
// three 8-bit samples give a data_size of 3 but a file of 44 + 3 + 1 = 48 bytes.
struct layout_case {
    int bits;
    std::int32_t count;
    std::int16_t block;
    std::int32_t data_size;
    std::int32_t byte_rate; // at 8000 Hz
    std::size_t file_length;
};

class WaveWriterLayout : public ::testing::TestWithParam<layout_case>
{
};

TEST_P(WaveWriterLayout, DerivesSizesFromCountAndWidth)
{
    const layout_case c = GetParam();
    scratch_dir dir;
    const auto path = dir.path("x.wav");
    // Must hold at least as many samples as the largest count in the table, which is 4.
    const std::vector<float> samples(8, 1.0f);
    ASSERT_EQ(save_wave_from_array(samples.data(), c.count, path.c_str(), 8000, c.bits), 0);
    const bytes file = read_bytes(path);
    EXPECT_EQ(file.size(), c.file_length);
    EXPECT_EQ(le32_at(file, 4), std::int32_t(c.file_length) - 8);
    EXPECT_EQ(le16_at(file, 20), 1);
    EXPECT_EQ(le16_at(file, 22), 1);
    EXPECT_EQ(le32_at(file, 24), 8000);
    EXPECT_EQ(le32_at(file, 28), c.byte_rate);
    EXPECT_EQ(le16_at(file, 32), c.block);
    EXPECT_EQ(le16_at(file, 34), c.bits);
    EXPECT_EQ(le32_at(file, 40), c.data_size);
}

INSTANTIATE_TEST_SUITE_P(Widths, WaveWriterLayout,
                         ::testing::Values(layout_case{16, 0, 2, 0, 16000, 44}, // empty piece
                                           layout_case{8, 3, 1, 3, 8000,
                                                       48}, // odd DataSize: a pad byte after it
                                           layout_case{8, 4, 1, 4, 8000, 48},   //
                                           layout_case{24, 2, 3, 6, 24000, 50}, //
                                           layout_case{24, 3, 3, 9, 24000, 54}, // odd again
                                           layout_case{32, 2, 4, 8, 32000, 52}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so a
                             // minus sign has to be spelled out. They must also be unique, so no
                             // two rows may share both width and count.
                             const std::int32_t count = info.param.count;
                             return "Bits" + std::to_string(info.param.bits) + "Count" +
                                    (count < 0 ? "Minus" + std::to_string(-count)
                                               : std::to_string(count));
                         });

// A single sample and the bytes it must become, low byte first and without any pad byte.
struct conversion_case {
    int bits;
    float value;
    bytes expected;
};

class WaveWriterConversion : public ::testing::TestWithParam<conversion_case>
{
};

// Samples are already in units of the output integer, not in a -1 to 1 range. The fraction is
// dropped toward zero and the result held to the width's limits: 1000.7 becomes 1000, stored as E8
// 03, while 40000 at 16 bits becomes 32767.
TEST_P(WaveWriterConversion, TruncatesAndSaturatesAtTheWidth)
{
    const conversion_case c = GetParam();
    scratch_dir dir;
    const auto path = dir.path("x.wav");
    ASSERT_EQ(save_wave_from_array(&c.value, 1, path.c_str(), 44100, c.bits), 0);
    const bytes file = read_bytes(path);
    // The last term adds the pad byte for 8-bit and 24-bit samples, giving 46 and 48 bytes; a
    // 16-bit sample gives 46 with no pad.
    ASSERT_EQ(file.size(), 44 + c.expected.size() + (c.expected.size() & 1));
    EXPECT_EQ(bytes(file.begin() + 44, file.begin() + 44 + std::ptrdiff_t(c.expected.size())),
              c.expected)
        << "value " << c.value;
}

constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_value = std::numeric_limits<float>::infinity();

// Rows sit on each limit and just past it. 8-bit samples are unsigned, so -1 becomes 0 and 256
// becomes 255, while the wider ones are signed. NaN is expected to give 0, and infinity the
// nearest limit.
INSTANTIATE_TEST_SUITE_P(
    Table, WaveWriterConversion,
    ::testing::Values(
        conversion_case{16, 32767.0f, {0xFF, 0x7F}}, conversion_case{16, 32768.0f, {0xFF, 0x7F}},
        conversion_case{16, 40000.0f, {0xFF, 0x7F}}, conversion_case{16, 65536.0f, {0xFF, 0x7F}},
        conversion_case{16, -32768.0f, {0x00, 0x80}}, conversion_case{16, -32769.0f, {0x00, 0x80}},
        conversion_case{16, -40000.0f, {0x00, 0x80}}, conversion_case{16, 1000.7f, {0xE8, 0x03}},
        conversion_case{16, -1000.7f, {0x18, 0xFC}}, conversion_case{16, 0.9f, {0x00, 0x00}},
        conversion_case{16, -0.9f, {0x00, 0x00}}, conversion_case{16, nan_value, {0x00, 0x00}},
        conversion_case{16, -inf_value, {0x00, 0x80}}, conversion_case{8, 200.0f, {0xC8}},
        conversion_case{8, -1.0f, {0x00}}, conversion_case{8, 255.0f, {0xFF}},
        conversion_case{8, 256.0f, {0xFF}}, conversion_case{8, 127.9f, {0x7F}},
        conversion_case{8, nan_value, {0x00}}, conversion_case{24, -2.0f, {0xFE, 0xFF, 0xFF}},
        conversion_case{24, 8388607.0f, {0xFF, 0xFF, 0x7F}},
        conversion_case{24, 8388608.0f, {0xFF, 0xFF, 0x7F}},
        conversion_case{24, -8388609.0f, {0x00, 0x00, 0x80}},
        conversion_case{32, -2.0f, {0xFE, 0xFF, 0xFF, 0xFF}},
        conversion_case{32, 3e9f, {0xFF, 0xFF, 0xFF, 0x7F}},
        conversion_case{32, -3e9f, {0x00, 0x00, 0x00, 0x80}},
        conversion_case{32, inf_value, {0xFF, 0xFF, 0xFF, 0x7F}},
        conversion_case{32, nan_value, {0x00, 0x00, 0x00, 0x00}}),
    [](const auto& info) {
        // The index keeps names unique where a width occurs more than once; the value itself could
        // bring in a dot or a minus sign.
        return "Bits" + std::to_string(info.param.bits) + "_" + std::to_string(info.index);
    });

TEST(WaveWriter, RefusesMissingArgumentsWithoutTouchingTheFile)
{
    scratch_dir dir;
    const auto path = dir.path("x.wav");
    const float one = 1.0f;
    EXPECT_EQ(save_wave_from_array(&one, 1, nullptr, 44100, 16), -1);
    EXPECT_EQ(save_wave_from_array(nullptr, 1, path.c_str(), 44100, 16), -1);
    EXPECT_EQ(save_wave_from_array(&one, 1, path.c_str(), 44100, -1), -1);
    EXPECT_EQ(save_wave_from_array(&one, 1, path.c_str(), 44100, 40), -1);
    EXPECT_FALSE(std::filesystem::exists(path));

    // With a file already in place, its text survives only if the arguments are checked before the
    // file is opened for writing, which would empty it. A null pointer is refused even with a
    // count of 0, whereas a count of 0 with a valid pointer gives a bare header.
    testing_support::write_text(path, "keep");
    EXPECT_EQ(save_wave_from_array(nullptr, 0, path.c_str(), 44100, 16), -1);
    EXPECT_EQ(testing_support::read_text(path), "keep");
}

TEST(WaveWriter, OpenFailureNamesThePathWithoutLineBreak)
{
    scratch_dir dir;
    // The directory is never created, so the open itself fails.
    const auto path = dir.path("no such dir/x.wav");
    const float one = 1.0f;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(save_wave_from_array(&one, 1, path.c_str(), 44100, 16), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "could not open file " + path.string() + " to save wav");
}

TEST(WaveWriter, ShortHeaderFieldGivesItsNumber)
{
    const std::vector<float> samples(4, 100.0f);
    // Each field's first byte, in file order; the field numbered 2 + index comes up short
    // when the stream takes anything less than its whole width.
    const std::size_t starts[] = {0, 4, 8, 12, 16, 20, 22, 24, 28, 32, 34, 36, 40};
    // Each field is tried with none of its bytes accepted and then with one. Every field is at
    // least two bytes wide, so both fall short: at index 5, limits 20 and 21 must both give status
    // 7.
    for (std::size_t i = 0; i < std::size(starts); ++i) {
        const auto status = static_cast<std::int32_t>(2 + i);
        EXPECT_EQ(write_limited(starts[i], samples), status) << "limit " << starts[i];
        EXPECT_EQ(write_limited(starts[i] + 1, samples), status) << "limit " << starts[i] + 1;
    }
}

TEST(WaveWriter, ShortSampleGivesFifteenWhicheverSample)
{
    const std::vector<float> samples(100000, 7.0f);
    EXPECT_EQ(write_limited(44, samples), 15);             // not a single sample
    EXPECT_EQ(write_limited(44 + 1, samples), 15);         // half of the first
    EXPECT_EQ(write_limited(44 + 2 * 99999, samples), 15); // all but the last
    EXPECT_EQ(write_limited(44 + 2 * 100000, samples), 0);
    // One byte short of 300000 bytes of 24-bit data, so the last sample is cut after two of its
    // three bytes.
    EXPECT_EQ(write_limited(44 + 3 * 100000 - 1, samples, 24), 15);
}

TEST(WaveWriter, FailureAtFlushOrCloseIsReported)
{
    // /dev/full takes every write request into the stream's buffer, then fails to pass it on.
    const std::vector<float> few(10, 1.0f);
    // These 64 bytes fit in the stream's buffer, so the error appears only when it is emptied at
    // the end.
    EXPECT_EQ(save_wave_from_array(few.data(), 10, "/dev/full", 44100, 16), 16);
    const std::vector<float> many(1 << 20, 1.0f);
    // Two mebibytes of samples overflow the buffer, so the error already appears while samples are
    // being written.
    EXPECT_EQ(save_wave_from_array(many.data(), 1 << 20, "/dev/full", 44100, 16), 15);
}

TEST(WaveWriter, EveryEntryRefusesAWidthItCannotWrite)
{
    // Only whole bytes of 8 to 32 bits make samples other readers read as written: a width
    // between them would claim more bits than each sample's bytes hold (12 bits in one byte),
    // one under 8 samples of no bytes at all. Both writers refuse the rest, as they refuse a
    // negative count and a rate of 0, before anything is written.
    const std::vector<float> few(3, 1.0f);
    scratch_dir dir;
    const auto path = dir.path("x.wav");
    for (const std::int32_t bits : {-8, -1, 0, 7, 12, 20, 31, 33, 39, 40, 48, 64}) {
        // Room for far more than the three samples need, so -1 can only come from the argument
        // check and not from a short write.
        limited_sink sink{1000, {}};
        std::FILE* f = open_limited(sink);
        EXPECT_EQ(write_wave_stream(f, few.data(), 3, 8000, bits), -1) << bits;
        std::fclose(f);
        EXPECT_TRUE(sink.written.empty()) << bits;
        EXPECT_EQ(save_wave_from_array(few.data(), 3, path.c_str(), 8000, bits), -1) << bits;
        EXPECT_FALSE(std::filesystem::exists(path)) << bits;
    }
    EXPECT_EQ(save_wave_from_array(few.data(), -1, path.c_str(), 8000, 16), -1);
    EXPECT_EQ(save_wave_from_array(few.data(), 3, path.c_str(), 0, 16), -1);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(WaveWriter, RefusesACountWhoseFileWouldPassTheRiffSize)
{
    // The header of the largest 16-bit file: 2147483629 samples, a RIFF size of 0xFFFFFFFE.
    // generateur's largest piece, 2147483520 samples (the largest float below 2^31), fits.
    const std::vector<float> first_block(1 << 16, 3.0f);
    limited_sink sink{44, {}};
    std::FILE* f = open_limited(sink);
    // Status 15 shows that the count was accepted and the whole header written, with only the
    // samples finding no room. The data takes 2 * 2147483629 = 4294967258 bytes, and the 36
    // further bytes counted in the RIFF size bring it to 4294967294.
    EXPECT_EQ(write_wave_stream(f, first_block.data(), 2147483629, 44100, 16), 15);
    std::fclose(f);
    ASSERT_EQ(sink.written.size(), 44u);
    EXPECT_EQ(std::uint32_t(le32_at(sink.written, 4)), 0xFFFFFFFEu);
    EXPECT_EQ(std::uint32_t(le32_at(sink.written, 40)), 4294967258u);

    // 24-bit data of an odd size has its pad byte in the RIFF size too.
    for (const auto& [count, bits] :
         {std::pair{2147483630, 16}, {1431655753, 24}, {1073741815, 32}}) {
        limited_sink none{1000, {}};
        std::FILE* g = open_limited(none);
        EXPECT_EQ(write_wave_stream(g, first_block.data(), count, 44100, bits), -1) << count;
        std::fclose(g);
        EXPECT_TRUE(none.written.empty());
    }
    limited_sink last{44, {}};
    std::FILE* h = open_limited(last);
    // One sample fewer gives 4294967256 bytes of data, an even size that needs no pad, so the
    // count is accepted.
    EXPECT_EQ(write_wave_stream(h, first_block.data(), 1431655752, 44100, 24), 15);
    std::fclose(h);

    scratch_dir dir;
    const auto path = dir.path("big.wav");
    EXPECT_EQ(save_wave_from_array(first_block.data(), 2147483630, path.c_str(), 44100, 16), -1);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(WaveWriter, EachStepFailsWithItsStatus)
{
    // Failures in the header, in the samples and at the end, each with the step's status.
    std::vector<float> samples(70000);
    // 7919 shares no factor with 70000, so the samples take each whole value from -35000 to 34999
    // once, in scattered order. The ends lie outside the 16-bit range, so some samples are
    // clamped; the first is -35000.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(std::int32_t(i * 7919 % 70000) - 35000);
    struct failure {
        // Bytes the sink accepts in total, header included.
        std::size_t room;
        std::int32_t status;
    };
    const failure failures[] = {
        {6, 3},                   // the RIFF size
        {44 + 1000, 15},          // in the middle of the samples
        {44 + 2 * 70000 - 1, 15}, // inside the last sample
        {44 + 2 * 70000, 0},      // all of it
    };
    for (const failure& c : failures) {
        limited_sink sink{c.room, {}};
        std::FILE* f = open_limited(sink);
        EXPECT_EQ(write_wave_stream(f, samples.data(), 70000, 44100, 16), c.status) << c.room;
        std::fclose(f);
    }

    // A buffered stream that fails only when its last bytes are flushed.
    limited_sink late{44 + 2 * 70000 - 1, {}};
    std::FILE* f = open_limited(late);
    std::vector<char> buffer(1 << 20);
    // Replaces the unbuffered mode set by open_limited, and has to come before the first write.
    // The buffer is larger than the whole file, so nothing reaches the sink until a flush, and it
    // must stay alive until fclose.
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    // The status is checked before fclose, so the writer has to flush the stream itself to notice
    // the missing byte.
    EXPECT_EQ(write_wave_stream(f, samples.data(), 70000, 44100, 16), wave_write_close_failed);
    std::fclose(f);
}
