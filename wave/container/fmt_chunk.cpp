#include "container/fmt_chunk.h"

#include "base/le_bytes.h"
#include "codecs/adpcm.h"
#include "io/header_fields.h"

#include <algorithm>
#include <cstring>
#include <string>

using wavetools::errc;
using wavetools::fault;

namespace wave_detail
{

namespace
{

struct guid_format {
    unsigned char guid[16];
    std::uint16_t format;
};

// The sub-formats of WAVE_FORMAT_EXTENSIBLE that hold PCM or float samples: the standard
// ones, and the ambisonic B-format ones.
constexpr guid_format known_sub_formats[] = {
    {{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B,
      0x71},
     format_pcm},
    {{0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B,
      0x71},
     format_float},
    {{0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xD3, 0x11, 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00,
      0x00},
     format_pcm},
    {{0x03, 0x00, 0x00, 0x00, 0x21, 0x07, 0xD3, 0x11, 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00,
      0x00},
     format_float},
};

// The last 14 bytes of every GUID of the standard family, whose first two bytes are a format
// code: KSDATAFORMAT_SUBTYPE_PCM is 1 in it, IEEE_FLOAT 3, ALAW 6, MULAW 7.
constexpr unsigned char standard_guid_tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The encoding an EXTENSIBLE header names: a known GUID's format, the code of any other
// GUID of the standard family (6 A-law, 7 mu-law, 2 ADPCM), and format_extensible itself for
// a GUID outside that family.
std::uint16_t sub_format(const unsigned char* guid)
{
    for (const guid_format& known : known_sub_formats)
        if (std::memcmp(known.guid, guid, 16) == 0)
            return known.format;
    if (std::memcmp(guid + 2, standard_guid_tail, sizeof standard_guid_tail) == 0)
        return get_le16(guid);
    return format_extensible;
}

// RIFX writes the extension's fields big-endian, turned here into RIFF's order. Its GUID comes
// in one of three orders: its fields Data1, Data2 and Data3 each big-endian, only its first 16
// bits (the format code) big-endian as sox writes it, or as RIFF's; the first that names a
// sub-format the reader decodes is taken.
void big_endian_extension(unsigned char* extension, std::size_t held)
{
    const auto swap = [](unsigned char* at, std::size_t n) { std::reverse(at, at + n); };
    const std::size_t fields[][2] = {{0, 2}, {2, 2}, {4, 4}}; // cbSize, valid bits, mask
    for (const auto& [at, n] : fields)
        if (at + n <= held)
            swap(extension + at, n);
    constexpr std::size_t guid_at = 8;
    if (held < guid_at + 16)
        return;
    unsigned char* guid = extension + guid_at;
    unsigned char orders[3][16];
    for (auto& order : orders)
        std::memcpy(order, guid, 16);
    swap(orders[0], 4);
    swap(orders[0] + 4, 2);
    swap(orders[0] + 6, 2);
    swap(orders[1], 2);
    for (const auto& order : orders)
        if (has_codec(sub_format(order))) {
            std::memcpy(guid, order, 16);
            return;
        }
}

// The fmt fields of a header, as an error's facts.
wavetools::fmt_fields fields_of(const wave_header& h, std::uint16_t format)
{
    wavetools::fmt_fields f;
    f.size = h.offset;
    f.audio_format = format;
    f.channels = h.channels;
    f.rate = h.rate;
    f.byte_rate = h.byte_rate;
    f.block_align = h.block;
    f.bits = h.bits;
    return f;
}

wavetools::error fmt_fault(const wave_header& h, std::uint16_t format, errc code, fault what,
                           std::uint64_t found = 0, std::uint64_t expected = 0)
{
    wavetools::error e = fault_of(code, what);
    e.fmt = fields_of(h, format);
    e.found = found;
    e.expected = expected;
    return e;
}

// What the header must hold before anything else is read or asked: a format and a width
// that a codec decodes, a block size that agrees with them, the channel asked for. Returns
// the failure of the first check that fails, none when all pass.
wavetools::error check_format(wave_header& h, std::uint16_t format, channel_choice channel,
                              bool big_endian)
{
    if (!has_codec(format) || (big_endian && !has_big_endian_codec(format)))
        return fmt_fault(h, format, errc::unsupported, fault::unsupported_format, format);
    h.encoding = find_codec(format, h.bits, big_endian);
    if (h.encoding == nullptr)
        return fmt_fault(h, format, errc::unsupported, fault::unsupported_bits, h.bits);
    const std::uint32_t block = expected_block(format, h.channels, h.bits);
    if (!is_block_format(format) && h.block != block)
        return fmt_fault(h, format, errc::inconsistent, fault::block_align, h.block, block);
    if (channel.every ? h.channels == 0 : channel.canal < 0 || channel.canal >= h.channels) {
        wavetools::error e = fmt_fault(h, format, errc::inconsistent,
                                       channel.every ? fault::no_channels : fault::no_such_channel);
        e.channel = channel.every ? 0 : channel.canal;
        return e;
    }
    return {};
}

// The rules of the ADPCM layouts: the samples per block the extension declares must be those
// of the block size, and Microsoft's coefficient table must hold at least the standard seven
// pairs. Sets up the layout; returns the failure of the first rule broken, none when none is.
wavetools::error check_blocks(wave_header& h, std::uint16_t format, const unsigned char* extension,
                              std::size_t held)
{
    const bool ms = format == format_ms_adpcm;
    const bool gsm = format == format_gsm610;
    const std::size_t least = ms ? 6 : 4;
    if (held < least)
        return fmt_fault(h, format, errc::unsupported, fault::extension_too_short);
    block_layout& l = h.layout;
    l.channels = h.channels;
    l.block_bytes = h.block;
    const std::uint32_t declared = get_le16(extension + 2);
    if (gsm) {
        // Microsoft's layout, the only one writers make: one channel, two frames a block.
        l.frames_per_block = gsm_frames_per_block;
        if (declared != gsm_frames_per_block || h.block != gsm_block_bytes || h.channels != 1)
            return fmt_fault(h, format, errc::inconsistent, fault::block_frames, declared,
                             gsm_frames_per_block);
        return {};
    }
    l.frames_per_block =
        ms ? ms_frames_per_block(h.block, h.channels) : ima_frames_per_block(h.block, h.channels);
    if (l.frames_per_block == 0 || l.frames_per_block != declared)
        return fmt_fault(h, format, errc::inconsistent, fault::block_frames, declared,
                         l.frames_per_block);
    if (ms) {
        l.coefficient_pairs = get_le16(extension + 4);
        if (l.coefficient_pairs < 7 || l.coefficient_pairs > block_layout::most_coefficient_pairs ||
            held < 6 + 4u * l.coefficient_pairs)
            return fmt_fault(h, format, errc::inconsistent, fault::coefficients,
                             l.coefficient_pairs);
        for (std::size_t i = 0; i < 2u * l.coefficient_pairs; ++i)
            l.coefficients[i] = as_signed16(get_le16(extension + 6 + 2 * i));
    }
    return {};
}

} // namespace

// The fmt chunk once its tag is read: 16 bytes of fields, then any extension (the sub-format
// of WAVE_FORMAT_EXTENSIBLE is read from it, the rest skipped with the pad byte).
bool read_fmt(byte_source& in, container_kind k, std::uint64_t size, std::int32_t verbose,
              channel_choice channel, wave_header& h, const chunk_visitor& visit)
{
    using wavetools::header_field;
    using wavetools::note_kind;
    h.offset = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(size);
    report(in, verbose, note_kind::fmt_size, h.offset);
    if (h.offset < 16) {
        raise(in.voice, fmt_fault(h, 0, errc::unsupported, fault::fmt_too_short));
        return false;
    }
    if (!read_u16(in, h.audio_format, header_field::audio_format) ||
        !read_u16(in, h.channels, header_field::channels))
        return false;
    report(in, verbose, note_kind::channels, h.channels);
    if (!read_u32(in, h.rate, header_field::rate))
        return false;
    report(in, verbose, note_kind::rate, h.rate);
    if (!read_u32(in, h.byte_rate, header_field::byte_rate))
        return false;
    report(in, verbose, note_kind::byte_rate, h.byte_rate);
    if (!read_u16(in, h.block, header_field::block_align))
        return false;
    report(in, verbose, note_kind::block_align, h.block);
    if (!read_u16(in, h.bits, header_field::bits))
        return false;
    report(in, verbose, note_kind::bits, h.bits);

    // The extension: for EXTENSIBLE cbSize, valid bits, channel mask, then the sub-format
    // GUID; for ADPCM cbSize, the samples per block, and for Microsoft's the coefficients.
    constexpr std::size_t guid_at = 8;
    unsigned char extension[6 + 4 * block_layout::most_coefficient_pairs];
    const std::uint64_t extension_size = size - 16u;
    const std::size_t held = extension_size < sizeof extension ? extension_size : sizeof extension;
    if (extension_size > 0) {
        report(in, verbose, note_kind::fmt_extension, h.offset - 16u);
        const std::uint64_t at = in.offset;
        if (read_bytes(in, extension, held) != held ||
            !skip_bytes(in, chunk_span(k, size) - 16 - held)) {
            raise_field(in, header_field::fmt_extension, at);
            return false;
        }
        if (k == container_kind::rifx)
            big_endian_extension(extension, held);
    }
    std::uint16_t format = h.audio_format;
    if (format == format_extensible && held >= guid_at + 16)
        format = sub_format(extension + guid_at);
    if (h.audio_format == format_extensible && held >= guid_at) {
        h.extensible_fields = true;
        h.valid_bits = get_le16(extension + 2);
        h.channel_mask = get_le32(extension + 4);
    }
    wavetools::error refusal = check_format(h, format, channel, k == container_kind::rifx);
    // ADPCM's layout is that of its plain header: inside an EXTENSIBLE one it is not decoded.
    if (!refusal && is_block_format(format))
        refusal =
            h.audio_format == format_extensible
                ? fmt_fault(h, h.audio_format, errc::unsupported, fault::unsupported_format, format)
                : check_blocks(h, format, extension, held);
    // A header refused is no header to decode, even where a report walks on past it.
    if (refusal)
        h.encoding = nullptr;
    if (refusal)
        refusal = with_words(std::move(refusal));
    if (visit.on_format != nullptr)
        visit.on_format(visit.user, format, h.channels, refusal);
    if (!refusal || visit.reports)
        return true;
    raise(in.voice, std::move(refusal));
    return false;
}

} // namespace wave_detail
