// 24-bit little-endian samples into the typed reads' types, in the widest vector lanes the CPU
// has (chosen when called: AVX2, SSSE3, or none), each the same value to the bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wave_detail
{

// n samples of raw (3 x n bytes, no more read) left-justified in 32 bits: the sample shifted
// up 8 bits, as an int32_t read gives it.
void left_justified_24(const unsigned char* raw, std::size_t n, std::int32_t* out) noexcept;
// Their two high bytes, as an int16_t read gives them.
void high_16_of_24(const unsigned char* raw, std::size_t n, std::int16_t* out) noexcept;
// Left-justified and divided by 2^31: -1.0 to 1.0, as a float read gives them.
void full_scale_24(const unsigned char* raw, std::size_t n, float* out) noexcept;

} // namespace wave_detail
