// The dump's integer formatting against std::to_chars, the text it must match byte for byte.
#include "dump_format.h"
#include "report_words.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

std::string reference(std::int32_t v)
{
    char text[32];
    char* end = std::to_chars(text, text + 16, v).ptr; // room left for the line break
    *end++ = '\n';
    return {text, end};
}

std::string formatted(std::int32_t v, const dump_tables& tables)
{
    char text[32];
    return {text, format_int(text, v, tables, '\n')};
}

} // namespace

TEST(DumpFormat, EveryValueReadsAsToCharsWritesIt)
{
    const dump_tables table = make_dump_tables(true);
    ASSERT_TRUE(table.short_text);
    const dump_tables groups = make_dump_tables(false);
    ASSERT_TRUE(groups.group_text);
    const dump_tables none;
    // Every 8- and 16-bit value and past both ends: from the short table, from groups of four
    // digits, and digit by digit.
    for (std::int32_t v = -200000; v <= 200000; ++v) {
        ASSERT_EQ(formatted(v, table), reference(v)) << v;
        ASSERT_EQ(formatted(v, groups), reference(v)) << v;
        ASSERT_EQ(formatted(v, none), reference(v)) << v;
    }
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    std::mt19937 random(20261220);
    for (int i = 0; i < 1000000; ++i) {
        const auto v = static_cast<std::int32_t>(random());
        ASSERT_EQ(formatted(v, table), reference(v)) << v;
        const std::int32_t v24 = v / 256; // the range of 24-bit samples
        ASSERT_EQ(formatted(v24, groups), reference(v24)) << v24;
    }
    // Every length of digits, at both of its ends, and the ends of the range.
    for (std::int64_t p = 1; p <= 1000000000; p *= 10)
        for (const std::int64_t v : {p - 1, p, -(p - 1), -p})
            for (const dump_tables* t : {&table, &groups})
                EXPECT_EQ(formatted(std::int32_t(v), *t), reference(std::int32_t(v)));
    for (const std::int32_t v : {lowest, lowest + 1, highest, highest - 1, -8388608, 8388607})
        for (const dump_tables* t : {&table, &groups})
            EXPECT_EQ(formatted(v, *t), reference(v));
}

// format_frames writes within frames x channels x longest_text, whatever the values (the
// longest texts of each width fill it most), with and without its tables.
TEST(DumpFormat, FramesStayWithinTheRoomSaid)
{
    struct width {
        wavetools::value_type type;
        std::size_t container;
        std::vector<std::int64_t> values; // the longest texts and a short one
    };
    const std::vector<width> widths{
        {wavetools::value_type::int32, 1, {128, 255, 0}},
        {wavetools::value_type::int32, 2, {-32768, 32767, 0}},
        {wavetools::value_type::int32, 3, {-8388608, 8388607, 5}},
        {wavetools::value_type::int32, 4, {std::numeric_limits<std::int32_t>::min(), 7}},
        {wavetools::value_type::int64, 8, {std::numeric_limits<std::int64_t>::min(), 1}},
    };
    const dump_tables table = make_dump_tables(true);
    const dump_tables groups = make_dump_tables(false);
    for (const width& w : widths)
        for (const std::int64_t value : w.values)
            for (const dump_tables* t : {&table, &groups})
                for (const std::size_t channels : {1, 2, 3})
                    for (const std::size_t frames : {1, 2, 7}) {
                        std::vector<std::int32_t> narrow(frames, std::int32_t(value));
                        std::vector<std::int64_t> wide(frames, value);
                        const void* plane = w.type == wavetools::value_type::int64
                                                ? static_cast<const void*>(wide.data())
                                                : static_cast<const void*>(narrow.data());
                        const std::vector<const void*> planes(channels, plane);
                        const std::size_t room =
                            frames * channels * longest_text(w.type, w.container);
                        std::vector<char> text(room + 32, '#');
                        const char* end =
                            format_frames(text.data(), *t, w.type, planes.data(), channels, frames);
                        EXPECT_LE(end - text.data(), std::ptrdiff_t(room));
                        EXPECT_EQ(std::string(text.data() + room, 32), std::string(32, '#'))
                            << value << " " << channels << " " << frames;
                    }
}

TEST(ReportWords, SpeakersEscapesAndClocks)
{
    EXPECT_EQ(speakers_of(0x60F), (std::vector<std::string>{"FL", "FR", "FC", "LFE", "SL", "SR"}));
    EXPECT_TRUE(speakers_of(0).empty());
    EXPECT_EQ(speakers_of(0x80000000u | 0x20000u), (std::vector<std::string>{"TBR"}));
    // Printable UTF-8 stays; control characters, C1, lone and overlong bytes do not.
    EXPECT_EQ(printable("caf\xc3\xa9 \x1b[1m"), "caf\xc3\xa9 \\x1B[1m");
    EXPECT_EQ(printable("\xff\xfe\xc2\x85\xc0\xaf\x7f"), "\\xFF\\xFE\\xC2\\x85\\xC0\\xAF\\x7F");
    EXPECT_EQ(printable("\xe2\x82\xac\xf0\x9f\x8e\xb5"), "\xe2\x82\xac\xf0\x9f\x8e\xb5");
    EXPECT_EQ(printable(std::string("a\0b", 3)), "a\\x00b");
    EXPECT_EQ(clock_of(4800, 48000), "00:00:00.100");
    EXPECT_EQ(clock_of(std::uint64_t{44100} * 3600 * 101 + 44099, 44100), "101:00:01.000");
    EXPECT_EQ(clock_of(44100 * 61 + 22050, 44100), "00:01:01.500");
    EXPECT_EQ(hundredths(-2300), "-23.00");
    EXPECT_EQ(hundredths(-5), "-0.05");
    EXPECT_EQ(loop_type(1), "alternating");
    EXPECT_EQ(loop_type(7), "7");
}
