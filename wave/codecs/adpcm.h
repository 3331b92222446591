// The ADPCM codecs: IMA (DVI) and Microsoft, each block of block-align bytes decoded on its own
// into frames of 16-bit values.
#pragma once

#include "base/sample_type.h"
#include "codecs/block_layout.h"

#include <cstddef>
#include <cstdint>

namespace wave_detail
{

// Frames a block of `bytes` bytes gives (a whole block, or the cut-short last one of the data).
std::size_t ima_block_frames(const block_layout& l, std::size_t bytes);
std::size_t ms_block_frames(const block_layout& l, std::size_t bytes);

// Decodes one channel of a block of `bytes` bytes into out; returns how many frames.
std::size_t decode_ima_block(const block_layout& l, const unsigned char* block, std::size_t bytes,
                             std::uint32_t channel, std::int32_t* out);
std::size_t decode_ms_block(const block_layout& l, const unsigned char* block, std::size_t bytes,
                            std::uint32_t channel, std::int32_t* out);

// The frames a whole block holds, from its size and the channels, as the layout fixes it:
// IMA a header of 4 bytes a channel, then groups of 4 bytes (8 samples) a channel; Microsoft a
// header of 7 bytes a channel (two samples), then a nibble a sample. 0 where no whole block of
// that size exists.
std::uint32_t ima_frames_per_block(std::size_t block_bytes, std::uint16_t channels);
std::uint32_t ms_frames_per_block(std::size_t block_bytes, std::uint16_t channels);

} // namespace wave_detail
