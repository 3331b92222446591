/*
 * Turns stored WAV samples into numeric values by way of one constant table, whose rows pair a
 * format, container width and byte order with a decoding function. Plain encodings have a reader
 * for a single sample, which a template wraps into a strided loop over one channel; block codecs
 * go through thin adapters that share one signature. A caller looks up a row by format code and
 * bits, makes a state for it if the codec carries one between blocks, then calls the row's
 * function pointers. The table is constant, so the only thing that changes from call to call is
 * that per-reader state.
 */
#include "codecs/codecs.h"

#include "base/le_bytes.h"
#include "codecs/adpcm.h"

#include <bit>
#include <new>

namespace wave_detail
{

namespace
{

std::int32_t u8(const unsigned char* p)
{
    // The offset is left in, so values run 0 to 255; the row's pcm_unsigned encoding is what tells
    // a consumer about it.
    return p[0]; // WAV's 8-bit samples are unsigned: silence is 128
}

std::int32_t s16(const unsigned char* p)
{
    return as_signed16(get_le16(p));
}

// The low byte of the word is zero, so dividing by 256 is exact and no rounding towards zero can
// creep in: bytes FF FF FF make 0xFFFFFF00, which is -256, and give -1.
std::int32_t s24(const unsigned char* p)
{
    // The three bytes at the top of a 32-bit word, then back down with the sign kept.
    return as_signed32((std::uint32_t(p[0]) << 8) | (std::uint32_t(p[1]) << 16) |
                       (std::uint32_t(p[2]) << 24)) /
           256;
}

std::int32_t s32(const unsigned char* p)
{
    return as_signed32(get_le32(p));
}

std::int64_t s64(const unsigned char* p)
{
    return static_cast<std::int64_t>(get_le64(p));
}

// Integers in 5 to 7 bytes (33 to 56 bits): the bytes at the top of a 64-bit word, then back
// down with the sign kept (C++20's right shift of a negative value keeps its sign).
template <int bytes> std::int64_t s_wide(const unsigned char* p)
{
    std::uint64_t word = 0;
    // The last byte always lands in bits 56 to 63, where its top bit becomes the word's sign. With
    // 5 bytes the shifts are 24, 32, 40, 48 and 56, and the shift back down is 24.
    for (int i = 0; i < bytes; ++i)
        word |= std::uint64_t{p[i]} << (8 * (i + 8 - bytes));
    return static_cast<std::int64_t>(word) >> (8 * (8 - bytes));
}

template <int bytes> std::int64_t s_wide_be(const unsigned char* p)
{
    std::uint64_t word = 0;
    // Here the first byte is the most significant, so it takes the top 8 bits whatever the width;
    // the unused low bytes stay zero and are shifted out.
    for (int i = 0; i < bytes; ++i)
        word |= std::uint64_t{p[i]} << (8 * (7 - i));
    return static_cast<std::int64_t>(word) >> (8 * (8 - bytes));
}

// RIFX: the same, their bytes the other way round.
std::int32_t s16be(const unsigned char* p)
{
    return as_signed16(get_be16(p));
}

std::int32_t s24be(const unsigned char* p)
{
    return as_signed32((std::uint32_t(p[2]) << 8) | (std::uint32_t(p[1]) << 16) |
                       (std::uint32_t(p[0]) << 24)) /
           256;
}

std::int32_t s32be(const unsigned char* p)
{
    return as_signed32(get_be32(p));
}

std::int64_t s64be(const unsigned char* p)
{
    return static_cast<std::int64_t>(get_be64(p));
}

float f32be(const unsigned char* p)
{
    return std::bit_cast<float>(get_be32(p));
}

double f64be(const unsigned char* p)
{
    return std::bit_cast<double>(get_be64(p));
}

// G.711: each byte a sign, a 3-bit segment and a 4-bit step, to the 16-bit linear value of the
// ITU's reference decoder (mu-law spans -32124..32124, A-law -32256..32256).
constexpr std::int32_t mu_law_value(unsigned char byte)
{
    // The byte is stored inverted. 0xFF becomes 0, so t is 0x84 and the result 0; 0x00 becomes
    // 0xFF, so t is (120 + 132) << 7 = 32256 and the result 132 - 32256 = -32124.
    const unsigned u = ~unsigned{byte} & 0xFFu;
    const std::int32_t t = std::int32_t((((u & 0x0Fu) << 3) + 0x84u) << ((u & 0x70u) >> 4));
    return (u & 0x80u) != 0 ? 0x84 - t : t - 0x84;
}

constexpr std::int32_t a_law_value(unsigned char byte)
{
    // The XOR undoes the inversion of alternate bits in the stored byte. Here a set sign bit means
    // positive, the reverse of the mu-law test after its inversion. 0xD5 becomes 0x80 and gives 8,
    // 0x55 becomes 0 and gives -8, so no byte decodes to zero.
    const unsigned a = unsigned{byte} ^ 0x55u;
    const unsigned segment = (a & 0x70u) >> 4;
    std::int32_t t = std::int32_t((a & 0x0Fu) << 4);
    // Segment 0 needs its own branch: the other formula would shift by -1. At the top, segment 7
    // with step 15 gives (240 + 264) << 6 = 32256.
    if (segment == 0)
        t += 8;
    else
        t = (t + 0x108) << (segment - 1);
    return (a & 0x80u) != 0 ? t : -t;
}

// Holds the value of each of the 256 possible bytes. The tables below are constexpr, so they are
// filled at compile time and decoding a G.711 sample is a single lookup that needs no range check.
template <std::int32_t (*value)(unsigned char)> struct byte_table {
    std::int32_t of[256];
    constexpr byte_table() : of()
    {
        // The counter is an int because an unsigned char could never reach 256 to end the loop.
        for (int b = 0; b < 256; ++b)
            of[b] = value(static_cast<unsigned char>(b));
    }
};

constexpr byte_table<mu_law_value> mu_law_table;
constexpr byte_table<a_law_value> a_law_table;

std::int32_t mu_law(const unsigned char* p)
{
    return mu_law_table.of[p[0]];
}

std::int32_t a_law(const unsigned char* p)
{
    return a_law_table.of[p[0]];
}

float f32(const unsigned char* p)
{
    // The bits are reinterpreted, not converted, so infinities, NaNs and values beyond ±1 pass
    // through as stored.
    return std::bit_cast<float>(get_le32(p));
}

double f64(const unsigned char* p)
{
    return std::bit_cast<double>(get_le64(p));
}

// The block codecs, each behind the one signature of the table.
std::size_t ima_block(const block_layout& l, const unsigned char* block, std::size_t bytes,
                      std::uint32_t channel, std::int32_t* out, codec_state*)
{
    return decode_ima_block(l, block, bytes, channel, out);
}

std::size_t ms_block(const block_layout& l, const unsigned char* block, std::size_t bytes,
                     std::uint32_t channel, std::int32_t* out, codec_state*)
{
    return decode_ms_block(l, block, bytes, channel, out);
}

std::size_t gsm_block(const block_layout& l, const unsigned char* block, std::size_t bytes,
                      std::uint32_t channel, std::int32_t* out, codec_state* state)
{
    // Unlike the two ADPCM adapters, this one dereferences the state, so it must be given a
    // non-null one from new_codec_state.
    return decode_gsm_block(l, block, bytes, channel, out, state->gsm);
}

// The output type is deduced from the reader's return type, so dst must point to room for `frames`
// values of exactly that type. Input is strided but output is packed; src must already point at
// the wanted channel's first sample.
template <auto sample>
void decode_frames(const unsigned char* src, std::size_t frames, std::size_t stride, void* dst)
{
    using value = decltype(sample(src));
    value* out = static_cast<value*>(dst);
    for (std::size_t f = 0; f < frames; ++f)
        out[f] = sample(src + f * stride);
}

// Each row sets either decode, or decode_block together with block_frames, and leaves the rest
// null. The sample_type must agree with what the row's reader returns, since decode writes through
// a void pointer. One-byte encodings are repeated among the big-endian rows because find_codec
// compares that flag exactly.
constexpr codec codecs[] = {
    {format_pcm, 1, sample_type::int32, decode_frames<u8>, nullptr, nullptr, false, false,
     wavetools::encoding::pcm_unsigned},
    {format_pcm, 2, sample_type::int32, decode_frames<s16>, nullptr, nullptr, false, false,
     wavetools::encoding::pcm_signed},
    {format_pcm, 3, sample_type::int32, decode_frames<s24>, nullptr, nullptr, false, false,
     wavetools::encoding::pcm_signed},
    {format_pcm, 4, sample_type::int32, decode_frames<s32>, nullptr, nullptr, false, false,
     wavetools::encoding::pcm_signed},
    {format_pcm, 5, sample_type::int64, decode_frames<s_wide<5>>, nullptr, nullptr, false, false,
     wavetools::encoding::pcm_signed},
    {format_pcm, 6, sample_type::int64, decode_frames<s_wide<6>>, nullptr, nullptr, false, false,
     wavetools::encoding::pcm_signed},
    {format_pcm, 7, sample_type::int64, decode_frames<s_wide<7>>, nullptr, nullptr, false, false,
     wavetools::encoding::pcm_signed},
    {format_pcm, 8, sample_type::int64, decode_frames<s64>, nullptr, nullptr, false, false,
     wavetools::encoding::pcm_signed},
    {format_float, 4, sample_type::float32, decode_frames<f32>, nullptr, nullptr, false, false,
     wavetools::encoding::ieee_float},
    {format_float, 8, sample_type::float64, decode_frames<f64>, nullptr, nullptr, false, false,
     wavetools::encoding::ieee_float},
    {format_mu_law, 1, sample_type::int32, decode_frames<mu_law>, nullptr, nullptr, false, false,
     wavetools::encoding::mu_law},
    {format_a_law, 1, sample_type::int32, decode_frames<a_law>, nullptr, nullptr, false, false,
     wavetools::encoding::a_law},
    {format_ima_adpcm, 0, sample_type::int32, nullptr, ima_block, ima_block_frames, false, false,
     wavetools::encoding::ima_adpcm},
    {format_ms_adpcm, 0, sample_type::int32, nullptr, ms_block, ms_block_frames, false, false,
     wavetools::encoding::ms_adpcm},
    {format_gsm610, 0, sample_type::int32, nullptr, gsm_block, gsm_block_frames, false, true,
     wavetools::encoding::gsm610},
    // RIFX, whose samples are big-endian: bytes are bytes, wider samples turned round.
    {format_pcm, 1, sample_type::int32, decode_frames<u8>, nullptr, nullptr, true, false,
     wavetools::encoding::pcm_unsigned},
    {format_pcm, 2, sample_type::int32, decode_frames<s16be>, nullptr, nullptr, true, false,
     wavetools::encoding::pcm_signed},
    {format_pcm, 3, sample_type::int32, decode_frames<s24be>, nullptr, nullptr, true, false,
     wavetools::encoding::pcm_signed},
    {format_pcm, 4, sample_type::int32, decode_frames<s32be>, nullptr, nullptr, true, false,
     wavetools::encoding::pcm_signed},
    {format_pcm, 5, sample_type::int64, decode_frames<s_wide_be<5>>, nullptr, nullptr, true, false,
     wavetools::encoding::pcm_signed},
    {format_pcm, 6, sample_type::int64, decode_frames<s_wide_be<6>>, nullptr, nullptr, true, false,
     wavetools::encoding::pcm_signed},
    {format_pcm, 7, sample_type::int64, decode_frames<s_wide_be<7>>, nullptr, nullptr, true, false,
     wavetools::encoding::pcm_signed},
    {format_pcm, 8, sample_type::int64, decode_frames<s64be>, nullptr, nullptr, true, false,
     wavetools::encoding::pcm_signed},
    {format_float, 4, sample_type::float32, decode_frames<f32be>, nullptr, nullptr, true, false,
     wavetools::encoding::ieee_float},
    {format_float, 8, sample_type::float64, decode_frames<f64be>, nullptr, nullptr, true, false,
     wavetools::encoding::ieee_float},
    {format_mu_law, 1, sample_type::int32, decode_frames<mu_law>, nullptr, nullptr, true, false,
     wavetools::encoding::mu_law},
    {format_a_law, 1, sample_type::int32, decode_frames<a_law>, nullptr, nullptr, true, false,
     wavetools::encoding::a_law},
};

// Bytes a sample of this width takes in the file, 0 where there is no such encoding: integers
// of 1 to 64 bits in the whole bytes that hold them.
std::int32_t container_of(std::uint16_t format, std::uint16_t bits)
{
    // Rounds up to whole bytes: 20 bits give 27 / 8 = 3.
    if (format == format_pcm && bits >= 1 && bits <= 64)
        return (bits + 7) / 8;
    if (format == format_float && (bits == 32 || bits == 64))
        return bits / 8;
    if ((format == format_mu_law || format == format_a_law) && bits == 8)
        return 1;
    return 0;
}

constexpr std::uint16_t adpcm_bits = 4;

} // namespace

// Looks at the format code alone, so true doesn't promise that a given width is supported: 16-bit
// float passes here, yet find_codec returns null for it. The extensible code has no row, so its
// sub-format must be passed instead.
bool has_codec(std::uint16_t format)
{
    for (const codec& c : codecs)
        if (c.format == format)
            return true;
    return false;
}

bool has_big_endian_codec(std::uint16_t format)
{
    for (const codec& c : codecs)
        if (c.format == format && c.big_endian)
            return true;
    return false;
}

// Must list every format whose row has container 0. One left out would have container_of return 0
// in find_codec and match its row with the bits unchecked.
bool is_block_format(std::uint16_t format)
{
    return format == format_ima_adpcm || format == format_ms_adpcm || format == format_gsm610;
}

// Null can mean either that the codec keeps no state or that allocation failed; has_state tells
// the two apart.
std::unique_ptr<codec_state, codec_state_free> new_codec_state(const codec& c)
{
    if (!c.has_state)
        return nullptr;
    std::unique_ptr<codec_state, codec_state_free> s(new (std::nothrow) codec_state{});
    if (s)
        reset_gsm_state(s->gsm);
    return s;
}

// Defined where codec_state is a complete type, so code that sees only its forward declaration can
// still own one through the unique_ptr.
void codec_state_free::operator()(codec_state* s) const
{
    delete s;
}

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed.
const codec* find_codec(std::uint16_t format, std::uint16_t bits, bool big_endian)
{
    if (is_block_format(format)) {
        // GSM's bits per sample mean nothing (writers leave 0 or 16); ADPCM's is 4.
        for (const codec& c : codecs)
            if (c.format == format && (bits == adpcm_bits || format == format_gsm610) &&
                !big_endian)
                return &c;
        return nullptr;
    }
    // An unsupported width gives container 0, which no row outside the block formats has, so the
    // search ends in null.
    const std::int32_t container = container_of(format, bits);
    for (const codec& c : codecs)
        if (c.format == format && c.container == container && c.big_endian == big_endian)
            return &c;
    return nullptr;
}

std::uint32_t expected_block(std::uint16_t format, std::uint16_t channels, std::uint16_t bits)
{
    // Two channels of 12 bits give 2 x 2 = 4 bytes, where the plain formula would give 3. Zero
    // bits don't enter this branch, so container_of can't return 0 here.
    if (format == format_pcm && bits < 64 && bits % 8 != 0)
        return std::uint32_t{channels} * std::uint32_t(container_of(format, bits));
    // Multiplying before dividing keeps widths under a byte: two channels of 4 bits give 1. The
    // product of two 16-bit values fits in 32 bits.
    return std::uint32_t{channels} * bits / 8;
}

} // namespace wave_detail
