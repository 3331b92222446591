// Each channel's peak and levels, found over runs of its samples that any thread may scan, and
// joined in the order of the runs.
#pragma once

#include "description/wave_description.h"
#include "reading/frame_reader.h"

#include <cstddef>
#include <cstdint>

namespace wave_detail
{

struct peak_search {
    signal_peak peak;
    std::uint64_t best = 0; // integers
    double best_real = -1;  // floats
    // The levels: sums about the format's zero, and the samples at its extremes.
    double sum = 0;
    double sum_squares = 0;
    // 64-bit float samples of 2^480 or more, whose squares (and sums) would overflow, summed
    // apart scaled by 2^-560 (a power of two: each the same but for its exponent).
    double huge_sum = 0;
    double huge_squares = 0;
    std::uint64_t count = 0;
    std::uint64_t clipped = 0;
};

// The format's extreme values about its zero, what divides a value to full scale 1.0 for the
// loudness (2^(bits - 1) of the container, 32768 for the codecs of 16-bit values, 1 for
// floats), and its full scale for dBFS (32767 for 16 bits, 127 about 128 for 8 bits, 1 for
// floats).
struct level_scale {
    double lowest;
    double highest;
    double unit;
    double full_scale;
    bool real;
    bool unsigned_bytes;
};

level_scale scale_of(const wave_reader& r);

// Scans n values (of r.type) of one channel, the first at frame `first`: the peak, and with
// `levels` the sums and the clipped samples.
void scan_values(peak_search& s, const wave_reader& r, const level_scale& scale, const void* values,
                 std::size_t n, std::uint64_t first, bool levels);

// The n values as doubles of full scale 1.0, into out.
void scaled_values(const wave_reader& r, const level_scale& scale, const void* values,
                   std::size_t n, double* out);

// What s and the search of the frames after it found together, into s: the same as one search
// over all of them.
void join_search(peak_search& s, const peak_search& later);

// The channel's peak in dBFS, and its levels.
signal_peak finished_peak(const peak_search& s, const level_scale& scale);
wavetools::channel_levels finished_levels(const peak_search& s, const level_scale& scale);

} // namespace wave_detail
