// The header a writer writes: the fmt chunk of its options, the fact chunk, room for RF64's
// ds64, and the sizes, final or placeholders.
#pragma once

#include "wavetools/writer.hpp"

#include <cstdint>
#include <vector>

namespace wave_detail
{

// Whether the format is written in blocks of frames (ADPCM, GSM), not a frame at a time.
constexpr bool in_blocks(wavetools::sample_format f)
{
    using wavetools::sample_format;
    return f == sample_format::ima_adpcm || f == sample_format::ms_adpcm ||
           f == sample_format::gsm610;
}

// Whether the format encodes 16-bit values (G.711, ADPCM, GSM).
constexpr bool from_16_bits(wavetools::sample_format f)
{
    using wavetools::sample_format;
    return f == sample_format::mu_law || f == sample_format::a_law || in_blocks(f);
}

// The bytes a sample of a frame format takes (0 for the block codecs).
constexpr unsigned bytes_of(wavetools::sample_format f)
{
    using wavetools::sample_format;
    switch (f) {
    case sample_format::pcm_u8:
    case sample_format::mu_law:
    case sample_format::a_law:
        return 1;
    case sample_format::ima_adpcm:
    case sample_format::ms_adpcm:
    case sample_format::gsm610:
        return 0;
    case sample_format::pcm_16:
        return 2;
    case sample_format::pcm_24:
        return 3;
    case sample_format::pcm_32:
    case sample_format::float32:
        return 4;
    default:
        return 8;
    }
}

// How the format's frames stand in the data chunk: bytes a frame (block_align), or blocks of
// frames_per_block frames.
struct data_layout {
    std::uint16_t tag = 0;  // the fmt chunk's format tag (EXTENSIBLE's sub-format)
    std::uint16_t bits = 0; // its bits per sample
    std::uint32_t block_align = 0;
    std::uint32_t frames_per_block = 1;
};

// The layout of options that check_options takes.
data_layout layout_of(const wavetools::writer_options& o);

// The data bytes of `frames` frames: whole blocks for the block codecs, the last one filled.
std::uint64_t data_bytes_of(const data_layout& l, std::uint64_t frames);

// The first thing the options ask that the writer cannot write; fault::none where there is none.
wavetools::error check_options(const wavetools::writer_options& o);

// The header up to the data's first byte, with the sizes of `frames` frames of `data_bytes`
// bytes where `final_sizes` (placeholders where they are not known) and, past 4 GiB, RF64's.
// `before` are the chunks written between the fact chunk and the data (the metadata's, the
// caller's); `after` the bytes of those that follow the data, counted in the RIFF size.
std::vector<unsigned char> wave_header_bytes(const wavetools::writer_options& o,
                                             std::uint64_t frames, std::uint64_t data_bytes,
                                             bool final_sizes,
                                             const std::vector<unsigned char>& before = {},
                                             std::uint64_t after = 0);

} // namespace wave_detail
