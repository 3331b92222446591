// The walk through a WAV file's chunks, from the RIFF tag to the size of the sample data.
#pragma once

#include "codecs/codecs.h"
#include "container/chunk_header.h"
#include "io/header_fields.h"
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

// What the walk hands on as it goes, as dr_wav's onChunk is handed each chunk. A dump's walk
// has none (a null visitor). A report's (`reports`) is handed every chunk and may read the
// bodies it wants; it asks no question, and what a dump would refuse it is told instead, the
// walk going on where it can.
struct chunk_visitor {
    void* user = nullptr;
    bool reports = false;
    // A chunk met: its tag, the size its header declares, the offset of its tag.
    void (*on_chunk)(void* user, const tag t, std::uint64_t size, std::uint64_t at) = nullptr;
    // A chunk's body about to be passed: reads what it wants of its `size` bytes from `in`,
    // returns how many it read (the walk skips the rest); false where the input ended first.
    bool (*on_body)(void* user, byte_source& in, container_kind k, const tag t, std::uint64_t size,
                    std::uint64_t& read) = nullptr;
    // The fmt chunk's format (an EXTENSIBLE one's sub-format) and channels, and why its
    // samples are not decoded (none where they are).
    void (*on_format)(void* user, std::uint16_t format, std::uint16_t channels,
                      const wavetools::error& refusal) = nullptr;
    // The walk ends before the data: a chunk that runs past the end of the input, or one
    // where the data chunk should be that leads to none.
    void (*on_no_data)(void* user, const wavetools::error& why) = nullptr;
};

// RF64 and BW64 put their 64-bit sizes in a ds64 chunk.
inline bool has_ds64(const wave_header& h)
{
    return h.kind == container_kind::rf64 || h.kind == container_kind::bw64;
}

// Reads the header from the RIFF tag to DataSize, and checks the fmt chunk as soon as it is
// read (format, width, block size, channel). Chunks that hold no samples are skipped; a chunk
// of any other name is skipped too when the chunks after it lead to a data chunk, and asked
// about when they do not (in.voice answers; going on takes it as the data). On any failure it
// raises it through in.voice and returns false. Each chunk is handed to `visit`; a report's
// visitor is told, as said above, what would be refused, and true is returned where the walk
// ended before the data (on_no_data), the chunks after an unknown one handed on all the same.
bool walk_to_data(byte_source& in, channel_choice channel, std::int32_t verbose, wave_header& h,
                  const chunk_visitor& visit = {});

// After the data: hands every chunk up to the end of the input to `visit`.
void walk_chunks_after_data(byte_source& in, container_kind k, const chunk_visitor& visit);

} // namespace wave_detail
