#include "analysis/peak_scan.h"

#include "codecs/codecs.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace wave_detail
{

namespace
{

// The magnitude of integer sample v (8-bit ones about 128), exact in 64 bits.
std::uint64_t magnitude(std::int64_t v, bool unsigned_bytes)
{
    if (unsigned_bytes)
        v -= 128;
    return v < 0 ? std::uint64_t(-(v + 1)) + 1 : std::uint64_t(v);
}

template <typename T> T value_of(const void* values, std::size_t i)
{
    T v;
    std::memcpy(&v, static_cast<const unsigned char*>(values) + i * sizeof(T), sizeof(T));
    return v;
}

template <typename T>
void scan_typed(peak_search& s, const level_scale& scale, const void* values, std::size_t n,
                std::uint64_t first)
{
    for (std::size_t i = 0; i < n; ++i) {
        const T v = value_of<T>(values, i);
        if constexpr (std::is_floating_point_v<T>) {
            // NaN has no magnitude: the first one stands for a channel of nothing else, and
            // the first sample that is a number takes its place.
            if (std::isnan(v) ? !s.peak.found : double(std::fabs(v)) > s.best_real) {
                s.best_real = std::isnan(v) ? -1 : std::fabs(v);
                s.peak.real = v;
                s.peak.frame = first + i;
                s.peak.found = true;
            }
        } else {
            const std::uint64_t m = magnitude(v, scale.unsigned_bytes);
            if (!s.peak.found || m > s.best) {
                s.best = m;
                s.peak.integer = v;
                s.peak.frame = first + i;
                s.peak.found = true;
            }
        }
    }
}

// Integer samples in vector lanes: the largest magnitude first, then the first sample of it.
void scan_ints(peak_search& s, const level_scale& scale, const std::int32_t* values, std::size_t n,
               std::uint64_t first)
{
    const std::int32_t zero = scale.unsigned_bytes ? 128 : 0;
    const auto magnitude_at = [&](std::size_t i) {
        const std::int32_t c = values[i] - zero;
        return c < 0 ? 0u - std::uint32_t(c) : std::uint32_t(c);
    };
    std::uint32_t most = 0;
    for (std::size_t i = 0; i < n; ++i)
        most = std::max(most, magnitude_at(i));
    if (n == 0 || (s.peak.found && most <= s.best))
        return;
    std::size_t at = 0;
    while (magnitude_at(at) != most)
        ++at;
    s.best = most;
    s.peak.integer = values[at];
    s.peak.frame = first + at;
    s.peak.found = true;
}

// The sums of samples of 16 bits or fewer in 64-bit integers, in vector lanes: exact, as the
// doubles' sums of them are (a stretch's sums stay far below 2^53).
void sum_short_ints(peak_search& s, const level_scale& scale, const std::int32_t* values,
                    std::size_t n)
{
    const std::int32_t zero = scale.unsigned_bytes ? 128 : 0;
    const auto lowest = std::int32_t(scale.lowest);
    const auto highest = std::int32_t(scale.highest);
    std::int64_t sum = 0;
    std::int64_t squares = 0;
    std::int64_t clipped = 0;
    // A square is 2^30 at most: 2^33 of them stay within 64 bits.
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t c = values[i] - zero;
        sum += c;
        squares += std::int64_t(std::uint32_t(c * c));
        clipped += (c <= lowest) | (c >= highest);
    }
    s.sum += double(sum);
    s.sum_squares += double(squares);
    s.count += n;
    s.clipped += std::uint64_t(clipped);
}

// Values from which 64-bit floats are summed apart, and the scale they are summed at: below
// it, 2^63 squares stay below 2^1023; above it, a scaled square is at most 2^928.
constexpr double huge = 0x1p480;
constexpr double huge_scale = 0x1p-560;
constexpr int huge_exponent = 560;

// The sums in four lanes, each taking every fourth value, added at the end; with `apart`, the
// huge values into s's sums of their own.
template <typename T, bool apart>
void sum_lanes(peak_search& s, const level_scale& scale, const void* values, std::size_t n)
{
    const T zero = T(scale.unsigned_bytes ? 128 : 0);
    double sum[4] = {};
    double squares[4] = {};
    std::uint64_t clipped[4] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t l = i % 4;
        const double v = double(value_of<T>(values, i) - zero);
        if (apart && std::fabs(v) >= huge) {
            const double scaled = v * huge_scale;
            s.huge_sum += scaled;
            s.huge_squares += scaled * scaled;
            ++clipped[l];
            continue;
        }
        sum[l] += v;
        squares[l] += v * v;
        clipped[l] += scale.real ? std::fabs(v) > 1.0 : v <= scale.lowest || v >= scale.highest;
    }
    const double all_squares = (squares[0] + squares[1]) + (squares[2] + squares[3]);
    // 64-bit floats whose squares passed what a double holds: summed again, the huge apart.
    if constexpr (std::is_same_v<T, double> && !apart)
        if (!std::isfinite(all_squares))
            return sum_lanes<T, true>(s, scale, values, n);
    s.sum += (sum[0] + sum[1]) + (sum[2] + sum[3]);
    s.sum_squares += all_squares;
    s.count += n;
    s.clipped += clipped[0] + clipped[1] + clipped[2] + clipped[3];
}

