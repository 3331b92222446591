// The arithmetic of a reader's units: the frames of whole units and of a last block cut short.
// The frame reader and the reader's set-up both count with it.
#include "codecs/codecs.h"
#include "reading/reader_setup.h"

namespace wave_detail
{

std::uint64_t frames_of(const wave_reader& r, std::uint64_t units, std::size_t tail_bytes)
{
    std::uint64_t frames = units * r.frames_per_unit;
    if (tail_bytes > 0 && reads_blocks(r))
        frames += r.encoding->block_frames(r.layout, tail_bytes);
    return frames;
}

std::size_t tail_of(const wave_reader& r, std::uint64_t bytes)
{
    return reads_blocks(r) ? std::size_t(bytes % r.unit_bytes) : 0;
}

} // namespace wave_detail

std::uint64_t wave_frame_count(const wave_reader& r)
{
    return r.count_known ? wave_detail::frames_of(r, r.units, r.tail_bytes)
                         : wave_detail::frames_of(r, r.units_read, r.tail.size());
}
