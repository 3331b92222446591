// The walk through a WAV file's chunks, from the RIFF tag to the size of the sample data.
#pragma once

#include "codecs/codecs.h"
#include "container/chunk_header.h"
#include "io/header_fields.h"
#include "metadata/metadata_chunks.h"
#include "wavetools/description.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace wave_detail
{

struct wave_header {
    std::uint32_t file_size = 0;
    std::uint32_t offset = 0; // the fmt chunk's size
    std::uint16_t audio_format = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t byte_rate = 0;
    std::uint16_t block = 0;
    std::uint16_t bits = 0;
    bool extensible_fields = false; // WAVE_FORMAT_EXTENSIBLE's, where its extension holds them:
    std::uint16_t valid_bits = 0;
    std::uint32_t channel_mask = 0;
    const codec* encoding = nullptr; // set once the fmt chunk has passed its checks
    block_layout layout;             // a block codec's
    container_kind kind = container_kind::riff;
    bool has_ds64_size = false;
    std::uint64_t ds64_data_size = 0;
    std::uint32_t data_size_field = 0; // DataSize as a RIFF data chunk's header holds it
    std::uint64_t data_size = 0;       // the data's size, from ds64 where DataSize defers to it
    // The sizes say the data goes on to the end of the input: DataSize 0xFFFFFFFF with no ds64
    // size (or a ds64 size of 0), or DataSize 0 where the RIFF size ends before the samples.
    bool data_to_end = false;
};

// Which channel the fmt chunk's checks look for: one, or every channel of the file.
struct channel_choice {
    std::int32_t canal = 0;
    bool every = false;
};

using chunk_entry = wavetools::chunk;

// What a header report asks of the walk: every chunk listed, no question asked (an unknown
// chunk before the data is listed and skipped), and a refusal of the samples noted, not
// written, and the walk gone on.
struct walk_report {
    // The chunks listed, in file order: the first most_listed, and the data chunk wherever it
    // stands; `unlisted` counts the others, so that memory stays bounded whatever their number.
    static constexpr std::size_t most_listed = 1000;
    std::vector<chunk_entry> chunks;
    std::uint64_t unlisted = 0;
    wavetools::error refusal; // why the samples cannot be decoded; none when they can
    std::uint16_t format = 0; // the fmt chunk's code, or an EXTENSIBLE header's sub-format
    bool no_data = false;     // no data chunk follows the unknown chunk where it should stand
    metadata_reader metadata; // what the metadata chunks say
};

// RF64 and BW64 put their 64-bit sizes in a ds64 chunk.
inline bool has_ds64(const wave_header& h)
{
    return h.kind == container_kind::rf64 || h.kind == container_kind::bw64;
}

// Reads the header from the RIFF tag to DataSize, and checks the fmt chunk as soon as it is
// read (format, width, block size, channel). Metadata chunks are skipped; a chunk of any other
// name is skipped too when the chunks after it lead to a data chunk, and asked about when they
// do not (in.voice answers; going on takes it as the data). On any failure it says its message
// to in.voice and returns false. With a report, as said above; a chunk that
// would be asked about is noted (no_data), the chunks after it listed, and one that runs past
// the end of the input ends the walk (no_data, and the refusal says so).
bool walk_to_data(byte_source& in, channel_choice channel, std::int32_t verbose, wave_header& h,
                  walk_report* inventory = nullptr);

// Lists a chunk in the report, within its bound.
void list_chunk(walk_report& inventory, const chunk_entry& e);

// After the data, for a report: lists the chunks up to the end of the input.
void list_chunks_after_data(byte_source& in, container_kind k, walk_report& inventory);

} // namespace wave_detail
