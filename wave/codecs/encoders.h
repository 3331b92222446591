// The encoders of the writer: G.711 (mu-law and A-law) a sample a byte, and the block codecs
// (IMA and Microsoft ADPCM, GSM 6.10), each block from the 16-bit values of its frames,
// interleaved. Each is the inverse of the decoder of the same codec here: a block decodes to
// the values its encoder reconstructed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace wave_detail
{

// G.711's code of every 16-bit value (table[value + 32768], 65536 bytes), as sox writes it:
// each value rounded to the nearest of 14 bits (mu-law) or 13 (A-law), then encoded as ITU's
// reference encoder encodes those.
void mu_law_codes(unsigned char* table);
void a_law_codes(unsigned char* table);

// The state an ADPCM encoder carries from block to block: IMA's step index a channel.
struct ima_encoder {
    std::uint16_t channels = 0;
    std::size_t block_bytes = 0; // 4 bytes a channel of header, then groups of 4 a channel
    std::uint32_t frames_per_block = 0;
    std::uint8_t index[8] = {}; // the first channels'; the rest in `more`
    std::unique_ptr<std::uint8_t[]> more;
    std::uint8_t& index_of(std::uint16_t channel)
    {
        return channel < 8 ? index[channel] : more[channel - 8];
    }
};
bool start_ima(ima_encoder& e, std::uint16_t channels, std::size_t block_bytes);
// One block of frames_per_block frames (frames x channels values) into block_bytes bytes.
void encode_ima_block(ima_encoder& e, const std::int16_t* frames, unsigned char* block);

// Microsoft ADPCM with the standard seven coefficient pairs, which the fmt chunk lists.
constexpr std::int16_t ms_coefficients[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                                {240, 0}, {460, -208}, {392, -232}};
std::uint32_t ms_block_frames_of(std::size_t block_bytes, std::uint16_t channels);
// One block: each channel's predictor the one of the seven whose block comes closest to the
// frames; its samples rounded to the nearest step.
void encode_ms_block(const std::int16_t* frames, std::uint16_t channels, std::size_t block_bytes,
                     unsigned char* block);

// GSM 06.10 full rate, as WAV holds it (Microsoft's layout): a block of 65 bytes is two frames
// of 160 samples, 260 bits each, packed least significant bit first. The encoder carries its
// filters from frame to frame.
struct gsm_encoder_state;
struct gsm_encoder_free {
    void operator()(gsm_encoder_state* s) const;
};
struct gsm_encoder {
    std::unique_ptr<gsm_encoder_state, gsm_encoder_free> state;
};
bool start_gsm(gsm_encoder& e);
// 320 samples into a block of 65 bytes.
void encode_gsm_block(gsm_encoder& e, const std::int16_t* samples, unsigned char* block);

} // namespace wave_detail
