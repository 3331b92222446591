// The header a writer writes: the fmt chunk of its options, the fact chunk, room for RF64's
// ds64, and the sizes, final or placeholders.
#pragma once

#include "wavetools/writer.hpp"

#include <cstdint>
#include <vector>

namespace wave_detail
{

// The bytes a sample of the format takes.
constexpr unsigned bytes_of(wavetools::sample_format f)
{
    using wavetools::sample_format;
    switch (f) {
    case sample_format::pcm_u8:
        return 1;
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

// The first thing the options ask that the writer cannot write; fault::none where there is none.
wavetools::error check_options(const wavetools::writer_options& o);

// The header up to the data's first byte, with the sizes of `frames` frames of `data_bytes`
// bytes where `final_sizes` (placeholders where they are not known) and, past 4 GiB, RF64's.
std::vector<unsigned char> wave_header_bytes(const wavetools::writer_options& o,
                                             std::uint64_t frames, std::uint64_t data_bytes,
                                             bool final_sizes);

} // namespace wave_detail
