// The fmt chunk: its fields, the sub-format of WAVE_FORMAT_EXTENSIBLE, and the checks that
// decide, before anything else is read or asked, whether the samples can be decoded.
#pragma once

#include "container/chunk_walk.h"

namespace wave_detail
{

// Reads the fmt chunk once its tag and size are read: the 16 bytes of fields, then any
// extension (with the pad byte of an odd size), and checks the format, the width, the block
// size and the channel, handing the format and the checks' verdict to `visit`. On any failure
// raises it and returns false; a report's visitor is told a refusal instead, and the walk goes
// on.
bool read_fmt(byte_source& in, container_kind k, std::uint64_t size, std::int32_t verbose,
              channel_choice channel, wave_header& h, const chunk_visitor& visit);

} // namespace wave_detail
