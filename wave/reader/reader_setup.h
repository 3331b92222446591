// What the frame reader and the header report share: setting up a reader on a walked header,
// and counting the frames of units and of a block cut short.
#pragma once

#include "chunk_walk.h"
#include "frame_reader.h"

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

// BytePerBloc x Frequence, in 32 bits as the field holds it.
std::uint32_t expected_byte_rate(const wave_header& h);

// A reader for the data of a header that has passed the checks, `source` standing where the
// samples begin; the bytes it holds go to the reader.
void set_up_reader(wave_reader& r, std::FILE* in, byte_source& source, const wave_header& h,
                   wave_input input, std::int32_t verbose);

// The length of a regular file, or of a stream in memory; none for anything else.
std::optional<std::uint64_t> file_length(std::FILE* in);

// A source for the header walk of `in`: a regular file is looked ahead by seeking, unless it
// is to be read as a stream.
byte_source source_of(std::FILE* in, wave_input input);

} // namespace wave_detail
