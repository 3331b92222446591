// How a file's values are held exactly: integer samples of up to 32 bits as int32 (8-bit and
// narrower ones unsigned, 0 to 255; G.711, ADPCM and GSM as their 16-bit values), wider ones as
// int64, 32-bit float as float, 64-bit float as double.
#pragma once

#include <cstdint>

namespace wavetools
{

enum class value_type : std::uint8_t { int32, int64, float32, float64 };

} // namespace wavetools
