// What a WAV input says about itself, walked whole without a question.
#pragma once

#include "base/sample_type.h"
#include "base/wave_input.h"
#include "io/byte_stream.h"
#include "metadata/wave_metadata.h"
#include "wavetools/description.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using wave_chunk = wavetools::chunk;
using signal_peak = wavetools::signal_peak;
using wave_description = wavetools::description;

// Walks the whole input without a question: its header and metadata, its data (read to the end
// in a stream, to count the frames; decoded with `peaks`, for each channel's), and the chunks
// after the data; the peaks over the frames of `span`. A chunk before the data that runs past the
// end of the input ends the walk with a refusal that says so. False, with the reader's failure (in
// *error where error is given, else said nowhere), when the header cannot be walked.
bool describe_wave(std::FILE* in, wave_input input, wave_description& d,
                   const wavetools::describe_options& options = {},
                   wavetools::error* error = nullptr);
bool describe_wave(const wave_detail::byte_stream& in, wave_input input, wave_description& d,
                   const wavetools::describe_options& options, wavetools::error* error = nullptr);
