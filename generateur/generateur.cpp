#include "generateur.h"

#include "command_line.h"
#include "ordered_work.h"
#include "output_pipe.h"
#include "render.h"
#include "score.h"
#include "wavetools/writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <string>

#ifndef WAVETOOLS_VERSION
#define WAVETOOLS_VERSION "0"
#endif

namespace
{

constexpr std::int32_t sample_rate = 44100;

constexpr int status_ok = 0;
constexpr int status_score_unreadable = 2;
constexpr int status_unusable_size = 3;
constexpr int status_write_failed = 4;
constexpr int status_usage = 64;

// Double to single precision, to nearest; a value past the largest float becomes infinite.
float to_float(double d)
{
    constexpr double overflow = 0x1.ffffffp+127; // halfway between FLT_MAX and 2^128
    if (std::isfinite(d) && std::fabs(d) >= overflow)
        return d > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// Truncation toward zero, saturated at the ends of the signed 32-bit range.
std::int32_t truncate_to_int32(float f)
{
    if (!(f < 2147483648.0f))
        return std::numeric_limits<std::int32_t>::max();
    if (f <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(f);
}

void print_usage(std::FILE* out, const char* name)
{
    std::fprintf(out, "Usage: %s partition output.wav bpm silence\n", name);
    std::fprintf(out,
                 "       %s -h | --help | --version\n"
                 "A partition - is read from standard input, an output.wav - is written on "
                 "standard output;\n"
                 "-- ends the options, before a score whose name begins with -. silence 1 "
                 "leaves a gap after each note.\n"
                 "See generateur(1).\n",
                 name);
}

// The status after the usage text or the version on standard output: a write that failed
// fails the run as any other write does.
int output_status()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("cannot write standard output\n", stderr);
        return status_write_failed;
    }
    return status_ok;
}

} // namespace

bool read_tempo(const char* text, double& bpm)
{
    bpm = 0.0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    if (text[0] == '+' && text[1] != '-')
        ++text;
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, bpm, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        return false;
    if (result.ec != std::errc())
        bpm = 0.0;
    return true;
}

float beat_length(double bpm)
{
    return to_float((1.0 / bpm) * 60.0);
}

piece_sizes size_piece(float beat, std::int32_t beat_count, bool silence)
{
    piece_sizes s;
    s.per_beat_product = static_cast<float>(sample_rate) * beat;
    s.samples_per_beat = truncate_to_int32(s.per_beat_product);
    // Silence mode leaves an eighth of every note silent: room for ceil(beats / 8) more.
    s.beats_to_allocate =
        std::int64_t{beat_count} + (silence ? (std::int64_t{beat_count} + 7) / 8 : 0);
    if (beat_count < 0)
        return s;
    if (s.beats_to_allocate == 0) {
        s.fits = true;
        return s;
    }
    const float total = static_cast<float>(s.beats_to_allocate) * s.per_beat_product;
    if (total < 2147483648.0f) {
        s.fits = true;
        s.total_length = static_cast<std::int32_t>(total);
    }
    return s;
}

