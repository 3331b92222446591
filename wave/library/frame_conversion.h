// Frames of decoded planes (one array of values a channel, as the codecs give them) handed out
// interleaved in the caller's type, converted as libsndfile converts: integers left-justified
// to the type's width or divided into float's full scale, floats rounded into integers.
#pragma once

#include "base/le_bytes.h"
#include "base/sample_type.h"
#include "base/saturated.h"
#include "codecs/codecs.h"
#include "library/lanes_24.h"

#include <bit>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace wave_detail
{

// How integer values become the caller's: less `offset` (128 for unsigned bytes), then
// shifted from `bits` (the values' width) to the type's, or scaled to -1.0 .. 1.0.
struct integer_scale {
    int bits = 16;
    std::int64_t offset = 0;
};

// In the arithmetic of the values' own width (int32_t for samples of up to 4 bytes, whose
// shifted values fit it, so that the loops run in as many lanes as they can).
template <typename Out, typename Value = std::int64_t> struct from_integers {
    using wide = Value;
    using unsigned_wide = std::make_unsigned_t<Value>;
    int left = 0;
    int right = 0;
    Out scale = 1;
    Value offset = 0;
    explicit from_integers(const integer_scale& s) : offset(Value(s.offset))
    {
        constexpr int width = int(sizeof(Out) * 8);
        if constexpr (std::is_floating_point_v<Out>)
            scale = Out(std::ldexp(1.0, 1 - s.bits));
        else if (s.bits >= width)
            right = s.bits - width;
        else
            left = width - s.bits;
    }
    Out operator()(Value v) const
    {
        if constexpr (std::is_floating_point_v<Out>)
            return Out(v - offset) * scale;
        else
            return Out(static_cast<Value>(static_cast<unsigned_wide>(v - offset) << left) >> right);
    }
};

template <typename Out> struct from_reals {
    template <typename In> Out operator()(In v) const
    {
        if constexpr (std::is_floating_point_v<Out>)
            return Out(v);
        else
            return saturated<Out>(double(v));
    }
};

template <typename Out> struct unchanged {
    template <typename In> Out operator()(In v) const { return Out(v); }
};

// Frames [first, first + frames) of the planes (`plane_frames` values a channel) into `out`,
// interleaved, each value through `convert`.
template <typename In, typename Out, typename Convert>
void interleave(const unsigned char* planes, std::size_t plane_frames, std::size_t channels,
                std::size_t first, std::size_t frames, Out* out, const Convert& convert)
{
    for (std::size_t c = 0; c < channels; ++c) {
        const In* plane = reinterpret_cast<const In*>(planes) + c * plane_frames + first;
        Out* to = out + c;
        for (std::size_t f = 0; f < frames; ++f)
            to[f * channels] = convert(plane[f]);
    }
}

// The same for planes of values of `type`, converted as a typed read converts them.
template <typename Out>
void interleave_converted(sample_type type, const integer_scale& scale, const unsigned char* planes,
                          std::size_t plane_frames, std::size_t channels, std::size_t first,
                          std::size_t frames, Out* out)
{
    switch (type) {
    case sample_type::float32:
        interleave<float>(planes, plane_frames, channels, first, frames, out, from_reals<Out>{});
        return;
    case sample_type::float64:
        interleave<double>(planes, plane_frames, channels, first, frames, out, from_reals<Out>{});
        return;
    case sample_type::int64:
        interleave<std::int64_t>(planes, plane_frames, channels, first, frames, out,
                                 from_integers<Out>(scale));
        return;
    default:
        interleave<std::int32_t>(planes, plane_frames, channels, first, frames, out,
                                 from_integers<Out, std::int32_t>(scale));
        return;
    }
}

// The exact values: int32 and int64 planes into int64_t, float planes into their own type.
template <typename Out>
void interleave_native(sample_type type, const unsigned char* planes, std::size_t plane_frames,
                       std::size_t channels, std::size_t first, std::size_t frames, Out* out)
{
    if constexpr (std::is_same_v<Out, std::int64_t>) {
        if (type == sample_type::int64)
            interleave<std::int64_t>(planes, plane_frames, channels, first, frames, out,
                                     unchanged<Out>{});
        else
            interleave<std::int32_t>(planes, plane_frames, channels, first, frames, out,
                                     unchanged<Out>{});
    } else {
        interleave<Out>(planes, plane_frames, channels, first, frames, out, unchanged<Out>{});
    }
}

} // namespace wave_detail

