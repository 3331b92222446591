// The names the programs' --encoding options take, one table for every program.
#pragma once

#include "wavetools/writer.hpp"

#include <optional>

// The encoding of `name`: mu-law, a-law, ima-adpcm, ms-adpcm or gsm; unset for any other.
std::optional<wavetools::sample_format> encoding_named(const char* name);

// The names, as a usage message lists them: "mu-law, a-law, ima-adpcm, ms-adpcm or gsm".
extern const char* const encoding_choices;
