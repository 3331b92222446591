// Seeks in a codec whose state runs on from block to block (GSM 6.10): its blocks cannot be
// decoded alone, so a seek decodes from an earlier block whose state is known. The state is kept
// as decoding passes every `every` blocks; at most `most` are kept, every other dropped and the
// spacing doubled past that, so that memory stays bounded whatever the length.
#pragma once

#include "codecs/codecs.h"
#include "reading/frame_reader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wavetools
{

struct codec_checkpoints {
    static constexpr std::size_t most = 1024;
    std::uint64_t every = 16;                     // blocks between two checkpoints
    std::vector<wave_detail::codec_state> states; // states[i]: before block i x every
};

// Decodes the one channel of `units` blocks at raw, the first of them block `first` of the data,
// into values (value_bytes of them a frame), as decode_wave_units does, keeping the state at
// each checkpoint it passes. False where memory for one runs out (the blocks are decoded all
// the same).
bool decode_keeping_checkpoints(codec_checkpoints& k, wave_reader& r, const unsigned char* raw,
                                std::size_t units, std::uint64_t first, unsigned char* values,
                                std::size_t value_bytes);

// The block to decode from to reach block `unit`: the nearest checkpoint at or before it, whose
// state r takes, or 0 with a fresh state where none is kept.
std::uint64_t restore_checkpoint(const codec_checkpoints& k, wave_reader& r, std::uint64_t unit);

// The block of the nearest checkpoint at or before block `unit`.
std::uint64_t checkpoint_before(const codec_checkpoints& k, std::uint64_t unit);

} // namespace wavetools
