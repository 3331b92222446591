// The writer's encodings of 16-bit values: G.711 a sample a byte; IMA and Microsoft ADPCM and
// GSM 6.10 a block at a time, the frames gathered until a block is full, the last block filled
// with silence when the file is finished (the fact chunk says how many frames are real).
#include "writing/writer_state.h"

#include <algorithm>
#include <new>

namespace wave_detail
{

using wavetools::errc;
using wavetools::fault;
using wavetools::sample_format;
using state = wavetools::writer::state;

namespace
{

bool out_of_memory(state& s)
{
    fail(s, errc::no_memory, fault::no_memory);
    return false;
}

// The block gathered so far, encoded and written.
bool put_block(state& s)
{
    const std::uint16_t channels = s.options.channels;
    switch (s.options.format) {
    case sample_format::ima_adpcm:
        encode_ima_block(s.ima, s.block.data(), s.block_bytes.data());
        break;
    case sample_format::ms_adpcm:
        encode_ms_block(s.block.data(), channels, s.block_bytes.size(), s.block_bytes.data());
        break;
    default:
        encode_gsm_block(s.gsm, s.block.data(), s.block_bytes.data());
        break;
    }
    s.block_frames = 0;
    if (!put_bytes(s, s.block_bytes.data(), s.block_bytes.size()))
        return false;
    s.data_bytes += s.block_bytes.size();
    return true;
}

} // namespace

bool start_coding(state& s) noexcept
{
    const sample_format f = s.options.format;
    if (!in_blocks(f)) {
        // G.711: the codes of all 65536 values, looked up as the frames come.
        try {
            s.block_bytes.resize(65536);
        } catch (const std::bad_alloc&) {
            return out_of_memory(s);
        }
        if (f == sample_format::mu_law)
            mu_law_codes(s.block_bytes.data());
        else
            a_law_codes(s.block_bytes.data());
        return true;
    }
    try {
        s.block.assign(std::size_t(s.layout.frames_per_block) * s.options.channels, 0);
        s.block_bytes.assign(s.layout.block_align, 0);
    } catch (const std::bad_alloc&) {
        return out_of_memory(s);
    }
    if (f == sample_format::ima_adpcm &&
        !start_ima(s.ima, s.options.channels, s.layout.block_align))
        return out_of_memory(s);
    if (f == sample_format::gsm610 && !start_gsm(s.gsm))
        return out_of_memory(s);
    return true;
}

bool code_frames(state& s, const std::int16_t* values, std::size_t n) noexcept
{
    const std::size_t channels = s.options.channels;
    const sample_format f = s.options.format;
    if (!in_blocks(f)) {
        // G.711: the values' bytes in place of the 16-bit values' first halves.
        try {
            s.bytes.resize(n * channels);
        } catch (const std::bad_alloc&) {
            return out_of_memory(s);
        }
        const unsigned char* codes = s.block_bytes.data();
        for (std::size_t i = 0; i < n * channels; ++i)
            s.bytes[i] = codes[std::int32_t{values[i]} + 32768];
        if (!put_bytes(s, s.bytes.data(), n * channels))
            return false;
        s.frames += n;
        s.data_bytes += n * channels;
        return true;
    }
    const std::size_t per_block = s.layout.frames_per_block;
    for (std::size_t done = 0; done < n;) {
        const std::size_t k = std::min(n - done, per_block - s.block_frames);
        std::copy(values + done * channels, values + (done + k) * channels,
                  s.block.begin() + std::ptrdiff_t(s.block_frames * channels));
        s.block_frames += k;
        s.frames += k;
        done += k;
        if (s.block_frames == per_block && !put_block(s))
            return false;
    }
    return true;
}

bool finish_coding(state& s) noexcept
{
    if (s.block_frames == 0)
        return true;
    std::fill(s.block.begin() + std::ptrdiff_t(s.block_frames * s.options.channels), s.block.end(),
              std::int16_t{0});
    return put_block(s);
}

} // namespace wave_detail
