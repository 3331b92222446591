// Microsoft ADPCM: a block begins with a header a channel, field by field across the channels
// (the predictor's index in the coefficient table, 8 bits; the delta, then the second and the
// first sample, 16 bits each); then one nibble a sample, high nibble first, the channels in
// turn.
#include "codecs/adpcm.h"

#include "base/le_bytes.h"

namespace wave_detail
{

namespace
{

constexpr std::int32_t adaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                         768, 614, 512, 409, 307, 230, 230, 230};

std::int32_t clamp16(std::int64_t v)
{
    return static_cast<std::int32_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

} // namespace

std::uint32_t ms_frames_per_block(std::size_t block_bytes, std::uint16_t channels)
{
    const std::size_t header = 7u * channels;
    if (channels == 0 || block_bytes < header || (block_bytes - header) * 2 % channels != 0)
        return 0;
    return std::uint32_t((block_bytes - header) * 2 / channels + 2);
}

std::size_t ms_block_frames(const block_layout& l, std::size_t bytes)
{
    // A block cut short gives its header's two samples and every whole frame of nibbles.
    const std::size_t header = 7u * l.channels;
    if (bytes < header)
        return 0;
    const std::size_t frames = (bytes - header) * 2 / l.channels + 2;
    return frames < l.frames_per_block ? frames : l.frames_per_block;
}

std::size_t decode_ms_block(const block_layout& l, const unsigned char* block, std::size_t bytes,
                            std::uint32_t channel, std::int32_t* out)
{
    const std::size_t frames = ms_block_frames(l, bytes);
    if (frames == 0)
        return 0;
    const std::size_t c = l.channels;
    // A predictor past the table is taken as its first.
    const unsigned predictor = block[channel] < l.coefficient_pairs ? block[channel] : 0u;
    const std::int32_t coefficient1 = l.coefficients[2 * predictor];
    const std::int32_t coefficient2 = l.coefficients[2 * predictor + 1];
    std::int32_t delta = as_signed16(get_le16(block + c + 2 * channel));
    std::int32_t first = as_signed16(get_le16(block + 3 * c + 2 * channel));
    std::int32_t second = as_signed16(get_le16(block + 5 * c + 2 * channel));
    out[0] = second;
    out[1] = first;
    const unsigned char* nibbles = block + 7 * c;
    for (std::size_t f = 2; f < frames; ++f) {
        const std::size_t at = (f - 2) * c + channel;
        const unsigned nibble = at % 2 == 0 ? nibbles[at / 2] >> 4 : nibbles[at / 2] & 0x0Fu;
        const std::int32_t signed_nibble = nibble >= 8 ? std::int32_t(nibble) - 16 : nibble;
        // The prediction in 32-bit arithmetic that wraps (two samples of -32768 with
        // coefficients of -32768 would pass it by one).
        const std::int32_t predicted =
            wrap32(std::int64_t{first} * coefficient1 + std::int64_t{second} * coefficient2) >> 8;
        const std::int32_t sample = clamp16(std::int64_t{predicted} + signed_nibble * delta);
        second = first;
        first = sample;
        // The delta is kept in 16 bits, as libsndfile keeps it: past 32767 it wraps, then
        // comes back to 16. (sox keeps more bits, and differs there.)
        delta = as_signed16(static_cast<std::uint16_t>((adaptation[nibble] * delta) >> 8));
        if (delta < 16)
            delta = 16;
        out[f] = sample;
    }
    return frames;
}

} // namespace wave_detail
