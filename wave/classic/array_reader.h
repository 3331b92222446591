// One channel of a WAV input read whole into a sample array.
#pragma once

#include "base/sample_array.h"
#include "base/wave_input.h"

#include <cstdint>
#include <cstdio>

// The same from a stream that is already open, read strictly forward and left open; the
// answers to the questions come from `answers` (none when it is null). Data that ends before
// its size says is refused at the frame where it ends, a regular file's at once; with
// `partial` the frames held are read, and the count is theirs.
sample_array read_wave_stream(std::FILE* wav, std::FILE* answers, std::int32_t canal,
                              std::int32_t verbose, std::int32_t* count_out, std::int32_t* rate_out,
                              wave_input input = wave_input::regular_file, bool partial = false);
