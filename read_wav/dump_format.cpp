#include "dump_format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

namespace
{

constexpr std::size_t longest_value = 32; // "-2.2250738585072014e-308 " and less

char* format_wide(char* out, std::int32_t value, char end)
{
    char* p = std::to_chars(out, out + 11, value).ptr;
    *p = end;
    return p + 1;
}

// Floats as the shortest decimal that reads back to the same value of their width.
template <typename F> char* format_float(char* out, F v, char end)
{
    if (std::isnan(v)) {
        std::memcpy(out, "nan", 3); // NOLINT(bugprone-not-null-terminated-result): text, no NUL
        out[3] = end;
        return out + 4;
    }
    char* p = std::to_chars(out, out + longest_value, v).ptr;
    *p = end;
    return p + 1;
}

// The tables as plain pointers, held in registers through a loop: stores of text through a
// char pointer could otherwise be taken to change them, and they would be loaded again for
// every value.
struct table_view {
    const char (*short_text)[8];
    const char (*group_text)[4];
    const unsigned char* group_length;
    const char (*padded)[4];
};

table_view view_of(const dump_tables& t)
{
    return {t.short_text.get(), t.group_text.get(), t.group_length.get(), t.padded.get()};
}

// |value| of five to ten digits, in groups of four from the tables.
[[gnu::always_inline]] inline char* format_groups(char* out, std::uint32_t magnitude,
                                                  const table_view& t)
{
    const std::uint32_t low = magnitude % 10000;
    const std::uint32_t rest = magnitude / 10000;
    if (rest >= 10000) {
        const std::uint32_t top = rest / 10000;
        std::memcpy(out, t.group_text[top], 4);
        out += t.group_length[top];
        std::memcpy(out, t.padded[rest % 10000], 4);
        out += 4;
    } else {
        std::memcpy(out, t.group_text[rest], 4);
        out += t.group_length[rest];
    }
    std::memcpy(out, t.padded[low], 4);
    return out + 4;
}

[[gnu::always_inline]] inline char* format_int_inline(char* out, std::int32_t value,
                                                      const table_view t, char end)
{
    // In unsigned arithmetic: the values outside the table wrap past its end.
    const std::uint32_t slot =
        static_cast<std::uint32_t>(value) - static_cast<std::uint32_t>(dump_tables::short_lowest);
    if (slot < std::uint32_t(dump_tables::short_count) && t.short_text) {
        // The text, its line break, and in the last byte its length.
        const char* entry = t.short_text[slot];
        std::memcpy(out, entry, 8);
        out += static_cast<unsigned char>(entry[7]);
        if (end != '\n') // the text ends with a line break already
            out[-1] = end;
        return out;
    }
    if (!t.group_text)
        return format_wide(out, value, end);
    const std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    if (value < 0)
        *out++ = '-';
    if (magnitude < 10000) {
        std::memcpy(out, t.group_text[magnitude], 4);
        out += t.group_length[magnitude];
    } else {
        out = format_groups(out, magnitude, t);
    }
    *out = end;
    return out + 1;
}

template <typename V>
[[gnu::always_inline]] inline char* format_value(char* p, V v, const table_view tables, char end)
{
    if constexpr (std::is_same_v<V, std::int32_t>) {
        return format_int_inline(p, v, tables, end);
    } else if constexpr (std::is_same_v<V, std::int64_t>) {
        char* q = std::to_chars(p, p + 20, v).ptr;
        *q = end;
        return q + 1;
    } else {
        return format_float(p, v, end);
    }
}

// Frames [f, f + n) at p, without a check: the caller has made room for them.
template <typename V>
[[gnu::always_inline]] inline char* format_run(char* p, const void* const* planes,
                                               std::size_t channels, std::size_t f, std::size_t n,
                                               const table_view tables)
{
    if (channels == 1) {
        const V* values = static_cast<const V*>(planes[0]) + f;
        for (std::size_t i = 0; i < n; ++i)
            p = format_value(p, values[i], tables, '\n');
    } else if (channels == 2) {
        const V* left = static_cast<const V*>(planes[0]) + f;
        const V* right = static_cast<const V*>(planes[1]) + f;
        for (std::size_t i = 0; i < n; ++i) {
            p = format_value(p, left[i], tables, ' ');
            p = format_value(p, right[i], tables, '\n');
        }
    } else {
        for (std::size_t i = f; i < f + n; ++i) {
            for (std::size_t c = 0; c + 1 < channels; ++c)
                p = format_value(p, static_cast<const V*>(planes[c])[i], tables, ' ');
            p = format_value(p, static_cast<const V*>(planes[channels - 1])[i], tables, '\n');
        }
    }
    return p;
}

} // namespace

dump_tables make_dump_tables(bool with_short)
{
    dump_tables t;
    t.group_text.reset(new (std::nothrow) char[10000][4]);
    t.group_length.reset(new (std::nothrow) unsigned char[10000]);
    t.padded.reset(new (std::nothrow) char[10000][4]);
    if (!t.group_text || !t.group_length || !t.padded)
        return {};
    for (std::uint32_t i = 0; i < 10000; ++i) {
        char* end = std::to_chars(t.group_text[i], t.group_text[i] + 4, i).ptr;
        t.group_length[i] = static_cast<unsigned char>(end - t.group_text[i]);
        for (int d = 3, v = int(i); d >= 0; --d, v /= 10)
            t.padded[i][d] = static_cast<char>('0' + v % 10);
    }
    if (!with_short)
        return t;
    t.short_text.reset(new (std::nothrow) char[dump_tables::short_count][8]);
    for (std::int32_t i = 0; i < dump_tables::short_count; ++i) {
        char* end = format_wide(t.short_text[i], dump_tables::short_lowest + i, '\n');
        t.short_text[i][7] = static_cast<char>(end - t.short_text[i]);
    }
    return t;
}

char* format_int(char* out, std::int32_t value, const dump_tables& t, char end)
{
    return format_int_inline(out, value, view_of(t), end);
}

std::size_t longest_text(wavetools::value_type type, std::size_t container)
{
    switch (type) {
    case wavetools::value_type::float32:
        return 16; // "-1.17549435e-38" and a separator
    case wavetools::value_type::float64:
        return 25; // "-2.2250738585072014e-308" and a separator
    case wavetools::value_type::int64:
        return 21;
    default:
        // A value from the table of short texts is stored 8 bytes at once, whatever its length
        // ("255" and its separator take 4, "-32768" 7).
        return container == 3 ? 9 : container == 4 ? 12 : 8;
    }
}

char* format_frames(char* out, const dump_tables& tables, wavetools::value_type type,
                    const void* const* planes, std::size_t channels, std::size_t frames)
{
    const table_view t = view_of(tables);
    switch (type) {
    case wavetools::value_type::float32:
        return format_run<float>(out, planes, channels, 0, frames, t);
    case wavetools::value_type::float64:
        return format_run<double>(out, planes, channels, 0, frames, t);
    case wavetools::value_type::int64:
        return format_run<std::int64_t>(out, planes, channels, 0, frames, t);
    default:
        return format_run<std::int32_t>(out, planes, channels, 0, frames, t);
    }
}
