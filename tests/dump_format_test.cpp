// The dump's integer formatting against std::to_chars, the text it must match byte for byte.
#include "dump_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace
{

std::string reference(std::int32_t v)
{
    char text[32];
    char* end = std::to_chars(text, text + 16, v).ptr; // room left for the line break
    *end++ = '\n';
    return {text, end};
}

std::string formatted(std::int32_t v, const short_texts& texts)
{
    char text[32];
    return {text, format_line(text, v, texts)};
}

} // namespace

TEST(DumpFormat, EveryValueReadsAsToCharsWritesIt)
{
    const short_texts table = make_short_texts();
    ASSERT_TRUE(table.text);
    const short_texts none;
    // Every 8- and 16-bit value and past both ends, from the table and digit by digit.
    for (std::int32_t v = -70000; v <= 70000; ++v) {
        ASSERT_EQ(formatted(v, table), reference(v)) << v;
        ASSERT_EQ(formatted(v, none), reference(v)) << v;
    }
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    std::mt19937 random(20261220);
    for (int i = 0; i < 1000000; ++i) {
        const auto v = static_cast<std::int32_t>(random());
        ASSERT_EQ(formatted(v, table), reference(v)) << v;
    }
    // Every length of digits, at both of its ends, and the ends of the range.
    for (std::int64_t p = 1; p <= 1000000000; p *= 10)
        for (const std::int64_t v : {p - 1, p, -(p - 1), -p})
            EXPECT_EQ(formatted(std::int32_t(v), table), reference(std::int32_t(v)));
    for (const std::int32_t v : {lowest, lowest + 1, highest, highest - 1, -8388608, 8388607})
        EXPECT_EQ(formatted(v, table), reference(v));
}
