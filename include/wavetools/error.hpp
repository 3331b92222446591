// Errors, questions and verbose notes as values: a number for what a caller does about an
// error (errc), the fault that says exactly what was found (fault), its facts, and one line of
// English built from them. The codes are set where the fault is found; no code is ever read
// back from a text, and the texts may be reworded from one version to the next: match codes
// and faults, not messages.
//
// Example (a complete program):
//
//     #include <wavetools/reader.hpp>
//
//     #include <cerrno>
//     #include <cstdio>
//
//     int main(int argc, char** argv)
//     {
//         const wavetools::reader r = wavetools::reader::open(argc > 1 ? argv[1] : "take.wav");
//         if (const wavetools::error& e = r.error()) {
//             if (e.what == wavetools::fault::cannot_open && e.os_error == ENOENT)
//                 std::fprintf(stderr, "no such file\n");
//             else if (e.code == wavetools::errc::data_cut_short)
//                 std::fprintf(stderr, "cut short at frame %llu\n",
//                              static_cast<unsigned long long>(e.frame));
//             std::fprintf(stderr, "%s\n", e.message.c_str()); // cannot open "take.wav": ...
//             return 2;
//         }
//         return 0;
//     }
#pragma once

#include "wavetools/values.hpp"
#include "wavetools/version.h"

#include <cstdint>
#include <string>

