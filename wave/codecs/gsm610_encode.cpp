// GSM 06.10's encoder (RPE-LTP), step by step as the standard's section 4.2 gives it, in the
// fixed-point arithmetic its decoder shares (gsm610_arith.h), so that a frame is the one the
// reference encoder makes of the same samples: the input scaled to 13 bits, its offset taken
// out and pre-emphasised; eight reflection coefficients from its autocorrelation (Schur's
// recursion), coded as log-area ratios; the short-term residual, then for each sub-frame of 40
// samples the long-term predictor's lag and gain and the residual's regular pulse excitation:
// one of four grids of 13 pulses, quantised against their maximum. The encoder keeps its
// filters, and the residual the decoder will rebuild, from frame to frame.
#include "codecs/encoders.h"

#include "codecs/gsm610_arith.h"

#include <cstring>
#include <new>

namespace wave_detail
{

using namespace gsm;

struct gsm_encoder_state {
    // Offset compensation and pre-emphasis.
    word z1 = 0;
    longword z2 = 0;
    word mp = 0;
    // The short-term analysis lattice, and the decoded log-area ratios of the last frame and
    // of this one.
    word u[8] = {};
    word lar[2][8] = {};
    int lar_index = 0;
    // The short-term residual as the decoder rebuilds it: 120 past samples, then this frame's.
    word dp[280] = {};
};

void gsm_encoder_free::operator()(gsm_encoder_state* s) const
{
    delete s;
}

bool start_gsm(gsm_encoder& e)
{
    e.state.reset(new (std::nothrow) gsm_encoder_state);
    return e.state != nullptr;
}

namespace
{

constexpr word max_word = 32767;
constexpr word min_word = -32768;

// The product of two Q15 fractions, truncated (MIN x MIN saturates).
word mult(word a, word b)
{
    if (a == min_word && b == min_word)
        return max_word;
    return word((longword{a} * b) >> 15);
}

word absolute(word a)
{
    return a < 0 ? (a == min_word ? max_word : word(-a)) : a;
}

longword add_long(longword a, longword b)
{
    const std::int64_t sum = std::int64_t{a} + b;
    return sum > 2147483647 ? 2147483647 : sum < -2147483647 - 1 ? -2147483647 - 1 : longword(sum);
}

// The left shifts that bring a nonzero 32-bit value's top bit next to its sign.
int normalisation(longword a)
{
    if (a < 0) {
        if (a <= -1073741824)
            return 0;
        a = ~a;
    }
    int n = 0;
    while (n < 31 && (std::uint32_t(a) & 0x40000000u) == 0) {
        a = longword(std::uint32_t(a) << 1);
        ++n;
    }
    return n;
}

// num / denom in Q15, for 0 <= num <= denom, 15 bits of long division.
word divide(word num, word denom)
{
    if (num == 0)
        return 0;
    longword n = num;
    const longword d = denom;
    word q = 0;
    for (int k = 0; k < 15; ++k) {
        q = word(q << 1);
        n <<= 1;
        if (n >= d) {
            n -= d;
            ++q;
        }
    }
    return q;
}

// 4.2.1-4.2.3: 16-bit input scaled to 13 bits, the offset taken out, pre-emphasised.
void preprocess(gsm_encoder_state& s, const std::int16_t* in, word* so)
{
    for (int k = 0; k < 160; ++k) {
        const word scaled = word((in[k] >> 3) * 4);
        const word s1 = word(scaled - s.z1);
        s.z1 = scaled;
        longword s2 = longword{s1} * 32768;
        const word msp = word(s.z2 >> 15);
        const word lsp = word(s.z2 - longword{msp} * 32768);
        s2 += mult_r(lsp, 32735);
        s.z2 = add_long(longword{msp} * 32735, s2);
        const longword rounded = add_long(s.z2, 16384);
        const word emphasis = mult_r(s.mp, -28180);
        s.mp = word(rounded >> 15);
        so[k] = add(s.mp, emphasis);
    }
}

// 4.2.4: the autocorrelation of the frame at lags 0 to 8, computed on the frame scaled down
// so that no sum overflows; the frame is scaled back up after (its low bits lost, as the
// standard has it).
void autocorrelation(word* s, longword* acf)
{
    word smax = 0;
    for (int k = 0; k < 160; ++k)
        smax = absolute(s[k]) > smax ? absolute(s[k]) : smax;
    const int scale = smax == 0 ? 0 : 4 - normalisation(longword{smax} << 16);
    if (scale > 0)
        for (int k = 0; k < 160; ++k)
            s[k] = mult_r(s[k], word(16384 >> (scale - 1)));
    for (int lag = 0; lag <= 8; ++lag) {
        longword sum = 0;
        for (int k = lag; k < 160; ++k)
            sum += longword{s[k]} * s[k - lag];
        acf[lag] = sum * 2;
    }
    if (scale > 0)
        for (int k = 0; k < 160; ++k)
            s[k] = word(std::uint16_t(std::uint32_t(std::uint16_t(s[k])) << scale));
}

// 4.2.5: the reflection coefficients, by Schur's recursion.
void reflection_coefficients(const longword* l_acf, word* r)
{
    if (l_acf[0] == 0) {
        std::memset(r, 0, 8 * sizeof *r);
        return;
    }
    const int shift = normalisation(l_acf[0]);
    word acf[9];
    for (int k = 0; k <= 8; ++k)
        acf[k] = word((l_acf[k] * (longword{1} << shift)) >> 16);
    word p[9];
    word kk[9];
    for (int i = 1; i <= 7; ++i)
        kk[i] = acf[i];
    for (int i = 0; i <= 8; ++i)
        p[i] = acf[i];
    for (int n = 1; n <= 8; ++n) {
        const word magnitude = absolute(p[1]);
        if (p[0] < magnitude) {
            for (int i = n; i <= 8; ++i)
                r[i - 1] = 0;
            return;
        }
        word rn = divide(magnitude, p[0]);
        if (p[1] > 0)
            rn = word(-rn);
        r[n - 1] = rn;
        if (n == 8)
            return;
        p[0] = add(p[0], mult_r(p[1], rn));
        for (int m = 1; m <= 8 - n; ++m) {
            const word next_p = add(p[m + 1], mult_r(kk[m], rn));
            kk[m] = add(kk[m], mult_r(p[m + 1], rn));
            p[m] = next_p;
        }
    }
}

// 4.2.6-4.2.7: reflection coefficients into log-area ratios, quantised and coded.
void code_lar(word* r, word* coded)
{
    constexpr word a[8] = {20480, 20480, 20480, 20480, 13964, 15360, 8534, 9036};
    constexpr word b[8] = {0, 0, 2048, -2560, 94, -1792, -341, -1144};
    constexpr word mac[8] = {31, 31, 15, 15, 7, 7, 3, 3};
    constexpr word mic[8] = {-32, -32, -16, -16, -8, -8, -4, -4};
    for (int i = 0; i < 8; ++i) {
        word t = absolute(r[i]);
        if (t < 22118)
            t = word(t >> 1);
        else if (t < 31130)
            t = word(t - 11059);
        else
            t = word((t - 26112) << 2);
        const word lar = r[i] < 0 ? word(-t) : t;
        word c = mult(a[i], lar);
        c = add(c, b[i]);
        c = add(c, 256);
        c = word(c >> 9);
        c = c > mac[i] ? mac[i] : c < mic[i] ? mic[i] : c;
        coded[i] = word(c - mic[i]);
    }
}

// 4.2.10: the short-term analysis filter over `count` samples, in place.
void short_term_analysis(gsm_encoder_state& s, const word* rp, int count, word* d)
{
    for (int k = 0; k < count; ++k) {
        word di = d[k];
        word sav = di;
        for (int i = 0; i < 8; ++i) {
            const word ui = s.u[i];
            s.u[i] = sav;
            sav = add(ui, mult_r(rp[i], di));
            di = add(di, mult_r(rp[i], ui));
        }
        d[k] = di;
    }
}

// 4.2.8-4.2.10: the coded log-area ratios decoded (as the decoder will), interpolated with
// the last frame's over the frame's four stretches, and the frame filtered through them.
void short_term(gsm_encoder_state& s, const word* coded, word* d)
{
    word* current = s.lar[s.lar_index];
    s.lar_index ^= 1;
    const word* previous = s.lar[s.lar_index];
    decode_lar(coded, current);
    word rp[8];
    for (int i = 0; i < 8; ++i)
        rp[i] = add(add(word(previous[i] >> 2), word(current[i] >> 2)), word(previous[i] >> 1));
    lar_to_reflection(rp);
    short_term_analysis(s, rp, 13, d);
    for (int i = 0; i < 8; ++i)
        rp[i] = add(word(previous[i] >> 1), word(current[i] >> 1));
    lar_to_reflection(rp);
    short_term_analysis(s, rp, 14, d + 13);
    for (int i = 0; i < 8; ++i)
        rp[i] = add(add(word(previous[i] >> 2), word(current[i] >> 2)), word(current[i] >> 1));
    lar_to_reflection(rp);
    short_term_analysis(s, rp, 13, d + 27);
    for (int i = 0; i < 8; ++i)
        rp[i] = current[i];
    lar_to_reflection(rp);
    short_term_analysis(s, rp, 120, d + 40);
}

// 4.2.11: the lag and the coded gain of the long-term predictor for a sub-frame `d`, against
// the rebuilt residual before it (dp[-120] .. dp[-1]).
void ltp_parameters(const word* d, const word* dp, word& lag, word& gain)
{
    word dmax = 0;
    for (int k = 0; k < 40; ++k)
        dmax = absolute(d[k]) > dmax ? absolute(d[k]) : dmax;
    const int t = dmax == 0 ? 0 : normalisation(longword{dmax} << 16);
    const int scale = t > 6 ? 0 : 6 - t;
    word wt[40];
    for (int k = 0; k < 40; ++k)
        wt[k] = word(d[k] >> scale);
    longword best = 0;
    lag = 40;
    for (int lambda = 40; lambda <= 120; ++lambda) {
        longword sum = 0;
        for (int k = 0; k < 40; ++k)
            sum += longword{wt[k]} * dp[k - lambda];
        if (sum > best) {
            lag = word(lambda);
            best = sum;
        }
    }
    best = (best * 2) >> (6 - scale);
    longword power = 0;
    for (int k = 0; k < 40; ++k) {
        const longword v = dp[k - lag] >> 3;
        power += v * v;
    }
    power *= 2;
    if (best <= 0) {
        gain = 0;
        return;
    }
    if (best >= power) {
        gain = 3;
        return;
    }
    const int shift = normalisation(power);
    const word r = word((best * (longword{1} << shift)) >> 16);
    const word s = word((power * (longword{1} << shift)) >> 16);
    constexpr word levels[3] = {6554, 16384, 26214};
    gain = 0;
    while (gain < 3 && r > mult(s, levels[gain]))
        ++gain;
}

// 4.2.13-4.2.16: the long-term residual `e` weighted, its best grid of 13 pulses chosen and
// quantised against their maximum; then the excitation as the decoder rebuilds it, in `e`.
void rpe_encoding(word* e, word& grid, word& block_max, word* pulses)
{
    constexpr word taps[11] = {-134, -374, 0, 2054, 5741, 8192, 5741, 2054, 0, -374, -134};
    word x[40];
    for (int k = 0; k < 40; ++k) {
        longword sum = 4096;
        for (int i = 0; i < 11; ++i) {
            const int at = k + i - 5;
            if (at >= 0 && at < 40)
                sum += longword{e[at]} * taps[i];
        }
        sum >>= 13;
        x[k] = sum < min_word ? min_word : sum > max_word ? max_word : word(sum);
    }
    longword most = 0;
    grid = 0;
    for (int m = 0; m < 4; ++m) {
        longword energy = 0;
        for (int i = 0; i < 13; ++i) {
            const longword v = x[m + 3 * i] >> 2;
            energy += v * v;
        }
        energy *= 2;
        if (energy > most) {
            grid = word(m);
            most = energy;
        }
    }
    word xm[13];
    word xmax = 0;
    for (int i = 0; i < 13; ++i) {
        xm[i] = x[grid + 3 * i];
        xmax = absolute(xm[i]) > xmax ? absolute(xm[i]) : xmax;
    }
    word exponent = 0;
    word t = word(xmax >> 9);
    bool small = false;
    for (int i = 0; i <= 5; ++i) {
        small = small || t <= 0;
        t = word(t >> 1);
        if (!small)
            ++exponent;
    }
    block_max = add(word(xmax >> (exponent + 5)), word(exponent << 3));
    word mantissa = 0;
    exponent_and_mantissa(block_max, exponent, mantissa);
    constexpr word inverse_mantissas[8] = {29128, 26215, 23832, 21846, 20165, 18725, 17476, 16384};
    const int normal = 6 - exponent;
    for (int i = 0; i < 13; ++i) {
        word v = word(std::uint16_t(std::uint32_t(std::uint16_t(xm[i])) << normal));
        v = mult(v, inverse_mantissas[mantissa]);
        pulses[i] = word((v >> 12) + 4);
    }
    decode_rpe(block_max, grid, pulses, e);
}

// Writes `bits` bits of v, least significant first.
struct bit_writer {
    unsigned char* bytes;
    std::size_t at = 0;

