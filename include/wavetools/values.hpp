// How a file's values are held exactly: integer samples of up to 32 bits as int32 (8-bit and
// narrower ones unsigned, 0 to 255; G.711, ADPCM and GSM as their 16-bit values), wider ones as
// int64, 32-bit float as float, 64-bit float as double. The containers and encodings read.
//
// Example (a complete program):
//
//     #include <wavetools/reader.hpp>
//
//     #include <cstdio>
//
//     // What a file holds, in the words read_wav --info uses.
//     int main(int argc, char** argv)
//     {
//         const wavetools::reader r = wavetools::reader::open(argc > 1 ? argv[1] : "take.wav");
//         if (!r.is_open())
//             return 2;
//         const wavetools::format_info& f = r.format();
//         std::printf("%s: %s\n", wavetools::to_string(f.container),
//                     wavetools::to_string(f.encoding, f.bits, f.big_endian).c_str());
//         return 0;
//     }
#pragma once

#include "wavetools/version.h"

#include <cstdint>
#include <string>

namespace wavetools
{

enum class value_type : std::uint8_t { int32, int64, float32, float64 };

enum class container : std::uint8_t { riff, rf64, bw64, rifx, w64 };

enum class encoding : std::uint8_t {
    pcm_unsigned, // integer PCM of 1 to 8 bits in a byte: 0 to 255, silence 128
    pcm_signed,   // integer PCM of 9 to 64 bits
    ieee_float,   // 32 or 64 bits
    mu_law,
    a_law,
    ima_adpcm,
    ms_adpcm,
    gsm610,
};

// The names read_wav --info prints: "RIFF", "RF64", "BW64", "RIFX", "W64"; "16-bit signed
// integer", "24-bit signed integer, big-endian", "32-bit float", "mu-law", "IMA ADPCM", ...
// (`bits` as the fmt chunk's BitsPerSamp; empty where memory runs out).
WAVETOOLS_API const char* to_string(container c) noexcept;
WAVETOOLS_API std::string to_string(encoding e, std::uint16_t bits, bool big_endian) noexcept;

} // namespace wavetools
