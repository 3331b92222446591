// What the frame reader and the header report share: setting up a reader on a walked header,
// and counting the frames of units and of a block cut short.
#pragma once

#include "container/chunk_walk.h"
#include "reading/frame_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace wave_detail
{

// The frames of whole units and of a block cut short after them.
std::uint64_t frames_of(const wave_reader& r, std::uint64_t units, std::size_t tail_bytes);

// The bytes of a block cut short at the end of `bytes` of data: a block codec decodes them,
// others drop a partial frame.
std::size_t tail_of(const wave_reader& r, std::uint64_t bytes);

// Block align x sample rate, in 32 bits as the byte rate field holds it.
std::uint32_t expected_byte_rate(const wave_header& h);

// A reader for the data of a header that has passed the checks, `source` standing where the
// samples begin; the bytes it holds go to the reader.
void set_up_reader(wave_reader& r, byte_source& source, const wave_header& h, wave_input input,
                   std::int32_t verbose);

// The length of a regular file, or of a stream in memory; none for anything else.
std::optional<std::uint64_t> file_length(byte_stream& in);

// Data that runs to the end of a regular file of `available` bytes from where the reader stands:
// the whole chunks its last bytes form are kept in r.end_chunks; returns their bytes (0 for
// none), which are no part of the data.
std::uint64_t take_file_end_chunks(wave_reader& r, std::uint64_t available);

// Reads up to n bytes of the data, as read_input does, but for a stream whose data may run to
// its end (r.watch_end): its last bytes are held back until the end of the input, and those of
// them that form whole chunks are never given as data (they go to r.end_chunks).
std::size_t read_data_bytes(wave_reader& r, unsigned char* to, std::size_t n, bool& failed);

// A source for the header walk of `in`: a regular file is looked ahead by seeking, unless it
// is to be read as a stream.
byte_source source_of(const byte_stream& in, wave_input input);

} // namespace wave_detail
