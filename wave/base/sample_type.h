// The type that holds a channel's values, one that keeps every one of them exact.
#pragma once

#include "wavetools/values.hpp"

#include <cstddef>
#include <cstdint>

// Integer samples of 8 to 32 bits as int32 (8-bit ones unsigned, 0 to 255; mu-law and A-law as
// their 16-bit linear values), 64-bit ones as int64, 32-bit float samples as float, 64-bit ones
// as double.
using sample_type = wavetools::value_type;

inline std::size_t value_bytes(sample_type type)
{
    return type == sample_type::float64 || type == sample_type::int64 ? 8 : 4;
}
