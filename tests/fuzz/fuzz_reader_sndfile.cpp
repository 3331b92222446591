// Differential fuzz target: the reader and libsndfile open the same bytes. Wherever both give
// samples of the same kind, channel 0 must hold the same values in both.
#include "wave_stuff.h"

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

struct memory_file {
    const unsigned char* data;
    sf_count_t size;
    sf_count_t at;
};

sf_count_t length_of(void* user)
{
    return static_cast<memory_file*>(user)->size;
}

sf_count_t seek_to(sf_count_t offset, int whence, void* user)
{
    auto* m = static_cast<memory_file*>(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : m->size;
    const sf_count_t to = base + offset;
    if (to < 0 || to > m->size)
        return -1;
    m->at = to;
    return m->at;
}

sf_count_t read_into(void* out, sf_count_t count, void* user)
{
    auto* m = static_cast<memory_file*>(user);
    const sf_count_t n = count < m->size - m->at ? count : m->size - m->at;
    for (sf_count_t i = 0; i < n; ++i)
        static_cast<unsigned char*>(out)[i] = m->data[m->at + i];
    m->at += n;
    return n;
}

sf_count_t write_none(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t tell_at(void* user)
{
    return static_cast<memory_file*>(user)->at;
}

// libsndfile's int of an integer sample: left-justified in 32 bits, 8-bit ones made signed.
std::int64_t as_sndfile_int(double value, int subtype)
{
    const auto v = static_cast<std::int64_t>(value);
    switch (subtype) {
    case SF_FORMAT_PCM_U8:
        return (v - 128) * (std::int64_t{1} << 24);
    case SF_FORMAT_PCM_16:
        return v * (std::int64_t{1} << 16);
    case SF_FORMAT_PCM_24:
        return v * (std::int64_t{1} << 8);
    default:
        return v;
    }
}

bool same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<unsigned char> file(data, data + size);
    std::FILE* wav = fmemopen(file.data(), file.size(), "rb");
    if (wav == nullptr)
        return 0; // fmemopen refuses an empty buffer
    std::int32_t count = 0;
    std::int32_t rate = 0;
    // No answers: only a chunk tagged "data" is read as the samples, as libsndfile does.
    const sample_array ours = read_wave_stream(wav, nullptr, 0, 0, &count, &rate);
    std::fclose(wav);
    if (!ours)
        return 0;

    memory_file m{data, sf_count_t(size), 0};
    SF_VIRTUAL_IO io{length_of, seek_to, read_into, write_none, tell_at};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &m);
    if (sf == nullptr)
        return 0;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    const bool integer = subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_16 ||
                         subtype == SF_FORMAT_PCM_24 || subtype == SF_FORMAT_PCM_32;
    const bool comparable =
        (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64) &&
        info.channels > 0 && info.channels <= 64 &&
        ((ours.type == sample_type::int32 && integer) ||
         (ours.type == sample_type::float32 && subtype == SF_FORMAT_FLOAT) ||
         (ours.type == sample_type::float64 && subtype == SF_FORMAT_DOUBLE));
    if (comparable) {
        const sf_count_t frames = info.frames < count ? info.frames : count;
        const auto channels = std::size_t(info.channels);
        std::vector<int> ints(channels);
        std::vector<double> doubles(channels);
        for (sf_count_t f = 0; f < frames; ++f) {
            const double mine = ours.at(std::size_t(f));
            if (integer) {
                if (sf_readf_int(sf, ints.data(), 1) != 1)
                    break;
                if (as_sndfile_int(mine, subtype) != ints[0])
                    std::abort();
            } else {
                if (sf_readf_double(sf, doubles.data(), 1) != 1)
                    break;
                if (!same(mine, doubles[0]))
                    std::abort();
            }
        }
    }
    sf_close(sf);
    return 0;
}
