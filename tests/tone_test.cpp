// The fast tone generator against libm's sine, sample for sample, in every lane width this CPU
// runs: every value must be the one libm gives.
#include "generateur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// A reduced sweep where the code runs slowly: sanitized, or on an emulated CPU.
#if WAVETOOLS_SANITIZED
const std::int32_t frequency_step = 97;
#else
const std::int32_t frequency_step = std::getenv("WAVETOOLS_EMULATED") != nullptr ? 7 : 1;
#endif

constexpr double two_pi = 6.283185307179586;
constexpr std::int32_t rate = 44100;
constexpr std::int32_t block = 256;

// The tone as libm gives it, computed here on its own.
std::int32_t libm_tone(std::int32_t frequency, std::int32_t index)
{
    const double phase = two_pi * static_cast<double>(frequency) * static_cast<double>(index) /
                         static_cast<double>(rate);
    return static_cast<std::int32_t>(std::sin(phase) * 32767.0);
}

std::vector<sine_lanes> lanes_here()
{
    std::vector<sine_lanes> lanes{sine_lanes::portable};
    if (widest_sine_lanes() != sine_lanes::portable)
        lanes.push_back(sine_lanes::avx2);
    if (widest_sine_lanes() == sine_lanes::avx512)
        lanes.push_back(sine_lanes::avx512);
    return lanes;
}

const char* name_of(sine_lanes lanes)
{
    return lanes == sine_lanes::avx512 ? "avx512" : lanes == sine_lanes::avx2 ? "avx2" : "portable";
}

struct sweep {
    std::int64_t samples = 0;
    std::int64_t left_to_libm = 0;
    std::int64_t mismatches = 0;
    double largest_gap = 0; // between the fast and libm's scaled sine, where both are known
};

// One block from `first` through the fast path (libm where it says so), compared with libm.
void compare_block(sine_lanes lanes, std::int32_t frequency, std::int32_t first, sweep& s)
{
    float out[block] = {};
    double scaled[block];
    const double two_pi_f = two_pi * static_cast<double>(frequency);
    s.left_to_libm += add_fast_tones(lanes, two_pi_f, rate, first, block, out, scaled);
    for (std::int32_t j = 0; j < block; ++j) {
        const std::int32_t expected = libm_tone(frequency, first + j);
        const double phase = two_pi_f * static_cast<double>(first + j) / rate;
        const double exact = std::sin(phase) * 32767.0;
        const bool fast = scaled[j] == scaled[j];
        if (fast && std::fabs(scaled[j] - exact) > s.largest_gap)
            s.largest_gap = std::fabs(scaled[j] - exact);
        const float got = fast ? out[j] : static_cast<float>(expected);
        if (got != static_cast<float>(expected) && ++s.mismatches <= 5)
            ADD_FAILURE() << name_of(lanes) << ": " << frequency << " Hz, index " << first + j
                          << ": " << got << " instead of libm's " << expected;
        ++s.samples;
    }
}

void report(const char* what, sine_lanes lanes, const sweep& s)
{
    std::printf("%s, %s lanes: %lld samples, %lld left to libm, largest gap %.3g\n", what,
                name_of(lanes), static_cast<long long>(s.samples),
                static_cast<long long>(s.left_to_libm), s.largest_gap);
}

} // namespace

TEST(FastTones, EveryFrequencyAtTheStartMiddleAndEndOfTheLongestPiece)
{
    // Indices at the start, after one and ten minutes, and at the end of the 32-bit range.
    const std::int32_t starts[] = {0, 44100 * 60, 44100 * 600,
                                   std::numeric_limits<std::int32_t>::max() - block};
    for (const sine_lanes lanes : lanes_here()) {
        sweep s;
        for (std::int32_t frequency = 1; frequency <= 22050; frequency += frequency_step)
            for (const std::int32_t first : starts)
                compare_block(lanes, frequency, first, s);
        report("1 to 22050 Hz", lanes, s);
        EXPECT_EQ(s.mismatches, 0);
        // The error bound the fast path relies on: 2.4e-7 between the two scaled sines.
        EXPECT_LT(s.largest_gap, 2.4e-7);
    }
}

