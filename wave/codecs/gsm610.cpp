// GSM 06.10 full-rate speech (RPE-LTP), as Microsoft's codec lays it in WAV files (format 49):
// blocks of 65 bytes, each two frames of 260 bits packed least significant bit first, 160
// samples a frame. Decoded with the fixed-point arithmetic of the standard's decoder, every
// operation on 16-bit words saturating or rounding as the standard says, so that the values
// are those of its reference decoder. The decoder's state runs on from block to block.
#include "codecs/gsm610.h"

#include <cstring>

namespace wave_detail
{

namespace
{

using word = std::int16_t;
using longword = std::int32_t;

constexpr word min_word = -32768;
constexpr word max_word = 32767;

word saturate(longword v)
{
    return v < min_word ? min_word : v > max_word ? max_word : word(v);
}

word add(word a, word b)
{
    return saturate(longword{a} + b);
}

word sub(word a, word b)
{
    return saturate(longword{a} - b);
}

// The product of two Q15 fractions, rounded, in 16 bits (the decoder never multiplies
// -32768 by itself here but in the short-term filter, which takes care of it).
word mult_r(word a, word b)
{
    return word(std::uint16_t(((longword{a} * b + 16384) >> 15) & 0xFFFF));
}

// Arithmetic shifts of a word by any count, as the standard defines them.
word shift_right(word a, int n);

word shift_left(word a, int n)
{
    if (n >= 16)
        return 0;
    if (n <= -16)
        return word(a < 0 ? -1 : 0);
    if (n < 0)
        return shift_right(a, -n);
    return word(std::uint16_t((std::uint32_t(std::uint16_t(a)) << n) & 0xFFFF));
}

word shift_right(word a, int n)
{
    if (n >= 16)
        return word(a < 0 ? -1 : 0);
    if (n <= -16)
        return 0;
    if (n < 0)
        return shift_left(a, -n);
    return word(a >> n);
}

// The coded parameters of one frame.
struct frame_parameters {
    word lar[8];
    word lag[4];        // Nc
    word gain[4];       // bc
    word grid[4];       // Mc
    word block_max[4];  // xmaxc
    word pulses[4][13]; // xMc
};

// Reads `bits` bits least significant first.
struct bit_reader {
    const unsigned char* bytes;
    std::size_t at = 0; // in bits

