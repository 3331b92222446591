// Reading a WAV header's fields strictly forward: each read raises its failure on a short read,
// and verbose notes go to the voice.
#pragma once

#include "base/reader_voice.h"
#include "io/byte_spill.h"
#include "io/byte_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace wave_detail
{

// A stream read strictly forward, with the count of bytes taken from it so far: the offsets
// of the chunks, and where the data starts. Bytes that a look ahead took from a stream that
// cannot seek are held, and come back first.
struct byte_source {
    byte_stream input;
    std::uint64_t offset = 0;
    bool big_endian = false;          // RIFX: every field's bytes in the other order
    bool seekable = false;            // a regular file: a look ahead seeks, and comes back
    std::unique_ptr<byte_spill> held; // read ahead, not yet taken
    reader_voice voice;               // where the walk's messages go, and who answers it
    // How a stream's bytes that a look ahead walks past are held.
    std::size_t spill_memory_bytes = byte_spill::default_memory_bytes;
    std::string spill_folder; // empty: /tmp
};

// Reads up to n bytes, the held ones first; returns how many came. A held byte that cannot be
// read back has written its message and sets `failed`.
std::size_t read_bytes(byte_source& in, void* to, std::size_t n);
std::size_t read_input(byte_stream& input, std::unique_ptr<byte_spill>& held, void* to,
                       std::size_t n, bool& failed);

// The failure of `field`, which starts at byte `at`: the input ended inside it, or failed.
void raise_field(const byte_source& in, wavetools::header_field field, std::uint64_t at);

// Reads exactly n bytes of `field`; on a short read raises its failure and returns false.
bool read_field(byte_source& in, unsigned char* bytes, std::size_t n,
                wavetools::header_field field);
// Fields in the source's byte order.
bool read_u32(byte_source& in, std::uint32_t& value, wavetools::header_field field);
bool read_u16(byte_source& in, std::uint16_t& value, wavetools::header_field field);
std::uint16_t field16(const byte_source& in, const unsigned char* p);
std::uint32_t field32(const byte_source& in, const unsigned char* p);

// Moves past n bytes: a seekable source seeks where they are many, anything else reads them;
// false when the input ends first.
bool skip_bytes(byte_source& in, std::uint64_t n);

// Moves n bytes on, by seeking where the stream can (a regular file), else by reading.
void skip_forward(byte_source& in, std::uint64_t n);

// With verbose set, notes the value.
void report(const byte_source& in, std::int32_t verbose, wavetools::note_kind kind,
            std::uint64_t value);

} // namespace wave_detail
