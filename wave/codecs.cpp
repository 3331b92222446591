/*
 * Looks up how to decode a plain PCM or float sample. find_codec turns a format and bit width into
 * a container size in bytes, then finds the table row for that pair; the row holds a function that
 * decodes a strided run of samples into a typed array. expected_block works out the bytes of one
 * frame.
 */
#include "codecs.h"

#include "le_bytes.h"

#include <bit>

namespace
{

std::int32_t u8(const unsigned char* p)
{
    return p[0]; // WAV's 8-bit samples are unsigned: silence is 128
}

std::int32_t s16(const unsigned char* p)
{
    return as_signed16(get_le16(p));
}

// Bytes FE FF FF make the word FFFFFE00, which is -512, and -512 / 256 is -2; the low byte is
// zero, so the division is exact.
std::int32_t s24(const unsigned char* p)
{
    // The three bytes at the top of a 32-bit word, then back down with the sign kept.
    return as_signed32((std::uint32_t(p[0]) << 8) | (std::uint32_t(p[1]) << 16) |
                       (std::uint32_t(p[2]) << 24)) /
           256;
}

std::int32_t s32(const unsigned char* p)
{
    return as_signed32(get_le32(p));
}

float f32(const unsigned char* p)
{
    return std::bit_cast<float>(get_le32(p));
}

double f64(const unsigned char* p)
{
    return std::bit_cast<double>(get_le64(p));
}

template <auto sample>
void decode_frames(const unsigned char* src, std::size_t frames, std::size_t stride, void* dst)
{
    using value = decltype(sample(src));
    // dst has to be an array of the row's sample type, since the cast is unchecked.
    value* out = static_cast<value*>(dst);
    for (std::size_t f = 0; f < frames; ++f)
        out[f] = sample(src + f * stride);
}

constexpr codec codecs[] = {
    {format_pcm, 1, sample_type::int32, decode_frames<u8>,
     "could not read unsigned int data at %u %llu"},
    {format_pcm, 2, sample_type::int32, decode_frames<s16>,
     "could not read short int data at %u %llu"},
    {format_pcm, 3, sample_type::int32, decode_frames<s24>, "could not read data at %u %llu"},
    {format_pcm, 4, sample_type::int32, decode_frames<s32>, "could not read int data at %u %llu"},
    {format_float, 4, sample_type::float32, decode_frames<f32>,
     "could not read float data at %u %llu"},
    {format_float, 8, sample_type::float64, decode_frames<f64>,
     "could not read double data at %u %llu"},
};

// Bytes a sample of this width takes in the file, 0 where there is no such encoding.
std::int32_t container_of(std::uint16_t format, std::uint16_t bits)
{
    // 12 bits take 2 bytes; fewer than 8 bits end in 0, which matches no row.
    if (format == format_pcm && bits >= 8 && bits <= 32)
        return (bits + 7) / 8;
    if (format == format_float && (bits == 32 || bits == 64))
        return bits / 8;
    return 0;
}

} // namespace

const codec* find_codec(std::uint16_t format, std::uint16_t bits)
{
    const std::int32_t container = container_of(format, bits);
    for (const codec& c : codecs)
        if (c.format == format && c.container == container)
            return &c;
    return nullptr;
}

std::uint32_t expected_block(std::uint16_t format, std::uint16_t channels, std::uint16_t bits)
{
    // 12-bit stereo takes 4 bytes a frame, where the plain formula below would give 2 * 12 / 8 =
    // 3.
    if (format == format_pcm && bits > 8 && bits < 32 && bits % 8 != 0)
        return std::uint32_t{channels} * std::uint32_t(container_of(format, bits));
    return std::uint32_t{channels} * bits / 8;
}
