// G.711's encoders: the value rounded to the nearest of the 14 (mu-law) or 13 bits (A-law) the
// codec takes, as sox rounds it; then, as ITU's reference encoder does, its magnitude (mu-law
// biased by 33 steps) into a segment, the position of its highest bit, and the 4 bits below
// that bit; the sign in the top bit, the whole inverted (mu-law) or with its even bits
// inverted (A-law).
#include "codecs/encoders.h"

namespace wave_detail
{

namespace
{

// The segment of a magnitude: how many of the ends it passes.
constexpr unsigned segment_of(std::int32_t magnitude, const std::int32_t (&ends)[8])
{
    unsigned s = 0;
    while (s < 8 && magnitude > ends[s])
        ++s;
    return s;
}

constexpr unsigned char mu_law_code(std::int16_t value)
{
    constexpr std::int32_t ends[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    constexpr std::int32_t clip = 8159;
    constexpr std::int32_t bias = 0x84 >> 2;
    // The 14 bits nearest the value (sox's rounding, which the truncating reference lacks).
    std::int32_t v = (std::int32_t{value} + 2) >> 2 < 8191 ? (std::int32_t{value} + 2) >> 2 : 8191;
    unsigned mask = 0xFF;
    if (v < 0) {
        v = -v;
        mask = 0x7F;
    }
    v = (v > clip ? clip : v) + bias;
    const unsigned segment = segment_of(v, ends);
    if (segment >= 8)
        return static_cast<unsigned char>(0x7F ^ mask);
    const unsigned code = segment << 4 | ((unsigned(v) >> (segment + 1)) & 0x0Fu);
    return static_cast<unsigned char>(code ^ mask);
}

constexpr unsigned char a_law_code(std::int16_t value)
{
    constexpr std::int32_t ends[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    // The 13 bits nearest the value.
    std::int32_t v = (std::int32_t{value} + 4) >> 3 < 4095 ? (std::int32_t{value} + 4) >> 3 : 4095;
    unsigned mask = 0xD5;
    if (v < 0) {
        mask = 0x55;
        v = -v - 1;
    }
    const unsigned segment = segment_of(v, ends);
    if (segment >= 8)
        return static_cast<unsigned char>(0x7F ^ mask);
    unsigned code = segment << 4;
    code |= (unsigned(v) >> (segment < 2 ? 1 : segment)) & 0x0Fu;
    return static_cast<unsigned char>(code ^ mask);
}

// Every 16-bit value's code, worked out when the library is built.
template <unsigned char (*code)(std::int16_t)> struct code_table {
    unsigned char of[65536] = {};
    constexpr code_table()
    {
        for (int v = -32768; v < 32768; ++v)
            of[v + 32768] = code(static_cast<std::int16_t>(v));
    }
};

constexpr code_table<mu_law_code> mu_law_codes;
constexpr code_table<a_law_code> a_law_codes;

} // namespace

void encode_mu_law(const std::int16_t* values, std::size_t n, unsigned char* out)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = mu_law_codes.of[std::int32_t{values[i]} + 32768];
}

void encode_a_law(const std::int16_t* values, std::size_t n, unsigned char* out)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = a_law_codes.of[std::int32_t{values[i]} + 32768];
}

} // namespace wave_detail
