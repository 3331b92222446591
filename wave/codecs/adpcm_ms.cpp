// Microsoft ADPCM: a block begins with a header a channel, field by field across the channels
// (the predictor's index in the coefficient table, 8 bits; the delta, then the second and the
// first sample, 16 bits each); then one nibble a sample, high nibble first, the channels in
// turn.
#include "codecs/adpcm.h"

#include "base/le_bytes.h"
#include "codecs/encoders.h"

#include <cstdlib>
#include <cstring>
#include <vector>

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

namespace
{

// The decoder's next delta, kept in 16 bits as it keeps it.
std::int32_t next_delta(std::int32_t delta, unsigned nibble)
{
    const std::int32_t d =
        as_signed16(static_cast<std::uint16_t>((adaptation[nibble] * delta) >> 8));
    return d < 16 ? 16 : d;
}

// A channel's encoder as the decoder follows it: its predictor's coefficients, the last two
// samples it reconstructed, its delta.
struct ms_channel {
    std::int32_t c1 = 0;
    std::int32_t c2 = 0;
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t delta = 16;
};

// The nibble of the next sample, `target`, and the state moved on as the decoder moves it;
// `miss` the reconstructed sample less the target.
unsigned ms_step(ms_channel& c, std::int32_t target, std::int64_t& miss)
{
    const std::int32_t predicted =
        wrap32(std::int64_t{c.first} * c.c1 + std::int64_t{c.second} * c.c2) >> 8;
    // The nearest step, the difference over delta rounded half away from zero: how many of the
    // halfway points delta x 0.5, 1.5, ... 7.5 twice the difference's magnitude reaches
    // (comparisons, not a division, on the path from sample to sample).
    // In 32 bits: the prediction is within 2^17 of any sample, delta under 2^15.
    const std::int32_t difference = target - predicted;
    const std::int32_t twice = 2 * (difference < 0 ? -difference : difference);
    std::int32_t q = 0;
    for (std::int32_t odd = 1; odd <= 15; odd += 2)
        q += twice >= odd * c.delta ? 1 : 0;
    q = difference < 0 ? -q : (q > 7 ? 7 : q);
    const std::int32_t sample = clamp16(std::int64_t{predicted} + q * c.delta);
    const unsigned nibble = static_cast<unsigned>(q) & 0x0Fu;
    miss = std::int64_t{sample} - target;
    c.second = c.first;
    c.first = sample;
    c.delta = next_delta(c.delta, nibble);
    return nibble;
}

ms_channel start_channel(const std::int16_t* frames, std::size_t channels, std::size_t channel,
                         unsigned predictor, std::int32_t delta)
{
    ms_channel c;
    c.c1 = ms_coefficients[predictor][0];
    c.c2 = ms_coefficients[predictor][1];
    c.second = frames[channel];
    c.first = frames[channels + channel];
    c.delta = delta;
    return c;
}

// The squared error of one channel's first `count` frames encoded with a predictor and a
// first delta.
std::uint64_t trial_error(const std::int16_t* frames, std::size_t channels, std::size_t channel,
                          std::size_t count, unsigned predictor, std::int32_t delta)
{
    ms_channel c = start_channel(frames, channels, channel, predictor, delta);
    std::uint64_t error = 0;
    for (std::size_t f = 2; f < count; ++f) {
        std::int64_t miss = 0;
        ms_step(c, frames[f * channels + channel], miss);
        error += std::uint64_t(miss * miss);
    }
    return error;
}

// The first delta for a predictor: the mean prediction error of the block's first frames over
// 4, at least 16 (as the usual encoders start it).
std::int32_t first_delta(const std::int16_t* frames, std::size_t channels, std::size_t channel,
                         std::size_t count, unsigned predictor)
{
    constexpr std::size_t looked_at = 3;
    std::int64_t sum = 0;
    std::size_t n = 0;
    for (std::size_t f = 2; f < count && f < 2 + looked_at; ++f, ++n) {
        const std::int64_t predicted =
            (std::int64_t{frames[(f - 1) * channels + channel]} * ms_coefficients[predictor][0] +
             std::int64_t{frames[(f - 2) * channels + channel]} * ms_coefficients[predictor][1]) >>
            8;
        sum += std::llabs(frames[f * channels + channel] - predicted);
    }
    const std::int64_t delta = n == 0 ? 16 : sum / (4 * std::int64_t(n));
    return delta < 16 ? 16 : delta > 32767 ? 32767 : std::int32_t(delta);
}

} // namespace

std::uint32_t ms_block_frames_of(std::size_t block_bytes, std::uint16_t channels)
{
    return ms_frames_per_block(block_bytes, channels);
}

void encode_ms_block(const std::int16_t* frames, std::uint16_t channels, std::size_t block_bytes,
                     unsigned char* block)
{
    const std::size_t c = channels;
    const std::size_t count = ms_frames_per_block(block_bytes, channels);
    unsigned char* nibbles = block + 7 * c;
    std::memset(nibbles, 0, block_bytes - 7 * c);
    // Each channel's predictor: the one whose first frames come closest, each tried with its
    // own first delta (the rest of a block follows its start, and trying all seven on the whole
    // block costs seven encodings).
    constexpr std::size_t tried_frames = 66;
    const std::size_t tried = count < tried_frames ? count : tried_frames;
    std::vector<ms_channel> state(c);
    for (std::size_t channel = 0; channel < c; ++channel) {
        unsigned best = 0;
        std::uint64_t best_error = 0;
        std::int32_t best_delta = 16;
        for (unsigned p = 0; p < 7; ++p) {
            const std::int32_t delta = first_delta(frames, c, channel, count, p);
            const std::uint64_t error = trial_error(frames, c, channel, tried, p, delta);
            if (p == 0 || error < best_error) {
                best = p;
                best_error = error;
                best_delta = delta;
            }
        }
        block[channel] = static_cast<unsigned char>(best);
        put_le16(block + c + 2 * channel, static_cast<std::uint16_t>(best_delta));
        put_le16(block + 3 * c + 2 * channel, static_cast<std::uint16_t>(frames[c + channel]));
        put_le16(block + 5 * c + 2 * channel, static_cast<std::uint16_t>(frames[channel]));
        state[channel] = start_channel(frames, c, channel, best, best_delta);
    }
    // The channels encoded side by side, a frame at a time: their chains from sample to sample
    // run at once (one and two channels with their states in registers).
    if (c == 1 || c == 2) {
        ms_channel left = state[0];
        ms_channel right = c == 2 ? state[1] : ms_channel{};
        std::int64_t miss = 0;
        for (std::size_t f = 2; f < count; ++f) {
            const unsigned high = ms_step(left, frames[f * c], miss);
            if (c == 1) {
                const std::size_t at = f - 2;
                nibbles[at / 2] =
                    static_cast<unsigned char>(nibbles[at / 2] | (at % 2 == 0 ? high << 4 : high));
            } else {
                const unsigned low = ms_step(right, frames[f * c + 1], miss);
                nibbles[f - 2] = static_cast<unsigned char>(high << 4 | low);
            }
        }
        return;
    }
    std::size_t at = 0;
    for (std::size_t f = 2; f < count; ++f)
        for (std::size_t channel = 0; channel < c; ++channel, ++at) {
            std::int64_t miss = 0;
            const unsigned nibble = ms_step(state[channel], frames[f * c + channel], miss);
            nibbles[at / 2] =
                static_cast<unsigned char>(nibbles[at / 2] | (at % 2 == 0 ? nibble << 4 : nibble));
        }
}

} // namespace wave_detail
