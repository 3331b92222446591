// Plain sines for notes made at any level, width and fade: sin(phase) in double precision,
// where the phase of index i is (2 pi x frequency) x i / rate as the tone generator computes
// it. The precise fast sine errs by a few ulp, as libm's does, so libm is only called where
// the phase is beyond the fast sine's range.
#include "generateur.h"

#include "fast_sine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

using namespace sine_math;

// Samples are handled at most this many at a time: a count of 600 runs as 256, 256 and 88.
constexpr std::int32_t block = 256;

// NaN stands for "not computed here": a phase whose magnitude reaches fast_range gets it in place
// of the fast result, and so does a NaN phase, since the comparison is then false.
template <typename V> [[gnu::always_inline]] inline V sine_or_nan(V x)
{
    using L = lanes_of<V>;
    return L::select(L::less(L::magnitude(x), L::splat(fast_range)), sine_in_range<V, true>(x),
                     L::splat(std::numeric_limits<double>::quiet_NaN()));
}

// Inlined into each caller below so that the one loop is built with that caller's instruction set.
[[gnu::always_inline]] inline std::int32_t sines_of(double two_pi_f, double rate,
                                                    std::int32_t first, std::int32_t n, double* out)
{
    std::int32_t left = 0;
    for (std::int32_t j = 0; j < n; ++j) {
        const double v = sine_or_nan(phase_of(two_pi_f, first + j, rate));
        out[j] = v;
        // Only NaN differs from itself, so this counts the values left to libm without a branch.
        left += v == v ? 0 : 1;
    }
    return left;
}

std::int32_t sines_portable(double two_pi_f, double rate, std::int32_t first, std::int32_t n,
                            double* out)
{
    // The lambda is generic because it must accept a pair of phases as well as a single one.
    in_pairs(two_pi_f, rate, first, n, out, [](auto x) { return sine_or_nan(x); });
    std::int32_t left = 0;
    for (std::int32_t j = 0; j < n; ++j)
        left += out[j] == out[j] ? 0 : 1;
    return left;
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] std::int32_t sines_avx2(double two_pi_f, double rate, std::int32_t first,
                                                std::int32_t n, double* out)
{
    return sines_of(two_pi_f, rate, first, n, out);
}

#if defined(__clang__)
[[gnu::target("avx512f")]]
#else
[[gnu::target("avx512f,prefer-vector-width=512")]]
#endif
std::int32_t
sines_avx512(double two_pi_f, double rate, std::int32_t first, std::int32_t n, double* out)
{
    return sines_of(two_pi_f, rate, first, n, out);
}
#endif

} // namespace

// Returns how many entries of out are NaN, which the caller must fill. The processor must support
// the lanes asked for, as nothing here checks it.
std::int32_t fast_sines(sine_lanes lanes, double two_pi_f, double rate, std::int32_t first,
                        std::int32_t n, double* out)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (lanes == sine_lanes::avx512)
        return sines_avx512(two_pi_f, rate, first, n, out);
    if (lanes == sine_lanes::avx2)
        return sines_avx2(two_pi_f, rate, first, n, out);
#endif
    (void)lanes;
    return sines_portable(two_pi_f, rate, first, n, out);
}

void note_sines(double rate, std::int32_t frequency, std::int32_t first, std::int32_t count,
                double* out)
{
    if (count <= 0)
        return;
    // Written as !(rate > 0) so that a NaN rate also gives silence.
    if (frequency == 0 || !(rate > 0)) {
        std::fill_n(out, count, 0.0);
        return;
    }
    const double two_pi_f = 6.283185307179586 * static_cast<double>(frequency);
    const sine_lanes lanes = widest_sine_lanes();
    // 64 bits, because for a count of 2147483647 the last step takes done to 2147483648, past the
    // 32-bit range.
    for (std::int64_t done = 0; done < count; done += block) {
        const auto n = static_cast<std::int32_t>(count - done < block ? count - done : block);
        // The narrowing needs first + count - 1 to fit in 32 bits.
        const auto index = static_cast<std::int32_t>(first + done);
        double* run = out + done;
        if (fast_sines(lanes, two_pi_f, rate, index, n, run) == 0)
            continue;
        // Only the NaN entries are replaced, from the same phase_of value that the fast path was
        // given.
        for (std::int32_t j = 0; j < n; ++j)
            if (run[j] != run[j])
                run[j] = std::sin(phase_of(two_pi_f, index + j, rate));
    }
}
