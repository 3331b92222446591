/*
 * Runs the synthesizer's command from its arguments to an exit status. The options and four
 * operands are checked first, then the score is read in one pass: its first line gives the beat
 * count, from which the total length is fixed, and each later line becomes a note placed at a
 * running sample position. The samples are rendered afterwards, from the note list and its plan,
 * into the writer. Strict reading gathers its problems during that pass and stops the run before
 * the output is created.
 */
#include "generateur.h"

#include "command_line.h"
#include "ordered_work.h"
#include "output_pipe.h"
#include "render.h"
#include "score.h"
#include "score_check.h"
#include "settings.h"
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
#include <vector>

#ifndef WAVETOOLS_VERSION
#define WAVETOOLS_VERSION "0"
#endif

namespace
{

constexpr int status_ok = 0;
constexpr int status_score_unreadable = 2;
constexpr int status_unusable_size = 3;
constexpr int status_write_failed = 4;
constexpr int status_usage = 64;
constexpr int status_bad_score = 65;

void print_usage(std::FILE* out, const char* name)
{
    std::fprintf(out, "Usage: %s partition output.wav bpm silence\n", name);
    std::fprintf(out,
                 "       %s -h | --help | --version\n"
                 "Options, before partition: --rate HZ (44100), --bits 8|16|24|32 (16), --float "
                 "(32-bit float),\n"
                 "  --level DBFS (0: full scale), --fade MS (0), --strict (a score with mistakes "
                 "fails, status 65),\n"
                 "  --encoding mu-law|a-law|ima-adpcm|ms-adpcm|gsm (of 16-bit values; gsm: "
                 "mono), --tag ID=TEXT (an INFO tag,\n"
                 "  repeatable: --tag INAM=title --tag IART=artist --tag ICMT=comment).\n"
                 "A partition - is read from standard input, an output.wav - is written on "
                 "standard output;\n"
                 "-- ends the options, before a score whose name begins with -. silence 1 "
                 "leaves a gap after each note.\n"
                 "See generateur(1).\n",
                 name);
}

// Half a whole rate, as it is written: 22050, or 4000.5 for 8001.
std::string half_rate(double rate)
{
    const auto whole = static_cast<unsigned long long>(rate);
    return std::to_string(whole / 2) + (whole % 2 != 0 ? ".5" : "");
}

// The status after the usage text or the version on standard output: a write that failed
// fails the run as any other write does.
int output_status()
{
    // The flush brings out a failure still hidden in the buffer; ferror catches one from an
    // earlier write, which a later flush need not report.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("cannot write standard output\n", stderr);
        return status_write_failed;
    }
    return status_ok;
}

} // namespace

