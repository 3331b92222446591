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

#include "fast_sine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace
{

// Samples handled together: the phases, then their fast scaled sines, stay in cache.
constexpr std::int32_t block = 256;

using namespace sine_math;

// When is the truncation of the fast value x 32767 that of libm's? The two sines differ by
// less than 7.1e-12 + libm's own error, so the two products by 32767 by less than
// 32767 x 7.2e-12 + two roundings of half an ulp of 32767 (1.8e-12 each): 2.4e-7. A fast product
// farther than `margin`, 40 times that, from every integer truncates as libm's does; the others are
// left to libm: one value in 50000 where they fall at random, more where the wave passes exactly
// through 0 or full scale (at 440 Hz, 12000 of the 26.5 million samples of 10 minutes).
constexpr double margin = 1e-5;

// The fast scaled sine of one phase (or of a pair), or NaN where libm must compute it.
template <typename V> [[gnu::always_inline]] inline V fast_scaled_sine(V x)
{
    using L = lanes_of<V>;
    const V ax = L::magnitude(x);
    const V v = sine_in_range(x) * 32767.0;
    const V nearest = (v + round_shift) - round_shift;
    const auto trusted = L::both(L::less(ax, L::splat(fast_range)),
                                 L::greater(L::magnitude(v - nearest), L::splat(margin)));
    return L::select(trusted, v, L::splat(std::numeric_limits<double>::quiet_NaN()));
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
    in_pairs(two_pi_f, rate, first, n, scaled, [](auto x) { return fast_scaled_sine(x); });
    std::int32_t left = 0;
    for (std::int32_t j = 0; j < n; ++j) {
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
void tone_into(double rate, std::int32_t frequency, std::int32_t first, std::int32_t count,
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
    const double r = rate;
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

void add_note(double rate, std::int32_t frequency, std::int32_t first, std::int32_t count,
              float* out)
{
    tone_into<false>(rate, frequency, first, count, out);
}

void set_note(double rate, std::int32_t frequency, std::int32_t first, std::int32_t count,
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
