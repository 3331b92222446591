// Every output as write and seek functions over the caller's pointer: a path, a descriptor and a
// FILE* through stdio, the caller's own functions as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace wave_detail
{

struct byte_sink {
    // Writes n bytes: how many it took, fewer (or -1) on an error, errno then saying why where
    // the output sets it.
    long long (*write)(void* user, const void* bytes, std::size_t n) = nullptr;
    // As fseek: the new offset from the start, or -1. Null for an output that does not seek.
    long long (*seek)(void* user, long long offset, int whence) = nullptr;
    // Sends on what is buffered: 0 when every byte written is out. Null: nothing is buffered.
    int (*flush)(void* user) = nullptr;
    void* user = nullptr;
    int error = 0; // the errno of the first failure, EIO where the output gave none
    // Where the output stands: moved on by the bytes each write took, set by each seek.
    std::uint64_t at = 0;
};

// Each false on a failure, whose errno the sink then keeps.
bool sink_write(byte_sink& s, const void* bytes, std::size_t n);
bool sink_seek(byte_sink& s, std::uint64_t offset);
bool sink_seek_end(byte_sink& s);
bool sink_flush(byte_sink& s);

// Where the output stands, where it seeks: a seek back to the same place must work too.
std::optional<std::uint64_t> sink_start(byte_sink& s);

// A stdio stream as a sink, written from where it stands.
byte_sink sink_of_file(std::FILE* file);

} // namespace wave_detail
