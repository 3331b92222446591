// The chunk headers of every container the reader walks: RIFF and its 64-bit forms RF64 and
// BW64 (a tag of 4 bytes, a size of 4), RIFX (the same, big-endian), and Sony Wave64 (a GUID
// of 16 bytes, a size of 8 that counts the 24 bytes of the header, chunks aligned to 8).
#pragma once

#include "wavetools/values.hpp"

#include "io/header_fields.h"

#include <cstdint>
#include <string>

namespace wave_detail
{

// The containers, as the public format names them.
using container_kind = wavetools::container;

using tag = unsigned char[4];

inline bool is(const tag t, const char* text)
{
    const auto* u = reinterpret_cast<const unsigned char*>(text);
    return t[0] == u[0] && t[1] == u[1] && t[2] == u[2] && t[3] == u[3];
}

// A tag as text for a message: up to its first zero byte, printable (\xNN for the bytes that
// are not).
std::string as_text(const tag t);

// Reads the container's first header: the RIFF tag (or its kin), the file size, "WAVE". Sets
// the kind, the byte order of `in`, and the file size (saturated at 32 bits for W64).
// Raises `what` (not_wave's kind) of the tag found at byte `at`.
void raise_tag(const byte_source& in, wavetools::fault what, const unsigned char* tag,
               std::uint64_t at);

bool read_container(byte_source& in, container_kind& kind, std::uint32_t& file_size,
                    std::int32_t verbose);

// A chunk's tag: 4 bytes, or the four letters a W64 GUID stands for ("????" for a GUID of no
// family it knows). On a short read raises the failure of `field` and returns false.
bool read_chunk_tag(byte_source& in, container_kind k, tag t, wavetools::header_field field);

// The tag of a tag field's raw bytes (tag_bytes of them).
void tag_of(container_kind k, const unsigned char* raw, tag t);

// The size after the tag, as the bytes of the body (W64's header taken off).
bool read_chunk_size(byte_source& in, container_kind k, std::uint64_t& size,
                     wavetools::header_field field);
// The same without raising anything: false when the input ends first.
bool try_chunk_size(byte_source& in, container_kind k, std::uint64_t& size);

// The bytes of a tag and of a size field.
std::size_t tag_bytes(container_kind k);
std::size_t size_bytes(container_kind k);

// The bytes a chunk takes after its header: its body, and the pad to the next chunk.
std::uint64_t chunk_span(container_kind k, std::uint64_t size);

// Whether the chunks from the current position on (after the header of a chunk of `size`
// bytes) lead, by their sizes, to a "data" chunk inside the input. A regular file is looked
// ahead by seeking, and left where it was; a stream's bytes are held in `in` to be read again.
// `data_at` receives the offset of the data chunk's header. False, with a message, when the
// bytes of a stream could not be held (`held_failed`).
bool data_chunk_follows(byte_source& in, container_kind k, std::uint64_t size,
                        std::uint64_t& data_at, bool& held_failed);

} // namespace wave_detail
