// 24-bit samples in vector lanes. Four samples are 12 bytes: a byte shuffle puts each sample's
// three bytes in the high bytes of a 32-bit lane (its low byte zero), which is the sample
// left-justified; AVX2 does two such groups at once, one in each 128-bit half. A load takes 16
// bytes (4 past the group), so the lanes stop where fewer than that remain and the rest is done
// a sample at a time.
#include "library/lanes_24.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define WAVETOOLS_X86_LANES 1
#endif

namespace wave_detail
{

namespace
{

std::int32_t sample_at(const unsigned char* raw, std::size_t i)
{
    const unsigned char* p = raw + 3 * i;
    return static_cast<std::int32_t>(std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 |
                                     std::uint32_t(p[2]) << 24);
}

constexpr float full_scale = 1.0f / 2147483648.0f;

// The samples [from, n) one at a time.
void left_justified_from(const unsigned char* raw, std::size_t from, std::size_t n,
                         std::int32_t* out)
{
    for (std::size_t i = from; i < n; ++i)
        out[i] = sample_at(raw, i);
}

void high_16_from(const unsigned char* raw, std::size_t from, std::size_t n, std::int16_t* out)
{
    for (std::size_t i = from; i < n; ++i)
        out[i] = static_cast<std::int16_t>(sample_at(raw, i) >> 16);
}

void full_scale_from(const unsigned char* raw, std::size_t from, std::size_t n, float* out)
{
    for (std::size_t i = from; i < n; ++i)
        out[i] = float(sample_at(raw, i)) * full_scale;
}

#ifdef WAVETOOLS_X86_LANES

// Groups of 4 samples whose 16-byte load stays inside the 3 x n bytes; `more` groups after it
// read too (AVX2's second half).
std::size_t groups_of_4(std::size_t n, std::size_t more)
{
    const std::size_t bytes = 3 * n;
    const std::size_t reach = 16 + 12 * more;
    return bytes < reach ? 0 : ((bytes - reach) / 12 + 1);
}

[[gnu::target("ssse3")]] __m128i spread_4(const unsigned char* p)
{
    const __m128i to_high = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), to_high);
}

[[gnu::target("avx2")]] __m256i spread_8(const unsigned char* p)
{
    const __m256i to_high = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11,
                                             -1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
    return _mm256_shuffle_epi8(v, to_high);
}

[[gnu::target("ssse3")]] std::size_t left_justified_ssse3(const unsigned char* raw, std::size_t n,
                                                          std::int32_t* out)
{
    const std::size_t groups = groups_of_4(n, 0);
    for (std::size_t g = 0; g < groups; ++g)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * g), spread_4(raw + 12 * g));
    return 4 * groups;
}

[[gnu::target("avx2")]] std::size_t left_justified_avx2(const unsigned char* raw, std::size_t n,
                                                        std::int32_t* out)
{
    const std::size_t pairs = groups_of_4(n, 1) / 2;
    for (std::size_t g = 0; g < pairs; ++g)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * g), spread_8(raw + 24 * g));
    return 8 * pairs;
}

[[gnu::target("ssse3")]] std::size_t high_16_ssse3(const unsigned char* raw, std::size_t n,
                                                   std::int16_t* out)
{
    // Eight samples: the two high bytes of each of two groups, side by side.
    const __m128i first = _mm_setr_epi8(1, 2, 4, 5, 7, 8, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i second = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 5, 7, 8, 10, 11);
    const std::size_t pairs = groups_of_4(n, 1) / 2;
    for (std::size_t g = 0; g < pairs; ++g) {
        const unsigned char* p = raw + 24 * g;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * g),
                         _mm_or_si128(_mm_shuffle_epi8(a, first), _mm_shuffle_epi8(b, second)));
    }
    return 8 * pairs;
}

[[gnu::target("avx2")]] std::size_t high_16_avx2(const unsigned char* raw, std::size_t n,
                                                 std::int16_t* out)
{
    // Sixteen samples: the high halves of four groups' lanes, packed with signed saturation
    // (each half is a 16-bit value already, so nothing saturates), then put back in order.
    const std::size_t quads = groups_of_4(n, 3) / 4;
    for (std::size_t g = 0; g < quads; ++g) {
        const unsigned char* p = raw + 48 * g;
        const __m256i a = _mm256_srai_epi32(spread_8(p), 16);
        const __m256i b = _mm256_srai_epi32(spread_8(p + 24), 16);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16 * g), packed);
    }
    return 16 * quads;
}

[[gnu::target("ssse3")]] std::size_t full_scale_ssse3(const unsigned char* raw, std::size_t n,
                                                      float* out)
{
    const __m128 scale = _mm_set1_ps(full_scale);
    const std::size_t groups = groups_of_4(n, 0);
    for (std::size_t g = 0; g < groups; ++g) {
        const __m128 values = _mm_cvtepi32_ps(spread_4(raw + 12 * g));
        _mm_storeu_ps(out + 4 * g, values * scale);
    }
    return 4 * groups;
}

[[gnu::target("avx2")]] std::size_t full_scale_avx2(const unsigned char* raw, std::size_t n,
                                                    float* out)
{
    const __m256 scale = _mm256_set1_ps(full_scale);
    const std::size_t pairs = groups_of_4(n, 1) / 2;
    for (std::size_t g = 0; g < pairs; ++g) {
        const __m256 values = _mm256_cvtepi32_ps(spread_8(raw + 24 * g));
        _mm256_storeu_ps(out + 8 * g, values * scale);
    }
    return 8 * pairs;
}

// The widest lanes this CPU has.
enum class lanes { none, ssse3, avx2 };

lanes widest()
{
    if (__builtin_cpu_supports("avx2"))
        return lanes::avx2;
    if (__builtin_cpu_supports("ssse3"))
        return lanes::ssse3;
    return lanes::none;
}

#endif

} // namespace

void left_justified_24(const unsigned char* raw, std::size_t n, std::int32_t* out) noexcept
{
    std::size_t done = 0;
#ifdef WAVETOOLS_X86_LANES
    const lanes l = widest();
    done = l == lanes::avx2    ? left_justified_avx2(raw, n, out)
           : l == lanes::ssse3 ? left_justified_ssse3(raw, n, out)
                               : 0;
#endif
    left_justified_from(raw, done, n, out);
}

void high_16_of_24(const unsigned char* raw, std::size_t n, std::int16_t* out) noexcept
{
    std::size_t done = 0;
#ifdef WAVETOOLS_X86_LANES
    const lanes l = widest();
    done = l == lanes::avx2    ? high_16_avx2(raw, n, out)
           : l == lanes::ssse3 ? high_16_ssse3(raw, n, out)
                               : 0;
#endif
    high_16_from(raw, done, n, out);
}

void full_scale_24(const unsigned char* raw, std::size_t n, float* out) noexcept
{
    std::size_t done = 0;
#ifdef WAVETOOLS_X86_LANES
    const lanes l = widest();
    done = l == lanes::avx2    ? full_scale_avx2(raw, n, out)
           : l == lanes::ssse3 ? full_scale_ssse3(raw, n, out)
                               : 0;
#endif
    full_scale_from(raw, done, n, out);
}

} // namespace wave_detail
