// read_wav: one channel of a WAV file, or all of them, as text: a header line then one frame
// a line.
#include "channel_dump.h"
#include "command_line.h"
#include "header_report.h"
#include "ordered_work.h"
#include "output_pipe.h"
#include "positions.h"
#include "temporary_folder.h"
#include "terminal/leading_number.h"
#include "terminal/reader_words.h"
#include "wavetools/description.hpp"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#ifndef WAVETOOLS_VERSION
// A build that defines no version of its own gets "0" here, and --version then prints "read_wav
// 0".
#define WAVETOOLS_VERSION "0"
#endif

namespace
{

// The exit statuses that scripts see. A run over several files can meet more than one failure;
// report_on decides which of them wins.
constexpr int status_ok = 0;
constexpr int status_bad_canal = 1;
constexpr int status_unreadable = 2;
constexpr int status_output_failed = 3;
constexpr int status_usage = 64;

// The caller picks the stream: stdout when help was asked for, stderr when the command line was
// wrong, so that an error never mixes with dumped data.
void print_usage(std::FILE* out, const char* name)
{
    std::fprintf(out, "Usage: %s wavefile canal [verbose]\n", name);
    std::fprintf(out, "       %s wavefile all [verbose]\n", name);
    std::fprintf(out, "       %s [options] wavefile canal|all\n", name);
    std::fprintf(out,
                 "       %s --info [--json] [--peak] [--levels] [--start POS] [--end POS | "
                 "--frames N] wavefile...\n",
                 name);
    std::fprintf(out, "       %s -h | --help | --version\n", name);
    std::fprintf(out, "Example %s sounds/low.wav 0\n", name);
    std::fputs(
        "canal is a channel counted from 0; all prints every channel of a frame on its line;\n",
        out);
    std::fputs("verbose is a number: 1 (or -v, --verbose) also reports the header's fields.\n",
               out);
    std::fputs(
        "Options: --start POS, --end POS (the first frame left out) or --frames N dump a slice;\n",
        out);
    std::fputs("  POS is a frame, or a time: 12.5s, 250ms, 1:02:03.5. --partial (-p) dumps data "
               "cut short\n",
               out);
    std::fputs(
        "  as far as it goes; --yes (-y) or --no (-n) answers the questions of a damaged file.\n",
        out);
    std::fputs("  --envelope N prints, for each run of N frames, each channel's smallest then "
               "largest value.\n",
               out);
    std::fputs("--info (-i) describes each file: its header, its chunks and metadata, whether it "
               "is decoded;\n",
               out);
    std::fputs("--json prints that as one JSON object a file, --peak adds each channel's peak,\n",
               out);
    std::fputs(
        "--levels its RMS, DC offset and clipped samples and the loudness (BS.1770, R 128).\n",
        out);
    std::fputs("A wavefile - is standard input; -- ends the options, before a file whose name "
               "begins with -.\n",
               out);
    std::fputs("See read_wav(1).\n", out);
}

// The slice's options into the request: false, said, where a position or a count cannot be
// read, or --end and --frames are both given.
bool read_slice(const scanned_options& options, std::size_t start, std::size_t end,
                std::size_t frames, dump_request& request)
{
    // start and end are indices into the option table of main, so comparing k with start chooses
    // both the word in the message and the field that is filled. An option that was not given
    // leaves its field unset.
    for (const std::size_t k : {start, end}) {
        const char* text = value_of(options, k);
        if (text == nullptr)
            continue;
        frame_position p;
        if (!read_position(text, p)) {
            std::fprintf(stderr,
                         "read_wav: cannot use --%s %s (a frame number, or a time: 12.5s, 250ms, "
                         "1:02:03.5)\n",
                         k == start ? "start" : "end", text);
            return false;
        }
        (k == start ? request.start : request.end) = p;
    }
    // The count goes through the same parser as a position, so "2s" parses well and has to be
    // turned down afterwards by its is_time flag.
    if (const char* text = value_of(options, frames)) {
        frame_position p;
        if (!read_position(text, p) || p.is_time) {
            std::fprintf(stderr, "read_wav: cannot use --frames %s (a number of frames)\n", text);
            return false;
        }
        request.count = p.frame;
    }
    // Checked after the parsing, so a malformed value is reported before this conflict.
    if (request.end && request.count) {
        std::fputs("read_wav: --end and --frames both end the slice: give one\n", stderr);
        return false;
    }
    return true;
}

// The status of a run whose output has all been written: ok, unless a write failed.
int output_status()
{
    // Output is buffered, so a full disk may show only at the flush. The ferror test catches a
    // write that failed earlier even if this last flush succeeds.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("cannot write standard output\n", stderr);
        return status_output_failed;
    }
    return status_ok;
}

