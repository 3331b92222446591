// Formatting a dump: one value a line, exactly as std::to_chars writes it, only faster.
#pragma once

#include "wave_stuff.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

// The text of every value from -32768 to 32767, 8-bit and 16-bit samples included, each with
// its line break: the common dumps become one copy a value.
struct short_texts {
    static constexpr std::int32_t lowest = -32768;
    static constexpr std::int32_t count = 65536;
    std::unique_ptr<char[][8]> text; // left-aligned, the rest of the 8 bytes unused
    std::unique_ptr<unsigned char[]> length;
};

// Null members when memory runs out: the formatter then writes every value digit by digit.
short_texts make_short_texts();

// Writes value and a line break at out (room for 12 characters); returns the end.
char* format_line(char* out, std::int32_t value, const short_texts& texts);

// Writes the first count values, one a line, on the stream; false when a write fails. Tables
// are made only for dumps long enough to pay for them.
bool write_dump(std::FILE* stream, const sample_array& samples, std::int32_t count);
