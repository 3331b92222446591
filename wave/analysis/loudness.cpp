#include "analysis/loudness.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace wave_detail
{

namespace
{

constexpr double pi = 3.141592653589793;

// The K filter's stages at `rate`: BS.1770's high shelf (+4 dB above about 1.7 kHz) and high
// pass (about 38 Hz), the recommendation's 48 kHz coefficients derived again for the rate by
// the bilinear transform with their analogue frequencies, gains and Qs.
void k_filter(std::uint32_t rate, biquad& shelf, biquad& high_pass)
{
    {
        const double f0 = 1681.974450955533;
        const double gain_db = 3.999843853973347;
        const double q = 0.7071752369554196;
        const double k = std::tan(pi * f0 / rate);
        const double vh = std::pow(10.0, gain_db / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf.b0 = (vh + vb * k / q + k * k) / a0;
        shelf.b1 = 2.0 * (k * k - vh) / a0;
        shelf.b2 = (vh - vb * k / q + k * k) / a0;
        shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        shelf.a2 = (1.0 - k / q + k * k) / a0;
    }
    {
        const double f0 = 38.13547087602444;
        const double q = 0.5003270373238773;
        const double k = std::tan(pi * f0 / rate);
        const double a0 = 1.0 + k / q + k * k;
        high_pass.b0 = 1.0;
        high_pass.b1 = -2.0;
        high_pass.b2 = 1.0;
        high_pass.a1 = 2.0 * (k * k - 1.0) / a0;
        high_pass.a2 = (1.0 - k / q + k * k) / a0;
    }
}

double run(const biquad& f, double x, double& s1, double& s2)
{
    const double y = f.b0 * x + s1;
    s1 = f.b1 * x - f.a1 * y + s2;
    s2 = f.b2 * x - f.a2 * y;
    return y;
}

// The zeroth modified Bessel function, for the Kaiser window.
double bessel_i0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// An interpolating low pass for `factor` times the rate: a Kaiser-windowed sinc cut at the
// input's Nyquist frequency, taps_per_phase taps a phase.
std::vector<double> oversampling_taps(int factor, std::size_t taps_per_phase)
{
    const std::size_t n = std::size_t(factor) * taps_per_phase;
    const double centre = (double(n) - 1.0) / 2.0;
    const double beta = 6.0;
    std::vector<double> h(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = (double(i) - centre) / factor;
        const double sinc = t == 0 ? 1.0 : std::sin(pi * t) / (pi * t);
        const double r = (double(i) - centre) / (centre + 1.0);
        h[i] = sinc * bessel_i0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / bessel_i0(beta);
    }
    // Each phase passes a constant unchanged.
    for (int p = 0; p < factor; ++p) {
        double sum = 0;
        for (std::size_t k = 0; k < taps_per_phase; ++k)
            sum += h[std::size_t(p) + k * std::size_t(factor)];
        for (std::size_t k = 0; k < taps_per_phase; ++k)
            h[std::size_t(p) + k * std::size_t(factor)] /= sum;
    }
    return h;
}

// WAVE_FORMAT_EXTENSIBLE's speaker bits.
constexpr std::uint32_t lfe = 0x8;
constexpr std::uint32_t surround = 0x10 | 0x20 | 0x200 | 0x400; // BL BR SL SR

const char* const speaker_names[] = {"FL", "FR", "FC", "LFE", "BL",  "BR",  "FLC", "FRC", "BC",
                                     "SL", "SR", "TC", "TFL", "TFC", "TFR", "TBL", "TBC", "TBR"};

// The speakers a channel count implies without a mask.
std::uint32_t mask_of_count(std::size_t channels)
{
    switch (channels) {
    case 1:
        return 0x4; // FC
    case 2:
        return 0x3;
    case 3:
        return 0x7;
    case 4:
        return 0x33; // FL FR BL BR
    case 5:
        return 0x37;
    case 6:
        return 0x3F;
    case 8:
        return 0x63F; // FL FR FC LFE BL BR SL SR
    default:
        return 0;
    }
}

// The 100 ms segment that frame f falls in: segment k holds [floor(k rate / 10),
// floor((k + 1) rate / 10)).
std::uint64_t segment_of(std::uint64_t f, std::uint32_t rate)
{
    return (10 * (f + 1) - 1) / rate;
}

std::uint64_t segment_start(std::uint64_t k, std::uint32_t rate)
{
    return k * rate / 10;
}

double lufs(double mean_square)
{
    return mean_square > 0 ? -0.691 + 10.0 * std::log10(mean_square)
                           : -std::numeric_limits<double>::infinity();
}

} // namespace

loudness_meter make_loudness_meter(std::uint32_t rate, std::size_t channels, std::uint32_t mask)
{
    loudness_meter m;
    m.rate = rate;
    k_filter(rate, m.shelf, m.high_pass);
    m.layout_from_mask = mask != 0;
    const std::uint32_t speakers = mask != 0 ? mask : mask_of_count(channels);
    // The channels take the mask's speakers in order; one beyond them, or without a layout,
    // weighs 1.
    std::uint32_t bit = 0;
    for (std::size_t c = 0; c < channels; ++c) {
        while (bit < 32 && (speakers >> bit & 1u) == 0)
            ++bit;
        const bool named = bit < 32;
        const std::uint32_t b = named ? 1u << bit : 0;
        m.weights.push_back((b & lfe) != 0 ? 0.0 : (b & surround) != 0 ? 1.41 : 1.0);
        if (!m.layout.empty())
            m.layout += ' ';
        m.layout += named && bit < 18 ? speaker_names[bit] : "?";
        if (named)
            ++bit;
    }
    m.factor = int(std::clamp<std::uint32_t>((192000 + rate - 1) / rate, 4, 16));
    // Each phase's taps together, in the order of the samples they weigh: oldest first.
    const std::vector<double> h = oversampling_taps(m.factor, m.taps_per_phase);
    const std::size_t p = m.taps_per_phase;
    m.taps.resize(h.size());
    for (int phase = 0; phase < m.factor; ++phase)
        for (std::size_t k = 0; k < p; ++k)
            m.taps[std::size_t(phase) * p + (p - 1 - k)] =
                float(h[std::size_t(phase) + k * std::size_t(m.factor)]);
#if defined(__x86_64__) && defined(__GNUC__)
    m.wide_lanes = __builtin_cpu_supports("avx2");
#endif
    for (int phase = 0; phase < m.factor; ++phase) {
        float gain = 0;
        for (std::size_t k = 0; k < p; ++k)
            gain += std::fabs(m.taps[std::size_t(phase) * p + k]);
        m.interpolation_gain = std::max(m.interpolation_gain, gain);
    }
    return m;
}

void start_stretch(const loudness_meter& m, std::uint64_t first, std::size_t n,
                   stretch_loudness& out)
{
    out.first_segment = segment_of(first, m.rate);
    const std::uint64_t last = n > 0 ? segment_of(first + n - 1, m.rate) : out.first_segment;
    out.segments.assign(std::size_t(last - out.first_segment + 1), 0.0);
    out.true_peak = 0;
}

namespace
{

// Eight floats in vector lanes (two registers of four where the CPU has no wider ones).
using eight_floats = float __attribute__((vector_size(32)));

// The interpolated values of eight outputs through `phases` phases side by side (their sums
// independent of each other), from x[0 .. 8 + taps - 1), the first phase's taps at t; the
// largest magnitude of the first `outputs` into peak.
template <std::size_t taps, std::size_t phases>
[[gnu::always_inline]] inline void interpolate_eight(const float* t, const float* x,
                                                     std::size_t outputs, float* peak)
{
    // Unrolled, so that the sums stay in registers.
    eight_floats sum[phases] = {};
#pragma GCC unroll 12
    for (std::size_t k = 0; k < taps; ++k) {
        eight_floats window;
        std::memcpy(&window, x + k, sizeof window);
#pragma GCC unroll 4
        for (std::size_t p = 0; p < phases; ++p)
            sum[p] += t[p * taps + k] * window;
    }
#pragma GCC unroll 4
    for (std::size_t p = 0; p < phases; ++p)
        for (std::size_t l = 0; l < outputs; ++l)
            peak[l] = std::max(peak[l], std::fabs(sum[p][l]));
}

// The largest magnitude of the n samples and of the signal between each of them and the one
// before, oversampled: eight samples at a time, each phase's products summed in vector lanes.
// An interpolated value is at most `gain` (the largest sum of a phase's taps' magnitudes)
// times the largest sample it is made of: where that cannot pass the peak found so far, the
// eight are not interpolated, which leaves the peak as it would be.
template <std::size_t taps>
[[gnu::always_inline]] inline double
true_peak_in_lanes(const loudness_meter& m, const double* samples, std::size_t n, float so_far)
{
    constexpr std::size_t lanes = 8;
    constexpr std::size_t chunk = 256;
    float x[chunk + taps + lanes] = {};
    float peak[lanes] = {};
    const std::size_t factor = std::size_t(m.factor);
    float found = so_far; // the peak so far, in every lane
    for (std::size_t i = 0; i < n; ++i)
        found = std::max(found, std::fabs(float(samples[i])));
    const float bound = m.interpolation_gain * (1 + 0x1p-16f);
    for (std::size_t i0 = 0; i0 < n; i0 += chunk) {
        const std::size_t count = std::min(chunk, n - i0);
        // x[j + k] is sample i0 + j - (taps - 1) + k: the taps samples up to sample i0 + j.
        for (std::size_t j = 0; j < count + taps - 1; ++j)
            x[j] = float(samples[std::ptrdiff_t(i0 + j) - std::ptrdiff_t(taps - 1)]);
        for (std::size_t j = 0; j < count; j += lanes) {
            const std::size_t outputs = std::min(lanes, count - j);
            float largest = 0;
            for (std::size_t k = 0; k < outputs + taps - 1; ++k)
                largest = std::max(largest, std::fabs(x[j + k]));
            if (bound * largest <= found)
                continue;
            for (std::size_t phase = 0; phase < factor; phase += 4) {
                const float* t = m.taps.data() + phase * taps;
                switch (std::min<std::size_t>(4, factor - phase)) {
                case 4:
                    interpolate_eight<taps, 4>(t, x + j, outputs, peak);
                    break;
                case 3:
                    interpolate_eight<taps, 3>(t, x + j, outputs, peak);
                    break;
                case 2:
                    interpolate_eight<taps, 2>(t, x + j, outputs, peak);
                    break;
                default:
                    interpolate_eight<taps, 1>(t, x + j, outputs, peak);
                }
            }
            found = std::max(found, *std::max_element(peak, peak + lanes));
        }
    }
    return double(found);
}

double true_peak_portable(const loudness_meter& m, const double* samples, std::size_t n,
                          float so_far)
{
    return true_peak_in_lanes<12>(m, samples, n, so_far);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same operations in lanes twice as wide: the same peak, to the bit.
[[gnu::target("avx2")]] double true_peak_avx2(const loudness_meter& m, const double* samples,
                                              std::size_t n, float so_far)
{
    return true_peak_in_lanes<12>(m, samples, n, so_far);
}
#endif

} // namespace

double true_peak_of(const loudness_meter& m, const double* samples, std::size_t n, bool wide,
                    double so_far)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide)
        return true_peak_avx2(m, samples, n, float(so_far));
#endif
    (void)wide;
    return true_peak_portable(m, samples, n, float(so_far));
}

namespace
{

// The K filter over samples [i, end) of one channel at x, its state at state[0 .. 4), the sum
// of its output's squares at *sum.
void k_filter_run(const loudness_meter& m, const double* x, double* state, double* sum,
                  std::size_t i, std::size_t end)
{
    double s[4] = {state[0], state[1], state[2], state[3]};
    double squares = *sum;
    for (std::size_t k = i; k < end; ++k) {
        const double y = run(m.high_pass, run(m.shelf, x[k], s[0], s[1]), s[2], s[3]);
        squares += y * y;
    }
    std::copy(s, s + 4, state);
    *sum = squares;
}

// Two doubles in vector lanes.
using two_doubles = double __attribute__((vector_size(16)));

// The same for two channels side by side, in vector lanes (the same arithmetic in each), the
// second channel's samples at x + stride, states and sums after the first's.
void k_filter_pair(const loudness_meter& m, const double* x, std::size_t stride, double* state,
                   double* sum, std::size_t i, std::size_t end)
{
    const biquad& f = m.shelf;
    const biquad& g = m.high_pass;
    two_doubles s[4];
    for (std::size_t k = 0; k < 4; ++k)
        s[k] = two_doubles{state[k], state[4 + k]};
    two_doubles squares = {sum[0], sum[1]};
    for (std::size_t k = i; k < end; ++k) {
        const two_doubles v = {x[k], x[stride + k]};
        const two_doubles shelved = f.b0 * v + s[0];
        s[0] = f.b1 * v - f.a1 * shelved + s[1];
        s[1] = f.b2 * v - f.a2 * shelved;
        const two_doubles y = g.b0 * shelved + s[2];
        s[2] = g.b1 * shelved - g.a1 * y + s[3];
        s[3] = g.b2 * shelved - g.a2 * y;
        squares += y * y;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        state[k] = s[k][0];
        state[4 + k] = s[k][1];
    }
    sum[0] = squares[0];
    sum[1] = squares[1];
}

} // namespace

void meter_stretch(const loudness_meter& m, std::size_t channels, const stretch_reader& read,
                   std::size_t lead, std::size_t n, stretch_loudness& out, std::uint64_t first,
                   double* carried)
{
    if (n == 0)
        return;
    // A chunk of every channel at a time (about 2^18 samples in all), after the last
    // taps_per_phase - 1 samples before it (zeros before the slice), for the oversampling.
    const std::size_t chunk = std::clamp<std::size_t>((std::size_t{1} << 18) / channels, 16, 2048);
    const std::size_t before = m.taps_per_phase - 1;
    const std::size_t stride = before + chunk;
    std::vector<double> samples(channels * stride, 0.0);
    std::vector<double> state(4 * channels, 0.0);
    if (carried != nullptr)
        std::copy(carried, carried + 4 * channels, state.begin());
    std::vector<double> squares(channels, 0.0);
    double nothing[2] = {0, 0}; // the squares of the lead, which count for nothing
    std::uint64_t segment = out.first_segment;
    std::uint64_t segment_end = segment_start(segment + 1, m.rate) - first;
    const auto flush = [&] {
        for (std::size_t c = 0; c < channels; ++c) {
            out.segments[std::size_t(segment - out.first_segment)] += m.weights[c] * squares[c];
            squares[c] = 0;
        }
        ++segment;
        segment_end = segment_start(segment + 1, m.rate) - first;
    };
    for (std::ptrdiff_t at = -std::ptrdiff_t(lead); at < std::ptrdiff_t(n);) {
        const std::size_t count =
            std::size_t(std::min<std::ptrdiff_t>(chunk, std::ptrdiff_t(n) - at));
        for (std::size_t c = 0; c < channels; ++c) {
            double* x = samples.data() + c * stride;
            std::copy(x + chunk, x + stride, x); // the last samples of the chunk before
            read(c, at, count, x + before);
        }
        // The K filter of the lead, then of the frames' segments.
        std::size_t i = 0;
        while (i < count) {
            const bool own = at + std::ptrdiff_t(i) >= 0;
            const std::size_t end =
                own ? std::size_t(std::min<std::uint64_t>(count, segment_end - std::uint64_t(at)))
                    : std::min(count, std::size_t(-at));
            // Two channels at a time: two chains of the filter's recursion side by side.
            for (std::size_t c = 0; c < channels && (own || carried == nullptr); c += 2) {
                const double* x = samples.data() + c * stride + before;
                double* sums = own ? squares.data() + c : nothing;
                if (c + 1 < channels)
                    k_filter_pair(m, x, stride, state.data() + 4 * c, sums, i, end);
                else
                    k_filter_run(m, x, state.data() + 4 * c, sums, i, end);
            }
            i = end;
            if (own && std::uint64_t(at) + i == segment_end)
                flush();
        }
        // The oversampled peak of the frames of its own, from the peak found so far.
        const std::size_t skip = at < 0 ? std::min(count, std::size_t(-at)) : 0;
        if (skip < count)
            for (std::size_t c = 0; c < channels; ++c)
                out.true_peak = true_peak_of(m, samples.data() + c * stride + before + skip,
                                             count - skip, m.wide_lanes, out.true_peak);
        at += std::ptrdiff_t(count);
    }
    // The last segment, where the stretch ends inside it.
    if (segment < out.first_segment + out.segments.size())
        flush();
    if (carried != nullptr)
        std::copy(state.begin(), state.end(), carried);
}

void join_stretch(loudness_meter& m, const stretch_loudness& s)
{
    const std::size_t end = std::size_t(s.first_segment) + s.segments.size();
    if (m.segments.size() < end)
        m.segments.resize(end, 0.0);
    for (std::size_t k = 0; k < s.segments.size(); ++k)
        m.segments[std::size_t(s.first_segment) + k] += s.segments[k];
    m.true_peak = std::max(m.true_peak, s.true_peak);
}

wavetools::loudness_figures finish_loudness(const loudness_meter& m, std::uint64_t frames)
{
    wavetools::loudness_figures r;
    const double minus_inf = -std::numeric_limits<double>::infinity();
    r.layout = m.layout;
    r.layout_from_mask = m.layout_from_mask;
    r.true_peak = m.true_peak > 0 ? 20.0 * std::log10(m.true_peak) : minus_inf;
    // The whole segments, and the mean square of `count` of them from `k`.
    const std::uint64_t whole = frames > 0 ? segment_of(frames, m.rate) : 0;
    const std::size_t segments = std::size_t(std::min<std::uint64_t>(whole, m.segments.size()));
    const auto window = [&](std::size_t k, std::size_t count) {
        double sum = 0;
        for (std::size_t i = k; i < k + count; ++i)
            sum += m.segments[i];
        const std::uint64_t n = segment_start(k + count, m.rate) - segment_start(k, m.rate);
        return sum / double(n);
    };
    std::vector<double> blocks; // the 400 ms blocks' mean squares, a block each 100 ms
    for (std::size_t k = 0; k + 4 <= segments; ++k)
        blocks.push_back(window(k, 4));
    std::vector<double> windows; // the 3 s windows'
    for (std::size_t k = 0; k + 30 <= segments; ++k)
        windows.push_back(window(k, 30));
    r.max_momentary = minus_inf;
    r.max_short_term = minus_inf;
    r.integrated = minus_inf;
    r.range = 0;
    if (blocks.empty())
        return r;
    r.too_short = false;
    for (const double z : blocks)
        r.max_momentary = std::max(r.max_momentary, lufs(z));
    for (const double z : windows)
        r.max_short_term = std::max(r.max_short_term, lufs(z));
    // Integrated: the blocks above -70 LUFS, then those above their mean less 10 LU.
    const auto gated_mean = [](const std::vector<double>& z, double gate) {
        double sum = 0;
        std::size_t n = 0;
        for (const double v : z)
            if (lufs(v) > gate) {
                sum += v;
                ++n;
            }
        return n > 0 ? sum / double(n) : 0.0;
    };
    const double absolute = gated_mean(blocks, -70.0);
    if (absolute > 0)
        r.integrated = lufs(gated_mean(blocks, lufs(absolute) - 10.0));
    // Range: the 3 s windows above -70 LUFS and above their mean less 20 LU; the spread
    // between their 10th and 95th percentiles.
    const double above = gated_mean(windows, -70.0);
    if (above > 0) {
        std::vector<double> kept;
        for (const double z : windows)
            if (lufs(z) > -70.0 && lufs(z) > lufs(above) - 20.0)
                kept.push_back(lufs(z));
        std::sort(kept.begin(), kept.end());
        if (!kept.empty()) {
            const auto at = [&](double q) {
                return kept[std::size_t(std::lround(q * double(kept.size() - 1)))];
            };
            r.range = at(0.95) - at(0.10);
        }
    }
    return r;
}

} // namespace wave_detail
