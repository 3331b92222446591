// The tone generator: sin(phase) x 32767, truncated, where the phase of index i is
// (2 pi x frequency) x i / rate, each step rounded in double precision. Every value is the one
// libm's sin gives; most are computed many at a time by a faster sine whose error is bounded,
// and libm's sin takes every sample where that bound could change the truncated value.
//
// The argument rests on two assumptions. libm's sin errs by at most a few ulp (4 ulp, 4.5e-16,
// is taken here; glibc's errs by less than 1). And every double operation is rounded to double
// precision on its own: the rounding shifts below and the exact reductions fail where
// intermediate results are kept wider, as x87 arithmetic keeps them (-mfpmath=387, i386
// builds), and millions of samples would change. Such a build is refused.
#include "generateur.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "the tone generator needs every double operation rounded to double (FLT_EVAL_METHOD 0)"
#endif

namespace
{

// Samples handled together: the phases, then their fast scaled sines, stay in cache.
constexpr std::int32_t block = 256;

// Argument reduction: k = nearest integer to |x| x 2/pi, r = |x| - k x pi/2.
//
// pi/2 is split into C1 + C2 + C3 = fl(pi/2), parts of 18, 16 and 11 significant bits, then
// M = pi/2 - fl(pi/2) rounded (what is left beyond M, L = -1.5e-33, is dropped). For
// 0 < k <= 2^33 each k x Ci is exact (at most 34 + 18 bits). |x| - k x C1 is exact by Sterbenz's
// lemma (k x C1 lies within a factor 2 of |x|). Every partial result is then a multiple of
// 2^-53 (the unit of |x| >= 0.5, of C2 and of C3) and less than 1 in magnitude once C2 and C3
// are taken off, so the next two subtractions are exact too: t = |x| - k x fl(pi/2) exactly.
// r = t - fl(k x M) then errs by at most 2^-54 (half an ulp of r, which is below 1), 6e-23 (the
// product) and 1.3e-23 (the dropped k x L): |r - r_exact| < 5.6e-17. For k = 0, r = |x|
// exactly.
// k stays at most 2^33 while |x| < 1.3e10, the range of the fast path.
constexpr double two_over_pi = 0x1.45f306dc9c883p-1;
constexpr double c1 = 0x1.921f8p+0;
constexpr double c2 = 0x1.aa22p-19;
constexpr double c3 = 0x1.68cp-39;
constexpr double m = 0x1.1a62633145c07p-54;
constexpr double fast_range = 1.3e10;

// Rounding to the nearest integer by the addition of 1.5 x 2^52, exact below 2^51.
constexpr double round_shift = 0x1.8p52;

// sin and cos on |r| <= pi/4 (a little more where k was rounded the other way) by their
// Taylor series, through r^11 and r^12. The series alternate with falling terms, so each errs
// by less than its first term left out: r^13/13! < 7e-12 and r^14/14! < 4e-13. The roundings
// of the evaluation (terms below 0.31, a few ulps each, then the last addition's half ulp) add
// less than 5e-16, and the error of r less than 6e-17: the fast sine errs by less than
// 7.1e-12 from the true sine.
constexpr double s3 = -0x1.5555555555555p-3;
constexpr double s5 = 0x1.1111111111111p-7;
constexpr double s7 = -0x1.a01a01a01a01ap-13;
constexpr double s9 = 0x1.71de3a556c734p-19;
constexpr double s11 = -0x1.ae64567f544e4p-26;
constexpr double c4 = 0x1.5555555555555p-5;
constexpr double c6 = -0x1.6c16c16c16c17p-10;
constexpr double c8 = 0x1.a01a01a01a01ap-16;
constexpr double c10 = -0x1.27e4fb7789f5cp-22;
constexpr double c12 = 0x1.1eed8eff8d898p-29;

// When is the truncation of the fast value x 32767 that of libm's? The two sines differ by
// less than 7.1e-12 + libm's own error, so the two products by 32767 by less than
// 32767 x 7.2e-12 + two roundings of half an ulp of 32767 (1.8e-12 each): 2.4e-7. A fast product
// farther than `margin`, 40 times that, from every integer truncates as libm's does; the others are
// left to libm: one value in 50000 where they fall at random, more where the wave passes exactly
// through 0 or full scale (at 440 Hz, 12000 of the 26.5 million samples of 10 minutes).
constexpr double margin = 1e-5;

// Two lanes of doubles, as every x86-64 CPU has them (SSE2), and arm64 (NEON): the portable
// lanes, written as vectors so that every compiler makes vector code of them.
using pair = double __attribute__((vector_size(16)));
using pair_mask = long long __attribute__((vector_size(16)));

// What the fast sine does with its lanes: one double (which the compiler may run in lanes of
// its own choosing), or a pair. Comparisons are quiet (no trap on NaN), so that the compiler
// may blend instead of branch.
template <typename V> struct lanes_of;

template <> struct lanes_of<double> {
    using mask = bool;
    static double splat(double d) { return d; }
    static double magnitude(double x) { return std::fabs(x); }
    static double sign_of(double x) { return std::copysign(1.0, x); }
    static mask equal(double a, double b) { return a == b; }
    static mask less(double a, double b) { return std::isless(a, b); }
    static mask greater(double a, double b) { return std::isgreater(a, b); }
    static mask greater_equal(double a, double b) { return std::isgreaterequal(a, b); }
    static mask both(mask a, mask b) { return a && b; }
    static mask either(mask a, mask b) { return a | b; }
    static double select(mask m, double a, double b) { return m ? a : b; }
};

template <> struct lanes_of<pair> {
    using mask = pair_mask;
    static pair splat(double d) { return pair{d, d}; }
    static pair_mask bits(pair x) { return reinterpret_cast<pair_mask>(x); }
    static pair value(pair_mask m) { return reinterpret_cast<pair>(m); }
    static pair magnitude(pair x) { return value(bits(x) & ~bits(splat(-0.0))); }
    static pair sign_of(pair x) { return value((bits(x) & bits(splat(-0.0))) | bits(splat(1.0))); }
    static mask equal(pair a, pair b) { return reinterpret_cast<pair_mask>(a == b); }
    static mask less(pair a, pair b) { return reinterpret_cast<pair_mask>(a < b); }
    static mask greater(pair a, pair b) { return reinterpret_cast<pair_mask>(a > b); }
    static mask greater_equal(pair a, pair b) { return reinterpret_cast<pair_mask>(a >= b); }
    static mask both(mask a, mask b) { return a & b; }
    static mask either(mask a, mask b) { return a | b; }
    static pair select(mask m, pair a, pair b) { return value((bits(a) & m) | (bits(b) & ~m)); }
};

// The fast scaled sine of one phase (or of a pair), or NaN where libm must compute it.
// Written without branches, so that it runs in vector lanes: this file is built with
// -fno-trapping-math, which lets every lane compute both series and blend (no value changes;
// only the floating-point exception flags could). No operation is fused (-ffp-contract=off),
// so every lane width computes the same values.
template <typename V> [[gnu::always_inline]] inline V fast_scaled_sine(V x)
{
    using L = lanes_of<V>;
    const V ax = L::magnitude(x);
    const V k = (ax * two_over_pi + round_shift) - round_shift;
    const V t = ((ax - k * c1) - k * c2) - k * c3;
    const V r = t - k * m;
    // Estrin's scheme: the series in z = r^2 as pairs, so that the additions do not wait on
    // one another.
    const V z = r * r;
    const V z2 = z * z;
    const V sin_series = (s3 + z * s5) + z2 * ((s7 + z * s9) + z2 * s11);
    const V cos_series = (c4 + z * c6) + z2 * ((c8 + z * c10) + z2 * c12);
    const V sin_r = r + r * (z * sin_series);
    const V cos_r = 1.0 + z * (-0.5 + z * cos_series);
    // The quadrant, k mod 4, from the fraction of k / 4 (exact: k has at most 34 bits).
    const V quarter = k * 0.25;
    const V whole = ((quarter - 0.375) + round_shift) - round_shift;
    const V fraction = quarter - whole;
    const auto odd =
        L::either(L::equal(fraction, L::splat(0.25)), L::equal(fraction, L::splat(0.75)));
    const V s = L::select(odd, cos_r, sin_r);
    const V sign =
        L::select(L::greater_equal(fraction, L::splat(0.5)), L::splat(-1.0), L::splat(1.0)) *
        L::sign_of(x);
    const V v = (s * sign) * 32767.0;
    const V nearest = (v + round_shift) - round_shift;
    const auto trusted = L::both(L::less(ax, L::splat(fast_range)),
                                 L::greater(L::magnitude(v - nearest), L::splat(margin)));
    return L::select(trusted, v, L::splat(std::numeric_limits<double>::quiet_NaN()));
}

// The phase of an index: 2 pi f, then x index, then / rate, each rounded in double precision.
[[gnu::always_inline]] inline double phase_of(double two_pi_f, std::int32_t index, double rate)
{
    return two_pi_f * static_cast<double>(index) / rate;
}

// Adds a scaled sine into a sample: truncated toward zero, then added in single precision. With
// `store`, the sample is set instead: 0 + x is x for every whole x a tone gives (a float of an
// integer is never -0), so that storing into a sample not yet zeroed gives the very bits of
// adding into one that was.
template <bool store> [[gnu::always_inline]] inline void add_tone(float& sample, double scaled)
{
    const float tone = static_cast<float>(static_cast<std::int32_t>(scaled));
    sample = store ? tone : sample + tone;
}

// One block: the phase of each index exactly as libm's path computes it, then its fast tone
// added into the samples. A sample left to libm keeps its value and is marked NaN in
// `scaled`; returns how many there are.
template <bool store>
[[gnu::always_inline]] inline std::int32_t add_tones(double two_pi_f, double rate,
                                                     std::int32_t first, std::int32_t n, float* out,
                                                     double* scaled)
{
    std::int32_t left = 0;
    for (std::int32_t j = 0; j < n; ++j) {
        const double v = fast_scaled_sine(phase_of(two_pi_f, first + j, rate));
        scaled[j] = v;
        left += v == v ? 0 : 1;
    }
    for (std::int32_t j = 0; j < n; ++j) {
        const double v = scaled[j];
        add_tone<store>(out[j], v == v ? v : 0.0);
    }
    return left;
}

// The portable lanes: pairs of phases, each computed as add_tones computes it alone.
template <bool store>
std::int32_t add_tones_portable(double two_pi_f, double rate, std::int32_t first, std::int32_t n,
                                float* out, double* scaled)
{
    std::int32_t j = 0;
    for (; j + 1 < n; j += 2) {
        const pair index{static_cast<double>(first + j), static_cast<double>(first + j + 1)};
        const pair v = fast_scaled_sine<pair>(two_pi_f * index / rate);
        scaled[j] = v[0];
        scaled[j + 1] = v[1];
    }
    for (; j < n; ++j)
        scaled[j] = fast_scaled_sine(phase_of(two_pi_f, first + j, rate));
    std::int32_t left = 0;
    for (j = 0; j < n; ++j) {
        const double v = scaled[j];
        left += v == v ? 0 : 1;
        add_tone<store>(out[j], v == v ? v : 0.0);
    }
    return left;
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] std::int32_t add_tones_avx2(double two_pi_f, double rate,
                                                    std::int32_t first, std::int32_t n, float* out,
                                                    double* scaled)
{
    return add_tones<false>(two_pi_f, rate, first, n, out, scaled);
}

[[gnu::target("avx2")]] std::int32_t set_tones_avx2(double two_pi_f, double rate,
                                                    std::int32_t first, std::int32_t n, float* out,
                                                    double* scaled)
{
    return add_tones<true>(two_pi_f, rate, first, n, out, scaled);
}

// GCC prefers 256-bit vectors unless told otherwise; clang takes 512 bits as they come.
#if defined(__clang__)
[[gnu::target("avx512f")]]
#else
[[gnu::target("avx512f,prefer-vector-width=512")]]
#endif
std::int32_t
add_tones_avx512(double two_pi_f, double rate, std::int32_t first, std::int32_t n, float* out,
                 double* scaled)
{
    return add_tones<false>(two_pi_f, rate, first, n, out, scaled);
}

#if defined(__clang__)
[[gnu::target("avx512f")]]
#else
[[gnu::target("avx512f,prefer-vector-width=512")]]
#endif
std::int32_t
set_tones_avx512(double two_pi_f, double rate, std::int32_t first, std::int32_t n, float* out,
                 double* scaled)
{
    return add_tones<true>(two_pi_f, rate, first, n, out, scaled);
}
#endif

// The fast tones of a block in the widest lanes, added (or, with store, set).
template <bool store>
std::int32_t fast_tones(sine_lanes lanes, double two_pi_f, double rate, std::int32_t first,
                        std::int32_t n, float* out, double* scaled)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (lanes == sine_lanes::avx512)
        return store ? set_tones_avx512(two_pi_f, rate, first, n, out, scaled)
                     : add_tones_avx512(two_pi_f, rate, first, n, out, scaled);
    if (lanes == sine_lanes::avx2)
        return store ? set_tones_avx2(two_pi_f, rate, first, n, out, scaled)
                     : add_tones_avx2(two_pi_f, rate, first, n, out, scaled);
#endif
    (void)lanes;
    return add_tones_portable<store>(two_pi_f, rate, first, n, out, scaled);
}