// Dividing by the unit, a power of two, is multiplying by its inverse: the same values.
template <typename T>
void scale_typed(const level_scale& scale, const void* values, std::size_t n, double* out)
{
    const double inverse = 1.0 / scale.unit;
    if constexpr (std::is_same_v<T, std::int32_t>) {
        const std::int32_t zero = scale.unsigned_bytes ? 128 : 0;
        const auto* v = static_cast<const std::int32_t*>(values);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = double(v[i] - zero) * inverse;
    } else {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = double(value_of<T>(values, i)) * inverse;
    }
}

// work(T{}) for the values' type T.
template <typename Work> void with_type(sample_type type, Work work)
{
    switch (type) {
    case sample_type::float32:
        return work(float{});
    case sample_type::float64:
        return work(double{});
    case sample_type::int64:
        return work(std::int64_t{});
    default:
        return work(std::int32_t{});
    }
}

} // namespace

level_scale scale_of(const wave_reader& r)
{
    const bool unsigned_bytes = holds_unsigned_bytes(r);
    if (r.type == sample_type::float32 || r.type == sample_type::float64)
        return {-1.0, 1.0, 1.0, 1.0, true, false};
    const bool sixteen = reads_blocks(r) || r.encoding->format == format_mu_law ||
                         r.encoding->format == format_a_law;
    const double unit = std::ldexp(1.0, sixteen ? 15 : int(8 * r.container) - 1);
    const double full = sixteen ? 32767.0 : r.container == 1 ? 127.0 : unit - 1.0;
    return {-unit, unit - 1, unit, full, false, unsigned_bytes};
}

void scan_values(peak_search& s, const wave_reader& r, const level_scale& scale, const void* values,
                 std::size_t n, std::uint64_t first, bool levels)
{
    with_type(r.type, [&](auto zero) {
        using T = decltype(zero);
        if constexpr (std::is_same_v<T, std::int32_t>) {
            scan_ints(s, scale, static_cast<const std::int32_t*>(values), n, first);
            if (levels && scale.unit <= 32768)
                sum_short_ints(s, scale, static_cast<const std::int32_t*>(values), n);
            else if (levels)
                sum_lanes<T, false>(s, scale, values, n);
        } else {
            scan_typed<T>(s, scale, values, n, first);
            if (levels)
                sum_lanes<T, false>(s, scale, values, n);
        }
    });
}

void scaled_values(const wave_reader& r, const level_scale& scale, const void* values,
                   std::size_t n, double* out)
{
    with_type(r.type, [&](auto zero) { scale_typed<decltype(zero)>(scale, values, n, out); });
}

void join_search(peak_search& s, const peak_search& later)
{
    s.sum += later.sum;
    s.sum_squares += later.sum_squares;
    s.huge_sum += later.huge_sum;
    s.huge_squares += later.huge_squares;
    s.count += later.count;
    s.clipped += later.clipped;
    if (!later.peak.found)
        return;
    const bool real =
        later.peak.type == sample_type::float32 || later.peak.type == sample_type::float64;
    // A later run takes the peak only with a larger magnitude: the first of equal ones stays.
    const bool takes =
        !s.peak.found || (real ? later.best_real > s.best_real : later.best > s.best);
    if (takes) {
        s.peak = later.peak;
        s.best = later.best;
        s.best_real = later.best_real;
    }
}

signal_peak finished_peak(const peak_search& s, const level_scale& scale)
{
    signal_peak p = s.peak;
    const double m =
        scale.real ? std::fabs(p.real) : double(magnitude(p.integer, scale.unsigned_bytes));
    p.dbfs = std::isnan(m)      ? m
             : p.found && m > 0 ? 20.0 * std::log10(m / scale.full_scale)
                                : -HUGE_VAL;
    return p;
}

wavetools::channel_levels finished_levels(const peak_search& s, const level_scale& scale)
{
    wavetools::channel_levels l;
    l.channel = s.peak.channel;
    const double n = s.count > 0 ? double(s.count) : 1.0;
    if (s.huge_sum == 0 && s.huge_squares == 0) {
        l.dc = s.sum / n;
        l.rms = std::sqrt(s.sum_squares / n);
    } else {
        // The means at the huge values' scale, the others' brought to it, then scaled back:
        // a mean is no larger than the largest value, which a double holds.
        l.dc = std::ldexp(s.huge_sum / n + std::ldexp(s.sum / n, -huge_exponent), huge_exponent);
        l.rms = std::ldexp(
            std::sqrt(s.huge_squares / n + std::ldexp(s.sum_squares / n, -2 * huge_exponent)),
            huge_exponent);
    }
    const auto db = [&scale](double v) {
        return v != 0 ? 20.0 * std::log10(std::fabs(v) / scale.full_scale) : -HUGE_VAL;
    };
    l.rms_dbfs = db(l.rms);
    l.dc_dbfs = db(l.dc);
    l.clipped = s.clipped;
    return l;
}

} // namespace wave_detail
