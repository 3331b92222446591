#include "dump_format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

namespace
{

constexpr std::size_t buffer_size = std::size_t{1} << 16;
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
        std::memcpy(out, "nan", 3);
        out[3] = end;
        return out + 4;
    }
    char* p = std::to_chars(out, out + longest_value, v).ptr;
    *p = end;
    return p + 1;
}

// |value| of five to ten digits, in groups of four from the tables.
char* format_groups(char* out, std::uint32_t magnitude, const dump_tables& t)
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

bool flush(dump_output& out)
{
    if (out.used > 0 && !out.failed &&
        std::fwrite(out.buffer.get(), 1, out.used, out.stream) != out.used)
        out.failed = true;
    out.used = 0;
    return !out.failed;
}

template <typename V> char* format_value(char* p, V v, const dump_tables& tables, char end)
{
    if constexpr (std::is_same_v<V, std::int32_t>)
        return format_int(p, v, tables, end);
    else
        return format_float(p, v, end);
}

template <typename V>
bool dump_typed(dump_output& out, const void* const* planes, std::size_t channels,
                std::size_t frames)
{
    char* const buffer = out.buffer.get();
    char* const full = buffer + buffer_size - longest_value;
    char* p = buffer + out.used;
    if (channels == 1) {
        const V* values = static_cast<const V*>(planes[0]);
        for (std::size_t f = 0; f < frames; ++f) {
            if (p > full) {
                out.used = std::size_t(p - buffer);
                if (!flush(out))
                    return false;
                p = buffer;
            }
            p = format_value(p, values[f], out.tables, '\n');
        }
    } else {
        for (std::size_t f = 0; f < frames; ++f) {
            for (std::size_t c = 0; c < channels; ++c) {
                if (p > full) {
                    out.used = std::size_t(p - buffer);
                    if (!flush(out))
                        return false;
                    p = buffer;
                }
                p = format_value(p, static_cast<const V*>(planes[c])[f], out.tables,
                                 c + 1 < channels ? ' ' : '\n');
            }
        }
    }
    out.used = std::size_t(p - buffer);
    return true;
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
    t.short_length.reset(new (std::nothrow) unsigned char[dump_tables::short_count]);
    if (!t.short_text || !t.short_length) {
        t.short_text.reset();
        t.short_length.reset();
        return t;
    }
    for (std::int32_t i = 0; i < dump_tables::short_count; ++i) {
        char* end = format_wide(t.short_text[i], dump_tables::short_lowest + i, '\n');
        t.short_length[i] = static_cast<unsigned char>(end - t.short_text[i]);
    }
    return t;
}

char* format_int(char* out, std::int32_t value, const dump_tables& t, char end)
{
    // In unsigned arithmetic: the values outside the table wrap past its end.
    const std::uint32_t slot =
        static_cast<std::uint32_t>(value) - static_cast<std::uint32_t>(dump_tables::short_lowest);
    if (slot < std::uint32_t(dump_tables::short_count) && t.short_text) {
        std::memcpy(out, t.short_text[slot], 8);
        out += t.short_length[slot];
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

dump_output start_dump(std::FILE* stream, std::uint64_t values)
{
    dump_output out;
    out.stream = stream;
    // The table of 16-bit values costs about as much as formatting its 65536 values once.
    out.tables = make_dump_tables(values >= std::uint64_t(dump_tables::short_count));
    out.buffer.reset(new (std::nothrow) char[buffer_size]);
    out.failed = !out.buffer;
    return out;
}

bool dump_frames(dump_output& out, sample_type type, const void* const* planes,
                 std::size_t channels, std::size_t frames)
{
    if (out.failed)
        return false;
    switch (type) {
    case sample_type::float32:
        return dump_typed<float>(out, planes, channels, frames);
    case sample_type::float64:
        return dump_typed<double>(out, planes, channels, frames);
    default:
        return dump_typed<std::int32_t>(out, planes, channels, frames);
    }
}

bool finish_dump(dump_output& out)
{
    return flush(out);
}
