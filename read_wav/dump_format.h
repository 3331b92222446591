// Formatting a dump: values exactly as std::to_chars writes them, only faster, a block of
// frames at a time into a buffer the caller holds.
#pragma once

#include "wavetools/description.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

// Texts that make integers one or two copies each: every value from -32768 to 32767 (8-bit and
// 16-bit samples), and every group of four digits, plain and zero-padded, for wider values.
struct dump_tables {
    static constexpr std::int32_t short_lowest = -32768;
    static constexpr std::int32_t short_count = 65536;
    // Left-aligned, then a line break; the last of the 8 bytes holds the length (at most 7).
    std::unique_ptr<char[][8]> short_text;
    std::unique_ptr<char[][4]> group_text; // 0 to 9999 without leading zeros, left-aligned
    std::unique_ptr<unsigned char[]> group_length;
    std::unique_ptr<char[][4]> padded; // 0000 to 9999
};

// With `with_short` the table of 16-bit values too, which pays for itself only on long dumps.
// Null members when memory runs out: the formatter then writes the values digit by digit.
dump_tables make_dump_tables(bool with_short);

// Writes value then `end` at out (room for 16 characters); returns the end.
char* format_int(char* out, std::int32_t value, const dump_tables& tables, char end);

// The most characters the formatter writes for a value of this type, its separator included
// (integers held as int32 by their container's width: 3 bytes 24-bit, 4 bytes 32-bit, anything
// else, 8-bit, G.711 and the block codecs among them, 16-bit).
std::size_t longest_text(wavetools::value_type type, std::size_t container);

// Writes `frames` lines at out, which has room for frames x channels x longest_text: on each,
// the values of `channels` channels separated by one space, planes[c] holding channel c's
// values (of `type`) frame after frame; returns the end. It allocates nothing and writes nowhere
// else, so that any thread can format its block.
char* format_frames(char* out, const dump_tables& tables, wavetools::value_type type,
                    const void* const* planes, std::size_t channels, std::size_t frames);
