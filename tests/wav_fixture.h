// Building WAV files byte by byte, so that every test states the bytes it reads.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace wav_fixture
{

using bytes = std::vector<unsigned char>;

inline void add_tag(bytes& b, const std::string& tag)
{
    b.insert(b.end(), tag.begin(), tag.end());
}

inline void add_le16(bytes& b, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    b.push_back(static_cast<unsigned char>(u & 0xFF));
    b.push_back(static_cast<unsigned char>((u >> 8) & 0xFF));
}

inline void add_le32(bytes& b, std::int64_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>((u >> (8 * i)) & 0xFF));
}

inline void add(bytes& b, const bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}

inline void add_le64(bytes& b, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

// 16-bit samples, little-endian, in order.
inline bytes pcm16(std::initializer_list<std::int32_t> values)
{
    bytes b;
    for (std::int32_t v : values)
        add_le16(b, v);
    return b;
}

// The 24 bytes after the fields of a WAVE_FORMAT_EXTENSIBLE fmt chunk (size 40): cbSize 22,
// the valid bits, a channel mask, then the sub-format GUID of the given format code in the
// standard base (1 PCM, 3 float, 6 A-law, 7 mu-law).
inline bytes extensible(std::int32_t sub_format, std::int32_t valid_bits)
{
    bytes b;
    add_le16(b, 22);
    add_le16(b, valid_bits);
    add_le32(b, 0);
    add_le32(b, sub_format);
    add(b, {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    return b;
}

// The fields of the RIFF header and of the fmt chunk; -1 for byte_rate and block derives them
// from the others, as a consistent file holds them.
struct format {
    std::int32_t channels = 1;
    std::int32_t rate = 44100;
    std::int32_t bits = 16;
    std::int32_t audio_format = 1;
    std::int32_t block = -1;
    std::int32_t byte_rate = -1;
    std::int32_t fmt_size = 16;
    std::int32_t riff_size = 0;
    std::string riff_tag = "RIFF";
    bytes fmt_extension; // written after the 16 bytes of fields
};

// "RIFF", size, "WAVE", any chunks given to stand before fmt, then the whole fmt chunk.
inline bytes riff_and_fmt(const format& f, const bytes& before_fmt = {})
{
    const std::int32_t block = f.block >= 0 ? f.block : f.channels * f.bits / 8;
    const std::int64_t byte_rate = f.byte_rate >= 0 ? f.byte_rate : std::int64_t{f.rate} * block;
    bytes b;
    add_tag(b, f.riff_tag);
    add_le32(b, f.riff_size);
    add_tag(b, "WAVE");
    add(b, before_fmt);
    add_tag(b, "fmt ");
    add_le32(b, f.fmt_size);
    add_le16(b, f.audio_format);
    add_le16(b, f.channels);
    add_le32(b, f.rate);
    add_le32(b, byte_rate);
    add_le16(b, block);
    add_le16(b, f.bits);
    add(b, f.fmt_extension);
    return b;
}

// A chunk: its tag, the size it declares (by default the payload's), then the payload.
inline bytes chunk(const std::string& tag, const bytes& payload, std::int64_t declared = -1)
{
    bytes b;
    add_tag(b, tag);
    add_le32(b, declared >= 0 ? declared : std::int64_t(payload.size()));
    add(b, payload);
    return b;
}

// An ADPCM fmt chunk: the extension holds cbSize, the samples per block, and for Microsoft
// ADPCM the number of coefficient pairs and the pairs.
inline format adpcm_format(std::int32_t code, std::int32_t channels, std::int32_t block,
                           std::int32_t samples_per_block, std::int32_t pairs = 7)
{
    format f;
    f.audio_format = code;
    f.channels = channels;
    f.bits = 4;
    f.block = block;
    f.byte_rate = 4055;
    const std::int32_t standard[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                         {240, 0}, {460, -208}, {392, -232}};
    add_le16(f.fmt_extension, code == 2 ? 4 + 4 * pairs : 2);
    add_le16(f.fmt_extension, samples_per_block);
    if (code == 2) {
        add_le16(f.fmt_extension, pairs);
        for (std::int32_t i = 0; i < pairs; ++i) {
            add_le16(f.fmt_extension, standard[i % 7][0]);
            add_le16(f.fmt_extension, standard[i % 7][1]);
        }
    }
    f.fmt_size = 16 + std::int32_t(f.fmt_extension.size());
    return f;
}

inline bytes wav_file(const format& f, const bytes& data)
{
    bytes b = riff_and_fmt(f);
    add(b, chunk("data", data));
    return b;
}

inline bytes cut(bytes b, std::size_t length)
{
    b.resize(length);
    return b;
}

} // namespace wav_fixture