// read_wav --info FILE...: the header report of each, without a question; a file that
// cannot be read gets its message, the others are still reported. With a slice, the peaks are
// those of its frames.
int report_on(char** paths, int count, bool json, bool peaks, bool levels,
              const dump_request& slice)
{
    // Failures are remembered rather than returned at once, so the loop goes on to the remaining
    // files and the status is worked out after it.
    bool failed = false;
    bool bad_slice = false;
    bool first = true;
    // One set of options serves every file. The span keeps positions as they were typed, since a
    // time cannot become a frame before a file's rate is known.
    wavetools::describe_options options;
    options.peaks = peaks;
    options.levels = levels;
    options.span = span_of(slice.start, slice.end, slice.count);
    options.threads = unsigned(work_threads());
    options.spill_folder = temporary_folder();
    for (int i = 0; i < count; ++i) {
        const char* path = paths[i];
        wavetools::description d;
        const wavetools::error e = std::strcmp(path, "-") == 0
                                       ? wavetools::describe_file(stdin, d, options)
                                       : wavetools::describe(path, d, options);
        if (e) {
            // message_of gives an empty text for some faults, such as a declined question; the
            // JSON form then falls back to a fixed phrase so that its error is never blank.
            const std::string message = message_of(e);
            std::fprintf(stderr, "%scannot read wave file %s\n", message.c_str(), path);
            failed = true;
            // A line an input, so that a batch pairs them: this one with its error.
            if (json)
                print_error_json(stdout, path, message.empty() ? "cannot read wave file" : message);
            continue;
        }
        // A slice that ends before it starts is refused; a file too short for it is reported
        // all the same, with the slice's refusal as its error, and nothing measured.
        std::string error;
        // The slice matters only where samples are measured. A file with a refusal skips these
        // checks and is still reported below.
        if (peaks && !d.refusal) {
            // A time is resolved for each file with its own rate: a start of 2s is frame 88200 at
            // 44100 Hz but frame 16000 at 8000 Hz.
            const wavetools::frame_range frames = wavetools::frames_of(options.span, d.rate);
            const std::uint64_t from = frames.first;
            // Only an explicit --end can come before the start, so the order is not checked for
            // --frames or for a slice left open.
            const std::string order = slice.end ? slice_order_problem(from, frames.end) : "";
            if (!order.empty()) {
                std::fputs(order.c_str(), stderr);
                bad_slice = true;
                continue;
            }
            error = slice_start_refusal(from, d.frames_held);
            if (!error.empty()) {
                std::fprintf(stderr, "read_wav: %s\n", error.c_str());
                failed = true;
                // The figures are dropped so that the report does not show measurements next to
                // the error that says the slice could not be used.
                d.peaks.clear();
                d.levels.clear();
                d.loudness.reset();
            }
        }
        // A blank line separates text reports. The flag changes only once a report is about to be
        // printed, so files that failed earlier leave no blank line at the top. JSON output gets
        // no separator.
        if (!json && !first)
            std::fputc('\n', stdout);
        first = false;
        if (json)
            print_header_json(stdout, path, d, error);
        else
            print_header_report(stdout, path, d, error);
    }
    // The worst news wins: a failed write hides everything else, a slice in the wrong order comes
    // next, then an unreadable file. With one bad slice and one missing file the status is 64, not
    // 2.
    const int written = output_status();
    return written != status_ok ? written
           : bad_slice          ? status_usage
           : failed             ? status_unreadable
                                : status_ok;
}

} // namespace

