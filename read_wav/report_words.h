// What the header report's text and JSON forms say alike: names, escapes, numbers.
#pragma once

#include "wavetools/description.hpp"

#include <cstdint>
#include <string>
#include <vector>

using wavetools::printable;

// The name of a format code ("integer PCM", "IEEE float", ..., "unknown").
const char* format_name(std::uint16_t code);

// A tag's four bytes, printable.
std::string printable_tag(const char* tag);

// The speakers of a channel mask's bits, in their order (FL FR FC LFE BL BR ...).
std::vector<std::string> speakers_of(std::uint32_t mask);

// The shortest decimal that reads back to the same value.
std::string shortest(double v);
std::string shortest(float v);

// hours:minutes:seconds.milliseconds of `frames` at `rate`, the milliseconds rounded.
std::string clock_of(std::uint64_t frames, std::uint32_t rate);

// A loop's type in words: forward, alternating, backward, or its number.
std::string loop_type(std::uint32_t type);

// A peak's value as a dump prints it ("nan", "inf" and "-inf" for floats that are no number).
std::string peak_value(const wavetools::signal_peak& p);

// A peak's level in dBFS with two decimals: "-inf" for silence, "inf" for an infinite sample,
// "nan" for a channel of NaN alone.
std::string peak_dbfs(const wavetools::signal_peak& p);

// Whether the data ends before its size says: the frames held are fewer than those promised.
bool cut_short(const wavetools::description& d);
// "the data is cut short: 249989 of 441000 frames; --partial reads them".
std::string cut_short_text(const wavetools::description& d);

// Whether the peaks were looked for in a slice of the frames, not in all of them.
bool peaks_of_a_slice(const wavetools::description& d);

// Hundredths as a decimal with two places ("-23.00").
std::string hundredths(std::int16_t v);
