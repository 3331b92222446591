// Loudness as ITU-R BS.1770-4 and EBU Tech 3341/3342 measure it: K-weighted mean squares in
// 100 ms segments (400 ms blocks and 3 s windows made of them), gated, and the true peak of
// the signal oversampled.
#pragma once

#include "wavetools/description.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wave_detail
{

// A second-order section, run in its transposed direct form II.
struct biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// The lowest rate whose loudness is measured: the K filter's shelf (1.7 kHz) below Nyquist.
constexpr std::uint32_t lowest_loudness_rate = 4000;

struct loudness_meter {
    std::uint32_t rate = 0;
    std::vector<double> weights;   // each channel's, 0 for LFE
    std::string layout;            // the speakers the weights were taken for
    bool layout_from_mask = false; // else from the channel count
    biquad shelf;                  // the K filter's two stages, derived for the rate
    biquad high_pass;
    // Each 100 ms segment's weighted sum of squares; its frames follow from the rate.
    std::vector<double> segments;
    // True peak: the signal oversampled `factor` times through `taps` (taps_per_phase a
    // phase, each phase's taps together, in the order of the samples they weigh, oldest
    // first), in single precision, which is ample for a peak in dB.
    int factor = 1;
    std::size_t taps_per_phase = 12;
    std::vector<float> taps;
    float interpolation_gain = 0; // the largest sum of a phase's taps' magnitudes
    bool wide_lanes = false;      // the CPU has AVX2's
    double true_peak = 0;
};

// A meter for `channels` channels at `rate`, its channel weights from the channel mask where
// the header has one (mask 0: none), else from the layout the channel count implies.
loudness_meter make_loudness_meter(std::uint32_t rate, std::size_t channels, std::uint32_t mask);

// What a stretch of frames gives the meter: the weighted sums of squares of the segments its
// frames fall in, from first_segment on, and its true peak.
struct stretch_loudness {
    std::uint64_t first_segment = 0;
    std::vector<double> segments;
    double true_peak = 0;
};

// Readies `out` for a stretch of n frames from frame `first` of the slice measured.
void start_stretch(const loudness_meter& m, std::uint64_t first, std::size_t n,
                   stretch_loudness& out);

// Gives channel c's samples [from, from + count) of a stretch, counted from its first frame
// of its own (from -lead on), of full scale 1.0, at out.
using stretch_reader =
    std::function<void(std::size_t c, std::ptrdiff_t from, std::size_t count, double* out)>;

// Meters a stretch: its n frames, and the `lead` frames before them, which only set the K
// filter going (none where the slice starts, whose filter starts at rest); the samples before
// the slice count as zeros for the oversampling. Where `carried` is not null, it holds the K
// filter's state (four values a channel) where the stretch before left it, and is left so for
// the next: the lead is then not filtered again, and the stretches must be metered in order.
// The channels are filtered side by side. Any thread may meter its own stretch.
void meter_stretch(const loudness_meter& m, std::size_t channels, const stretch_reader& read,
                   std::size_t lead, std::size_t n, stretch_loudness& out, std::uint64_t first,
                   double* carried = nullptr);

// The largest magnitude of the n samples (taps_per_phase - 1 samples before them readable)
// and of the signal oversampled between them, or `so_far` (a peak of single precision) where
// that is larger; `wide` in AVX2's lanes, which give the same.
double true_peak_of(const loudness_meter& m, const double* samples, std::size_t n, bool wide,
                    double so_far = 0);

// Joins the stretches into the meter, in the order of their frames.
void join_stretch(loudness_meter& m, const stretch_loudness& s);

// The measures of the `frames` frames met, and the layout the channels were weighted by.
wavetools::loudness_figures finish_loudness(const loudness_meter& m, std::uint64_t frames);

} // namespace wave_detail
