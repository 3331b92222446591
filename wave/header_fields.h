// Reading a WAV header's fields strictly forward: each read writes its message on a short
// read, and verbose reports go to standard error, all without a line break of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace wave_detail
{

// A stream read strictly forward, with the count of bytes taken from it so far: the offsets
// of the chunks, and where the data starts.
struct byte_source {
    std::FILE* file = nullptr;
    std::uint64_t offset = 0;
};

// Reads up to n bytes; returns how many came.
std::size_t read_bytes(byte_source& in, void* to, std::size_t n);

void say(const char* text);

// Reads exactly n bytes; on a short read writes message and returns false.
bool read_field(byte_source& in, unsigned char* bytes, std::size_t n, const char* message);
bool read_u32(byte_source& in, std::uint32_t& value, const char* message);
bool read_u16(byte_source& in, std::uint16_t& value, const char* message);

// Reads n bytes and drops them; false when the stream ends first.
bool skip_bytes(byte_source& in, std::uint64_t n);

// Moves n bytes on, by seeking where the stream can (a regular file), else by reading.
void skip_forward(byte_source& in, std::uint64_t n);

// With verbose set, writes format with the value.
void report(std::int32_t verbose, const char* format, std::uint32_t value);

// The bytes a chunk takes after its size field: its body, and the pad byte of an odd size.
inline std::uint64_t chunk_span(std::uint32_t size)
{
    return std::uint64_t{size} + (size & 1u);
}

} // namespace wave_detail
