// Samples to 16-bit values, as the file holds them: truncated toward zero and saturated.
#include "render.h"

namespace
{

// Written as selects, without branches, so that the loop runs in vector lanes; the range's
// ends are floats, and compare as floats.
std::int16_t pcm16_value(float value)
{
    constexpr float low = -32768.0f;
    constexpr float high = 32767.0f;
    const float above = value > low ? value : low;
    const float inside = above < high ? above : high;
    return static_cast<std::int16_t>(value == value ? inside : 0.0f);
}

} // namespace

void to_pcm16(const float* samples, std::size_t n, std::int16_t* values)
{
    for (std::size_t i = 0; i < n; ++i)
        values[i] = pcm16_value(samples[i]);
}
