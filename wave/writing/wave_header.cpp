// The header a writer writes, as the options and the sizes say.
#include "writing/wave_header.h"

#include "base/byte_builder.h"
#include "base/le_bytes.h"
#include "base/reader_voice.h"
#include "codecs/adpcm.h"
#include "codecs/encoders.h"

#include <algorithm>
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
constexpr std::uint16_t format_ms_adpcm = 2;
constexpr std::uint16_t format_a_law = 6;
constexpr std::uint16_t format_mu_law = 7;
constexpr std::uint16_t format_ima_adpcm = 0x11;
constexpr std::uint16_t format_gsm610 = 0x31;
constexpr std::uint32_t gsm_block_bytes = 65; // two 260-bit frames, 320 samples
constexpr std::uint32_t gsm_block_frames = 320;

bool is_float(sample_format f)
{
    return f == sample_format::float32 || f == sample_format::float64;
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
    const std::uint64_t data = data_bytes_of(layout_of(o), *o.frames);
    return data + (data & 1u) + (header_bytes - 8) > 0xFFFFFFFFu;
}

// The frames a block of `bytes` holds for the ADPCM format, 0 where none.
std::uint32_t adpcm_frames(sample_format f, std::uint32_t bytes, std::uint16_t channels)
{
    return f == sample_format::ima_adpcm ? ima_frames_per_block(bytes, channels)
                                         : ms_frames_per_block(bytes, channels);
}

// The block size libsndfile gives by rate x channels, brought down to one the layout divides:
// IMA's blocks are a header and groups of 4 bytes a channel, Microsoft's a header of 7 bytes a
// channel and a nibble a sample; never past 65535 bytes.
std::uint32_t usual_block(sample_format f, std::uint32_t rate, std::uint16_t channels)
{
    const std::uint64_t product = std::uint64_t{rate} * channels;
    std::uint64_t bytes = product < 12000   ? 256
                          : product < 23000 ? 512
                          : product < 44000 ? 1024
                                            : 2048;
    const std::uint64_t unit = f == sample_format::ima_adpcm ? 4u * channels : channels;
    bytes = std::max<std::uint64_t>(bytes, 8u * channels); // a header and a group at least
    bytes = std::min<std::uint64_t>(bytes, 0xFFFF);
    bytes -= bytes % unit;
    return std::uint32_t(bytes);
}

bool frames_fit_16_bits(std::uint32_t frames)
{
    return frames >= 2 && frames <= 0xFFFF;
}

} // namespace

data_layout layout_of(const writer_options& o)
{
    data_layout l;
    switch (o.format) {
    case sample_format::float32:
    case sample_format::float64:
        l.tag = format_float;
        break;
    case sample_format::mu_law:
        l.tag = format_mu_law;
        break;
    case sample_format::a_law:
        l.tag = format_a_law;
        break;
    case sample_format::ima_adpcm:
        l.tag = format_ima_adpcm;
        break;
    case sample_format::ms_adpcm:
        l.tag = format_ms_adpcm;
        break;
    case sample_format::gsm610:
        l.tag = format_gsm610;
        break;
    default:
        l.tag = format_pcm;
        break;
    }
    if (o.format == sample_format::gsm610) {
        l.bits = 0;
        l.block_align = gsm_block_bytes;
        l.frames_per_block = gsm_block_frames;
    } else if (in_blocks(o.format)) {
        l.bits = 4;
        l.block_align = o.block_align.value_or(usual_block(o.format, o.rate, o.channels));
        l.frames_per_block = adpcm_frames(o.format, l.block_align, o.channels);
    } else {
        l.bits = std::uint16_t(8 * bytes_of(o.format));
        l.block_align = std::uint32_t(o.channels * bytes_of(o.format));
    }
    return l;
}

std::uint64_t data_bytes_of(const data_layout& l, std::uint64_t frames)
{
    if (l.frames_per_block <= 1)
        return frames * l.block_align;
    return (frames / l.frames_per_block + (frames % l.frames_per_block != 0)) * l.block_align;
}

wavetools::error check_options(const writer_options& o)
{
    wavetools::error e;
    if (o.channels < 1) {
        e = fault_of(errc::bad_argument, fault::bad_channels);
        e.found = o.channels;
        return e;
    }
    if (o.rate < 1)
        return fault_of(errc::bad_argument, fault::bad_rate);
    if (unsigned(o.format) > unsigned(sample_format::gsm610)) {
        e = fault_of(errc::bad_argument, fault::bad_format);
        e.found = unsigned(o.format);
        return e;
    }
    if (o.format == sample_format::gsm610 && o.channels > 1) {
        e = fault_of(errc::bad_argument, fault::codec_channels);
        e.found = o.channels;
        e.expected = 1;
        return e;
    }
    if (o.channel_mask && from_16_bits(o.format))
        return fault_of(errc::bad_argument, fault::mask_needs_pcm);
    if (o.block_align &&
        (o.format == sample_format::ima_adpcm || o.format == sample_format::ms_adpcm)) {
        if (*o.block_align > 0xFFFF ||
            !frames_fit_16_bits(adpcm_frames(o.format, *o.block_align, o.channels))) {
            e = fault_of(errc::bad_argument, fault::bad_block_align);
            e.found = *o.block_align;
            return e;
        }
    } else if (o.block_align) {
        return fault_of(errc::bad_argument, fault::bad_block_align);
    }
    const data_layout l = layout_of(o);
    if (in_blocks(o.format) && !o.block_align && !frames_fit_16_bits(l.frames_per_block)) {
        // Too many channels for any block of 65535 bytes.
        e = fault_of(errc::bad_argument, fault::frame_too_wide);
        e.found = std::uint64_t{o.channels} * 8;
        return e;
    }
    if (!in_blocks(o.format) && l.block_align > 0xFFFF) {
        e = fault_of(errc::bad_argument, fault::frame_too_wide);
        e.found = l.block_align;
        return e;
    }
    const std::uint64_t most = (std::uint64_t{1} << 62) / l.block_align * l.frames_per_block;
    if (o.frames && *o.frames > most) {
        e = fault_of(errc::bad_argument, fault::too_many_frames);
        e.found = *o.frames;
        e.expected = most;
    }
    return e;
}

