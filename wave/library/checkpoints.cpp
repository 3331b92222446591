/*
 * Decoding appends a copy of the codec state whenever it arrives at the next due block, which is
 * the number of states held times the spacing. A seek divides by the same spacing to find its
 * state again. Position in the list is all that ties a state to its block, so states are added
 * strictly in order and thinning has to change list and spacing together.
 */
#include "library/checkpoints.h"

#include <algorithm>
#include <new>

namespace wavetools
{

namespace
{

// Every other checkpoint dropped, the spacing doubled: states[j] is then the block j x every
// it was at 2j.
void thin(codec_checkpoints& k)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < k.states.size(); i += 2)
        k.states[kept++] = k.states[i];
    k.states.resize(kept);
    k.every *= 2;
}

} // namespace

bool decode_keeping_checkpoints(codec_checkpoints& k, wave_reader& r, const unsigned char* raw,
                                std::size_t units, std::uint64_t first, unsigned char* values,
                                std::size_t value_bytes)
{
    bool kept = true;
    std::size_t done = 0;
    while (done < units) {
        const std::uint64_t at = first + done;
        if (k.states.size() * k.every == at) {
            // Thinning leaves the due block where it was: 1024 states 16 apart become 512 states
            // 32 apart, and both products are 16384. The state pushed next therefore still belongs
            // at this block.
            if (k.states.size() == codec_checkpoints::most)
                thin(k);
            try {
                k.states.push_back(*r.state);
            } catch (const std::bad_alloc&) {
                kept = false;
            }
        }
        // Up to the next checkpoint due, or to the end of the blocks.
        const std::uint64_t due = k.states.size() * k.every;
        // With two states 16 apart, 30 blocks from block 20 run as 12, 16 and 2, stopping at 32
        // and 48. After a failed push due equals at, and the rest is decoded in one part.
        const std::size_t part =
            due > at && due < first + units ? std::size_t(due - at) : units - done;
        decode_wave_units(r, raw + done * r.unit_bytes, part, r.unit_bytes, 0,
                          values + done * r.frames_per_unit * value_bytes);
        done += part;
    }
    return kept;
}

std::uint64_t checkpoint_before(const codec_checkpoints& k, std::uint64_t unit)
{
    if (k.states.empty())
        return 0;
    // Capped at the last state held: with three states 16 apart, block 100 gives index 2, block
    // 32.
    const std::uint64_t i = std::min<std::uint64_t>(unit / k.every, k.states.size() - 1);
    return i * k.every;
}

std::uint64_t restore_checkpoint(const codec_checkpoints& k, wave_reader& r, std::uint64_t unit)
{
    const std::uint64_t block = checkpoint_before(k, unit);
    *r.state = k.states.empty() ? wave_detail::codec_state{} : k.states[block / k.every];
    return block;
}

} // namespace wavetools
