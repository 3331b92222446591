// What a block codec needs to decode a block, and what a codec carries from block to block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wave_detail
{
struct codec;
// What a codec carries from one block to the next (GSM 6.10's filters), freed with its reader.
struct codec_state;
struct codec_state_free {
    void operator()(codec_state* s) const;
};
} // namespace wave_detail

// What a block codec (ADPCM) needs to decode a block: its size, the frames a whole block
// holds, and for Microsoft ADPCM the predictor coefficients the fmt chunk declares.
struct block_layout {
    static constexpr std::uint16_t most_coefficient_pairs = 256;
    std::uint16_t channels = 0;
    std::size_t block_bytes = 0;
    std::uint32_t frames_per_block = 0;
    std::uint16_t coefficient_pairs = 0;
    std::int16_t coefficients[2 * most_coefficient_pairs] = {};
};