namespace wave_detail
{

// 24-bit samples [0, n) each from a 4-byte read (the byte after each is there to read).
template <typename Out>
void run_24(const unsigned char* raw, std::size_t n, Out* out, bool exact,
            const integer_scale& scale)
{
    if (exact) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = Out(as_signed32(get_le32(raw + 3 * i) << 8) >> 8);
        return;
    }
    // Converted from the sample left-justified in 32 bits, which the shift of the read gives:
    // the same numbers as from the 24-bit value (its low bits are zero), one shift fewer.
    integer_scale left = scale;
    left.bits = 32;
    const from_integers<Out, std::int32_t> convert(left);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = convert(as_signed32(get_le32(raw + 3 * i) << 8));
}

// The same straight from the raw bytes of frames, where the samples are little-endian integer
// PCM of 1 to 4 bytes or IEEE float (the common files): one pass, decoded and converted
// together. `exact` gives the values as they are (read_native). False for any other encoding.
template <typename Out>
bool convert_raw(const codec& c, bool exact, const integer_scale& scale, const unsigned char* raw,
                 std::size_t n, Out* out)
{
    if (c.big_endian)
        return false;
    const auto run = [&](auto decode) {
        const from_integers<Out, std::int32_t> convert(scale);
        // Values of the type's own width need no shift: taken as they are.
        const bool as_they_are = std::is_integral_v<Out> && convert.left == 0 &&
                                 convert.right == 0 && convert.offset == 0;
        if (exact || as_they_are) {
            for (std::size_t i = 0; i < n; ++i)
                out[i] = Out(decode(raw, i));
        } else {
            for (std::size_t i = 0; i < n; ++i)
                out[i] = convert(decode(raw, i));
        }
    };
    const auto run_reals = [&](auto decode) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = from_reals<Out>{}(decode(raw, i));
    };
    if (c.format == format_pcm) {
        switch (c.container) {
        case 1:
            run([](const unsigned char* p, std::size_t i) { return std::int32_t{p[i]}; });
            return true;
        case 2:
            run([](const unsigned char* p, std::size_t i) {
                return std::int32_t{as_signed16(get_le16(p + 2 * i))};
            });
            return true;
        case 3:
            // The typed reads' common types in vector lanes, where the CPU has them.
            if constexpr (std::is_same_v<Out, std::int16_t>) {
                if (!exact) {
                    high_16_of_24(raw, n, out);
                    return true;
                }
            } else if constexpr (std::is_same_v<Out, std::int32_t>) {
                if (!exact) {
                    left_justified_24(raw, n, out);
                    return true;
                }
            } else if constexpr (std::is_same_v<Out, float>) {
                if (!exact) {
                    full_scale_24(raw, n, out);
                    return true;
                }
            }
            // Four bytes read at a time, the fourth shifted out (the last sample alone has no
            // fourth byte to read); the sign comes down with the arithmetic shift.
            if (n > 0) {
                run_24(raw, n - 1, out, exact, scale);
                const unsigned char* q = raw + 3 * (n - 1);
                const std::int32_t last =
                    as_signed32(std::uint32_t(q[0]) << 8 | std::uint32_t(q[1]) << 16 |
                                std::uint32_t(q[2]) << 24) >>
                    8;
                out[n - 1] = exact ? Out(last) : from_integers<Out, std::int32_t>(scale)(last);
            }
            return true;
        case 4:
            run([](const unsigned char* p, std::size_t i) {
                return as_signed32(get_le32(p + 4 * i));
            });
            return true;
        default:
            return false;
        }
    }
    // Floats: into floats as they are (exact or not), into integers rounded (not exact).
    if (c.format == format_float && c.container == 4 && (!std::is_integral_v<Out> || !exact)) {
        run_reals([](const unsigned char* p, std::size_t i) {
            return std::bit_cast<float>(get_le32(p + 4 * i));
        });
        return true;
    }
    if (c.format == format_float && c.container == 8 && (!std::is_integral_v<Out> || !exact)) {
        run_reals([](const unsigned char* p, std::size_t i) {
            return std::bit_cast<double>(get_le64(p + 8 * i));
        });
        return true;
    }
    return false;
}

} // namespace wave_detail
