// Everything a WAV file says about itself, as read_wav --info reports it: the fmt chunk's fields,
// the frames a read would give, every chunk with its offset (the first thousand and the data
// chunk), the metadata, and each channel's peak where it is asked for. Walked without a
// question; nothing printed.
//
// Example (a complete program):
//
//     #include <wavetools/description.hpp>
//
//     #include <cstdio>
//
//     // The chunks and INFO tags of a file, and each channel's peak.
//     int main(int argc, char** argv)
//     {
//         wavetools::describe_options o;
//         o.peaks = true;
//         wavetools::description d;
//         const char* path = argc > 1 ? argv[1] : "take.wav";
//         if (const wavetools::error e = wavetools::describe(path, d, o)) {
//             std::fprintf(stderr, "%s\n", e.message.c_str());
//             return 2;
//         }
//         std::printf("%s, %u channels, %llu frames\n", wavetools::to_string(d.container),
//                     unsigned(d.channels), static_cast<unsigned long long>(d.frames));
//         for (const wavetools::chunk& c : d.chunks)
//             std::printf("chunk %s at %llu\n", wavetools::printable(c.tag).c_str(),
//                         static_cast<unsigned long long>(c.offset));
//         for (const wavetools::info_entry& tag : d.metadata.info)
//             std::printf("%s: %s\n", tag.id, wavetools::printable(tag.text).c_str());
//         for (const wavetools::signal_peak& p : d.peaks)
//             std::printf("channel %u: %.1f dBFS\n", unsigned(p.channel), p.dbfs);
//         return 0;
//     }
#pragma once