int generateur_main(int argc, char** argv)
{
    const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "generateur";
    enum { help, help_long, version };
    constexpr option_word words[] = {{nullptr, 'h'}, {"help", 0}, {"version", 0}};
    const scanned_options options = scan_options(argc, argv, words, std::size(words), "generateur");
    if (!options.ok) {
        print_usage(stderr, name);
        return status_usage;
    }
    if (given(options, help) || given(options, help_long)) {
        print_usage(stdout, name);
        return output_status();
    }
    if (given(options, version)) {
        std::printf("generateur %s\n", WAVETOOLS_VERSION);
        return output_status();
    }
    char** arguments = argv + options.first_argument;
    if (argc - options.first_argument < 4) {
        print_usage(stderr, name);
        return status_usage;
    }
    const char* score_path = arguments[0];
    const char* output_path = arguments[1];
    const char* tempo = arguments[2];
    const char* silence_flag = arguments[3];

    double bpm = 0.0;
    if (!read_tempo(tempo, bpm) || !std::isfinite(bpm) || !(bpm > 0.0)) {
        std::fprintf(stderr, "cannot use bpm value %s\n", tempo);
        return status_unusable_size;
    }

    // "-" reads the score from standard input, as any file.
    const bool from_stdin = std::strcmp(score_path, "-") == 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(
        from_stdin ? nullptr : std::fopen(score_path, "r"), &std::fclose);
    std::FILE* const score = from_stdin ? stdin : opened.get();
    if (score == nullptr) {
        std::fprintf(stderr, "cannot open partition file %s\n", score_path);
        return status_score_unreadable;
    }
    std::string start;
    if (begins_with_riff(score, start)) {
        std::fprintf(stderr, "partition file %s is a WAV file, not a score\n", score_path);
        return status_score_unreadable;
    }
    std::string line;
    line_read got = read_line(score, line, start.c_str());
    if (got == line_read::no_memory) {
        say_no_memory();
        return status_no_memory;
    }
    const std::int32_t beat_count = got == line_read::line ? score_number(line.c_str()) : 0;
    const bool silence = score_number(silence_flag) == 1;

    const piece_sizes sizes = size_piece(beat_length(bpm), beat_count, silence);
    if (!sizes.fits) {
        std::fprintf(stderr, "cannot use beat count %d\n", beat_count);
        return status_unusable_size;
    }

    // The notes first, with the samples that fall outside the piece; the samples after, a
    // window at a time, so that memory follows the number of notes, not the length.
    note_list notes;
    notes.piece_length = sizes.total_length;
    std::int64_t position = 0;
    while ((got = read_line(score, line)) == line_read::line) {
        const note n = parse_note(line);
        const std::int64_t length = std::int64_t{n.duration} * sizes.samples_per_beat;
        bool placed = place_note(notes, n.frequency, position, length);
        position = saturating_add(position, length);
        if (silence) {
            const std::int64_t gap = length / 8;
            placed = placed && place_note(notes, 0, position, gap);
            position = saturating_add(position, gap);
        }
        if (!placed) {
            say_no_memory();
            return status_no_memory;
        }
    }
    render_plan plan;
    if (got == line_read::no_memory || !plan_piece(notes, plan)) {
        say_no_memory();
        return status_no_memory;
    }
    if (std::ferror(score)) {
        std::fprintf(stderr, "cannot read partition file %s\n", score_path);
        return status_score_unreadable;
    }
    opened.reset();

    if (notes.dropped > 0)
        std::fprintf(stderr, "warning: %lld samples fell outside the piece and were dropped\n",
                     static_cast<long long>(notes.dropped));

    // The plain 44-byte header's sizes hold at most 4 GiB of samples.
    if (2 * std::uint64_t(sizes.total_length) + 36 > 0xFFFFFFFFu) {
        std::fprintf(stderr, "cannot write wave file %s\n", output_path);
        return status_write_failed;
    }
    // The frames are announced: the header holds the final sizes from the start, so that "-"
    // writes the file on standard output without seeking back.
    wavetools::writer_options format;
    format.rate = sample_rate;
    format.format = wavetools::sample_format::pcm_16;
    format.frames = std::uint64_t(sizes.total_length);
    const bool to_stdout = std::strcmp(output_path, "-") == 0;
    if (to_stdout)
        widen_pipe(stdout);
    wavetools::writer out = to_stdout ? wavetools::writer::create_file(stdout, format)
                                      : wavetools::writer::create(output_path, format);
    if (out.error().code == wavetools::errc::open_failed)
        std::fputs(out.error().message.c_str(), stderr);
    if (out.is_open() && !render_piece(notes, plan, sample_rate, out, work_threads())) {
        out.abandon();
        say_no_memory();
        return status_no_memory;
    }
    if (!out.finish()) {
        std::fprintf(stderr, "cannot write wave file %s\n", output_path);
        return status_write_failed;
    }
    return status_ok;
}
