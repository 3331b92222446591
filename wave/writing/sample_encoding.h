// Samples into the bytes of a written file's format: integers left-justified to its width,
// floats scaled to its full scale and saturated, the format chosen once for a run.
#pragma once

#include "wavetools/writer.hpp"

#include <cstddef>
#include <cstdint>

namespace wave_detail
{

// n samples into their bytes; floats into integers as `scaling` says.
void encode_samples(const std::int16_t* in, std::size_t n, wavetools::sample_format f,
                    unsigned char* out);
void encode_samples(const std::int32_t* in, std::size_t n, wavetools::sample_format f,
                    unsigned char* out);
void encode_samples(const float* in, std::size_t n, wavetools::sample_format f, unsigned char* out,
                    wavetools::float_scaling scaling = wavetools::float_scaling::symmetric);
void encode_samples(const double* in, std::size_t n, wavetools::sample_format f, unsigned char* out,
                    wavetools::float_scaling scaling = wavetools::float_scaling::symmetric);

} // namespace wave_detail
