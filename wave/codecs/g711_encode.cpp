// G.711's encoders: the value rounded to the nearest of the 14 (mu-law) or 13 bits (A-law) the
// codec takes, as sox rounds it; then, as ITU's reference encoder does, its magnitude (mu-law
// biased by 33 steps) into a segment, the position of its highest bit, and the 4 bits below
// that bit; the sign in the top bit, the whole inverted (mu-law) or with its even bits
// inverted (A-law).
#include "codecs/encoders.h"

#include <bit>

namespace wave_detail
{

namespace
{

unsigned char mu_law_code(std::int16_t value)
{
    // The 14 bits nearest the value (sox's rounding, which the truncating reference lacks).
    std::int32_t v = (std::int32_t{value} + 2) >> 2;
    unsigned mask = 0xFF;
    if (v < 0) {
        v = -v;
        mask = 0x7F;
    }
    v = (v > 8159 ? 8159 : v) + (0x84 >> 2);
    // The segment: which of 0x3F, 0x7F, ... 0x1FFF is the first the magnitude does not pass.
    const int width = std::bit_width(unsigned(v));
    const unsigned segment = width > 6 ? unsigned(width - 6) : 0u;
    if (segment >= 8)
        return static_cast<unsigned char>(0x7F ^ mask);
    const unsigned code = segment << 4 | ((unsigned(v) >> (segment + 1)) & 0x0Fu);
    return static_cast<unsigned char>(code ^ mask);
}

unsigned char a_law_code(std::int16_t value)
{
    // The 13 bits nearest the value.
    std::int32_t v = (std::int32_t{value} + 4) >> 3;
    v = v < 4095 ? v : 4095;
    unsigned mask = 0xD5;
    if (v < 0) {
        mask = 0x55;
        v = -v - 1;
    }
    // The segment: which of 0x1F, 0x3F, ... 0xFFF is the first the magnitude does not pass.
    const int width = std::bit_width(unsigned(v));
    const unsigned segment = width > 5 ? unsigned(width - 5) : 0u;
    unsigned code = segment << 4;
    code |= (unsigned(v) >> (segment < 2 ? 1 : segment)) & 0x0Fu;
    return static_cast<unsigned char>(code ^ mask);
}

} // namespace

void mu_law_codes(unsigned char* table)
{
    for (std::int32_t v = -32768; v < 32768; ++v)
        table[v + 32768] = mu_law_code(static_cast<std::int16_t>(v));
}

void a_law_codes(unsigned char* table)
{
    for (std::int32_t v = -32768; v < 32768; ++v)
        table[v + 32768] = a_law_code(static_cast<std::int16_t>(v));
}

} // namespace wave_detail
