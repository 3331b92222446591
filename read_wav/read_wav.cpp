// read_wav: one channel of a PCM WAV file as text, a header line then one value per line.
#include "dump_format.h"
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

} // namespace

int main(int argc, char** argv)
{
    const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "read_wav";
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        print_usage(stdout, name);
        return status_ok;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("read_wav %s\n", WAVETOOLS_VERSION);
        return status_ok;
    }
    if (argc < 3) {
        print_usage(stderr, name);
        return status_usage;
    }
    const char* path = argv[1];
    const leading_int canal = read_leading_int(argv[2]);
    if (!canal.has_digits || canal.overflow) {
        std::fprintf(stderr, "cannot read canal value %s\n", argv[2]);
        return status_bad_canal;
    }
    std::int32_t verbose = 0;
    if (argc > 3) {
        const leading_int flag = read_leading_int(argv[3]);
        if (flag.has_digits && !flag.overflow)
            verbose = flag.value;
    }

    std::int32_t count = 0;
    std::int32_t rate = 0;
    const sample_array samples = read_wave_create_array(path, canal.value, verbose, &count, &rate);
    if (!samples) {
        std::fprintf(stderr, "cannot read canal wave file %s\n", path);
        return status_unreadable;
    }

    std::printf("%% %s wave file, canal %d, frequence %u, nb. of sample %d\n", path, canal.value,
                static_cast<std::uint32_t>(rate), count);
    if (!write_dump(stdout, samples, count) || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("cannot write standard output\n", stderr);
        return status_output_failed;
    }
    return status_ok;
}
