// The sizes of a piece: the tempo read, the beat's length, and the samples they give, each in
// the precision that fixes it.
#include "generateur.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// Double to single precision, to nearest; a value past the largest float becomes infinite.
float to_float(double d)
{
    constexpr double overflow = 0x1.ffffffp+127; // halfway between FLT_MAX and 2^128
    if (std::isfinite(d) && std::fabs(d) >= overflow)
        return d > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// Truncation toward zero, saturated at the ends of the signed 32-bit range.
std::int32_t truncate_to_int32(float f)
{
    if (!(f < 2147483648.0f))
        return std::numeric_limits<std::int32_t>::max();
    if (f <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(f);
}

} // namespace

bool read_tempo(const char* text, double& bpm)
{
    bpm = 0.0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    if (text[0] == '+' && text[1] != '-')
        ++text;
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, bpm, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        return false;
    if (result.ec != std::errc())
        bpm = 0.0;
    return true;
}

float beat_length(double bpm)
{
    return to_float((1.0 / bpm) * 60.0);
}

piece_sizes size_piece(float beat, std::int32_t beat_count, bool silence, double rate)
{
    piece_sizes s;
    s.per_beat_product = static_cast<float>(rate) * beat;
    s.samples_per_beat = truncate_to_int32(s.per_beat_product);
    // Silence mode leaves an eighth of every note silent: room for ceil(beats / 8) more.
    s.beats_to_allocate =
        std::int64_t{beat_count} + (silence ? (std::int64_t{beat_count} + 7) / 8 : 0);
    if (beat_count < 0)
        return s;
    if (s.beats_to_allocate == 0) {
        s.fits = true;
        return s;
    }
    const float total = static_cast<float>(s.beats_to_allocate) * s.per_beat_product;
    if (total < 2147483648.0f) {
        s.fits = true;
        s.total_length = static_cast<std::int32_t>(total);
    }
    return s;
}
