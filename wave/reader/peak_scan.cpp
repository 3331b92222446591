/*
 * Finds the peak of a channel's samples and gathers the sums for its RMS, DC offset and clipping
 * count, for every sample type the reader delivers. scale_of derives the format's limits once, and
 * the other steps must be given that same scale. scan_values then adds runs of values to a
 * peak_search, in frame order; searches made over separate stretches are merged by join_search,
 * the earlier one first. The sums stay in the format's own units until finished_peak and
 * finished_levels turn them into decibels.
 */
#include "peak_scan.h"

#include "codecs.h"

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
    // The byte 0 becomes -128 and has magnitude 128; 255 becomes 127.
    if (unsigned_bytes)
        v -= 128;
    // Negating the lowest 64-bit value would overflow, so one is added before the negation and
    // again after it, in unsigned arithmetic.
    return v < 0 ? std::uint64_t(-(v + 1)) + 1 : std::uint64_t(v);
}

// Copied out byte by byte, so the buffer need not be aligned for T.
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
                // -1 lies below every magnitude, so even 0.0 replaces a NaN. For NaN, 0.0, -0.5
                // the peak moves to each in turn; a later NaN changes nothing, since one is
                // already found.
                s.best_real = std::isnan(v) ? -1 : std::fabs(v);
                s.peak.real = v;
                s.peak.frame = first + i;
                s.peak.found = true;
            }
        } else {
            const std::uint64_t m = magnitude(v, scale.unsigned_bytes);
            // The strict comparison keeps the first of equal magnitudes, and the test of `found`
            // lets a silent channel report its first frame.
            if (!s.peak.found || m > s.best) {
                s.best = m;
                s.peak.integer = v;
                s.peak.frame = first + i;
                s.peak.found = true;
            }
        }
    }
}

// A value about the format's zero, in its units.
template <typename T> double centred(T v, const level_scale& scale)
{
    if constexpr (std::is_same_v<T, std::int32_t>)
        return double(scale.unsigned_bytes ? v - 128 : v);
    else
        return double(v);
}

template <typename T>
void sum_typed(peak_search& s, const level_scale& scale, const void* values, std::size_t n)
{
    double sum = 0;
    double squares = 0;
    std::uint64_t clipped = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = centred(value_of<T>(values, i), scale);
        sum += v;
        squares += v * v;
        // Floats clip only beyond 1.0, integers already at either end value: -32768 or 32767 in 16
        // bits. A NaN is not counted here, but it makes both sums NaN.
        if (scale.real ? std::fabs(v) > 1.0 : v <= scale.lowest || v >= scale.highest)
            ++clipped;
    }
    s.sum += sum;
    s.sum_squares += squares;
    s.count += n;
    s.clipped += clipped;
}

template <typename T>
void scale_typed(const level_scale& scale, const void* values, std::size_t n, double* out)
{
    const double unit = scale.unit;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = centred(value_of<T>(values, i), scale) / unit;
}

// work(T{}) for the values' type T.
template <typename Work> void with_type(sample_type type, Work work)
{
    // The value passed is only a carrier for its type; all types not named here are handled as
    // 32-bit integers.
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
    // These encodings are scaled as 16-bit values whatever their container, so a one-byte mu-law
    // sample still has the unit 32768.
    const bool sixteen = reads_blocks(r) || r.encoding->format == format_mu_law ||
                         r.encoding->format == format_a_law;
    const double unit = std::ldexp(1.0, sixteen ? 15 : int(8 * r.container) - 1);
    // Decibels are taken against the largest positive value, scaled samples against the power of
    // two. In 24 bits these are 8388607 and 8388608, so a peak at the lowest value reads slightly
    // above 0 dBFS.
    const double full = sixteen ? 32767.0 : r.container == 1 ? 127.0 : unit - 1.0;
    return {-unit, unit - 1, unit, full, false, unsigned_bytes};
}

// `first` is the frame number of the first value, so peaks carry absolute frames. Without `levels`
// the sums and counts stay as they were.
void scan_values(peak_search& s, const wave_reader& r, const level_scale& scale, const void* values,
                 std::size_t n, std::uint64_t first, bool levels)
{
    with_type(r.type, [&](auto zero) {
        using T = decltype(zero);
        scan_typed<T>(s, scale, values, n, first);
        if (levels)
            sum_typed<T>(s, scale, values, n);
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
    s.count += later.count;
    s.clipped += later.clipped;
    if (!later.peak.found)
        return;
    // The type comes from the search itself, and scanning does not set it: it must be in place
    // beforehand for the right magnitude to be compared.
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
    // Silence, or no sample at all, gives minus infinity, and a channel of nothing but NaN gives
    // NaN. A 16-bit peak of 16384 gives about -6.02.
    p.dbfs = std::isnan(m)      ? m
             : p.found && m > 0 ? 20.0 * std::log10(m / scale.full_scale)
                                : -HUGE_VAL;
    return p;
}

wavetools::channel_levels finished_levels(const peak_search& s, const level_scale& scale)
{
    wavetools::channel_levels l;
    l.channel = s.peak.channel;
    // With nothing counted the divisor is 1, so DC and RMS come out as 0 and their decibels as
    // minus infinity.
    const double n = s.count > 0 ? double(s.count) : 1.0;
    l.dc = s.sum / n;
    l.rms = std::sqrt(s.sum_squares / n);
    const auto db = [&scale](double v) {
        return v != 0 ? 20.0 * std::log10(std::fabs(v) / scale.full_scale) : -HUGE_VAL;
    };
    l.rms_dbfs = db(l.rms);
    l.dc_dbfs = db(l.dc);
    l.clipped = s.clipped;
    return l;
}

} // namespace wave_detail
