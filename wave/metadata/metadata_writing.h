// The metadata chunks a writer writes, as the reader reads them back (metadata_chunks.cpp):
// LIST/INFO, bext, cue with LIST/adtl (labels, notes, labelled regions), smpl, inst, acid and
// PEAK, each with its pad byte, in that order.
#pragma once

#include "wavetools/metadata.hpp"

#include <cstdint>
#include <vector>

namespace wave_detail
{

// The chunks of `m` appended to `out` (its fact_frames aside: the writer's fact chunk is its
// own). False where a field cannot be written (a bext text longer than its field, a UMID that
// is not hex of 64 bytes at most, a chunk past 4 GiB): `what` then names the field.
bool append_metadata(const wavetools::metadata& m, std::vector<unsigned char>& out,
                     const char*& what);

// A chunk of the caller's: its tag, its bytes, and its pad byte where they are odd.
void append_chunk(const char* tag, const unsigned char* bytes, std::size_t size,
                  std::vector<unsigned char>& out);

} // namespace wave_detail
