// Differential fuzz target: the reader and libsndfile open the same bytes. Wherever both give
// samples of the same kind, channel 0 must hold the same values in both.
#include "classic/wave_stuff.h"
#include "wavetools/description.hpp"

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
    case SF_FORMAT_ULAW: // decoded to 16-bit values
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
        return v * (std::int64_t{1} << 16);
    case SF_FORMAT_PCM_24:
        return v * (std::int64_t{1} << 8);
    default:
        return v;
    }
}

constexpr const char* metadata_tags[] = {
    "fact", "LIST", "list", "junk", "PAD ", "FLLR", "bext", "iXML", "axml", "cue ",
    "PEAK", "levl", "smpl", "inst", "acid", "cart", "id3 ", "ID3 ", "umid", "DISP",
    "plst", "labl", "ltxt", "note", "_PMX", "afsp", "chna", "minf", "elm1", "regn"};

// libsndfile goes on past the first data chunk and may read from a later one; the reader stops
// at the first. Such inputs are left out of the comparison.
bool holds_one_data_tag(const unsigned char* data, std::size_t size)
{
    int tags = 0;
    for (std::size_t i = 0; i + 4 <= size; ++i)
        tags += data[i] == 'd' && data[i + 1] == 'a' && data[i + 2] == 't' && data[i + 3] == 'a';
    return tags == 1;
}

// libsndfile decodes Microsoft ADPCM with the standard coefficients whatever the fmt chunk
// declares; the reader takes the table the file declares, as sox does. Inputs with another
// table are left out of the comparison.
bool standard_ms_adpcm_table(const unsigned char* data, std::size_t size)
{
    static constexpr unsigned char standard[] = {
        7,    0,    0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xC0,
        0x00, 0x40, 0x00, 0xF0, 0x00, 0x00, 0x00, 0xCC, 0x01, 0x30, 0xFF, 0x88, 0x01, 0x18, 0xFF};
    for (std::size_t i = 0; i + 8 + 20 + sizeof standard <= size; ++i)
        if (std::memcmp(data + i, "fmt ", 4) == 0)
            return data[i + 8] != 2 || data[i + 9] != 0 ||
                   std::memcmp(data + i + 8 + 20, standard, sizeof standard) == 0;
    return true;
}

// libsndfile reads Wave64's WAVE_FORMAT_EXTENSIBLE as integer PCM whatever its sub-format
// (ffmpeg writes mu-law, A-law and float so, and decodes them as the reader does). Such inputs
// are left out of the comparison.
bool sndfile_misreads_w64_subformat(std::vector<unsigned char>& file)
{
    wavetools::description d;
    const bool walked = !wavetools::describe_memory(file.data(), file.size(), d);
    return walked && d.container == wavetools::container::w64 && d.extensible && d.sub_format != 1;
}

bool same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size)
{
    // libsndfile parses the metadata chunks it knows with sizes of its own (an acid chunk is
    // 24 bytes whatever it declares) and can loop for ever in a damaged LIST chunk; JUNK it
    // skips by its size, as the reader skips all of them. So every metadata tag becomes JUNK,
    // and both read the same bytes: the comparison is about the fmt chunk, sizes and samples.
    // Wave64 names its chunks by GUIDs, which the renaming would damage: it is left as it is.
    std::vector<unsigned char> file(input, input + size);
    const bool w64 = size >= 4 && std::memcmp(input, "riff", 4) == 0;
    for (std::size_t i = 0; !w64 && i + 4 <= size; ++i)
        for (const char* id : metadata_tags)
            if (std::memcmp(&file[i], id, 4) == 0)
                std::memcpy(&file[i], "JUNK", 4);
    const unsigned char* data = file.data();
    std::FILE* wav = fmemopen(file.data(), file.size(), "rb");
    if (wav == nullptr)
        return 0; // fmemopen refuses an empty buffer
    std::int32_t count = 0;
    std::int32_t rate = 0;
    // No answers: only a chunk tagged "data" is read as the samples, as libsndfile does.
    const sample_array ours = read_wave_stream(wav, nullptr, 0, 0, &count, &rate);
    std::fclose(wav);
    if (!ours || !holds_one_data_tag(data, size) || !standard_ms_adpcm_table(data, size) ||
        sndfile_misreads_w64_subformat(file))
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
                         subtype == SF_FORMAT_PCM_24 || subtype == SF_FORMAT_PCM_32 ||
                         subtype == SF_FORMAT_ULAW || subtype == SF_FORMAT_ALAW ||
                         subtype == SF_FORMAT_IMA_ADPCM || subtype == SF_FORMAT_MS_ADPCM ||
                         subtype == SF_FORMAT_GSM610;
    const bool comparable = (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX ||
                             major == SF_FORMAT_RF64 || major == SF_FORMAT_W64) &&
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
