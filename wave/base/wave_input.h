// How an input is taken.
#pragma once

#include <cstdint>

// Where the bytes come from. A regular file's sizes are checked against its length: a
// placeholder DataSize (0x7FFF0000 or more) that runs past its end is read to the end, a
// smaller one is a file cut short. Anything else (a pipe, a socket) is read up to DataSize or
// to the end of the input, whichever comes first. `stream` treats a regular file as a pipe.
enum class wave_input : std::uint8_t { regular_file, stream };
