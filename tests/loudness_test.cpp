// The meter's parts where a fault would hide behind the tolerances of the end-to-end tests: the
// true peak's interpolation in AVX2's lanes and in the portable ones, the same peak to the bit,
// over lengths across its groups of eight and its runs of 256, at several rates, and the path
// the CPU is given one it has (run under qemu on CPUs without AVX2 too); and stretches metered
// apart, each K filter started a quarter of a second early, against the filter run through.
#include "analysis/loudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using wave_detail::loudness_meter;
using wave_detail::make_loudness_meter;
using wave_detail::meter_stretch;
using wave_detail::start_stretch;
using wave_detail::stretch_loudness;
using wave_detail::true_peak_of;

TEST(TruePeak, WideLanesGiveThePortablePeak)
{
    std::mt19937 random(20261221);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (const std::uint32_t rate : {8000u, 44100u, 48000u, 96000u}) {
        const loudness_meter m = make_loudness_meter(rate, 2, 0);
        const std::size_t before = m.taps_per_phase - 1;
        for (const std::size_t n : {1, 7, 8, 9, 255, 256, 257, 263, 1000, 4099}) {
            std::vector<double> samples(before + n);
            for (double& v : samples)
                v = value(random);
            // A loud sample near the end, where the last group is short.
            samples[before + n - 1] *= 1.5;
            const double portable = true_peak_of(m, samples.data() + before, n, false);
            // The peak is at least the largest sample's, the last one's among them.
            EXPECT_GE(portable, std::fabs(samples[before + n - 1]) * (1 - 1e-6));
            if (m.wide_lanes) {
                EXPECT_EQ(true_peak_of(m, samples.data() + before, n, true), portable)
                    << rate << " " << n;
            }
            // What the meter uses is what the CPU runs.
            EXPECT_EQ(true_peak_of(m, samples.data() + before, n, m.wide_lanes), portable);
        }
    }
}

// Three channels of noise with a low hum and a step in level, in stretches of lengths that are
// no multiple of a segment: every segment's sum within 1e-12 of the filter run through (its
// state carried over), at 8, 44.1 and 96 kHz.
TEST(KFilter, AQuarterOfASecondBeforeAStretchStartsItsFilterAsIfRunThrough)
{
    std::mt19937 random(20261221);
    std::normal_distribution<double> noise(0.0, 0.1);
    for (const std::uint32_t rate : {8000u, 44100u, 96000u}) {
        const std::size_t channels = 3;
        const loudness_meter m = make_loudness_meter(rate, channels, 0);
        const std::size_t total = 7 * rate / 2 + 17;
        std::vector<std::vector<double>> x(channels, std::vector<double>(total));
        for (std::size_t c = 0; c < channels; ++c)
            for (std::size_t i = 0; i < total; ++i)
                x[c][i] = noise(random) * (i > total / 2 ? 3.0 : 1.0) +
                          0.3 * std::sin(2 * 3.141592653589793 * 50.0 * double(i) / rate);
        const std::size_t lead = rate / 4;
        const std::size_t own = rate + 333;
        const auto meter = [&](std::size_t first, std::size_t n, std::size_t before,
                               double* carried) {
            stretch_loudness out;
            start_stretch(m, first, n, out);
            const auto read = [&](std::size_t c, std::ptrdiff_t from, std::size_t count,
                                  double* to) {
                for (std::size_t k = 0; k < count; ++k)
                    to[k] = x[c][std::size_t(std::ptrdiff_t(first) + from) + k];
            };
            meter_stretch(m, channels, read, before, n, out, first, carried);
            return out;
        };
        std::vector<double> state(4 * channels, 0.0);
        for (std::size_t first = 0; first < total; first += own) {
            const std::size_t n = std::min(own, total - first);
            const std::size_t before = std::min(lead, first);
            const stretch_loudness apart = meter(first, n, before, nullptr);
            const stretch_loudness through =
                meter(first, n, std::min<std::size_t>(before, m.taps_per_phase), state.data());
            ASSERT_EQ(apart.segments.size(), through.segments.size());
            for (std::size_t k = 0; k < apart.segments.size(); ++k)
                EXPECT_NEAR(apart.segments[k], through.segments[k], 1e-12 * through.segments[k])
                    << rate << " " << first << " " << k;
            EXPECT_EQ(apart.true_peak, through.true_peak);
        }
    }
}
