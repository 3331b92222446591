// The floor under read_wav that reads the file too: what a dump costs at the least.
// Reads a WAV file with a 44-byte header in 64 KiB blocks and prints channel 0 of each frame
// (with "all", every channel of each frame, separated by spaces) with std::to_chars, one frame
// a line, and nothing else: no header walk, no checks, no array.
//   floor_read_dump FILE CHANNELS BYTES_PER_SAMPLE [all]   (2 or 3 bytes)
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 4)
        return 64;
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr)
        return 66;
    const long channels = std::strtol(argv[2], nullptr, 10);
    const long width = std::strtol(argv[3], nullptr, 10);
    const long printed = argc > 4 && std::strcmp(argv[4], "all") == 0 ? channels : 1;
    const std::size_t frame = std::size_t(channels * width);
    if (frame == 0 || std::fseek(in, 44, SEEK_SET) != 0)
        return 65;
    static unsigned char block[1 << 16];
    static char out[1 << 16];
    const std::size_t per_read = sizeof block / frame * frame;
    std::size_t used = 0;
    std::size_t got;
    while ((got = std::fread(block, 1, per_read, in)) >= frame) {
        for (std::size_t at = 0; at + frame <= got; at += frame) {
            if (sizeof out - used < std::size_t(12 * printed)) {
                std::fwrite(out, 1, used, stdout);
                used = 0;
            }
            for (long c = 0; c < printed; ++c) {
                const unsigned char* p = block + at + c * width;
                const std::int32_t value = width == 2 ? std::int16_t(p[0] | (p[1] << 8))
                                                      : std::int32_t((std::uint32_t(p[0]) << 8) |
                                                                     (std::uint32_t(p[1]) << 16) |
                                                                     (std::uint32_t(p[2]) << 24)) /
                                                            256;
                char* end = std::to_chars(out + used, out + sizeof out, value).ptr;
                *end++ = c + 1 < printed ? ' ' : '\n';
                used = std::size_t(end - out);
            }
        }
    }
    std::fwrite(out, 1, used, stdout);
    std::fclose(in);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
