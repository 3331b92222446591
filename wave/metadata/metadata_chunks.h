// The metadata chunks the header report reads, and what it reads of them.
#pragma once

#include "metadata/wave_metadata.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace wave_detail
{

// A chunk's body is read for the report up to this many bytes, and no more than a few times
// that over all chunks, so that memory stays bounded whatever the file holds.
constexpr std::size_t most_metadata_bytes = std::size_t{1} << 20;
constexpr std::size_t most_metadata_total = std::size_t{2} << 20;
// And of each kind of entry (INFO texts, cue points, labels, regions, loops) the first so many.
constexpr std::size_t most_entries = 4096;

// What the chunks said so far: the labels and notes wait for the cue points they name.
struct metadata_reader {
    wave_metadata m;
    std::vector<std::pair<std::uint32_t, std::string>> labels;
    std::vector<std::pair<std::uint32_t, std::string>> notes;
    std::uint32_t channels = 0; // the PEAK chunk holds one entry a channel
    std::size_t bytes_read = 0;
};

// Whether the report reads this chunk's body.
bool holds_metadata(const unsigned char* tag);

// Reads what a chunk's body says (in RIFX's byte order where big_endian).
void read_metadata(const unsigned char* tag, const unsigned char* body, std::size_t size,
                   bool big_endian, metadata_reader& r);

// The metadata, each label and note with its cue point, each region with the cue's frame.
wave_metadata finish_metadata(metadata_reader& r);

} // namespace wave_detail
