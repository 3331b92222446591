// What a header report gathers as the walk hands it each chunk: every chunk listed (within a
// bound), the metadata chunks read, the fmt chunk's verdict, and why the walk ended early.
#pragma once

#include "container/chunk_walk.h"
#include "metadata/metadata_chunks.h"

#include <cstdint>
#include <vector>

namespace wave_detail
{

struct walk_report {
    // The chunks listed, in file order: the first most_listed, and the data chunk wherever it
    // stands; `unlisted` counts the others, so that memory stays bounded whatever their number.
    static constexpr std::size_t most_listed = 1000;
    std::vector<chunk_entry> chunks;
    std::uint64_t unlisted = 0;
    wavetools::error refusal; // why the samples cannot be decoded; none when they can
    std::uint16_t format = 0; // the fmt chunk's code, or an EXTENSIBLE header's sub-format
    bool no_data = false;     // the walk ended before the data
    metadata_reader metadata; // what the metadata chunks say
};

// The report's visitor of the walk, gathering into `r`.
chunk_visitor visitor_of(walk_report& r);

} // namespace wave_detail
