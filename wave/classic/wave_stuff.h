// Reading and writing WAV files, the module's first calls: a channel read whole into an array,
// an array written as a mono file; they talk to the terminal as the programs do. They are a
// thin layer over the library's public reader and writer.
#pragma once

#include "classic/sample_array.h"

#include <cstdint>
#include <cstdio>

// Statuses of save_wave_from_array.
enum wave_write_status : std::int32_t {
    wave_write_bad_argument = -1, // null path or samples, a negative count or a rate of 0, bits
                                  // per sample other than 8, 16, 24 and 32, or more samples than
                                  // a file's 32-bit RIFF size can hold
    wave_write_ok = 0,
    wave_write_open_failed = 1,
    // 2 to 14: the header field of that number (in file order, from the "RIFF" tag) came up short
    wave_write_riff_tag = 2,
    wave_write_data_size = 14,
    wave_write_sample_short = 15, // a sample came up short
    wave_write_close_failed = 16, // the stream failed while its last bytes were flushed or closed
};

// Writes count samples as a mono integer-PCM WAV file: the 44-byte header with its final sizes,
// the samples, and a pad byte after an odd number of data bytes, as RIFF has it. Each value is
// truncated toward zero and saturated at the range of its width (8 bits: 0..255, 16, 24 and 32
// bits: signed); a value that is not a number is written as 0. A regular file (or a new one)
// is written beside the path and takes its name only when the whole is written: a failure
// leaves what was there before. Returns one of wave_write_status.
std::int32_t save_wave_from_array(const float* samples, std::int32_t count, const char* path,
                                  std::int32_t sample_rate, std::int32_t bits_per_sample);

// The same onto a stream that is already open; the stream is flushed, not closed.
std::int32_t write_wave_stream(std::FILE* out, const float* samples, std::int32_t count,
                               std::int32_t sample_rate, std::int32_t bits_per_sample);

// Reads one channel (counted from 0) of a WAV file: every encoding and container the library
// reads. The chunks are walked strictly forward: metadata chunks are skipped wherever they
// stand, before "fmt " and between it and "data". "-" reads standard input. Diagnostics go to
// standard error, with no line break of their own; with verbose set the header fields are
// reported too. When the file holds an unknown chunk where "data" should be, or its byte rate
// disagrees with its rate and block size, the user is asked on standard input whether to go on
// (1 goes on; with the file on standard input there is no answer). Returns an empty array on
// every failure; on success *rate_out and *count_out (where not null) receive the sample rate
// and the number of frames, the size of the array.
sample_array read_wave_create_array(const char* path, std::int32_t canal, std::int32_t verbose,
                                    std::int32_t* count_out, std::int32_t* rate_out);

// The same from a stream that is already open, read strictly forward and left open; the
// answers to the questions come from `answers` (none when it is null). A `stream` is read as a
// pipe is, through reads alone. Data that ends before its size says is refused at the frame
// where it ends, a regular file's at once; with `partial` the frames held are read, and the
// count is theirs.
sample_array read_wave_stream(std::FILE* wav, std::FILE* answers, std::int32_t canal,
                              std::int32_t verbose, std::int32_t* count_out, std::int32_t* rate_out,
                              bool stream = false, bool partial = false);
