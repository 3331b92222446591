/*
 * Turns runs of 16-bit, 32-bit, float or double samples into the little-endian bytes of the PCM
 * and float formats. encode_samples passes the run to encode_all, whose switch makes the format a
 * compile-time constant, so that encode does not test it again for each sample. Floats bound for
 * integers under full_scale go through full_scale_32 first and then take the integer path; under
 * other scalings encode multiplies and saturates them itself. Nothing is kept between calls, so a
 * run may be split at any sample.
 */
#include "writing/sample_encoding.h"

#include "base/le_bytes.h"
#include "base/saturated.h"
#include "writing/wave_header.h"

#include <bit>
#include <type_traits>

using wavetools::sample_format;

namespace wave_detail
{

namespace
{

// Floats of full scale -1.0 to 1.0 as left-justified 32-bit integers: times 2^31,
// saturated, rounded to the nearest (ties to even, as lrint rounds: adding and taking away
// 1.5 x 2^52 leaves the nearest integer, for every value saturation leaves); NaN is 0. Without
// a branch or a call, so that the loop runs in vector lanes.
template <typename In> void full_scale_32(const In* in, std::size_t n, std::int32_t* out)
{
    // Sums with this constant lie between 2^52 and 2^53, where doubles are exactly 1 apart, so the
    // addition itself rounds: 2.5 gives 2, 3.5 gives 4. Compiler flags that let floating-point
    // sums be reordered would cancel the pair and leave plain truncation.
    constexpr double round = 6755399441055744.0; // 1.5 x 2^52
    for (std::size_t i = 0; i < n; ++i) {
        double s = double(in[i]) * 2147483648.0;
        // This must come before the conversion: NaN fails both comparisons below and would reach
        // the cast, which is undefined for it.
        s = s == s ? s : 0.0; // NaN
        s = s < -2147483648.0 ? -2147483648.0 : s;
        // 1.0 scales to 2147483648, one past the largest int32, so it becomes 2147483647; -1.0
        // fits exactly.
        s = s > 2147483647.0 ? 2147483647.0 : s;
        out[i] = std::int32_t((s + round) - round);
    }
}

// One sample into its bytes of format F: an integer of `bits` bits left-justified, or a float.
template <sample_format f, typename In> void encode(In v, unsigned char* p)
{
    if constexpr (std::is_integral_v<In>) {
        constexpr int bits = int(sizeof(In) * 8);
        // Widening multiplies, so 0x1234 becomes 0x123400 at 24 bits; narrowing shifts the low
        // bits out without rounding, towards minus infinity, so a 16-bit -1 is still -1 at 8 bits.
        const auto to = [&](int width) -> std::int64_t {
            return width >= bits ? std::int64_t{v} * (std::int64_t{1} << (width - bits))
                                 : std::int64_t{v} >> (bits - width);
        };
        switch (f) {
        case sample_format::pcm_u8:
            // 8-bit PCM is unsigned with silence at 128: -128..127 becomes 0..255.
            p[0] = static_cast<unsigned char>(to(8) + 128);
            return;
        case sample_format::pcm_16:
            put_le16(p, std::uint16_t(to(16)));
            return;
        case sample_format::pcm_24: {
            // Unsigned, so that the shifts pick out two's complement bytes: a 16-bit -1 widens to
            // -256 and is stored as 00 FF FF.
            const auto w = std::uint32_t(to(24));
            p[0] = static_cast<unsigned char>(w);
            p[1] = static_cast<unsigned char>(w >> 8);
            p[2] = static_cast<unsigned char>(w >> 16);
            return;
        }
        case sample_format::pcm_32:
            put_le32(p, std::uint32_t(to(32)));
            return;
        case sample_format::float32:
            // Divided by 2^(bits-1), so 16-bit -32768 gives -1.0 and 32767 just under 1.0. The
            // largest 32-bit values round to 1.0 in a float.
            put_le32(p, std::bit_cast<std::uint32_t>(
                            float(double(v) / double(std::int64_t{1} << (bits - 1)))));
            return;
        default:
            put_le64(
                p, std::bit_cast<std::uint64_t>(double(v) / double(std::int64_t{1} << (bits - 1))));
            return;
        }
    } else {
        // Widened before scaling, as a float's 24 bits of precision cannot hold a factor such as
        // 0x7FFFFFFF.
        const double x = v;
        switch (f) {
        case sample_format::pcm_u8:
            // The factor is the same on both sides of zero: 1.0 gives 127 and -1.0 gives -127,
            // stored as 255 and 1.
            p[0] = static_cast<unsigned char>(saturated<std::int8_t>(x * 0x7F) + 128);
            return;
        case sample_format::pcm_16:
            put_le16(p, std::uint16_t(saturated<std::int16_t>(x * 0x7FFF)));
            return;
        case sample_format::pcm_24: {
            const double scaled = x * 0x7FFFFF;
            // Limited to 24 bits here, since saturating to int32 would let 8388608 through, and
            // its low three bytes read back as -8388608.
            const std::int32_t w = scaled >= 8388607.0    ? 8388607
                                   : scaled <= -8388608.0 ? -8388608
                                                          : saturated<std::int32_t>(scaled);
            p[0] = static_cast<unsigned char>(w);
            p[1] = static_cast<unsigned char>(w >> 8);
            p[2] = static_cast<unsigned char>(w >> 16);
            return;
        }
        case sample_format::pcm_32:
            put_le32(p, std::uint32_t(saturated<std::int32_t>(x * 0x7FFFFFFF)));
            return;
        case sample_format::float32:
            // Floats are stored unscaled and unclamped, so values beyond 1.0 keep their size.
            put_le32(p, std::bit_cast<std::uint32_t>(float(v)));
            return;
        default:
            put_le64(p, std::bit_cast<std::uint64_t>(double(v)));
            return;
        }
    }
}

// n samples into their bytes, the format chosen once for them all.
template <typename In>
void encode_all(const In* in, std::size_t n, sample_format f, unsigned char* out,
                wavetools::float_scaling scaling)
{
    // The format arrives as a type, not a value, which lets F be a template argument of encode.
    const auto run = [&](auto format) {
        constexpr sample_format F = decltype(format)::value;
        constexpr bool into_integers = F != sample_format::float32 && F != sample_format::float64;
        if constexpr (!std::is_integral_v<In> && into_integers) {
            // Here -1.0 becomes -32768 in 16 bits, where the symmetric path gives -32767; 0.5
            // becomes 1073741824, then 16384.
            if (scaling == wavetools::float_scaling::full_scale) {
                // Through left-justified integers, a batch at a time.
                std::int32_t batch[1024];
                for (std::size_t done = 0; done < n; done += 1024) {
                    // The last batch may be short: 2500 samples go as 1024, 1024 and 452.
                    const std::size_t k = n - done < 1024 ? n - done : 1024;
                    full_scale_32(in + done, k, batch);
                    for (std::size_t i = 0; i < k; ++i)
                        encode<F>(batch[i], out + (done + i) * bytes_of(F));
                }
                return;
            }
        }
        for (std::size_t i = 0; i < n; ++i)
            encode<F>(in[i], out + i * bytes_of(F));
    };
    // Whatever is not named here is written as float64, 8 bytes a sample.
    switch (f) {
    case sample_format::pcm_u8:
        return run(std::integral_constant<sample_format, sample_format::pcm_u8>{});
    case sample_format::pcm_16:
        return run(std::integral_constant<sample_format, sample_format::pcm_16>{});
    case sample_format::pcm_24:
        return run(std::integral_constant<sample_format, sample_format::pcm_24>{});
    case sample_format::pcm_32:
        return run(std::integral_constant<sample_format, sample_format::pcm_32>{});
    case sample_format::float32:
        return run(std::integral_constant<sample_format, sample_format::float32>{});
    default:
        return run(std::integral_constant<sample_format, sample_format::float64>{});
    }
}

} // namespace

// The caller provides n * bytes_of(f) bytes at out for the formats named in the switch; n counts
// single samples, not frames, and 0 writes nothing.
template <typename In>
void encode_samples(const In* in, std::size_t n, sample_format f, unsigned char* out,
                    wavetools::float_scaling scaling)
{
    encode_all(in, n, f, out, scaling);
}

// The header only declares the template, so these are the input types other files can link
// against; a new one needs its own line here.
template void encode_samples(const std::int16_t*, std::size_t, sample_format, unsigned char*,
                             wavetools::float_scaling);
template void encode_samples(const std::int32_t*, std::size_t, sample_format, unsigned char*,
                             wavetools::float_scaling);
template void encode_samples(const float*, std::size_t, sample_format, unsigned char*,
                             wavetools::float_scaling);
template void encode_samples(const double*, std::size_t, sample_format, unsigned char*,
                             wavetools::float_scaling);

} // namespace wave_detail
