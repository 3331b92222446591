// GSM 06.10 full-rate speech in WAV files (format 49): blocks of 65 bytes, 320 samples each.
#pragma once

#include "codecs/block_layout.h"

#include <cstddef>
#include <cstdint>

namespace wave_detail
{

constexpr std::size_t gsm_block_bytes = 65;
constexpr std::uint32_t gsm_frames_per_block = 320;

// What the decoder carries from one frame to the next: the log-area ratios of the last frame
// and of this one, the past residual of the long-term filter, its last lag, the lattice of the
// short-term filter and the de-emphasis.
struct gsm_state {
    std::int16_t lar[2][8] = {};
    int lar_index = 0;
    std::int16_t past[280] = {};
    std::int16_t last_lag = 40;
    std::int16_t lattice[9] = {};
    std::int16_t deemphasis = 0;
};

void reset_gsm_state(gsm_state& s);

// The frames a block of `bytes` bytes gives: a whole block's 320, none for one cut short.
std::size_t gsm_block_frames(const block_layout& l, std::size_t bytes);

// Decodes a block into out (320 values), the state running on from the block before.
std::size_t decode_gsm_block(const block_layout& l, const unsigned char* block, std::size_t bytes,
                             std::uint32_t channel, std::int32_t* out, gsm_state& s);

} // namespace wave_detail
