#include "mix.h"

#include "generateur.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{

// The nearest step of an integer format of `bits` bits (ties to even), saturated at its ends,
// left-justified in 32 bits as the writer takes it; not a number gives 0. The addition of
// 1.5 x 2^52 rounds a value below 2^51 to the nearest integer, as the current rounding mode
// does, without a call.
std::int32_t nearest_step(double sum, double high, int shift)
{
    constexpr double round_shift = 0x1.8p52;
    const double inside = sum == sum ? std::clamp(sum, -high - 1.0, high) : 0.0;
    const double v = (inside + round_shift) - round_shift;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(v) * (std::int64_t{1} << shift));
}

int bits_of(wavetools::sample_format f)
{
    switch (f) {
    case wavetools::sample_format::pcm_u8:
        return 8;
    case wavetools::sample_format::pcm_16:
        return 16;
    case wavetools::sample_format::pcm_24:
        return 24;
    default:
        return 32;
    }
}

// A window of amplitude x fade x sine summed in double precision, then rounded: to the
// nearest step of an integer format (T = int32_t), or to float.
template <typename T>
void mix_sines(const note_list& list, const std::vector<std::uint32_t>& sounding,
               const sample_settings& settings, std::int64_t w0, std::int64_t w1, T* values)
{
    const placed_note* notes = list.notes.get();
    double sum[mix_window] = {};
    double sines[mix_window];
    for (const std::uint32_t k : sounding) {
        const placed_note& n = notes[k];
        const std::int64_t lo = std::max<std::int64_t>(n.start, w0);
        const std::int64_t hi = std::min<std::int64_t>(std::int64_t{n.start} + n.count, w1);
        const auto count = std::int32_t(hi - lo);
        note_sines(settings.rate, n.frequency, std::int32_t(lo), count, sines);
        double* into = sum + (lo - w0);
        const auto offset = std::int32_t(lo - n.start);
        const std::int32_t fade = std::min(settings.fade, n.count / 2);
        if (offset >= fade && offset + count <= n.count - fade) {
            for (std::int32_t j = 0; j < count; ++j)
                into[j] += settings.amplitude * sines[j];
            continue;
        }
        for (std::int32_t j = 0; j < count; ++j)
            into[j] += settings.amplitude * fade_gain(offset + j, n.count, fade) * sines[j];
    }
    const std::size_t n = std::size_t(w1 - w0);
    if constexpr (std::is_same_v<T, float>) {
        for (std::size_t i = 0; i < n; ++i)
            values[i] = static_cast<float>(sum[i]);
    } else {
        const int bits = bits_of(settings.format);
        const double high = std::ldexp(1.0, bits - 1) - 1.0;
        for (std::size_t i = 0; i < n; ++i)
            values[i] = nearest_step(sum[i], high, 32 - bits);
    }
}

} // namespace

// A window of tones truncated and summed in single precision, as 16-bit values: the first
// note (in score order) is set where it sounds, over samples that are not zeroed first (0 + x
// is x); only the rest of the window is zeroed, and every later note is added.
void mix_truncated(const note_list& list, const std::vector<std::uint32_t>& sounding,
                   const sample_settings& settings, std::int64_t w0, std::int64_t w1,
                   std::int16_t* values)
{
    const placed_note* notes = list.notes.get();
    float samples[mix_window];
    bool first = true;
    for (const std::uint32_t k : sounding) {
        const placed_note& n = notes[k];
        const std::int64_t lo = std::max<std::int64_t>(n.start, w0);
        const std::int64_t hi = std::min<std::int64_t>(std::int64_t{n.start} + n.count, w1);
        if (first) {
            std::fill(samples, samples + (lo - w0), 0.0f);
            std::fill(samples + (hi - w0), samples + (w1 - w0), 0.0f);
            set_note(settings.rate, n.frequency, std::int32_t(lo), std::int32_t(hi - lo),
                     samples + (lo - w0));
            first = false;
        } else {
            add_note(settings.rate, n.frequency, std::int32_t(lo), std::int32_t(hi - lo),
                     samples + (lo - w0));
        }
    }
    if (first)
        std::fill_n(samples, w1 - w0, 0.0f);
    to_pcm16(samples, std::size_t(w1 - w0), values);
}

bool truncated_tones(const sample_settings& settings)
{
    return settings.format == wavetools::sample_format::pcm_16 && settings.amplitude == 32767.0 &&
           settings.fade == 0;
}

double fade_gain(std::int32_t offset, std::int32_t count, std::int32_t fade)
{
    const std::int32_t f = std::min(fade, count / 2);
    const std::int32_t edge = std::min(offset, count - 1 - offset);
    if (edge >= f)
        return 1.0;
    return 0.5 - 0.5 * std::cos(3.141592653589793 * double(edge) / double(f));
}

void mix_plain(const note_list& list, const std::vector<std::uint32_t>& sounding,
               const sample_settings& settings, std::int64_t w0, std::int64_t w1,
               std::int32_t* values)
{
    mix_sines(list, sounding, settings, w0, w1, values);
}

void mix_plain(const note_list& list, const std::vector<std::uint32_t>& sounding,
               const sample_settings& settings, std::int64_t w0, std::int64_t w1, float* values)
{
    mix_sines(list, sounding, settings, w0, w1, values);
}
