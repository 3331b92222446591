// Each channel's sample of largest magnitude, found as a reader hands out its blocks.
#pragma once

#include "description/wave_description.h"
#include "reading/frame_reader.h"

#include <vector>

namespace wave_detail
{

// Reads the rest of r's data, decoding every channel, and returns each channel's peak; false,
// with the module's message, when memory runs out or a read fails.
// With `levels`, each channel's levels and the loudness of the same frames too, into
// levels->levels and levels->loudness, measured on up to `threads` threads (1: by the calling
// thread as it reads).
bool find_signal_peaks(wave_reader& r, std::vector<signal_peak>& peaks,
                       std::uint64_t first_frame = 0, std::uint64_t end_frame = UINT64_MAX,
                       wave_description* levels = nullptr, std::size_t threads = 1);

} // namespace wave_detail
