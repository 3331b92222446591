// The sample encodings the reader decodes: one row a format and container width.
#pragma once

#include "base/sample_type.h"
#include "codecs/block_layout.h"
#include "codecs/gsm610.h"
#include "wavetools/values.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace wave_detail
{

constexpr std::uint16_t format_pcm = 1;
constexpr std::uint16_t format_float = 3;
constexpr std::uint16_t format_a_law = 6;
constexpr std::uint16_t format_mu_law = 7;
constexpr std::uint16_t format_extensible = 0xFFFE; // the sub-format GUID decides

constexpr std::uint16_t format_ms_adpcm = 2;
constexpr std::uint16_t format_ima_adpcm = 17;
constexpr std::uint16_t format_gsm610 = 49;

struct codec_state {
    gsm_state gsm;
};

// Decodes one channel of `frames` frames: the sample of frame f starts at src + f * stride.
using decode_fn = void (*)(const unsigned char* src, std::size_t frames, std::size_t stride,
                           void* dst);

// A block codec: decodes one channel of a block of `bytes` bytes (a whole block, or the last
// one cut short) into 16-bit values, with the state the blocks before it left where the codec
// has one; returns how many frames it gave.
using block_decode_fn = std::size_t (*)(const block_layout& l, const unsigned char* block,
                                        std::size_t bytes, std::uint32_t channel, std::int32_t* out,
                                        codec_state* state);
// The frames a block of `bytes` bytes gives.
using block_frames_fn = std::size_t (*)(const block_layout& l, std::size_t bytes);

struct codec {
    std::uint16_t format;         // the fmt chunk's code, or an EXTENSIBLE header's sub-format
    std::int32_t container;       // bytes a sample takes in the file (0 for a block codec)
    sample_type type;             // how the values are held
    decode_fn decode;             // a frame at a time, or
    block_decode_fn decode_block; // a block at a time,
    block_frames_fn block_frames; // with the frames it holds
    bool big_endian;              // RIFX's samples
    bool has_state;               // its blocks depend on the blocks before them
    wavetools::encoding encoding; // as the public format names it
};

// Whether any codec decodes this format, and RIFX's big-endian samples of it.
bool has_codec(std::uint16_t format);
bool has_big_endian_codec(std::uint16_t format);

// The codec for a format code and its bits per sample, or null when there is none. Integer widths
// that are not a multiple of 8 are read in the whole bytes that hold them (5 bits in 1, as an
// unsigned byte like 8-bit samples; 12 bits in 2; 36 bits in 5, as the container's signed
// value).
const codec* find_codec(std::uint16_t format, std::uint16_t bits, bool big_endian = false);

// Whether the format is a block codec's.
bool is_block_format(std::uint16_t format);

// A new state for a codec that has one, as at the start of the data; null otherwise.
std::unique_ptr<codec_state, codec_state_free> new_codec_state(const codec& c);

// The block align a consistent header holds: the channels times the container width for
// integer widths of 1 to 63 bits that are not a multiple of 8, channels x bits / 8 otherwise.
std::uint32_t expected_block(std::uint16_t format, std::uint16_t channels, std::uint16_t bits);

} // namespace wave_detail
