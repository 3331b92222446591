// Reading a WAV header's fields strictly forward: each read writes its message on a short
// read, and verbose reports go to standard error, all without a line break of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

void say(const char* text);

// Reads exactly n bytes; on a short read writes message and returns false.
bool read_field(std::FILE* in, unsigned char* bytes, std::size_t n, const char* message);
bool read_u32(std::FILE* in, std::uint32_t& value, const char* message);
bool read_i32(std::FILE* in, std::int32_t& value, const char* message);
bool read_i16(std::FILE* in, std::int16_t& value, const char* message);

// Reads n bytes and drops them; false when the stream ends first.
bool skip_bytes(std::FILE* in, std::uint64_t n);

// With verbose set, writes format with the value (unsigned, or signed).
void report(std::int32_t verbose, const char* format, std::uint32_t value);
void report_signed(std::int32_t verbose, const char* format, std::int32_t value);

// The bytes a chunk takes after its size field: its body, and the pad byte of an odd size.
inline std::uint64_t chunk_span(std::uint32_t size)
{
    return std::uint64_t{size} + (size & 1u);
}