std::vector<unsigned char> wave_header_bytes(const writer_options& o, std::uint64_t frames,
                                             std::uint64_t data_bytes, bool final_sizes,
                                             const std::vector<unsigned char>& before,
                                             std::uint64_t after)
{
    const data_layout l = layout_of(o);
    // The plain header serves one or two channels of any width, as libsndfile writes it;
    // EXTENSIBLE takes more, or speakers of the caller's. The encodings of 16-bit values keep
    // their own tag, whatever the channels.
    const bool coded = from_16_bits(o.format);
    const bool extensible = !coded && (o.channels > 2 || o.channel_mask.has_value());
    const std::uint16_t code = extensible ? format_extensible : l.tag;
    // The fields' 16 bytes, then the extension's size and what it holds: G.711 nothing, IMA
    // and GSM the frames a block, Microsoft's ADPCM those and its coefficients.
    const std::uint32_t fmt_size = extensible                            ? 40
                                   : o.format == sample_format::ms_adpcm ? 50
                                   : in_blocks(o.format)                 ? 20
                                   : is_float(o.format) || coded         ? 18
                                                                         : 16;
    // Every format but plain PCM has its count of frames in a fact chunk.
    const bool fact = is_float(o.format) || extensible || coded;
    const std::uint64_t pad = data_bytes & 1u;
    std::vector<unsigned char> b;
    const std::uint64_t plain_bytes = 12 + 8 + fmt_size + (fact ? 12 : 0) + before.size() + 8;
    const bool room = keeps_ds64_room(o, plain_bytes);
    const std::uint64_t header_bytes = plain_bytes + (room ? 8 + ds64_body : 0);
    const std::uint64_t riff = header_bytes - 8 + data_bytes + pad + after;
    const bool rf64 = final_sizes && (riff > 0xFFFFFFFFu || data_bytes > 0xFFFFFFFFu);
    append_tag(b, rf64 ? "RF64" : "RIFF");
    append_le32(b, !final_sizes || rf64 ? placeholder : std::uint32_t(riff));
    append_tag(b, "WAVE");
    if (room) {
        append_tag(b, rf64 ? "ds64" : "JUNK");
        append_le32(b, ds64_body);
        if (rf64) {
            append_le64(b, riff);
            append_le64(b, data_bytes);
            append_le64(b, frames);
            append_le32(b, 0);
        } else {
            b.resize(b.size() + ds64_body, 0);
        }
    }
    append_tag(b, "fmt ");
    append_le32(b, fmt_size);
    append_le16(b, code);
    append_le16(b, o.channels);
    append_le32(b, o.rate);
    // Bytes a second: of the frames' bytes, or the blocks' share of them (as libsndfile
    // rounds it, down), as the field holds it.
    append_le32(b, std::uint32_t(std::uint64_t{o.rate} * l.block_align / l.frames_per_block));
    append_le16(b, l.block_align);
    append_le16(b, l.bits);
    if (fmt_size > 16)
        append_le16(b, std::uint16_t(fmt_size - 18));
    if (in_blocks(o.format))
        append_le16(b, l.frames_per_block);
    if (o.format == sample_format::ms_adpcm) {
        append_le16(b, 7);
        for (const auto& pair : ms_coefficients) {
            append_le16(b, std::uint16_t(pair[0]));
            append_le16(b, std::uint16_t(pair[1]));
        }
    }
    if (extensible) {
        append_le16(b, l.bits); // valid bits
        append_le32(b, o.channel_mask.value_or(speakers_of(o.channels)));
        append_le16(b, is_float(o.format) ? format_float : format_pcm);
        static constexpr unsigned char tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        b.insert(b.end(), tail, tail + 14);
    }
    if (fact) {
        append_tag(b, "fact");
        append_le32(b, 4);
        append_le32(b, !final_sizes || frames > 0xFFFFFFFFu ? placeholder : std::uint32_t(frames));
    }
    b.insert(b.end(), before.begin(), before.end());
    append_tag(b, "data");
    append_le32(b, !final_sizes || rf64 ? placeholder : std::uint32_t(data_bytes));
    return b;
}

} // namespace wave_detail
