// The options that choose how the samples are made: rate, width, level and fades.
#pragma once

#include "render.h"

#include <vector>

// The options' words as given, null where an option was not.
struct sample_options {
    const char* rate = nullptr;     // Hz, a whole number from 1 to 4294967295
    const char* bits = nullptr;     // 8, 16, 24 or 32
    bool floats = false;            // 32-bit float
    const char* level = nullptr;    // dBFS, 0 or below
    const char* fade = nullptr;     // milliseconds, 0 or more
    const char* encoding = nullptr; // mu-law, a-law, ima-adpcm, ms-adpcm or gsm
    std::vector<const char*> tags;  // ID=TEXT, each an INFO tag
};

// The settings the options give; without any, today's 44100 Hz 16-bit notes at full scale.
// False, after a line on standard error that names the option and what it takes, when one of
// them cannot be used.
bool read_sample_options(const sample_options& given, sample_settings& settings);
