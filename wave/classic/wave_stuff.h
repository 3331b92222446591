// Reading and writing WAV files, the module's first calls: a channel read whole into an array,
// an array written as a mono file; they talk to the terminal as the programs do. With them, the
// headers of every concern of the module.
#pragma once

#include "base/sample_array.h"
#include "classic/array_reader.h"
#include "classic/input_file.h"
#include "classic/terminal_voice.h"
#include "classic/wave_writer.h"
#include "description/wave_description.h"
#include "io/byte_spill.h"
#include "io/wave_file.h"
#include "reading/frame_reader.h"

#include <cstdint>

// Writes count samples as a mono integer-PCM WAV file. Each value is truncated toward zero
// and saturated at the range of its width (8 bits: 0..255, 16, 24 and 32 bits: signed);
// a value that is not a number is written as 0. Returns one of wave_write_status.
std::int32_t save_wave_from_array(const float* samples, std::int32_t count, const char* path,
                                  std::int32_t sample_rate, std::int32_t bits_per_sample);

// Reads one channel (counted from 0) of a WAV file: integer samples of 8 to 32 bits (a width
// that is not a multiple of 8 in its whole-byte container) and of 64 bits, IEEE float of 32 or
// 64 bits, mu-law and A-law, plain or WAVE_FORMAT_EXTENSIBLE; IMA and Microsoft ADPCM; RIFF,
// RF64 or BW64. The chunks are walked strictly forward:
// metadata chunks are skipped wherever they stand, before "fmt " and between it and "data".
// "-" reads standard input. Diagnostics go to standard error, with no line break of their own;
// with verbose set the header fields are reported too. When the file holds an unknown chunk
// where "data" should be, or its byte rate disagrees with its rate and block size, the user is
// asked on standard input whether to go on (1 goes on; with the file on standard input there
// is no answer). Returns an empty array on every failure; on success *rate_out and *count_out
// (where not null) receive the sample rate and the number of frames, the size of the array.
sample_array read_wave_create_array(const char* path, std::int32_t canal, std::int32_t verbose,
                                    std::int32_t* count_out, std::int32_t* rate_out);