    word take(int bits)
    {
        unsigned v = 0;
        for (int b = 0; b < bits; ++b, ++at)
            v |= unsigned((bytes[at / 8] >> (at % 8)) & 1u) << b;
        return word(v);
    }
};

frame_parameters unpack(bit_reader& in)
{
    frame_parameters p{};
    constexpr int lar_bits[8] = {6, 6, 5, 5, 4, 4, 3, 3};
    for (int i = 0; i < 8; ++i)
        p.lar[i] = in.take(lar_bits[i]);
    for (int j = 0; j < 4; ++j) {
        p.lag[j] = in.take(7);
        p.gain[j] = in.take(2);
        p.grid[j] = in.take(2);
        p.block_max[j] = in.take(6);
        for (word& x : p.pulses[j])
            x = in.take(3);
    }
    return p;
}

// 4.2.15-16: the block maximum's code as an exponent and a mantissa.
void exponent_and_mantissa(word block_max, word& exponent, word& mantissa)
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

// 4.3.1: the RPE sequence of a sub-frame, its 13 pulses put back on their grid of 40.
void decode_rpe(word block_max, word grid, const word* pulses, word* excitation)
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

// 4.3.2: long-term synthesis, the sub-frame's residual from its excitation and the past.
void long_term_synthesis(gsm_state& s, word lag, word gain, const word* excitation, word* out)
{
    constexpr word gains[4] = {3277, 11469, 21299, 32767};
    const word nr = lag < 40 || lag > 120 ? s.last_lag : lag;
    s.last_lag = nr;
    const word b = gains[gain];
    word* d = s.past + 120; // d[-120] .. d[39]
    for (int k = 0; k < 40; ++k)
        d[k] = add(excitation[k], mult_r(b, d[k - nr]));
    for (int k = 0; k < 120; ++k)
        d[k - 120] = d[k - 80];
    for (int k = 0; k < 40; ++k)
        out[k] = d[k];
}

// 4.2.8 as the decoder takes it: the coded log-area ratios decoded.
void decode_lar(const word* coded, word* lar)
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
void lar_to_reflection(word* lar)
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

// 4.3.4: the short-term synthesis filter over `count` samples.
void short_term_filter(gsm_state& s, const word* r, int count, const word* in, word* out)
{
    word* v = s.lattice;
    for (int k = 0; k < count; ++k) {
        word sri = in[k];
        for (int i = 7; i >= 0; --i) {
            const word ri = r[i];
            const word t = ri == min_word && v[i] == min_word ? max_word : mult_r(ri, v[i]);
            sri = sub(sri, t);
            const word u = ri == min_word && sri == min_word ? max_word : mult_r(ri, sri);
            v[i + 1] = add(v[i], u);
        }
        out[k] = v[0] = sri;
    }
}

// 4.2.9 and 4.3.4: the log-area ratios interpolated over the frame's four stretches, each
// filtered with its own coefficients.
void short_term_synthesis(gsm_state& s, const word* coded_lar, const word* residual, word* out)
{
    word* current = s.lar[s.lar_index];
    s.lar_index ^= 1;
    const word* previous = s.lar[s.lar_index];
    decode_lar(coded_lar, current);
    word r[8];
    for (int i = 0; i < 8; ++i) {
        r[i] = add(word(previous[i] >> 2), word(current[i] >> 2));
        r[i] = add(r[i], word(previous[i] >> 1));
    }
    lar_to_reflection(r);
    short_term_filter(s, r, 13, residual, out);
    for (int i = 0; i < 8; ++i)
        r[i] = add(word(previous[i] >> 1), word(current[i] >> 1));
    lar_to_reflection(r);
    short_term_filter(s, r, 14, residual + 13, out + 13);
    for (int i = 0; i < 8; ++i) {
        r[i] = add(word(previous[i] >> 2), word(current[i] >> 2));
        r[i] = add(r[i], word(current[i] >> 1));
    }
    lar_to_reflection(r);
    short_term_filter(s, r, 13, residual + 27, out + 27);
    for (int i = 0; i < 8; ++i)
        r[i] = current[i];
    lar_to_reflection(r);
    short_term_filter(s, r, 120, residual + 40, out + 40);
}

// 4.3.5-7: de-emphasis, then the 13 bits of the standard's output scaled up to 16.
void postprocess(gsm_state& s, word* samples)
{
    word msr = s.deemphasis;
    for (int k = 0; k < 160; ++k) {
        msr = add(samples[k], mult_r(msr, 28180));
        samples[k] = word(std::uint16_t(add(msr, msr)) & 0xFFF8u);
    }
    s.deemphasis = msr;
}

void decode_frame(gsm_state& s, const frame_parameters& p, std::int32_t* out)
{
    word residual[160];
    for (int j = 0; j < 4; ++j) {
        word excitation[40];
        decode_rpe(p.block_max[j], p.grid[j], p.pulses[j], excitation);
        long_term_synthesis(s, p.lag[j], p.gain[j], excitation, residual + 40 * j);
    }
    word samples[160];
    short_term_synthesis(s, p.lar, residual, samples);
    postprocess(s, samples);
    for (int k = 0; k < 160; ++k)
        out[k] = samples[k];
}

} // namespace

void reset_gsm_state(gsm_state& s)
{
    s = gsm_state{};
    s.last_lag = 40;
}

std::size_t gsm_block_frames(const block_layout&, std::size_t bytes)
{
    // A block cut short gives nothing, as sox reads it.
    return bytes >= gsm_block_bytes ? gsm_frames_per_block : 0;
}

std::size_t decode_gsm_block(const block_layout& l, const unsigned char* block, std::size_t bytes,
                             std::uint32_t, std::int32_t* out, gsm_state& s)
{
    if (gsm_block_frames(l, bytes) == 0)
        return 0;
    bit_reader in{block};
    for (int half = 0; half < 2; ++half) {
        const frame_parameters p = unpack(in);
        decode_frame(s, p, out + 160 * half);
    }
    return gsm_frames_per_block;
}

} // namespace wave_detail
