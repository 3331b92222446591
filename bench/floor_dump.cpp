// The floor under read_wav: format as many integers as the dump holds, one a line, into a
// large buffer written out block by block, and nothing else. The integers spread over the
// range of the file's sample width (16 bits unless a second argument says otherwise), so that
// they have as many digits as the dump's.
#include <charconv>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 64;
    const long count = std::strtol(argv[1], nullptr, 10);
    const long bits = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 16;
    const long range = 1L << bits;
    static char buffer[1 << 16];
    std::size_t used = 0;
    for (long i = 0; i < count; ++i) {
        if (sizeof buffer - used < 12) {
            std::fwrite(buffer, 1, used, stdout);
            used = 0;
        }
        const long value = (i * 7919) % range - range / 2; // spread over the whole range
        char* end = std::to_chars(buffer + used, buffer + sizeof buffer, int(value)).ptr;
        *end++ = '\n';
        used = std::size_t(end - buffer);
    }
    std::fwrite(buffer, 1, used, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
