// Encodes a WAV file's frames into another encoding through the library, for the encoders'
// benchmark: read as 16-bit values in blocks of 4096 frames, written in the encoding.
// Usage: library_write mu-law|a-law|ima-adpcm|ms-adpcm|gsm IN OUT
#include "wavetools/reader.hpp"
#include "wavetools/writer.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 64;
    const std::string name = argv[1];
    wavetools::writer_options o;
    o.format = name == "mu-law"      ? wavetools::sample_format::mu_law
               : name == "a-law"     ? wavetools::sample_format::a_law
               : name == "ima-adpcm" ? wavetools::sample_format::ima_adpcm
               : name == "ms-adpcm"  ? wavetools::sample_format::ms_adpcm
                                     : wavetools::sample_format::gsm610;
    wavetools::reader r = wavetools::reader::open(argv[2]);
    if (!r.is_open())
        return 1;
    o.channels = r.format().channels;
    o.rate = r.format().rate;
    o.frames = r.frames();
    wavetools::writer w = wavetools::writer::create(argv[3], o);
    std::vector<std::int16_t> frames(4096 * std::size_t(o.channels));
    while (const std::size_t n = r.read(frames.data(), 4096))
        if (!w.write(frames.data(), n))
            break;
    if (!w.finish()) {
        std::fprintf(stderr, "%s\n", w.error().message.c_str());
        return 1;
    }
    return 0;
}
