// The fixed-point arithmetic of GSM 06.10 that its encoder and decoder share: 16-bit words
// whose operations saturate or round as the standard defines them, and the steps both sides
// take alike (the block maximum's exponent and mantissa, the coded log-area ratios decoded
// and turned into reflection coefficients).
#pragma once

#include <cstdint>

namespace wave_detail::gsm
{

using word = std::int16_t;
using longword = std::int32_t;

constexpr word min_word = -32768;
constexpr word max_word = 32767;

inline word saturate(longword v)
{
    return v < min_word ? min_word : v > max_word ? max_word : word(v);
}

inline word add(word a, word b)
{
    return saturate(longword{a} + b);
}

inline word sub(word a, word b)
{
    return saturate(longword{a} - b);
}

// The product of two Q15 fractions, rounded, in 16 bits (the decoder never multiplies
// -32768 by itself here but in the short-term filter, which takes care of it).
inline word mult_r(word a, word b)
{
    return word(std::uint16_t(((longword{a} * b + 16384) >> 15) & 0xFFFF));
}

// Arithmetic shifts of a word by any count, as the standard defines them.
inline word shift_right(word a, int n);

inline word shift_left(word a, int n)
{
    if (n >= 16)
        return 0;
    if (n <= -16)
        return word(a < 0 ? -1 : 0);
    if (n < 0)
        return shift_right(a, -n);
    return word(std::uint16_t((std::uint32_t(std::uint16_t(a)) << n) & 0xFFFF));
}

inline word shift_right(word a, int n)
{
    if (n >= 16)
        return word(a < 0 ? -1 : 0);
    if (n <= -16)
        return 0;
    if (n < 0)
        return shift_left(a, -n);
    return word(a >> n);
}

// 4.2.15-16: the block maximum's code as an exponent and a mantissa.
inline void exponent_and_mantissa(word block_max, word& exponent, word& mantissa)
{
    word e = 0;
    if (block_max > 15)
        e = word((block_max >> 3) - 1);
    word m = word(block_max - (e << 3));
    if (m == 0) {
        e = -4;
        m = 7;
    } else {
        while (m <= 7) {
            m = word(m << 1 | 1);
            --e;
        }
        m = word(m - 8);
    }
    exponent = e;
    mantissa = m;
}

// 4.2.8 as the decoder takes it: the coded log-area ratios decoded.
inline void decode_lar(const word* coded, word* lar)
{
    constexpr word mic[8] = {-32, -32, -16, -16, -8, -8, -4, -4};
    constexpr word b[8] = {0, 0, 2048, -2560, 94, -1792, -341, -1144};
    constexpr word inverse_a[8] = {13107, 13107, 13107, 13107, 19223, 17476, 31454, 29708};
    for (int i = 0; i < 8; ++i) {
        word t = word(add(coded[i], mic[i]) << 10);
        t = sub(t, word(b[i] << 1));
        t = mult_r(inverse_a[i], t);
        lar[i] = add(t, t);
    }
}

// 4.2.10: the log-area ratios turned into reflection coefficients.
inline void lar_to_reflection(word* lar)
{
    for (int i = 0; i < 8; ++i) {
        const bool negative = lar[i] < 0;
        const word t = negative ? (lar[i] == min_word ? max_word : word(-lar[i])) : lar[i];
        const word r = t < 11059   ? word(t << 1)
                       : t < 20070 ? word(t + 11059)
                                   : add(word(t >> 2), 26112);
        lar[i] = negative ? word(-r) : r;
    }
}

// 4.3.1: the RPE sequence of a sub-frame, its 13 pulses put back on their grid of 40.
inline void decode_rpe(word block_max, word grid, const word* pulses, word* excitation)
{
    constexpr word factors[8] = {18431, 20479, 22527, 24575, 26623, 28671, 30719, 32767};
    word exponent = 0;
    word mantissa = 0;
    exponent_and_mantissa(block_max, exponent, mantissa);
    const word factor = factors[mantissa];
    const word shift = sub(6, exponent);
    const word rounding = shift_left(1, sub(shift, 1));
    for (int k = 0; k < 40; ++k)
        excitation[k] = 0;
    for (int i = 0; i < 13; ++i) {
        word v = word((pulses[i] << 1) - 7); // the sign restored
        v = word(v << 12);                   // a 16-bit value
        v = mult_r(factor, v);
        v = add(v, rounding);
        excitation[grid + 3 * i] = shift_right(v, shift);
    }
}

} // namespace wave_detail::gsm