int main(int argc, char** argv)
{
    // A program can be started with an empty argument list, where argv[0] is null and must not
    // reach a %s.
    const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "read_wav";
    // Each enumerator is the index of its entry in words below. Both lists must keep the same
    // order, or given and value_of would look up another option.
    enum {
        help,
        help_long,
        version,
        info,
        json,
        peak,
        partial,
        yes,
        no,
        verbose,
        start,
        end,
        frames,
        levels,
        envelope
    };
    // An entry holds the long name, the short letter and whether a value follows; nullptr or 0
    // means that form does not exist. The short -h and the long --help are separate entries, hence
    // the two tests further down.
    constexpr option_word words[] = {
        {nullptr, 'h'},      {"help", 0},      {"version", 0},       {"info", 'i'},
        {"json", 0},         {"peak", 0},      {"partial", 'p'},     {"yes", 'y'},
        {"no", 'n'},         {"verbose", 'v'}, {"start", 0, true},   {"end", 0, true},
        {"frames", 0, true}, {"levels", 0},    {"envelope", 0, true}};
    const scanned_options options = scan_options(argc, argv, words, std::size(words), "read_wav");
    if (!options.ok) {
        print_usage(stderr, name);
        return status_usage;
    }
    // Answered before the arguments are counted or the slice is read, so --help works without a
    // file.
    if (given(options, help) || given(options, help_long)) {
        print_usage(stdout, name);
        return output_status();
    }
    if (given(options, version)) {
        std::printf("read_wav %s\n", WAVETOOLS_VERSION);
        return output_status();
    }
    // What follows the options: files only with --info, otherwise the file, the canal and perhaps
    // a verbose number.
    char** arguments = argv + options.first_argument;
    const int count = argc - options.first_argument;
    dump_request request;
    // Read before the two modes part, so a bad position gives the same message and status in both.
    if (!read_slice(options, start, end, frames, request))
        return status_usage;
    const bool sliced = request.start || request.end || request.count;
    if (const char* text = value_of(options, envelope)) {
        frame_position p;
        // Zero has to be refused, because an envelope of 0 in the request stands for no envelope
        // at all; the --info branch tests it that way.
        if (!read_position(text, p) || p.is_time || p.frame == 0) {
            std::fprintf(stderr,
                         "read_wav: cannot use --envelope %s (a number of frames, 1 or more)\n",
                         text);
            return status_usage;
        }
        request.envelope = p.frame;
    }
    // From here the --info mode runs on its own and returns; what comes after this block concerns
    // dumps only.
    if (given(options, info)) {
        if (request.envelope != 0) {
            std::fputs("read_wav: --envelope goes with a dump, not with --info\n", stderr);
            return status_usage;
        }
        if (count < 1) {
            print_usage(stderr, name);
            return status_usage;
        }
        // Asking for levels turns the peaks on too, and report_on checks the slice only when peaks
        // are on.
        const bool peaks = given(options, peak) || given(options, levels);
        // Without measurements a slice would have nothing to act on in a header report, so it is
        // refused rather than ignored.
        if (sliced && !peaks) {
            std::fputs("read_wav: --start, --end and --frames go with a dump, or with --info "
                       "--peak\n",
                       stderr);
            return status_usage;
        }
        return report_on(arguments, count, given(options, json), peaks, given(options, levels),
                         request);
    }
    // Only the first option found is named: --json with --peak complains of --json.
    if (given(options, json) || given(options, peak) || given(options, levels)) {
        std::fprintf(stderr, "read_wav: %s goes with --info\n",
                     given(options, json)   ? "--json"
                     : given(options, peak) ? "--peak"
                                            : "--levels");
        print_usage(stderr, name);
        return status_usage;
    }
    if (count < 2) {
        print_usage(stderr, name);
        return status_usage;
    }
    if (given(options, yes) && given(options, no)) {
        std::fputs("read_wav: --yes and --no answer the questions both ways: give one\n", stderr);
        return status_usage;
    }
    // With neither option the policy is to ask. The conflict was refused just above, so the order
    // of these tests does not matter.
    request.answers = given(options, yes)  ? answer_policy::yes
                      : given(options, no) ? answer_policy::no
                                           : answer_policy::ask;
    request.verbose = given(options, verbose) ? 1 : 0;
    request.path = arguments[0];
    request.partial = given(options, partial);
    // The match is exact: "All" is not taken for "all" and goes on to be read as a number, which
    // fails.
    request.every_channel = std::strcmp(arguments[1], "all") == 0;
    if (!request.every_channel) {
        // The reading is lenient: "1x" gives channel 1, while "x" has no digits and ends with
        // status 1. The number is not compared with the file's channels here, as no file has been
        // opened yet.
        const leading_int canal = read_leading_int(arguments[1]);
        if (!canal.has_digits || canal.overflow) {
            std::fprintf(stderr, "cannot read canal value %s\n", arguments[1]);
            return status_bad_canal;
        }
        request.canal = canal.value;
    }
    // A third argument replaces the level set by -v only if it is a non-zero number in range. "2"
    // gives 2; "0" or a word leaves the level as it was.
    if (count > 2) {
        const leading_int flag = read_leading_int(arguments[2]);
        if (flag.has_digits && !flag.overflow && flag.value != 0)
            request.verbose = flag.value;
    }

    // Done before the dump, which sends its text through this stream.
    widen_pipe(stdout);
    const dump_status status = dump_path(request, stdout);
    if (status == dump_status::bad_slice)
        return status_usage;
    if (status == dump_status::unreadable) {
        std::fprintf(stderr, "cannot read canal wave file %s\n", request.path);
        return status_unreadable;
    }
    if (status == dump_status::output_failed) {
        std::fputs("cannot write standard output\n", stderr);
        return status_output_failed;
    }
    // The dump may have succeeded with text still in the buffer, so the final flush decides the
    // status.
    return output_status();
}
