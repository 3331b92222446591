// The true peak's interpolation in AVX2's lanes and in the portable ones: the same peak to the
// bit, over lengths across its groups of eight and its runs of 256, at several rates; and the
// path the CPU is given is one it has (run under qemu on CPUs without AVX2 too).
#include "loudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using wave_detail::loudness_meter;
using wave_detail::make_loudness_meter;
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
