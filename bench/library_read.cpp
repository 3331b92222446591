// Reads a whole WAV file into interleaved frames of one type, for the library's benchmark:
// through libwavetools, through libsndfile's sf_readf_*, or (the floor) its bytes alone into a
// buffer, in blocks of 4096 frames. Prints a checksum, so that nothing is left out; NaN when
// the file cannot be read.
// Usage: library_read wavetools|sndfile|floor short|int|float FILE
#include "wavetools/reader.hpp"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr std::size_t block = 4096;

template <typename T> double through_wavetools(const char* path)
{
    wavetools::reader r = wavetools::reader::open(path);
    if (!r.is_open())
        return std::nan("");
    std::vector<T> frames(block * r.format().channels);
    double sum = 0;
    while (const std::size_t n = r.read(frames.data(), block))
        sum += double(frames[0]) + double(frames[(n - 1) * r.format().channels]);
    return sum;
}

template <typename T> double through_sndfile(const char* path)
{
    SF_INFO info{};
    SNDFILE* sf = sf_open(path, SFM_READ, &info);
    if (sf == nullptr)
        return std::nan("");
    std::vector<T> frames(block * std::size_t(info.channels));
    double sum = 0;
    for (;;) {
        sf_count_t n = 0;
        if constexpr (std::is_same_v<T, short>)
            n = sf_readf_short(sf, frames.data(), block);
        else if constexpr (std::is_same_v<T, int>)
            n = sf_readf_int(sf, frames.data(), block);
        else
            n = sf_readf_float(sf, frames.data(), block);
        if (n <= 0)
            break;
        sum += double(frames[0]) + double(frames[std::size_t(n - 1) * std::size_t(info.channels)]);
    }
    sf_close(sf);
    return sum;
}

double floor_of(const char* path)
{
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return std::nan("");
    std::vector<unsigned char> bytes(block * 8);
    double sum = 0;
    while (const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), f))
        sum += bytes[0] + bytes[n - 1];
    std::fclose(f);
    return sum;
}

template <typename T> double read_with(const std::string& how, const char* path)
{
    return how == "wavetools" ? through_wavetools<T>(path) : through_sndfile<T>(path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 64;
    const std::string how = argv[1];
    const std::string type = argv[2];
    const double sum = how == "floor"    ? floor_of(argv[3])
                       : type == "short" ? read_with<short>(how, argv[3])
                       : type == "int"   ? read_with<int>(how, argv[3])
                                         : read_with<float>(how, argv[3]);
    std::printf("%.17g\n", sum);
    return std::isnan(sum) ? 1 : 0;
}
