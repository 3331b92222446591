#include "header_report.h"

#include <charconv>
#include <string>

namespace
{

struct format_name {
    std::uint16_t code;
    const char* name;
};

constexpr format_name format_names[] = {
    {1, "integer PCM"},     {2, "MS ADPCM"},      {3, "IEEE float"},    {6, "A-law"},
    {7, "mu-law"},          {17, "IMA ADPCM"},    {49, "GSM 6.10"},     {64, "G.721 ADPCM"},
    {80, "MPEG"},           {85, "MPEG layer 3"}, {100, "G.726 ADPCM"}, {0xF1AC, "FLAC"},
    {0xFFFE, "EXTENSIBLE"},
};

const char* name_of(std::uint16_t code)
{
    for (const format_name& f : format_names)
        if (f.code == code)
            return f.name;
    return "unknown";
}

// A tag as text: its printable bytes, '?' for the others.
std::string tag_text(const char* tag)
{
    std::string text(tag, 4);
    for (char& c : text)
        if (c < 0x20 || c > 0x7E)
            c = '?';
    return text;
}

// A message of the reader on one line.
std::string one_line(std::string text)
{
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

} // namespace

void print_header_report(std::FILE* out, const char* path, const wave_description& d)
{
    std::fprintf(out, "file: %s\n", path);
    std::fprintf(out, "container: %s\n", d.container);
    if (d.extensible)
        std::fprintf(out, "format: %s (65534, sub-format %u)\n", name_of(d.sub_format),
                     unsigned{d.sub_format});
    else
        std::fprintf(out, "format: %s (%u)\n", name_of(d.audio_format), unsigned{d.audio_format});
    std::fprintf(out, "channels: %u\n", unsigned{d.channels});
    std::fprintf(out, "rate: %u\n", d.rate);
    std::fprintf(out, "bits: %u\n", unsigned{d.bits});
    std::fprintf(out, "block: %u\n", unsigned{d.block});
    if (d.byte_rate_fixed && d.byte_rate != d.expected_byte_rate)
        std::fprintf(out, "byte rate: %u (rate x block is %u)\n", d.byte_rate,
                     d.expected_byte_rate);
    else
        std::fprintf(out, "byte rate: %u\n", d.byte_rate);
    if (!d.frames_known) {
        std::fputs("frames: unknown\nseconds: unknown\n", out);
    } else {
        std::fprintf(out, "frames: %llu", static_cast<unsigned long long>(d.frames));
        if (d.frames_held < d.frames)
            std::fprintf(out, " (the file holds %llu)",
                         static_cast<unsigned long long>(d.frames_held));
        if (d.rate == 0) {
            std::fputs("\nseconds: unknown\n", out);
        } else {
            char seconds[32];
            const double s = static_cast<double>(d.frames) / d.rate;
            *std::to_chars(seconds, seconds + sizeof seconds - 1, s).ptr = '\0';
            std::fprintf(out, "\nseconds: %s\n", seconds);
        }
    }
    for (const wave_chunk& c : d.chunks)
        std::fprintf(out, "chunk: %s %llu at %llu\n", tag_text(c.tag).c_str(),
                     static_cast<unsigned long long>(c.size),
                     static_cast<unsigned long long>(c.offset));
    if (d.chunks_unlisted > 0)
        std::fprintf(out, "chunks not listed: %llu\n",
                     static_cast<unsigned long long>(d.chunks_unlisted));
    if (d.refusal.empty())
        std::fputs("decoded: yes\n", out);
    else
        std::fprintf(out, "decoded: no (%s)\n", one_line(d.refusal).c_str());
}
