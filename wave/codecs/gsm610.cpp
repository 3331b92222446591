// GSM 06.10 full-rate speech (RPE-LTP), as Microsoft's codec lays it in WAV files (format 49):
// blocks of 65 bytes, each two frames of 260 bits packed least significant bit first, 160
// samples a frame. Decoded with the fixed-point arithmetic of the standard's decoder, every
// operation on 16-bit words saturating or rounding as the standard says, so that the values
// are those of its reference decoder. The decoder's state runs on from block to block.
#include "codecs/gsm610.h"

#include "codecs/gsm610_arith.h"

#include <cstring>

namespace wave_detail
{

namespace
{

using namespace gsm;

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
