// read_wav: one channel of a WAV file, or all of them, as text: a header line then one frame
// a line.
#include "channel_dump.h"
#include "command_line.h"
#include "header_report.h"
#include "leading_number.h"
#include "output_pipe.h"
#include "wavetools/description.hpp"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#ifndef WAVETOOLS_VERSION
#define WAVETOOLS_VERSION "0"
#endif

namespace
{

constexpr int status_ok = 0;
constexpr int status_bad_canal = 1;
constexpr int status_unreadable = 2;
constexpr int status_output_failed = 3;
constexpr int status_usage = 64;

void print_usage(std::FILE* out, const char* name)
{
    std::fprintf(out, "Usage: %s wavefile canal [verbose]\n", name);
    std::fprintf(out, "Example %s sounds/low.wav 1\n", name);
    std::fprintf(out,
                 "       %s wavefile all [verbose]\n"
                 "       %s --info [--json] [--peak] wavefile...\n"
                 "       %s -h | --help | --version\n"
                 "canal is a channel counted from 0; all prints every channel of a frame on its "
                 "line.\n"
                 "--info (-i) describes each file: its header, its chunks and metadata, whether "
                 "it is decoded;\n"
                 "--json prints that as one JSON object a file, --peak adds each channel's "
                 "peak.\n"
                 "A wavefile - is standard input; -- ends the options, before a file whose name "
                 "begins with -.\n"
                 "See read_wav(1).\n",
                 name, name, name);
}

// The status of a run whose output has all been written: ok, unless a write failed.
int output_status()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("cannot write standard output\n", stderr);
        return status_output_failed;
    }
    return status_ok;
}

// read_wav --info FILE...: the header report of each, without a question; a file that
// cannot be read gets its message, the others are still reported.
int report_on(char** paths, int count, bool json, bool peaks)
{
    bool failed = false;
    bool first = true;
    for (int i = 0; i < count; ++i) {
        const char* path = paths[i];
        wavetools::description d;
        const wavetools::error e = std::strcmp(path, "-") == 0
                                       ? wavetools::describe_file(stdin, d, peaks)
                                       : wavetools::describe(path, d, peaks);
        if (e) {
            std::fprintf(stderr, "%scannot read wave file %s\n", e.message.c_str(), path);
            failed = true;
            // A line an input, so that a batch pairs them: this one with its error.
            if (json)
                print_error_json(stdout, path,
                                 e.message.empty() ? "cannot read wave file" : e.message);
            continue;
        }
        if (!json && !first)
            std::fputc('\n', stdout);
        first = false;
        if (json)
            print_header_json(stdout, path, d);
        else
            print_header_report(stdout, path, d);
    }
    const int written = output_status();
    return written != status_ok ? written : failed ? status_unreadable : status_ok;
}

} // namespace

int main(int argc, char** argv)
{
    const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "read_wav";
    enum { help, help_long, version, info, json, peak };
    constexpr option_word words[] = {{nullptr, 'h'}, {"help", 0}, {"version", 0},
                                     {"info", 'i'},  {"json", 0}, {"peak", 0}};
    const scanned_options options = scan_options(argc, argv, words, std::size(words), "read_wav");
    if (!options.ok) {
        print_usage(stderr, name);
        return status_usage;
    }
    if (given(options, help) || given(options, help_long)) {
        print_usage(stdout, name);
        return output_status();
    }
    if (given(options, version)) {
        std::printf("read_wav %s\n", WAVETOOLS_VERSION);
        return output_status();
    }
    char** arguments = argv + options.first_argument;
    const int count = argc - options.first_argument;
    if (given(options, info)) {
        if (count < 1) {
            print_usage(stderr, name);
            return status_usage;
        }
        return report_on(arguments, count, given(options, json), given(options, peak));
    }
    if (given(options, json) || given(options, peak)) {
        std::fprintf(stderr, "read_wav: %s goes with --info\n",
                     given(options, json) ? "--json" : "--peak");
        print_usage(stderr, name);
        return status_usage;
    }
    if (count < 2) {
        print_usage(stderr, name);
        return status_usage;
    }
    dump_request request;
    request.path = arguments[0];
    request.every_channel = std::strcmp(arguments[1], "all") == 0;
    if (!request.every_channel) {
        const leading_int canal = read_leading_int(arguments[1]);
        if (!canal.has_digits || canal.overflow) {
            std::fprintf(stderr, "cannot read canal value %s\n", arguments[1]);
            return status_bad_canal;
        }
        request.canal = canal.value;
    }
    if (count > 2) {
        const leading_int flag = read_leading_int(arguments[2]);
        if (flag.has_digits && !flag.overflow)
            request.verbose = flag.value;
    }

    widen_pipe(stdout);
    const dump_status status = dump_path(request, stdout);
    if (status == dump_status::unreadable) {
        std::fprintf(stderr, "cannot read canal wave file %s\n", request.path);
        return status_unreadable;
    }
    if (status == dump_status::output_failed) {
        std::fputs("cannot write standard output\n", stderr);
        return status_output_failed;
    }
    return output_status();
}