int generateur_main(int argc, char** argv)
{
    const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "generateur";
    // These enumerators are positions in words, so both lists must keep the same order: rate is 3,
    // and words[3] is "rate".
    enum { help, help_long, version, rate, bits, floats, level, fade, strict, encoding, tag };
    constexpr option_word words[] = {{nullptr, 'h'},        {"help", 0},       {"version", 0},
                                     {"rate", 0, true},     {"bits", 0, true}, {"float", 0},
                                     {"level", 0, true},    {"fade", 0, true}, {"strict", 0},
                                     {"encoding", 0, true}, {"tag", 0, true}};
    const scanned_options options = scan_options(argc, argv, words, std::size(words), "generateur");
    if (!options.ok) {
        print_usage(stderr, name);
        return status_usage;
    }
    // Help and version are answered before the option values are interpreted and before the four
    // operands are required.
    if (given(options, help) || given(options, help_long)) {
        print_usage(stdout, name);
        return output_status();
    }
    if (given(options, version)) {
        std::printf("generateur %s\n", WAVETOOLS_VERSION);
        return output_status();
    }
    sample_settings settings;
    if (!read_sample_options({value_of(options, rate), value_of(options, bits),
                              given(options, floats), value_of(options, level),
                              value_of(options, fade), value_of(options, encoding),
                              values_of(options, tag)},
                             settings))
        return status_usage;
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
    // Text that is not a number reads as 0 and fails here with zero and negative tempos; the
    // negated comparison also refuses NaN.
    if (!read_tempo(tempo, bpm) || !std::isfinite(bpm) || !(bpm > 0.0)) {
        std::fprintf(stderr, "cannot use bpm value %s\n", tempo);
        return status_unusable_size;
    }

    // "-" reads the score from standard input, as any file.
    const bool from_stdin = std::strcmp(score_path, "-") == 0;
    // Owns a file opened here and nothing else: for standard input it stays null, so stdin is
    // never closed through it.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(
        from_stdin ? nullptr : std::fopen(score_path, "r"), &std::fclose);
    std::FILE* const score = from_stdin ? stdin : opened.get();
    if (score == nullptr) {
        std::fprintf(stderr, "cannot open partition file %s\n", score_path);
        return status_score_unreadable;
    }
    // Carries characters already taken from the stream while looking at its beginning. The first
    // read_line gets them back, since a pipe cannot be rewound.
    std::string start;
    skip_byte_order_mark(score, start);
    if (start.empty() && begins_with_riff(score, start)) {
        std::fprintf(stderr, "partition file %s is a WAV file, not a score\n", score_path);
        return status_score_unreadable;
    }
    // With --strict, every line that is not a plain note is reported, and nothing is written.
    const bool strict_reading = given(options, strict);
    score_report report(from_stdin ? "standard input" : score_path);
    std::string line;
    line_read got = read_line(score, line, start.c_str());
    if (got == line_read::no_memory) {
        say_no_memory();
        return status_no_memory;
    }
    // An empty score counts as 0 beats; strict reading alone records that as a problem.
    const std::int32_t beat_count = got == line_read::line ? score_number(line.c_str()) : 0;
    if (strict_reading && got != line_read::line)
        report.add("the score is empty: no beat count");
    if (strict_reading && got == line_read::line)
        for (const std::string& problem : beat_count_problems(line))
            report.add(1, problem, line,
                       std::to_string(beat_count) + (beat_count == 1 ? " beat" : " beats"));
    const bool silence = score_number(silence_flag) == 1;

    const piece_sizes sizes = size_piece(beat_length(bpm), beat_count, silence, settings.rate);
    if (!sizes.fits) {
        std::fprintf(stderr, "cannot use beat count %d\n", beat_count);
        return status_unusable_size;
    }

    // The notes first, with the samples that fall outside the piece; the samples after, a
    // window at a time, so that memory follows the number of notes, not the length.
    note_list notes;
    // Set before the first place_note, which needs the length to tell the samples outside the
    // piece.
    notes.piece_length = sizes.total_length;
    std::int64_t position = 0;
    std::size_t line_number = 1;
    std::vector<std::string> problems;
    std::string text;
    // The loop also ends on a read error or lack of memory; got and the stream's error flag tell
    // these apart from a plain end below.
    while ((got = read_line(score, line)) == line_read::line) {
        ++line_number;
        if (strict_reading) {
            problems = note_problems(line);
            text = line;
        }
        const note n = parse_note(line);
        // Widened before the product, so that a long note is not cut to 32 bits. At 120 bpm and
        // 44100 Hz a beat is 22050 samples, and a duration of 4 gives 88200.
        const std::int64_t length = std::int64_t{n.duration} * sizes.samples_per_beat;
        const std::int64_t dropped_before = notes.dropped;
        bool placed = place_note(notes, n.frequency, position, length);
        // notes.dropped is a running total, so this difference must be taken before the gap adds
        // its own share.
        const std::int64_t note_dropped = notes.dropped - dropped_before;
        // Advances by the full length even when samples were dropped, so that later notes keep
        // their place in time.
        position = saturating_add(position, length);
        if (silence) {
            // An eighth of the note, truncated: 22050 samples leave a gap of 2756, and the next
            // note starts 24806 after this one did.
            const std::int64_t gap = length / 8;
            placed = placed && place_note(notes, 0, position, gap);
            position = saturating_add(position, gap);
        }
        if (!placed) {
            say_no_memory();
            return status_no_memory;
        }
        if (!strict_reading)
            continue;
        // Converted to double before abs and the doubling, which could overflow an integer. At
        // 44100 Hz, 22050 is reported and 22049 is not.
        if (n.frequency != 0 && 2 * std::abs(double(n.frequency)) >= settings.rate)
            problems.push_back("the frequency is at or above half the rate (" +
                               half_rate(settings.rate) + " Hz)");
        if (note_dropped > 0)
            problems.push_back("the note falls outside the piece (" + std::to_string(note_dropped) +
                               " of " + std::to_string(std::abs(length)) + " samples dropped)");
        // What the gap alone lost: if the total grew by 3000 and the note took 2000 of that, 1000
        // remain.
        const std::int64_t gap_dropped = notes.dropped - dropped_before - note_dropped;
        if (gap_dropped > 0)
            problems.push_back("the gap after the note falls outside the piece (" +
                               std::to_string(gap_dropped) + " samples dropped)");
        for (const std::string& problem : problems)
            report.add(line_number, problem, text, note_as_read(n.frequency, n.duration));
    }
    render_plan plan;
    if (got == line_read::no_memory || !plan_piece(notes, plan)) {
        say_no_memory();
        return status_no_memory;
    }
    // A read error ends the loop as the end of the file does, so it is checked while the stream is
    // still open; otherwise a cut score would be rendered as a whole one.
    if (std::ferror(score)) {
        std::fprintf(stderr, "cannot read partition file %s\n", score_path);
        return status_score_unreadable;
    }
    opened.reset();
    // Skipped when a problem is already recorded, so that an empty score is not reported twice.
    if (strict_reading && line_number == 1 && report.problems() == 0)
        report.add("the score has no notes");
    if (report.problems() > 0) {
        report.print(stderr);
        return status_bad_score;
    }

    // Without strict reading, dropped samples give a warning and leave the exit status alone.
    if (notes.dropped > 0)
        std::fprintf(stderr, "warning: %lld samples fell outside the piece and were dropped\n",
                     static_cast<long long>(notes.dropped));

    // The frames are announced: the header holds the final sizes from the start, so that "-"
    // writes the file on standard output without seeking back; past 4 GiB it is RF64.
    wavetools::writer_options format;
    format.rate = std::uint32_t(settings.rate);
    // A named encoding takes precedence over the sample format in the settings.
    format.format = settings.encoding.value_or(settings.format);
    format.metadata = settings.metadata;
    format.frames = std::uint64_t(sizes.total_length);
    const bool to_stdout = std::strcmp(output_path, "-") == 0;
    if (to_stdout)
        widen_pipe(stdout);
    wavetools::writer out = to_stdout ? wavetools::writer::create_file(stdout, format)
                                      : wavetools::writer::create(output_path, format);
    // An empty path is refused before anything is opened; to the user it is a file that could
    // not be opened, as any other.
    if (out.error().code == wavetools::errc::open_failed || output_path[0] == '\0')
        std::fprintf(stderr, "could not open file %s to save wav", output_path);
    // A false result is answered as lack of memory, and the writer is abandoned instead of
    // finishing a partial piece.
    if (out.is_open() && !render_piece(notes, plan, settings, out, work_threads())) {
        out.abandon();
        say_no_memory();
        return status_no_memory;
    }
    // A writer that did not open skips the rendering and arrives here too, so failures to open and
    // to write share one status.
    if (!out.finish()) {
        std::fprintf(stderr, "cannot write wave file %s\n", output_path);
        return status_write_failed;
    }
    return status_ok;
}
