// One channel of a WAV input read whole into a sample array.
#pragma once

#include "sample_array.h"

#include <cstdint>
#include <cstdio>

// Where the bytes come from. A regular file's sizes are checked against its length: a
// placeholder DataSize (0x7FFF0000 or more) that runs past its end is read to the end, a
// smaller one is a file cut short. Anything else (a pipe, a socket) is read up to DataSize or
// to the end of the input, whichever comes first. `stream` treats a regular file as a pipe.
enum class wave_input : std::uint8_t { regular_file, stream };

// The same from a stream that is already open, read strictly forward and left open; the
// answers to the questions come from `answers` (none when it is null).
sample_array read_wave_stream(std::FILE* wav, std::FILE* answers, std::int32_t canal,
                              std::int32_t verbose, std::int32_t* count_out, std::int32_t* rate_out,
                              wave_input input = wave_input::regular_file);
