// Every input as read and seek functions over the caller's pointer: a path, a descriptor and a
// FILE* through stdio, memory by copying, the caller's own functions as they are. The header
// walk and the frame reader read them all through these calls alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace wave_detail
{

struct byte_stream {
    // Up to n bytes into `to`: how many came (fewer than asked is no end, the next call goes
    // on), 0 at the end, -1 on an error (errno then says why, where the source sets it).
    long long (*read)(void* user, void* to, std::size_t n) = nullptr;
    // As fseek: the new offset from the start, or -1. Null for a stream read strictly forward.
    long long (*seek)(void* user, long long offset, int whence) = nullptr;
    void* user = nullptr;
    // A regular file's descriptor, for reads at an offset from any thread (pread); else -1.
    int descriptor = -1;
    // A read met the end, or failed (`error`: its errno, EIO where the source gave none; a
    // seek that fails sets it too): later reads give nothing until a seek.
    bool ended = false;
    bool failed = false;
    int error = 0;
};

// Reads until n bytes came, the end, or an error; returns how many came.
std::size_t stream_read(byte_stream& s, void* to, std::size_t n);

// Moves to `offset` from the start, or n bytes on; false where the stream cannot.
bool stream_seek(byte_stream& s, std::uint64_t offset);
bool stream_skip(byte_stream& s, std::uint64_t n);

// Where the stream stands, where it can say.
std::optional<std::uint64_t> stream_tell(byte_stream& s);

// The bytes from where the stream stands to its end, for a regular file or memory; none for
// anything else (a pipe, a terminal, a device, a stream of the caller's that does not seek).
std::optional<std::uint64_t> stream_bytes_left(byte_stream& s);

// A stdio stream as a byte stream, read from where it stands; it seeks where it is a regular
// file, or has no descriptor (a stream of memory, or of functions).
byte_stream stream_of_file(std::FILE* file);

// Bytes in memory, read from the first; `at` is where the next read starts.
struct memory_bytes {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
};
byte_stream stream_of_memory(memory_bytes& m);

} // namespace wave_detail
