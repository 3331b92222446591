// wavedit: mends what read_wav finds. repair sets a file's sizes to what it holds, check lists
// its departures from the format, convert writes it in another encoding keeping its chunks,
// tag edits its INFO and bext, md5 signs and checks its audio.
#include "commands.h"

#include <cstdio>
#include <cstring>

namespace
{

void usage(std::FILE* out)
{
    std::fputs(
        "Usage: wavedit repair [--dry-run] [--keep-partial-block]\n"
        "                      [--like OTHER.wav | --format RATE,CHANNELS,BITS[,ENCODING]] "
        "FILE...\n"
        "       wavedit check [--json] FILE...\n"
        "       wavedit convert [--bits 8|16|24|32 | --float | --encoding NAME] [--partial]\n"
        "                       [--start POS] [--end POS | --frames N] IN OUT\n"
        "       wavedit tag [--set ID=TEXT] [--remove ID] [--bext FIELD=TEXT] [--bext-loudness]\n"
        "                   [--cue POS=LABEL] [--import TAG=FILE] [--export TAG=FILE] FILE\n"
        "       wavedit md5 [--embed | --verify] FILE...\n"
        "       wavedit -h | --help | --version\n"
        "IN and OUT may be - (standard input and output). See wavedit(1).\n",
        out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        usage(stderr);
        return status_usage;
    }
    const char* command = argv[1];
    if (std::strcmp(command, "-h") == 0 || std::strcmp(command, "--help") == 0) {
        usage(stdout);
        return std::fflush(stdout) == 0 ? status_ok : status_failed;
    }
    if (std::strcmp(command, "--version") == 0) {
        std::printf("wavedit %s\n", WAVETOOLS_VERSION);
        return std::fflush(stdout) == 0 ? status_ok : status_failed;
    }
    const struct {
        const char* name;
        int (*run)(int, char**);
    } commands[] = {{"repair", repair_command},
                    {"check", check_command},
                    {"convert", convert_command},
                    {"tag", tag_command},
                    {"md5", md5_command}};
    for (const auto& c : commands)
        if (std::strcmp(command, c.name) == 0)
            return c.run(argc - 1, argv + 1);
    std::fprintf(stderr, "wavedit: unknown command %s\n", command);
    usage(stderr);
    return status_usage;
}
