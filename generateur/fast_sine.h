// The fast sine that the tone generator and the plain sines share: an argument reduction
// and two short series, written once for one double and for lanes of them. Every double
// operation must be rounded to double on its own (FLT_EVAL_METHOD 0): the reduction's exact
// steps rely on it.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "the tone generator needs every double operation rounded to double (FLT_EVAL_METHOD 0)"
#endif

namespace sine_math
{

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

// Two terms more of each series, for the precise sine: through r^15 and r^16 they err by less
// than r^17/17! < 5e-17 and r^18/18! < 2.5e-18, below the roundings of the evaluation. The
// precise sine then errs by less than 6e-16 (a few ulp) from the true sine.
constexpr double s13 = 1.0 / 6227020800.0;     // 1/13!
constexpr double s15 = -1.0 / 1307674368000.0; // -1/15!
constexpr double c14 = -1.0 / 87178291200.0;   // -1/14!
constexpr double c16 = 1.0 / 20922789888000.0; // 1/16!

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

// The fast sine of one phase (or of a pair), valid where |x| < fast_range. Written without
// branches, so that it runs in vector lanes: this file is built with -fno-trapping-math, which
// lets every lane compute both series and blend (no value changes; only the floating-point
// exception flags could). No operation is fused (-ffp-contract=off), so every lane width
// computes the same values.
template <typename V, bool precise = false> [[gnu::always_inline]] inline V sine_in_range(V x)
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
    V sin_series;
    V cos_series;
    if constexpr (precise) {
        sin_series = (s3 + z * s5) + z2 * ((s7 + z * s9) + z2 * ((s11 + z * s13) + z2 * s15));
        cos_series = (c4 + z * c6) + z2 * ((c8 + z * c10) + z2 * ((c12 + z * c14) + z2 * c16));
    } else {
        sin_series = (s3 + z * s5) + z2 * ((s7 + z * s9) + z2 * s11);
        cos_series = (c4 + z * c6) + z2 * ((c8 + z * c10) + z2 * c12);
    }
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
    return s * sign;
}

// The phase of an index: 2 pi f, then x index, then / rate, each rounded in double precision.
[[gnu::always_inline]] inline double phase_of(double two_pi_f, std::int32_t index, double rate)
{
    return two_pi_f * static_cast<double>(index) / rate;
}

// `sine` (of a pair, or of one double) of the phases of the indices first .. first + n - 1
// into out, two at a time, each computed as phase_of computes it alone.
template <typename Sine>
[[gnu::always_inline]] inline void in_pairs(double two_pi_f, double rate, std::int32_t first,
                                            std::int32_t n, double* out, Sine sine)
{
    std::int32_t j = 0;
    for (; j + 1 < n; j += 2) {
        const pair index{static_cast<double>(first + j), static_cast<double>(first + j + 1)};
        const pair v = sine(two_pi_f * index / rate);
        out[j] = v[0];
        out[j + 1] = v[1];
    }
    for (; j < n; ++j)
        out[j] = sine(phase_of(two_pi_f, first + j, rate));
}

} // namespace sine_math
