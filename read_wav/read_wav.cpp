// read_wav: one channel of a WAV file, or all of them, as text: a header line then one frame
// a line.
#include "channel_dump.h"
#include "header_report.h"
#include "leading_number.h"
#include "wave_stuff.h"

#include <cstdio>
#include <cstring>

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
    std::fprintf(out, "Example %s d:\\low.wav 1\n", name);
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

// read_wav --info FILE: the header report, without a question.
int report_on(const char* path)
{
    wave_file input;
    wave_description d;
    if (!open_wave_file(path, input) || !describe_wave(input.file, wave_input::regular_file, d)) {
        std::fprintf(stderr, "cannot read wave file %s\n", path);
        return status_unreadable;
    }
    print_header_report(stdout, path, d);
    return output_status();
}

} // namespace

int main(int argc, char** argv)
{
    const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "read_wav";
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        print_usage(stdout, name);
        return output_status();
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("read_wav %s\n", WAVETOOLS_VERSION);
        return output_status();
    }
    if (argc < 3) {
        print_usage(stderr, name);
        return status_usage;
    }
    if (std::strcmp(argv[1], "--info") == 0 || std::strcmp(argv[1], "-i") == 0)
        return report_on(argv[2]);
    dump_request request;
    request.path = argv[1];
    request.every_channel = std::strcmp(argv[2], "all") == 0;
    if (!request.every_channel) {
        const leading_int canal = read_leading_int(argv[2]);
        if (!canal.has_digits || canal.overflow) {
            std::fprintf(stderr, "cannot read canal value %s\n", argv[2]);
            return status_bad_canal;
        }
        request.canal = canal.value;
    }
    if (argc > 3) {
        const leading_int flag = read_leading_int(argv[3]);
        if (flag.has_digits && !flag.overflow)
            request.verbose = flag.value;
    }

    wave_file input;
    const dump_status status = open_wave_file(request.path, input)
                                   ? dump_wave(input.file, input.answers, request, stdout)
                                   : dump_status::unreadable;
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
