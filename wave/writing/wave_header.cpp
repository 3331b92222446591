// The header a writer writes, as the options and the sizes say.
#include "writing/wave_header.h"

#include "base/le_bytes.h"
#include "base/reader_voice.h"

#include <iterator>

using wavetools::errc;
using wavetools::fault;
using wavetools::sample_format;
using wavetools::writer_options;

namespace wave_detail
{

namespace
{

constexpr std::uint32_t ds64_body = 28; // RIFF size, data size, sample count, table length
constexpr std::uint32_t placeholder = 0xFFFFFFFFu;
constexpr std::uint16_t format_pcm = 1;
constexpr std::uint16_t format_float = 3;
constexpr std::uint16_t format_extensible = 0xFFFE;

bool is_float(sample_format f)
{
    return f == sample_format::float32 || f == sample_format::float64;
}

void put16(std::vector<unsigned char>& b, std::uint32_t v)
{
    unsigned char x[2];
    put_le16(x, std::uint16_t(v));
    b.insert(b.end(), x, x + 2);
}

void put32(std::vector<unsigned char>& b, std::uint32_t v)
{
    unsigned char x[4];
    put_le32(x, v);
    b.insert(b.end(), x, x + 4);
}

void put64(std::vector<unsigned char>& b, std::uint64_t v)
{
    put32(b, std::uint32_t(v));
    put32(b, std::uint32_t(v >> 32));
}

void put_tag(std::vector<unsigned char>& b, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(tag[i]));
}

// The speakers of the usual layout of n channels, where the caller names none: the layouts
// of WAVE_FORMAT_EXTENSIBLE's own examples up to 7.1 (quad FL FR BL BR, 5.0, 5.1, 6.1, 7.1),
// past that the first n of its 18 positions, and all 18 for more channels than it has.
std::uint32_t speakers_of(std::uint32_t channels)
{
    static constexpr std::uint32_t usual[] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};
    if (channels < std::size(usual))
        return usual[channels];
    return channels < 18 ? (std::uint32_t{1} << channels) - 1 : 0x3FFFF;
}

// Whether the header keeps room for ds64: always, but where the frames were announced and
// their sizes fit RIFF's 32 bits: the RIFF size counts the header past its own 8 bytes, the
// data and its pad byte.
bool keeps_ds64_room(const writer_options& o, std::uint64_t header_bytes)
{
    if (!o.frames)
        return true;
    const std::uint64_t data = *o.frames * o.channels * bytes_of(o.format);
    return data + (data & 1u) + (header_bytes - 8) > 0xFFFFFFFFu;
}

} // namespace

wavetools::error check_options(const writer_options& o)
{
    wavetools::error e;
    const std::uint64_t width = bytes_of(o.format);
    if (o.channels < 1) {
        e = fault_of(errc::bad_argument, fault::bad_channels);
        e.found = o.channels;
    } else if (o.rate < 1) {
        e = fault_of(errc::bad_argument, fault::bad_rate);
    } else if (unsigned(o.format) > unsigned(sample_format::float64)) {
        e = fault_of(errc::bad_argument, fault::bad_format);
        e.found = unsigned(o.format);
    } else if (o.channels * width > 0xFFFF) {
        e = fault_of(errc::bad_argument, fault::frame_too_wide);
        e.found = o.channels * width;
    } else if (o.frames && *o.frames > (std::uint64_t{1} << 62) / (o.channels * width)) {
        e = fault_of(errc::bad_argument, fault::too_many_frames);
        e.found = *o.frames;
        e.expected = (std::uint64_t{1} << 62) / (o.channels * width);
    }
    return e;
}

std::vector<unsigned char> wave_header_bytes(const writer_options& o, std::uint64_t frames,
                                             std::uint64_t data_bytes, bool final_sizes)
{
    const unsigned width = bytes_of(o.format);
    // The plain header serves one or two channels of any width, as libsndfile writes it;
    // EXTENSIBLE takes more, or speakers of the caller's.
    const bool extensible = o.channels > 2 || o.channel_mask.has_value();
    const std::uint16_t code = extensible           ? format_extensible
                               : is_float(o.format) ? format_float
                                                    : format_pcm;
    const std::uint32_t fmt_size = extensible ? 40 : is_float(o.format) ? 18 : 16;
    // Every format but plain PCM has its count of frames in a fact chunk.
    const bool fact = is_float(o.format) || extensible;
    const std::uint64_t pad = data_bytes & 1u;
    std::vector<unsigned char> b;
    const std::uint64_t plain_bytes = 12 + 8 + fmt_size + (fact ? 12 : 0) + 8;
    const bool room = keeps_ds64_room(o, plain_bytes);
    const std::uint64_t header_bytes = plain_bytes + (room ? 8 + ds64_body : 0);
    const std::uint64_t riff = header_bytes - 8 + data_bytes + pad;
    const bool rf64 = final_sizes && (riff > 0xFFFFFFFFu || data_bytes > 0xFFFFFFFFu);
    put_tag(b, rf64 ? "RF64" : "RIFF");
    put32(b, !final_sizes || rf64 ? placeholder : std::uint32_t(riff));
    put_tag(b, "WAVE");
    if (room) {
        put_tag(b, rf64 ? "ds64" : "JUNK");
        put32(b, ds64_body);
        if (rf64) {
            put64(b, riff);
            put64(b, data_bytes);
            put64(b, frames);
            put32(b, 0);
        } else {
            b.resize(b.size() + ds64_body, 0);
        }
    }
    put_tag(b, "fmt ");
    put32(b, fmt_size);
    put16(b, code);
    put16(b, o.channels);
    put32(b, o.rate);
    const std::uint32_t block = o.channels * width;
    put32(b, std::uint32_t(std::uint64_t{o.rate} * block)); // as the field holds it
    put16(b, block);
    put16(b, 8 * width);
    if (fmt_size > 16)
        put16(b, extensible ? 22 : 0);
    if (extensible) {
        put16(b, 8 * width); // valid bits
        put32(b, o.channel_mask.value_or(speakers_of(o.channels)));
        put16(b, is_float(o.format) ? format_float : format_pcm);
        static constexpr unsigned char tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        b.insert(b.end(), tail, tail + 14);
    }
    if (fact) {
        put_tag(b, "fact");
        put32(b, 4);
        put32(b, !final_sizes || frames > 0xFFFFFFFFu ? placeholder : std::uint32_t(frames));
    }
    put_tag(b, "data");
    put32(b, !final_sizes || rf64 ? placeholder : std::uint32_t(data_bytes));
    return b;
}

} // namespace wave_detail
