// Writing mono integer-PCM WAV files: a whole array at once, or block by block as the samples
// are made.
//
// Layout written: a 44-byte header (RIFF tag, RIFF size, "WAVE", a 16-byte "fmt " chunk,
// the "data" tag and size), then the samples, little-endian, nothing after them.
#pragma once

#include "base/file_ptr.h"
#include "io/output_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Statuses of save_wave_from_array.
enum wave_write_status : std::int32_t {
    wave_write_bad_argument = -1, // null path or samples, bits per sample outside 0..39, or
                                  // more samples than a file's 32-bit RIFF size can hold
    wave_write_ok = 0,
    wave_write_open_failed = 1,
    // 2 to 14: the header field of that number (in file order, from the "RIFF" tag) came up short
    wave_write_riff_tag = 2,
    wave_write_data_size = 14,
    wave_write_sample_short = 15, // a sample came up short
    wave_write_close_failed = 16, // the stream failed while its last bytes were flushed or closed
};

// The same onto a stream that is already open; the stream is flushed, not closed.
// Returns -1 for a count too large for the RIFF size, 0, 2 to 15 as above, or 16 when the
// flush fails.
std::int32_t write_wave_stream(std::FILE* out, const float* samples, std::int32_t count,
                               std::int32_t sample_rate, std::int32_t bits_per_sample);

// A mono integer-PCM WAV file written as it is made: the header with its final sizes, then
// the samples block by block, converted as save_wave_from_array converts them. Statuses are
// those of wave_write_status; the first failure sticks, and every later call returns it.
struct wave_writer {
    std::FILE* out = nullptr;
    file_ptr owned;         // the file opened by path, closed by end_wave or on any path out
    pending_output pending; // where the file opened by path is written until it is whole
    std::int32_t bytes_per_sample = 0;
    std::int64_t left = 0; // samples the header announced that are still to come
    std::int32_t status = wave_write_ok;
};

// Opens path for writing and writes the header for count samples. A regular file (or a new
// one) is written beside the path and takes its name only when end_wave succeeds: a failure
// leaves what was there before. Anything else (a pipe, a device) is written through.
std::int32_t begin_wave_file(wave_writer& w, const char* path, std::int32_t count,
                             std::int32_t sample_rate, std::int32_t bits_per_sample);
// The same onto a stream that is already open, which end_wave flushes but does not close.
std::int32_t begin_wave_stream(wave_writer& w, std::FILE* out, std::int32_t count,
                               std::int32_t sample_rate, std::int32_t bits_per_sample);
// The next n samples (none past the count the header announced).
std::int32_t write_wave_samples(wave_writer& w, const float* samples, std::size_t n);

// The same in two steps, so that the samples can be converted anywhere (on another thread,
// say) and written in order: n samples converted as the writer converts them into `bytes`
// (room for n x bytes_per_sample), then written.
void convert_wave_samples(const float* samples, std::size_t n, std::int32_t bytes_per_sample,
                          unsigned char* bytes);
std::int32_t write_wave_bytes(wave_writer& w, const unsigned char* bytes, std::size_t n);
// Flushes the stream, closes a file opened by path and puts it in place, and returns the status
// of the whole; after a failure the file is removed, the old one left where it was.
std::int32_t end_wave(wave_writer& w);
// Gives up a file that will not be finished: closed and removed, the old one left in place.
void abandon_wave(wave_writer& w);
