// The levels and the loudness of a description, as text lines and as JSON members.
#pragma once

#include "json_writer.h"
#include "wavetools/description.hpp"

#include <cstdio>
#include <string>

// A figure in dB with two decimals, or "-inf", "inf", "nan".
std::string two_decimals(double v);

void print_levels(std::FILE* out, const wavetools::description& d);

// The "levels" member: each channel's levels, then the loudness.
void write_levels(json_writer& j, const wavetools::description& d);