    void put(word v, int bits)
    {
        for (int b = 0; b < bits; ++b, ++at)
            if ((unsigned(v) >> b & 1u) != 0)
                bytes[at / 8] = static_cast<unsigned char>(bytes[at / 8] | 1u << (at % 8));
    }
};

void encode_frame(gsm_encoder_state& s, const std::int16_t* samples, bit_writer& out)
{
    word d[160];
    preprocess(s, samples, d);
    longword acf[9];
    autocorrelation(d, acf);
    word r[8];
    reflection_coefficients(acf, r);
    word coded[8];
    code_lar(r, coded);
    short_term(s, coded, d);
    constexpr int lar_bits[8] = {6, 6, 5, 5, 4, 4, 3, 3};
    for (int i = 0; i < 8; ++i)
        out.put(coded[i], lar_bits[i]);
    constexpr word gains[4] = {3277, 11469, 21299, 32767};
    for (int j = 0; j < 4; ++j) {
        word* dp = s.dp + 120 + 40 * j;
        const word* sub_frame = d + 40 * j;
        word lag = 0;
        word gain = 0;
        ltp_parameters(sub_frame, dp, lag, gain);
        word predicted[40];
        word e[40];
        for (int k = 0; k < 40; ++k) {
            predicted[k] = mult_r(gains[gain], dp[k - lag]);
            e[k] = sub(sub_frame[k], predicted[k]);
        }
        word grid = 0;
        word block_max = 0;
        word pulses[13];
        rpe_encoding(e, grid, block_max, pulses);
        for (int k = 0; k < 40; ++k)
            dp[k] = add(e[k], predicted[k]);
        out.put(lag, 7);
        out.put(gain, 2);
        out.put(grid, 2);
        out.put(block_max, 6);
        for (const word p : pulses)
            out.put(p, 3);
    }
    std::memmove(s.dp, s.dp + 160, 120 * sizeof *s.dp);
}

} // namespace

void encode_gsm_block(gsm_encoder& e, const std::int16_t* samples, unsigned char* block)
{
    std::memset(block, 0, 65);
    bit_writer out{block};
    encode_frame(*e.state, samples, out);
    encode_frame(*e.state, samples + 160, out);
}

} // namespace wave_detail
