// Samples into the bytes of a written file's format: integers left-justified to its width,
// floats scaled to its full scale and saturated, the format chosen once for a run.
#pragma once

#include "wavetools/writer.hpp"

#include <cstddef>
#include <cstdint>

namespace wave_detail
{

// n samples into their bytes; floats into integers as `scaling` says (integers are
// left-justified whatever it says).
template <typename In>
void encode_samples(const In* in, std::size_t n, wavetools::sample_format f, unsigned char* out,
                    wavetools::float_scaling scaling = wavetools::float_scaling::symmetric);

} // namespace wave_detail