// A note's tone added into out (or, with store, set there).
template <bool store>
void tone_into(std::int32_t rate, std::int32_t frequency, std::int32_t first, std::int32_t count,
               float* out)
{
    // At 0 Hz the sine is 0 at every index: the run keeps its values, or becomes 0.
    if (count <= 0)
        return;
    if (frequency == 0 || rate <= 0) {
        if (store)
            std::fill_n(out, count, 0.0f);
        return;
    }
    const double two_pi_f = 6.283185307179586 * static_cast<double>(frequency);
    const double r = static_cast<double>(rate);
    const sine_lanes lanes = widest_sine_lanes();
    double scaled[block];
    for (std::int64_t done = 0; done < count; done += block) {
        const auto n = static_cast<std::int32_t>(count - done < block ? count - done : block);
        const auto index = static_cast<std::int32_t>(first + done);
        float* run = out + done;
        if (fast_tones<store>(lanes, two_pi_f, r, index, n, run, scaled) == 0)
            continue;
        // The samples left to libm hold the fast path's 0 (added, or set): libm's tone is
        // added to it.
        for (std::int32_t j = 0; j < n; ++j) {
            if (scaled[j] == scaled[j])
                continue;
            add_tone<false>(run[j], std::sin(phase_of(two_pi_f, index + j, r)) * 32767.0);
        }
    }
}

} // namespace

sine_lanes widest_sine_lanes()
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx512f"))
        return sine_lanes::avx512;
    if (__builtin_cpu_supports("avx2"))
        return sine_lanes::avx2;
#endif
    return sine_lanes::portable;
}

std::int32_t add_fast_tones(sine_lanes lanes, double two_pi_f, double rate, std::int32_t first,
                            std::int32_t n, float* out, double* scaled)
{
    return fast_tones<false>(lanes, two_pi_f, rate, first, n, out, scaled);
}

void add_note(std::int32_t rate, std::int32_t frequency, std::int32_t first, std::int32_t count,
              float* out)
{
    tone_into<false>(rate, frequency, first, count, out);
}

void set_note(std::int32_t rate, std::int32_t frequency, std::int32_t first, std::int32_t count,
              float* out)
{
    tone_into<true>(rate, frequency, first, count, out);
}

void generer_note(std::int32_t rate, std::int32_t frequency, std::int32_t count, float* samples,
                  std::int32_t start)
{
    if (count > 0)
        add_note(rate, frequency, start, count, samples + start);
}