namespace wavetools
{

// What went wrong, as a stable number (the C interface's WT_ERROR_* have the same values).
enum class errc : int {
    ok = 0,
    open_failed = 1,       // the path or the source could not be opened
    not_wave = 2,          // no RIFF/RF64/BW64/RIFX/Wave64 WAVE file, or no fmt chunk
    header_cut_short = 3,  // the input ends inside the header
    unsupported = 4,       // a format, width or layout this library does not decode
    inconsistent = 5,      // fields that contradict each other (block size, channels)
    question_declined = 6, // a damaged data tag or a wrong byte rate, and the answer was no
    data_cut_short = 7,    // the data ends before its sizes say
    read_failed = 8,       // the source failed to read or to seek
    no_memory = 9,         // memory ran out
    temporary_file = 10,   // a stream's bytes could not be held in the temporary file
    bad_argument = 11,     // a null argument, a closed handle, a seek out of reach, a format
                           // the writer cannot write
    write_failed = 12,     // the output did not take every byte, or failed to close
};

// The field of the header that the input ended inside (fault::header_cut_short).
enum class header_field : std::uint8_t {
    none,
    riff_id,      // the container's tag (RIFF, RF64, BW64, RIFX; Wave64's GUID)
    riff_size,    // the container's size
    wave_id,      // WAVE (or Wave64's GUID)
    fmt_id,       // a chunk's tag, before the fmt chunk
    chunk_size,   // a chunk's size, before the data chunk
    chunk_body,   // a chunk's body, before the data chunk (ds64 too)
    audio_format, // the fmt chunk's fields, in their order
    channels,
    rate,
    byte_rate,
    block_align,
    bits,
    fmt_extension, // what follows the 16 bytes of fields
    data_id,       // a chunk's tag, after the fmt chunk
    data_size,     // the data chunk's size
    samples,       // the data chunk's samples (a read_error of the data)
};

// What exactly was found, and which facts of `error` say more (unnamed facts are 0 or empty).
enum class fault : std::uint16_t {
    none = 0,
    // Opening (open_failed).
    cannot_open = 1,      // `path` could not be opened for reading or writing: os_error
    cannot_duplicate = 2, // descriptor `found` could not be duplicated: os_error
    // The container (not_wave, header_cut_short).
    header_cut_short = 10, // the input ended inside `field`, at byte `offset`
    not_riff = 11,         // `tag` stands where RIFF, RF64, BW64, RIFX (or Wave64's) should
    not_wave = 12,         // `tag` stands where WAVE should
    no_fmt_chunk = 13,     // a chunk `tag` before any fmt chunk, and no fmt or data after it
    // The fmt chunk (unsupported, inconsistent); `fmt` holds its fields.
    fmt_too_short = 20,       // a fmt chunk of fmt.size bytes: fewer than 16
    extension_too_short = 21, // a block codec's fmt chunk of fmt.size bytes, too short for it
    unsupported_format = 22,  // format tag `found` (an EXTENSIBLE one's sub-format) is not
                              // decoded, or not in that container
    unsupported_bits = 23,    // `found` bits a sample are not decoded in that format
    block_align = 24,         // BytePerBloc `found`, not `expected` (channels x width)
    no_channels = 25,         // a fmt chunk of no channel
    no_such_channel = 26,     // channel `channel` was asked for; the file has fmt.channels
    block_frames = 27,        // a block codec's `found` frames a block, not the `expected`
                              // frames of its block size (GSM 6.10: only 320 in 65 bytes, mono)
    coefficients = 28,        // `found` MS ADPCM coefficient pairs, in fmt.size bytes
    // A damaged file (question_declined, or a description's refusal).
    damaged_data_tag = 30, // `tag` stands where the data chunk should, and leads nowhere
    byte_rate = 31,        // a byte rate of `found`, not `expected` (rate x BytePerBloc)
    chunk_past_end = 32,   // a description's: chunk `tag` before the data runs past the end
    // The data (data_cut_short): it ends `frame` frames in, inside channel `channel`'s
    // sample, of the `expected` frames its sizes promise (0 where a stream does not say);
    // `encoding` and `sample_bytes` are those of the data, fmt's channels, rate, bits and
    // block align those of its header.
    data_cut_short = 40,
    // The source (read_failed, temporary_file, no_memory).
    read_error = 50,  // the source failed: os_error; inside `field` at byte `offset`, or
                      // for the samples as data_cut_short says where
    seek_error = 51,  // the source could not seek: os_error
    spill_write = 52, // a stream's bytes could not be held in folder `path`: os_error
    spill_read = 53,  // they could not be read back from folder `path`: os_error
    no_memory = 54,
    // A refused call, or a handle that cannot serve it (bad_argument).
    null_argument = 60,    // a null pointer (a path, a buffer, a FILE*, a read function)
    not_open = 61,         // the handle is closed, or failed
    struct_too_small = 62, // a C struct's size, `found`, is smaller than `expected`
    seek_past_end = 63,    // a seek to frame `found`, past the `expected` frames of the data
    seek_backwards = 64,   // a seek to frame `found` in a stream already at frame `expected`
    wrong_type = 65,       // a native read of a type that is not the file's own
    reads_mixed = 66,      // planes after typed reads, or typed reads after planes
    no_such_units = 67,    // a hold of channels the file lacks, of a source that seeks or that
                           // has been read; a seek among a stream's held frames
    // The writer (bad_argument, write_failed).
    bad_channels = 70,        // `found` channels: 1 to 65535 are written
    bad_rate = 71,            // a rate of 0
    bad_format = 72,          // sample format `found` is none the writer writes
    frame_too_wide = 73,      // a frame of `found` bytes: BlockAlign holds 65535 at most
    empty_path = 74,          // an empty path names no file
    frames_over = 75,         // `found` frames written, past the `expected` announced
    frames_under = 76,        // `found` frames written, short of the `expected` announced
    write_error = 77,         // the output failed: os_error; `offset`, the byte of the file where
                              // it stopped taking bytes (the end, where a flush failed)
    close_error = 78,         // the output failed to close: os_error
    rename_error = 79,        // the new file could not be put in place at `path`: os_error
    too_many_frames = 80,     // `found` frames announced, past the `expected` a file holds
    codec_channels = 81,      // `found` channels, of an encoding that takes `expected` at most
    bad_block_align = 82,     // a block of `found` bytes, which the format does not take
    mask_needs_pcm = 83,      // a channel mask, with an encoding other than PCM and float
    bad_metadata = 84,        // metadata the writer cannot write: `tag` names the chunk, `path`
                              // the field
    chunks_after_stream = 85, // chunks after the data of an output that does not seek
    chunks_unreadable = 86,   // a file's chunks, of a source that does not seek or of RIFX or
                              // Wave64
    bad_float_scale = 87,     // a C float_scale of `found`, neither WT_FLOAT_SYMMETRIC nor
                              // WT_FLOAT_FULL_SCALE
};

// A fmt chunk's fields, as far as they were read.
struct fmt_fields {
    std::uint32_t size = 0;         // the chunk's size
    std::uint16_t audio_format = 0; // or an EXTENSIBLE header's sub-format
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t byte_rate = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits = 0;
};

struct error {
    errc code = errc::ok;
    fault what = fault::none;
    std::string message; // one line of English, from the facts
    // The facts, as `what` names them.
    header_field field = header_field::none;
    std::uint64_t offset = 0; // in the input: of the field, or of the chunk; in the output: where
                              // it stopped taking bytes
    char tag[5] = {};         // a chunk's tag as found, NUL-terminated (bytes as they are)
    std::uint64_t expected = 0;
    std::uint64_t found = 0;
    std::uint64_t frame = 0;
    std::int32_t channel = 0;
    int os_error = 0; // errno, where the OS gave one
    std::string path; // a path, or a folder
    fmt_fields fmt;
    wavetools::encoding encoding = wavetools::encoding::pcm_signed;
    std::uint16_t sample_bytes = 0; // a sample's bytes in a frame; 0 for a block codec
    explicit operator bool() const { return code != errc::ok; }
};

// The two questions of a damaged file, with their facts and a line of English.
enum class question_kind : std::uint8_t {
    damaged_data_tag = 1, // chunk `tag` stands where the data chunk should, and no data chunk
                          // follows it: going on takes its body as the samples
    byte_rate = 2,        // the byte rate is `byte_rate`, not rate x block_align: going on
                          // reads the samples as the fields say
};

struct question {
    question_kind kind = question_kind::damaged_data_tag;
    char tag[5] = {};
    std::uint32_t byte_rate = 0;
    std::uint32_t rate = 0;
    std::uint16_t block_align = 0;
    std::string text;
};

// What a verbose header walk notes as it goes, in the order it reads the header.
enum class note_kind : std::uint8_t {
    riff_size,        // value: the container's size field
    fmt_size,         // value: the fmt chunk's size
    channels,         // value
    rate,             // value
    byte_rate,        // value
    block_align,      // value
    bits,             // value
    fmt_extension,    // value: the bytes of the extension
    chunk_skipped,    // a chunk `tag` of `value` bytes, passed on the way to the data
    ds64_data_size,   // value: RF64's 64-bit data size
    data_size,        // value: the data size; frames: value / block_align; sample_bytes
    data_to_end,      // the data is read to the end of the input (a stream's placeholder)
    data_placeholder, // a placeholder size in a file: the `frames` it holds are read
    data_read_to_end, // the data read to the end of the file: `frames`
    data_past_end,    // the data size runs past the end of the file
};

struct header_note {
    note_kind kind = note_kind::riff_size;
    std::uint64_t value = 0;
    std::uint64_t frames = 0;
    std::uint16_t sample_bytes = 0;
    char tag[5] = {};
    std::string text;
};

// The words of an error number ("ok", "the source could not be opened", ...).
WAVETOOLS_API const char* to_string(errc code) noexcept;

} // namespace wavetools
