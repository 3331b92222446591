// Reading and writing PCM WAV files.
//
// Layout written: a 44-byte header (RIFF tag, RIFF size, "WAVE", a 16-byte "fmt " chunk,
// the "data" tag and size), then the samples, little-endian, nothing after them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

// Statuses of save_wave_from_array.
enum wave_write_status : std::int32_t {
    wave_write_bad_argument = -1, // null path or samples, bits per sample outside 0..39
    wave_write_ok = 0,
    wave_write_open_failed = 1,
    // 2 to 14: the header field of that number (in file order, from the "RIFF" tag) came up short
    wave_write_riff_tag = 2,
    wave_write_data_size = 14,
    wave_write_sample_short = 15, // a sample came up short
    wave_write_close_failed = 16, // the stream failed while its last bytes were flushed or closed
};

// Writes count samples as a mono integer-PCM WAV file. Each value is truncated toward zero
// and saturated at the range of its width (8 bits: 0..255, 16, 24 and 32 bits: signed);
// a value that is not a number is written as 0. Returns one of wave_write_status.
std::int32_t save_wave_from_array(const float* samples, std::int32_t count, const char* path,
                                  std::int32_t sample_rate, std::int32_t bits_per_sample);

// The same onto a stream that is already open; the stream is flushed, not closed.
// Returns 0, 2 to 15 as above, or 16 when the flush fails.
std::int32_t write_wave_stream(std::FILE* out, const float* samples, std::int32_t count,
                               std::int32_t sample_rate, std::int32_t bits_per_sample);

// A sample array: one value per frame of one channel, in the integer units of the sample.
struct sample_array_free {
    void operator()(float* p) const { std::free(p); }
};
using sample_array = std::unique_ptr<float[], sample_array_free>;

// Reads one channel (counted from 0) of an 8-, 16- or 24-bit PCM WAV file. The header is walked
// in file order: RIFF, "fmt " (its extension skipped), at most one "LIST" chunk, then "data".
// Diagnostics go to standard error, with no line break of their own; with verbose set the
// header fields are reported too. When the file holds another chunk where "data" should be,
// or its byte rate disagrees with its rate and block size, the user is asked on standard
// input whether to go on (1 goes on). Returns null on every failure; on success *rate_out and
// *count_out (where not null) receive the sample rate and the number of frames, the size of
// the array.
sample_array read_wave_create_array(const char* path, std::int32_t canal, std::int32_t verbose,
                                    std::int32_t* count_out, std::int32_t* rate_out);

// The same from a stream that is already open, read strictly forward and left open; the
// answers to the questions come from `answers`.
sample_array read_wave_stream(std::FILE* wav, std::FILE* answers, std::int32_t canal,
                              std::int32_t verbose, std::int32_t* count_out,
                              std::int32_t* rate_out);
