// IMA (DVI) ADPCM, as WAV files hold it: a block begins with a header a channel (the first
// sample, 16 bits, then the step index, and a byte left zero), then groups of 4 bytes a
// channel, channel after channel, each 8 samples, low nibble first.
#include "codecs/adpcm.h"

#include "base/le_bytes.h"
#include "codecs/encoders.h"

#include <new>

namespace wave_detail
{

namespace
{

constexpr std::int32_t step_sizes[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr std::int32_t index_moves[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

constexpr std::int32_t top_index = 88;

std::int32_t clamp16(std::int32_t v)
{
    return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

} // namespace

std::uint32_t ima_frames_per_block(std::size_t block_bytes, std::uint16_t channels)
{
    const std::size_t header = 4u * channels;
    if (channels == 0 || block_bytes < header || (block_bytes - header) % header != 0)
        return 0;
    return std::uint32_t((block_bytes - header) / header * 8 + 1);
}

std::size_t ima_block_frames(const block_layout& l, std::size_t bytes)
{
    // A block cut short gives its header's sample and every whole group after it.
    const std::size_t header = 4u * l.channels;
    if (bytes < header)
        return 0;
    const std::size_t frames = (bytes - header) / header * 8 + 1;
    return frames < l.frames_per_block ? frames : l.frames_per_block;
}

std::size_t decode_ima_block(const block_layout& l, const unsigned char* block, std::size_t bytes,
                             std::uint32_t channel, std::int32_t* out)
{
    const std::size_t frames = ima_block_frames(l, bytes);
    if (frames == 0)
        return 0;
    const unsigned char* head = block + 4u * channel;
    std::int32_t sample = as_signed16(get_le16(head));
    // A step index past the table is taken as its last entry.
    std::int32_t index = head[2] > top_index ? top_index : head[2];
    out[0] = sample;
    const std::size_t group = 4u * l.channels;
    for (std::size_t f = 1; f < frames; ++f) {
        const std::size_t nibble_index = f - 1;
        const unsigned char byte =
            block[group + nibble_index / 8 * group + 4u * channel + nibble_index % 8 / 2];
        const unsigned nibble = nibble_index % 2 == 0 ? byte & 0x0Fu : byte >> 4;
        const std::int32_t step = step_sizes[index];
        std::int32_t difference = step >> 3;
        if ((nibble & 4u) != 0)
            difference += step;
        if ((nibble & 2u) != 0)
            difference += step >> 1;
        if ((nibble & 1u) != 0)
            difference += step >> 2;
        sample = clamp16((nibble & 8u) != 0 ? sample - difference : sample + difference);
        index += index_moves[nibble];
        index = index < 0 ? 0 : index > top_index ? top_index : index;
        out[f] = sample;
    }
    return frames;
}

bool start_ima(ima_encoder& e, std::uint16_t channels, std::size_t block_bytes)
{
    e.channels = channels;
    e.block_bytes = block_bytes;
    e.frames_per_block = ima_frames_per_block(block_bytes, channels);
    if (channels > 8) {
        e.more.reset(new (std::nothrow) std::uint8_t[channels - 8]());
        if (!e.more)
            return false;
    }
    return true;
}

void encode_ima_block(ima_encoder& e, const std::int16_t* frames, unsigned char* block)
{
    // Each channel's header holds its first sample exactly, and the step index carried on from
    // the block before; each nibble after it is chosen bit by bit, as the decoder adds it up.
    const std::size_t c = e.channels;
    const std::size_t group = 4 * c;
    for (std::size_t channel = 0; channel < c; ++channel) {
        std::int32_t sample = frames[channel];
        std::int32_t index = e.index_of(std::uint16_t(channel));
        unsigned char* head = block + 4 * channel;
        put_le16(head, static_cast<std::uint16_t>(sample));
        head[2] = static_cast<unsigned char>(index);
        head[3] = 0;
        for (std::size_t f = 1; f < e.frames_per_block; ++f) {
            std::int32_t difference = std::int32_t{frames[f * c + channel]} - sample;
            unsigned nibble = 0;
            if (difference < 0) {
                nibble = 8;
                difference = -difference;
            }
            std::int32_t step = step_sizes[index];
            std::int32_t added = step >> 3;
            for (unsigned bit = 4; bit != 0; bit >>= 1, step >>= 1) {
                if (difference >= step) {
                    nibble |= bit;
                    difference -= step;
                    added += step;
                }
            }
            sample = clamp16((nibble & 8u) != 0 ? sample - added : sample + added);
            index += index_moves[nibble];
            index = index < 0 ? 0 : index > top_index ? top_index : index;
            const std::size_t at = f - 1;
            unsigned char& byte = block[group + at / 8 * group + 4 * channel + at % 8 / 2];
            if (at % 2 == 0)
                byte = static_cast<unsigned char>(nibble);
            else
                byte = static_cast<unsigned char>(byte | nibble << 4);
        }
        e.index_of(std::uint16_t(channel)) = static_cast<std::uint8_t>(index);
    }
}

} // namespace wave_detail
