#include "chunk_walk.h"

#include "le_bytes.h"
#include "leading_number.h"

#include <cstring>

namespace
{

void say(const char* text)
{
    std::fputs(text, stderr);
}

// Reads exactly n bytes; on a short read writes message and returns false.
bool read_field(std::FILE* in, unsigned char* bytes, std::size_t n, const char* message)
{
    if (std::fread(bytes, 1, n, in) == n)
        return true;
    say(message);
    return false;
}

bool read_u32(std::FILE* in, std::uint32_t& value, const char* message)
{
    unsigned char b[4];
    if (!read_field(in, b, 4, message))
        return false;
    value = get_le32(b);
    return true;
}

bool read_i32(std::FILE* in, std::int32_t& value, const char* message)
{
    std::uint32_t u = 0;
    if (!read_u32(in, u, message))
        return false;
    value = as_signed32(u);
    return true;
}

bool read_i16(std::FILE* in, std::int16_t& value, const char* message)
{
    unsigned char b[2];
    if (!read_field(in, b, 2, message))
        return false;
    value = as_signed16(get_le16(b));
    return true;
}

// Reads n bytes and drops them; false when the stream ends first.
bool skip_bytes(std::FILE* in, std::uint64_t n)
{
    unsigned char buffer[4096];
    while (n > 0) {
        const std::size_t k = n < sizeof buffer ? std::size_t(n) : sizeof buffer;
        if (std::fread(buffer, 1, k, in) != k)
            return false;
        n -= k;
    }
    return true;
}

void report(std::int32_t verbose, const char* format, std::uint32_t value)
{
    if (verbose != 0)
        std::fprintf(stderr, format, value);
}

void report_signed(std::int32_t verbose, const char* format, std::int32_t value)
{
    if (verbose != 0)
        std::fprintf(stderr, format, value);
}

using tag = unsigned char[4];

bool is(const tag t, const char* text)
{
    return std::memcmp(t, text, 4) == 0;
}

// A chunk once its tag is read: its size, and the bytes that follow it in the file, the pad
// byte of an odd size included.
struct chunk {
    std::uint32_t size = 0;
    std::uint64_t span() const { return std::uint64_t{size} + (size & 1u); }
};

// Chunks that hold no samples, skipped wherever they stand before the data.
constexpr const char* skipped_chunks[] = {
    "fact", "LIST", "list", "JUNK", "junk", "PAD ", "FLLR", "bext", "iXML", "axml", "cue ",
    "PEAK", "levl", "smpl", "inst", "acid", "cart", "id3 ", "ID3 ", "umid", "DISP", "plst",
    "labl", "ltxt", "note", "_PMX", "afsp", "chna", "minf", "elm1", "regn"};

bool is_skipped(const tag t)
{
    for (const char* id : skipped_chunks)
        if (is(t, id))
            return true;
    return false;
}

// Skips a metadata chunk whose tag has been read, with its pad byte.
bool skip_chunk(std::FILE* in, const tag t, std::int32_t verbose)
{
    chunk c;
    if (!read_u32(in, c.size, "could not read offset"))
        return false;
    if (is(t, "LIST")) {
        report(verbose, "found list block skipping %u bytes", c.size);
    } else if (verbose != 0) {
        char shown[5] = {};
        std::memcpy(shown, t, 4);
        std::fprintf(stderr, "found %s block skipping %u bytes", shown, c.size);
    }
    if (!skip_bytes(in, c.span())) {
        say("could not read data");
        return false;
    }
    return true;
}

// RF64 and BW64 put the 64-bit sizes in a ds64 chunk before fmt: the RIFF size, the data
// size, the sample count, then a table of other chunks' sizes.
bool read_ds64(std::FILE* in, std::int32_t verbose, wave_header& h)
{
    chunk c;
    if (!read_u32(in, c.size, "could not read offset"))
        return false;
    unsigned char fields[24];
    const std::size_t held = c.size < sizeof fields ? c.size : sizeof fields;
    if (std::fread(fields, 1, held, in) != held || !skip_bytes(in, c.span() - held)) {
        say("could not read data");
        return false;
    }
    if (held == sizeof fields) {
        h.has_ds64_size = true;
        h.ds64_data_size = get_le64(fields + 8);
        if (verbose != 0)
            std::fprintf(stderr, "found ds64 block DataSize %llu",
                         static_cast<unsigned long long>(h.ds64_data_size));
    }
    return true;
}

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
    const chunk fmt{h.offset};
    const std::uint64_t extension_size = fmt.size - 16u;
    const std::size_t held = extension_size < sizeof extension ? extension_size : sizeof extension;
    if (extension_size > 0) {
        report(verbose, "found fmt extension skipping %u bytes", fmt.size - 16u);
        if (std::fread(extension, 1, held, in) != held || !skip_bytes(in, fmt.span() - 16 - held)) {
            say("could not read fmt extension");
            return false;
        }
    }
    std::int16_t format = h.audio_format;
    if (format == format_extensible)
        format = held == sizeof extension ? sub_format(extension + guid_at) : format_extensible;
    return check_format(h, format, canal);
}

} // namespace

bool user_goes_on(std::FILE* answers)
{
    if (answers == nullptr)
        return false;
    const leading_int answer = read_leading_int(answers);
    return answer.has_digits && !answer.overflow && answer.value == 1;
}

bool walk_to_data(std::FILE* in, std::FILE* answers, std::int32_t canal, std::int32_t verbose,
                  wave_header& h)
{
    tag t;
    if (!read_field(in, t, 4, "could not read RIFF label"))
        return false;
    h.rf64 = is(t, "RF64") || is(t, "BW64");
    if (!is(t, "RIFF") && !h.rf64) {
        say("could not read RIFF tag");
        return false;
    }
    if (!read_u32(in, h.file_size, "could not read File size"))
        return false;
    report(verbose, "file size %u", h.file_size);
    if (!read_field(in, t, 4, "could not read WAVE label"))
        return false;
    if (!is(t, "WAVE")) {
        say("could not read WAVE tag");
        return false;
    }

    // Up to fmt: metadata, and in RF64 the ds64 chunk. Anything else is not a WAV file.
    for (;;) {
        if (!read_field(in, t, 4, "could not read fmt label"))
            return false;
        if (is(t, "fmt "))
            break;
        if (h.rf64 && is(t, "ds64")) {
            if (!read_ds64(in, verbose, h))
                return false;
        } else if (is_skipped(t)) {
            if (!skip_chunk(in, t, verbose))
                return false;
        } else {
            say("could not read fmt tag");
            return false;
        }
    }
    if (!read_fmt(in, verbose, canal, h))
        return false;

    // Up to data: metadata is skipped; any other chunk is taken as the data only when the
    // user says so (the way to recover a file whose data tag is damaged).
    for (;;) {
        if (!read_field(in, t, 4, "could not read data label"))
            return false;
        if (is(t, "data"))
            break;
        if (is_skipped(t)) {
            if (!skip_chunk(in, t, verbose))
                return false;
            continue;
        }
        char shown[5] = {};
        std::memcpy(shown, t, 4);
        std::fprintf(stderr,
                     "could not read data tag!\n read %s instead \ntype 1 to continue anything "
                     "else to stop",
                     shown);
        if (!user_goes_on(answers))
            return false;
        break;
    }
    std::uint32_t size = 0;
    if (!read_u32(in, size, "could not read datasize"))
        return false;
    h.data_size = size;
    if (size == 0xFFFFFFFFu) {
        if (h.has_ds64_size)
            h.data_size = h.ds64_data_size;
        else
            h.data_to_end = true;
    }
    return true;
}
