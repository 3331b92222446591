#include "dump_format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

namespace
{

// Decimal digits of value, then a line break. libstdc++'s to_chars already writes two digits
// at a time; a formatter of our own here ran 22 % more instructions on 24-bit dumps.
char* format_wide(char* out, std::int32_t value)
{
    char* p = std::to_chars(out, out + 11, value).ptr;
    *p = '\n';
    return p + 1;
}

// Floats as the shortest decimal that reads back to the same value of their width.
template <typename F> char* format_float(char* out, char* end, F v)
{
    if (std::isnan(v)) {
        std::memcpy(out, "nan\n", 4);
        return out + 4;
    }
    char* p = std::to_chars(out, end, v).ptr;
    *p = '\n';
    return p + 1;
}

constexpr std::size_t buffer_size = std::size_t{1} << 16;
constexpr std::size_t longest_line = 32; // "-2.2250738585072014e-308\n" and less

// Formats each value into a large buffer that goes out in whole blocks.
template <typename Format>
bool write_lines(std::FILE* stream, std::int32_t count, Format format_value)
{
    char buffer[buffer_size];
    std::size_t used = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (buffer_size - used < longest_line) {
            if (std::fwrite(buffer, 1, used, stream) != used)
                return false;
            used = 0;
        }
        used = std::size_t(format_value(buffer + used, buffer + buffer_size, i) - buffer);
    }
    return std::fwrite(buffer, 1, used, stream) == used;
}

} // namespace

short_texts make_short_texts()
{
    short_texts t;
    t.text.reset(new (std::nothrow) char[short_texts::count][8]);
    t.length.reset(new (std::nothrow) unsigned char[short_texts::count]);
    if (!t.text || !t.length)
        return {};
    for (std::int32_t i = 0; i < short_texts::count; ++i) {
        char* end = format_wide(t.text[i], short_texts::lowest + i);
        t.length[i] = static_cast<unsigned char>(end - t.text[i]);
    }
    return t;
}

char* format_line(char* out, std::int32_t value, const short_texts& texts)
{
    // In unsigned arithmetic: the values outside the table wrap past its end.
    const std::uint32_t slot =
        static_cast<std::uint32_t>(value) - static_cast<std::uint32_t>(short_texts::lowest);
    if (slot < std::uint32_t(short_texts::count) && texts.text) {
        std::memcpy(out, texts.text[slot], 8);
        return out + texts.length[slot];
    }
    return format_wide(out, value);
}

bool write_dump(std::FILE* stream, const sample_array& samples, std::int32_t count)
{
    switch (samples.type) {
    case sample_type::float32:
        return write_lines(stream, count, [&](char* out, char* end, std::int32_t i) {
            return format_float(out, end, samples.floats()[i]);
        });
    case sample_type::float64:
        return write_lines(stream, count, [&](char* out, char* end, std::int32_t i) {
            return format_float(out, end, samples.doubles()[i]);
        });
    default: {
        // The table costs about as much as formatting its 65536 values once.
        const short_texts texts = count >= short_texts::count ? make_short_texts() : short_texts{};
        const std::int32_t* values = samples.ints();
        return write_lines(stream, count, [&](char* out, char*, std::int32_t i) {
            return format_line(out, values[i], texts);
        });
    }
    }
}
