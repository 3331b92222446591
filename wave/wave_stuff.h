// Reading and writing PCM WAV files.
//
// Layout written: a 44-byte header (RIFF tag, RIFF size, "WAVE", a 16-byte "fmt " chunk,
// the "data" tag and size), then the samples, little-endian, nothing after them.
#pragma once

#include "file_ptr.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

// Writes count samples as a mono integer-PCM WAV file. Each value is truncated toward zero
// and saturated at the range of its width (8 bits: 0..255, 16, 24 and 32 bits: signed);
// a value that is not a number is written as 0. Returns one of wave_write_status.
std::int32_t save_wave_from_array(const float* samples, std::int32_t count, const char* path,
                                  std::int32_t sample_rate, std::int32_t bits_per_sample);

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
    file_ptr owned; // the file opened by path, closed by end_wave or on any path out
    std::int32_t bytes_per_sample = 0;
    std::int64_t left = 0; // samples the header announced that are still to come
    std::int32_t status = wave_write_ok;
};

// Opens path ("wb") and writes the header for count samples.
std::int32_t begin_wave_file(wave_writer& w, const char* path, std::int32_t count,
                             std::int32_t sample_rate, std::int32_t bits_per_sample);
// The same onto a stream that is already open, which end_wave flushes but does not close.
std::int32_t begin_wave_stream(wave_writer& w, std::FILE* out, std::int32_t count,
                               std::int32_t sample_rate, std::int32_t bits_per_sample);
// The next n samples (none past the count the header announced).
std::int32_t write_wave_samples(wave_writer& w, const float* samples, std::size_t n);
// Flushes the stream, closes a file opened by path, and returns the status of the whole.
std::int32_t end_wave(wave_writer& w);

// A sample array: one value per frame of one channel, in the units of the file's samples,
// held in a type that keeps every value exact: integer samples of 8 to 32 bits as int32 (8-bit
// ones unsigned, 0 to 255; mu-law and A-law as their 16-bit linear values), 64-bit ones as
// int64, 32-bit float samples as float, 64-bit ones as double.
enum class sample_type : std::uint8_t { int32, int64, float32, float64 };

inline std::size_t value_bytes(sample_type type)
{
    return type == sample_type::float64 || type == sample_type::int64 ? 8 : 4;
}

struct sample_array_free {
    void operator()(void* p) const { std::free(p); }
};

struct sample_array {
    sample_type type = sample_type::int32;
    std::unique_ptr<void, sample_array_free> values;

    explicit operator bool() const { return values != nullptr; }
    const std::int32_t* ints() const { return static_cast<const std::int32_t*>(values.get()); }
    const float* floats() const { return static_cast<const float*>(values.get()); }
    const double* doubles() const { return static_cast<const double*>(values.get()); }
    const std::int64_t* longs() const { return static_cast<const std::int64_t*>(values.get()); }
    // Value i whatever the type; a double holds each of them exactly, but for 64-bit integers
    // beyond 2^53 (longs() has those).
    double at(std::size_t i) const
    {
        switch (type) {
        case sample_type::float32:
            return floats()[i];
        case sample_type::float64:
            return doubles()[i];
        case sample_type::int64:
            return static_cast<double>(longs()[i]);
        default:
            return ints()[i];
        }
    }
};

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

struct codec;

// What a block codec (ADPCM) needs to decode a block: its size, the frames a whole block
// holds, and for Microsoft ADPCM the predictor coefficients the fmt chunk declares.
struct block_layout {
    static constexpr std::uint16_t most_coefficient_pairs = 256;
    std::uint16_t channels = 0;
    std::size_t block_bytes = 0;
    std::uint32_t frames_per_block = 0;
    std::uint16_t coefficient_pairs = 0;
    std::int16_t coefficients[2 * most_coefficient_pairs] = {};
};

// An input whose header has been walked and checked, handing out its data in units: a frame,
// or a block of a block codec. The whole file is never held, whatever its length.
struct wave_reader {
    std::FILE* file = nullptr;
    std::uint64_t offset = 0; // bytes read from the file so far
    const codec* encoding = nullptr;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::size_t unit_bytes = 0;        // BytePerBloc: a frame, or a block
    std::uint32_t frames_per_unit = 1; // 1, or the frames of a whole block
    std::size_t container = 0;         // bytes a sample takes (codecs that are not block codecs)
    sample_type type = sample_type::int32;
    block_layout layout;
    // A regular file's count is known before its data is read: `units`, then `tail_bytes` of
    // a last block cut short (block codecs), of which the file holds `bytes_held` bytes. A
    // stream's is known at its end: `units` is then only the most the sizes allow.
    bool count_known = false;
    std::uint64_t units = 0;
    std::size_t tail_bytes = 0;
    std::uint64_t bytes_held = 0;
    std::uint64_t units_read = 0;
    std::vector<unsigned char> tail; // the last block cut short, once read
    bool failed = false;             // a read failed: its message has been written
};

// Whether the reader's units are blocks of a block codec (ADPCM), whose channels cannot be
// taken apart before they are decoded.
inline bool reads_blocks(const wave_reader& r)
{
    return r.container == 0;
}