TEST(FastTones, HugeAndNegativeFrequencies)
{
    // The score saturates at the 32-bit range; the phase then passes the fast range at once.
    const std::int32_t frequencies[] = {std::numeric_limits<std::int32_t>::max(),
                                        std::numeric_limits<std::int32_t>::min(),
                                        -1,
                                        -440,
                                        -22050,
                                        -19997,
                                        22051,
                                        30000,
                                        44100,
                                        96000,
                                        1 << 20,
                                        123456789};
    const std::int32_t starts[] = {0, 1 << 16, 1 << 24,
                                   std::numeric_limits<std::int32_t>::max() - block};
    for (const sine_lanes lanes : lanes_here()) {
        sweep s;
        for (const std::int32_t frequency : frequencies)
            for (const std::int32_t first : starts)
                compare_block(lanes, frequency, first, s);
        report("huge and negative", lanes, s);
        EXPECT_EQ(s.mismatches, 0);
    }
}

TEST(FastTones, TheEdgesOfTheFallbackAreLibms)
{
    // Sample 13 of 2147357498 Hz (score "1" then "2147357498", 120 bpm) lies 4.1e-8 above
    // -22546: inside the fallback margin, where a fast value could truncate the other way.
    // Past a rest of 10 beats, 2147483647 Hz takes phases from 6.7e10 to 7.4e10: beyond the
    // fast reduction's range, all libm's.
    EXPECT_EQ(libm_tone(2147357498, 13), -22546);
    for (const sine_lanes lanes : lanes_here()) {
        sweep s;
        compare_block(lanes, 2147357498, 0, s);
        for (std::int32_t first = 220500; first < 220500 + 22050; first += block)
            compare_block(lanes, 2147483647, first, s);
        report("fallback edges", lanes, s);
        EXPECT_EQ(s.mismatches, 0);
    }

    std::vector<float> note(22050);
    generer_note(rate, 2147357498, 22050, note.data(), 0);
    EXPECT_EQ(note[13], -22546.0f);
}

TEST(FastTones, SamplesNearestAnIntegerAreLibms)
{
    // A search for the hardest samples: those whose scaled sine lies close to an integer,
    // where a fast value a little off would truncate the other way. Exact zeros and full scale
    // (0, +-32767 at multiples of a quarter period) come with them.
    std::vector<std::pair<std::int32_t, std::int32_t>> nearest; // frequency, first of its block
    std::int64_t closest_count = 0;
    double closest = 1;
    for (std::int32_t frequency = 1; frequency <= 22050; frequency += 7 * frequency_step) {
        const double two_pi_f = two_pi * static_cast<double>(frequency);
        for (std::int32_t i = 0; i < 4096; ++i) {
            const std::int32_t index = i * 524287; // spread over the 32-bit range
            const double v = std::sin(two_pi_f * static_cast<double>(index) / rate) * 32767.0;
            const double gap = std::fabs(v - std::nearbyint(v));
            if (gap > 0 && gap < closest)
                closest = gap;
            if (gap < 1e-6) {
                ++closest_count;
                const std::int32_t first = index - index % block;
                nearest.emplace_back(frequency, first);
            }
        }
    }
    std::printf("%lld samples within 1e-6 of an integer, the closest nonzero one at %.3g\n",
                static_cast<long long>(closest_count), closest);
    EXPECT_GT(closest_count, 0);
    for (const sine_lanes lanes : lanes_here()) {
        sweep s;
        for (const auto& [frequency, first] : nearest)
            compare_block(lanes, frequency, first, s);
        report("near an integer", lanes, s);
        EXPECT_EQ(s.mismatches, 0);
        EXPECT_GT(s.left_to_libm, 0);
    }
}