#include "wavetools/metadata.hpp"
#include "wavetools/reader.hpp"
#include "wavetools/values.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wavetools
{

// A chunk as its header gives it: the tag, the size it declares, the offset of its tag.
struct chunk {
    char tag[5];
    std::uint64_t size; // the data chunk's from ds64 in RF64
    std::uint64_t offset;
    bool placeholder = false; // the data chunk's size was written before the length was known:
                              // its frames run to the end of the input
};

// The sample of largest magnitude of a channel (8-bit ones measured from 128), the first of
// them; held in the array's type so that it prints as a dump prints it.
struct signal_peak {
    std::uint32_t channel = 0;
    value_type type = value_type::int32;
    std::int64_t integer = 0; // int32 and int64 samples
    double real = 0;          // float samples
    std::uint64_t frame = 0;
    double dbfs = 0;    // 20 log10 of the magnitude over the format's full scale: -inf for
                        // silence, +inf for an infinite sample, NaN where every sample is NaN
    bool found = false; // the channel has at least one sample
};

// A channel's levels, over the frames measured: RMS and DC offset about the format's zero
// (128 for 8-bit samples) in the sample's units and in dBFS against the peaks' full scale, and
// the samples at the format's extreme values (for floats, beyond -1.0 and 1.0).
struct channel_levels {
    std::uint32_t channel = 0;
    double rms = 0;
    double rms_dbfs = 0;
    double dc = 0;
    double dc_dbfs = 0;
    std::uint64_t clipped = 0;
};

// The loudness of the frames measured, as ITU-R BS.1770-4 and EBU Tech 3341/3342 define it, the
// samples of full scale 1.0: -inf where every block is gated (silence); too_short where there
// is no whole 400 ms block (every figure then -inf, the range 0). The channels are weighted by
// the speakers of the channel mask, or of the layout the channel count implies (`layout`,
// speaker names in channel order): LFE left out, surround channels (BL BR SL SR) +1.5 dB.
struct loudness_figures {
    bool too_short = true;
    double integrated = 0;     // LUFS
    double range = 0;          // LU
    double max_momentary = 0;  // LUFS, 400 ms
    double max_short_term = 0; // LUFS, 3 s
    double true_peak = 0;      // dBTP, the signal oversampled to 192 kHz or more
    std::string layout;
    bool layout_from_mask = false;
};

// A slice of the frames: [first, end) of the data. A time in seconds, where it is given, takes
// the place of the frame number, at the file's rate (rounded to the nearest frame); `count`
// frames from the first, where it is given, that of `end`.
struct frame_span {
    std::uint64_t first = 0;
    std::uint64_t end = UINT64_MAX;
    std::optional<double> first_seconds;
    std::optional<double> end_seconds;
    std::optional<std::uint64_t> count;
};

// The frames [first, end) of a span at `rate`: the one resolver of times into frames, which
// read_wav's slices and the description use alike. A time is rounded to the nearest frame
// (negative times to 0, times past 2^64 frames to the largest frame number); `count` frames
// from the first stand for the end where they are given (saturated).
struct frame_range {
    std::uint64_t first = 0;
    std::uint64_t end = UINT64_MAX;
};
WAVETOOLS_API frame_range frames_of(const frame_span& span, std::uint32_t rate) noexcept;
WAVETOOLS_API std::uint64_t frame_at(double seconds, std::uint32_t rate) noexcept;

// What a WAV input holds, as its header says and as a dump would read it.
struct description {
    wavetools::container container = container::riff; // to_string names it
    std::uint16_t audio_format = 0;
    bool extensible = false;                     // WAVE_FORMAT_EXTENSIBLE, whose GUID names
    std::uint16_t sub_format = 0;                // the sub-format; else audio_format
    std::optional<wavetools::encoding> encoding; // where the samples are decoded
    bool big_endian = false;                     // RIFX's samples
    std::uint16_t channels = 0;
    std::optional<std::uint32_t> channel_mask; // EXTENSIBLE's, where its extension holds them
    std::optional<std::uint16_t> valid_bits;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    std::uint16_t block = 0;
    std::uint32_t byte_rate = 0;
    std::uint32_t expected_byte_rate = 0; // rate x block, in 32 bits
    bool byte_rate_fixed = false;         // the format decoded frame by frame: its byte rate
                                          // must be that product
    wavetools::error refusal;             // why the samples cannot be decoded; ok if they can
    bool frames_known = false;            // where they can: the frames of a dump
    std::uint64_t frames = 0;
    std::uint64_t frames_held = 0;          // fewer than frames in a regular file cut short
    std::optional<std::uint64_t> file_size; // a regular file's length
    std::vector<chunk> chunks;         // in file order, those after the data too where it ends:
                                       // a thousand at most, and the data chunk
    std::uint64_t chunks_unlisted = 0; // those past the thousand
    wavetools::metadata metadata;
    std::vector<signal_peak> peaks;     // a channel each, where they were asked for and decoded
    frame_span peak_span;               // the frames they were looked for in (end within frames)
    std::vector<channel_levels> levels; // with levels: a channel each, over peak_span's frames
    std::optional<loudness_figures> loudness; // with levels, at rates of 4000 Hz and more
};

// What a description measures besides the header: with `peaks`, the samples are decoded for
// each channel's, over the frames of `span` (a regular file's frames before it are not read,
// but GSM 6.10's, whose blocks depend on those before); with `levels`, each channel's levels
// and the loudness of those frames too, peaks and all, measured on up to `threads` threads
// (1: on the calling thread alone; no other thread is started). A stream's bytes that the
// header walk looks ahead over are held as a reader holds them (reader_options' spill_*).
struct describe_options {
    bool peaks = false;
    bool levels = false;
    frame_span span;
    unsigned threads = 1;
    std::size_t spill_memory_bytes = std::size_t{4} << 20;
    std::string spill_folder; // empty: /tmp
};

// Describes a file, memory or the caller's source (a stream when it has no seek: read to its
// end to count its frames), each source as the reader's open of the same name takes it. A file
// whose header cannot be walked gives its error; one whose samples are not decoded is described
// all the same (description::refusal says why).
WAVETOOLS_API wavetools::error describe(const char* path, description& d,
                                        const describe_options& options = {}) noexcept;
// A FILE* already open (standard input, say), read from where it stands and left open.
WAVETOOLS_API wavetools::error describe_file(std::FILE* file, description& d,
                                             const describe_options& options = {}) noexcept;
WAVETOOLS_API wavetools::error describe_memory(const void* data, std::size_t size, description& d,
                                               const describe_options& options = {}) noexcept;
WAVETOOLS_API wavetools::error describe_io(const io_functions& io, description& d,
                                           const describe_options& options = {}) noexcept;

// The name of a fmt chunk's format tag, as read_wav --info prints it ("integer PCM",
// "IEEE float", "MS ADPCM", "EXTENSIBLE", ..., "unknown").
WAVETOOLS_API const char* format_tag_name(std::uint16_t code) noexcept;
// A length of `frames` at `rate` as read_wav --info prints it: hours:minutes:seconds.milliseconds
// ("00:01:02.500"), the milliseconds rounded; empty for a rate of 0 or where memory runs out.
WAVETOOLS_API std::string duration_text(std::uint64_t frames, std::uint32_t rate) noexcept;
// A bext's loudness fields (version 2, in hundredths) from the loudness a description with
// levels measured: each figure rounded to the hundredth; those of a piece too short to measure,
// or of silence (no finite figure), left unset. The version becomes 2.
WAVETOOLS_API void set_bext_loudness(bext_fields& bext, const loudness_figures& loudness) noexcept;
// The speakers of a channel mask's bits, in their order ("FL", "FR", "FC", "LFE", "BL", ...);
// empty where memory runs out.
WAVETOOLS_API std::vector<std::string> speaker_names(std::uint32_t mask) noexcept;

// Text from a file (a tag, a metadata string, a path) made safe to print on a terminal: every
// byte that is not printable UTF-8 (a control character, an escape byte, a byte of no whole
// character) written as \xNN, the rest unchanged. Empty where memory runs out.
WAVETOOLS_API std::string printable(std::string_view text) noexcept;

} // namespace wavetools