// The units a read takes: about 64 KiB of them, small enough to stay in cache (reads into
// larger blocks cost more than they save), and one at least.
inline std::size_t units_per_read(const wave_reader& r)
{
    constexpr std::size_t read_bytes = std::size_t{1} << 16;
    return r.unit_bytes < read_bytes ? read_bytes / r.unit_bytes : 1;
}

// Walks the header of `in` up to its sample data, checks it, asks its questions (answers from
// `answers`, none when null), and sets up `r`. `canal` is the channel the caller will take,
// or, with every_channel, none in particular. Writes the reader's message and returns false
// when the file cannot be read.
bool open_wave_reader(wave_reader& r, std::FILE* in, std::FILE* answers, std::int32_t canal,
                      bool every_channel, std::int32_t verbose, wave_input input);

// The frames of the data: known at once for a regular file, at the end for a stream.
std::uint64_t wave_frame_count(const wave_reader& r);

// For a regular file: false, with the short-read message of the frame where the data ends,
// when the file holds fewer frames than its sizes promise. True for a stream.
bool wave_data_held(const wave_reader& r);

// Reads up to `most` whole units of raw bytes into `buffer` (room for most x unit_bytes);
// returns how many came, 0 at the end of the data. A partial last unit is dropped, but for a
// block codec, whose last block cut short goes to r.tail. A read that fails, or a regular file
// that ends early, writes the short-read message with the channel and frame where the data
// ran out, sets r.failed and returns 0.
std::size_t read_wave_units(wave_reader& r, unsigned char* buffer, std::size_t most);

// Decodes channel `channel` of `units` units into values of r.type, frames_per_unit of them a
// unit: unit u starts at first + u x stride (unit_bytes for the raw units; for one channel of
// a codec that is not a block codec, held sample after sample, container and channel 0).
void decode_wave_units(const wave_reader& r, const unsigned char* first, std::size_t units,
                       std::size_t stride, std::uint32_t channel, void* values);

// Decodes channel `channel` of r.tail; returns how many frames it gave.
std::size_t decode_wave_tail(const wave_reader& r, std::uint32_t channel, void* values);

// A chunk as its header gives it: the tag, the size it declares, the offset of its tag.
struct wave_chunk {
    char tag[5];
    std::uint32_t size;
    std::uint64_t offset;
};

// What a WAV input holds, as its header says and as a dump would read it.
struct wave_description {
    const char* container = "RIFF"; // or RF64, BW64
    std::uint16_t audio_format = 0;
    bool extensible = false;      // WAVE_FORMAT_EXTENSIBLE, whose GUID names
    std::uint16_t sub_format = 0; // the sub-format; else audio_format
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    std::uint16_t block = 0;
    std::uint32_t byte_rate = 0;
    std::uint32_t expected_byte_rate = 0; // rate x block, in 32 bits
    bool byte_rate_fixed = false;         // the format decoded frame by frame: its byte rate
                                          // must be that product
    std::string refusal;                  // why the samples cannot be decoded; empty if they can
    bool frames_known = false;            // where they can: the frames of a dump
    std::uint64_t frames = 0;
    std::uint64_t frames_held = 0;     // fewer than frames in a regular file cut short
    std::vector<wave_chunk> chunks;    // in file order, those after the data too where it ends:
                                       // a thousand at most, and the data chunk
    std::uint64_t chunks_unlisted = 0; // those past the thousand
};

// Walks the whole input without a question: its header, its data (read to the end in a
// stream, to count the frames), and the chunks after the data. False, with the reader's
// message, when the header cannot be walked.
bool describe_wave(std::FILE* in, wave_input input, wave_description& d);

// The module's message when memory runs out: "could not create float array".
void report_no_memory();

// A WAV input opened by path, "-" being standard input. The answers to the questions come
// from standard input, unless the file is standard input itself (under any name: "-",
// /dev/stdin, a redirected file).
struct wave_file {
    file_ptr owned; // closed on every path; null for standard input
    std::FILE* file = nullptr;
    std::FILE* answers = nullptr;
};

// Writes "could not open file PATH to read wav" and returns false when the path cannot be
// opened for reading, or is a directory.
bool open_wave_file(const char* path, wave_file& f);

// A stream's bytes, held until its end when their count is known: in memory up to a bound,
// past it in a temporary file in $TMPDIR (/tmp when unset), unlinked as soon as it is made so
// that nothing is left behind, even when the process is killed.
struct byte_spill {
    static constexpr std::size_t default_memory_bytes = std::size_t{4} << 20;
    std::size_t memory_bytes = default_memory_bytes; // held in memory before the file is made
    std::unique_ptr<unsigned char[]> memory;
    std::size_t memory_used = 0;
    file_ptr file;
    std::size_t read_at = 0; // reading back: the next byte in memory
};

// Adds bytes at the end. On failure (no memory, no temporary file, a full disk) writes the
// module's message and returns false.
bool spill_bytes(byte_spill& s, const unsigned char* bytes, std::size_t n);

// Ends the writing: everything is on its way back, or the message is written and false
// returned (a full disk shows here at the latest).
bool end_spill(byte_spill& s);

// After end_spill, reads back from the first byte on, n bytes a call, fewer only at the end;
// returns how many came, 0 at the end. Sets failed, with a message, and returns 0 when the
// temporary file cannot be read.
std::size_t read_spill(byte_spill& s, unsigned char* to, std::size_t n, bool& failed);