TEST(FastTones, GenererNoteAddsLibmsTonesOverAnyRun)
{
    // Runs that start and end inside a block, over values already there.
    std::vector<float> samples(3000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(static_cast<std::int32_t>(i % 17) - 8);
    std::vector<float> expected = samples;
    for (const auto& [frequency, start, count] :
         {std::tuple{440, 3, 700}, {11025, 255, 1}, {-660, 1000, 1999}, {20000, 0, 3000}}) {
        generer_note(rate, frequency, count, samples.data(), start);
        for (std::int32_t i = start; i < start + count; ++i)
            expected[std::size_t(i)] += static_cast<float>(libm_tone(frequency, i));
    }
    EXPECT_EQ(samples, expected);
}

TEST(FastTones, PlainSinesAreLibmsWithinAFewUlpAndAlikeInEveryLaneWidth)
{
    // The sines of notes made at a level or with fades: within 6e-16 of libm's (a millionth of a
    // step of 32-bit samples), the same bits in every lane width, libm's own beyond the fast
    // range. Blocks of 201 samples: odd, so that the pairs of the portable lanes end short.
    constexpr std::int32_t n = 201;
    const std::int32_t starts[] = {0, 3, 1 << 24, std::numeric_limits<std::int32_t>::max() - n};
    double largest = 0;
    std::int64_t fast = 0;
    std::int64_t beyond = 0;
    for (const double rate : {8000.0, 22051.0, 44100.0, 192000.0, 4294967295.0})
        for (std::int32_t frequency = -30011; frequency <= 100000; frequency += 97 * frequency_step)
            for (const std::int32_t first : starts) {
                const double two_pi_f = two_pi * static_cast<double>(frequency);
                double portable[n];
                fast_sines(sine_lanes::portable, two_pi_f, rate, first, n, portable);
                for (const sine_lanes lanes : lanes_here()) {
                    double out[n];
                    fast_sines(lanes, two_pi_f, rate, first, n, out);
                    ASSERT_EQ(std::memcmp(out, portable, sizeof out), 0)
                        << name_of(lanes) << " " << frequency << " Hz at " << rate;
                }
                double sines[n];
                note_sines(rate, frequency, first, n, sines);
                for (std::int32_t j = 0; j < n; ++j) {
                    const double libm = std::sin(two_pi_f * static_cast<double>(first + j) / rate);
                    if (portable[j] != portable[j]) {
                        ++beyond;
                        ASSERT_EQ(sines[j], libm) << frequency << " Hz, index " << first + j;
                        continue;
                    }
                    ++fast;
                    ASSERT_EQ(sines[j], portable[j]);
                    largest = std::max(largest, std::fabs(portable[j] - libm));
                }
            }
    std::printf("plain sines: %lld fast, %lld beyond the fast range, largest gap %.3g\n",
                static_cast<long long>(fast), static_cast<long long>(beyond), largest);
    EXPECT_LT(largest, 6e-16);
    EXPECT_GT(beyond, 0);
}

TEST(ToneGenerator, SettingANoteGivesTheBitsOfAddingItToZeros)
{
    // Over garbage, in every lane width the CPU has: the bits of adding the tone to zeros,
    // the samples libm computes (11025 Hz) among them.
    for (const std::int32_t frequency : {0, 1, 440, 11025, 22050, 19999})
        for (const std::int32_t first : {0, 7, 1000000, 158760000 - 300}) {
            std::vector<float> added(300, 0.0f);
            add_note(44100, frequency, first, 300, added.data());
            std::vector<float> set(300, std::numeric_limits<float>::quiet_NaN());
            set[0] = -0.0f;
            set_note(44100, frequency, first, 300, set.data());
            ASSERT_EQ(std::memcmp(added.data(), set.data(), 300 * sizeof(float)), 0)
                << frequency << " " << first;
        }
}

TEST(ToneGenerator, ARateOfZeroOrBelowMakesNoTone)
{
    // No sine of a rate that is not one: added, the samples keep their values; set, they are 0.
    for (const std::int32_t rate : {0, -1, -44100}) {
        std::vector<float> samples(300, 5.0f);
        generer_note(rate, 440, 300, samples.data(), 0);
        add_note(rate, 440, 0, 300, samples.data());
        EXPECT_EQ(samples, std::vector<float>(300, 5.0f)) << rate;
        set_note(rate, 440, 0, 300, samples.data());
        EXPECT_EQ(samples, std::vector<float>(300, 0.0f)) << rate;
    }
}
