// Loudness as ITU-R BS.1770-4 and EBU Tech 3341/3342 measure it: K-weighted mean squares in
// 100 ms segments (400 ms blocks and 3 s windows made of them), gated, and the true peak of
// the signal oversampled.
#pragma once

#include "wavetools/description.hpp"

#include <cstddef>
#include <cstdint>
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
    std::vector<double> state; // four values a channel
    // Each 100 ms segment's weighted sum of squares; its frames follow from the rate.
    std::vector<double> segments;
    // True peak: the signal oversampled `factor` times through `taps` (taps_per_phase a
    // phase, each phase's taps together, the newest sample's first), the last taps_per_phase
    // samples of each channel kept twice over in a ring of twice their length, so that they
    // always stand in order in one run.
    int factor = 1;
    std::size_t taps_per_phase = 12;
    std::vector<double> taps;
    std::vector<double> history; // 2 x taps_per_phase a channel
    std::vector<std::size_t> history_at;
    double true_peak = 0;
};

// A meter for `channels` channels at `rate`, its channel weights from the channel mask where
// the header has one (mask 0: none), else from the layout the channel count implies.
loudness_meter make_loudness_meter(std::uint32_t rate, std::size_t channels, std::uint32_t mask);

// `n` samples of channel `c`, of full scale 1.0, from frame `first` of the slice measured. The
// channels of a stretch of frames may come one after the other.
void meter_channel(loudness_meter& m, std::size_t c, const double* samples, std::size_t n,
                   std::uint64_t first);

// The measures of the `frames` frames met, and the layout the channels were weighted by.
wavetools::loudness_figures finish_loudness(const loudness_meter& m, std::uint64_t frames);

} // namespace wave_detail
