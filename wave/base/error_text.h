// Keeping a handle's errors: the first failure sticks.
#pragma once

#include "wavetools/error.hpp"

namespace wave_detail
{

// Keeps `e` where `kept` holds no error yet; without memory for its words, the code and the
// fault alone.
void keep_first_error(wavetools::error& kept, const wavetools::error& e) noexcept;

// An error of `code` and `what`, with its words.
wavetools::error worded(wavetools::errc code, wavetools::fault what) noexcept;

} // namespace wave_detail
