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
