#include "fmt_chunk.h"

#include "header_fields.h"
#include "le_bytes.h"

#include <cstring>

namespace
{

struct guid_format {
    unsigned char guid[16];
    std::int16_t format;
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

// The encoding an EXTENSIBLE header names; any other GUID gives the code in its first two
// bytes (7 for mu-law, 6 for A-law, 2 for ADPCM), which no codec has.
std::int16_t sub_format(const unsigned char* guid)
{
    for (const guid_format& known : known_sub_formats)
        if (std::memcmp(known.guid, guid, 16) == 0)
            return known.format;
    const std::int16_t code = as_signed16(get_le16(guid));
    return code == format_pcm || code == format_float ? format_extensible : code;
}

// What the header must hold before anything else is read or asked.
bool check_format(wave_header& h, std::int16_t format, std::int32_t canal)
{
    if (format != format_pcm && format != format_float) {
        std::fprintf(stderr, "unsupported Audio format %d", format);
        return false;
    }
    const std::int32_t block = expected_block(format, h.channels, h.bits);
    if (h.block != block) {
        std::fprintf(stderr,
                     "Byte per bloc pb!\nByte per bloc %d != NbrCanaux %d x Bitspersample %d/8",
                     h.block, h.channels, h.bits);
        return false;
    }
    h.encoding = find_codec(format, h.bits);
    if (h.encoding == nullptr) {
        std::fprintf(stderr, "unsupported BitsPerSamp %d", h.bits);
        return false;
    }
    if (canal < 0 || canal >= h.channels) {
        std::fprintf(stderr, "canal %d not found, NbrCanaux %d", canal, h.channels);
        return false;
    }
    return true;
}

} // namespace

// The fmt chunk once its tag is read: 16 bytes of fields, then any extension (the sub-format
// of WAVE_FORMAT_EXTENSIBLE is read from it, the rest skipped with the pad byte).
bool read_fmt(std::FILE* in, std::int32_t verbose, std::int32_t canal, wave_header& h)
{
    if (!read_u32(in, h.offset, "could not read offset"))
        return false;
    report(verbose, "offset %u", h.offset);
    if (h.offset < 16) {
        std::fprintf(stderr, "fmt chunk too short: offset %u", h.offset);
        return false;
    }
    if (!read_i16(in, h.audio_format, "could not read Audio format") ||
        !read_i16(in, h.channels, "could not read Nb. of canaux"))
        return false;
    report_signed(verbose, "NbrCanaux %d", h.channels);
    if (!read_i32(in, h.rate, "could not read Frequence"))
        return false;
    report_signed(verbose, "Frequence %d", h.rate);
    if (!read_i32(in, h.byte_rate, "could not read BytePerSec"))
        return false;
    report_signed(verbose, "BytePerSec %d", h.byte_rate);
    if (!read_i16(in, h.block, "could not read BytePerBloc"))
        return false;
    report_signed(verbose, "BytePerBloc %d", h.block);
    if (!read_i16(in, h.bits, "could not read BitsPerSamp"))
        return false;
    report_signed(verbose, "BitsPerSamp %d", h.bits);

    // The extension: cbSize, valid bits, channel mask, then the sub-format GUID.
    constexpr std::size_t guid_at = 8;
    unsigned char extension[guid_at + 16];
    const std::uint64_t extension_size = h.offset - 16u;
    const std::size_t held = extension_size < sizeof extension ? extension_size : sizeof extension;
    if (extension_size > 0) {
        report(verbose, "found fmt extension skipping %u bytes", h.offset - 16u);
        if (std::fread(extension, 1, held, in) != held ||
            !skip_bytes(in, chunk_span(h.offset) - 16 - held)) {
            say("could not read fmt extension");
            return false;
        }
    }
    std::int16_t format = h.audio_format;
    if (format == format_extensible)
        format = held == sizeof extension ? sub_format(extension + guid_at) : format_extensible;
    return check_format(h, format, canal);
}
