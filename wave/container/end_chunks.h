// The chunks a writer into a pipe leaves after data whose size it could not know. The data's
// size is a placeholder, so the data runs to the end of the input, and the writer's last bytes
// are a whole chunk (GStreamer's LIST/INFO of the tags, an id3 chunk) that is no part of the
// samples. Such a chunk is told by its header: a known tag, and a size that brings it exactly
// to the end of the input.
#pragma once

#include "container/chunk_header.h"

#include <cstddef>
#include <cstdint>

namespace wave_detail
{

// The most bytes at the end of such data that are looked at: the chunks must lie within them.
// A stream's last bytes of data are held back by as much, until its end shows what they are.
constexpr std::size_t end_chunk_window = 4096;

// Of `bytes[0..n)`, the last bytes of data that runs to the end of the input, how many at the
// end are whole chunks (one, or several one after the other): 0 where they are samples. Only
// RIFF's kin have such chunks here (Wave64's writers seek back to fix their sizes).
std::size_t end_chunks_span(const unsigned char* bytes, std::size_t n, container_kind k);

} // namespace wave_detail
