/*
 * Maps an encoding's name to the library's sample_format by exact comparison, capitals included,
 * and holds the list of names for messages.
 */
#include "encoding_names.h"

#include <cstring>
#include <utility>

using wavetools::sample_format;

// Written out by hand: a name added to the table below belongs here too.
const char* const encoding_choices = "mu-law, a-law, ima-adpcm, ms-adpcm or gsm";

std::optional<sample_format> encoding_named(const char* name)
{
    constexpr std::pair<const char*, sample_format> encodings[] = {
        {"mu-law", sample_format::mu_law},
        {"a-law", sample_format::a_law},
        {"ima-adpcm", sample_format::ima_adpcm},
        {"ms-adpcm", sample_format::ms_adpcm},
        {"gsm", sample_format::gsm610}};
    for (const auto& [known, format] : encodings)
        if (std::strcmp(name, known) == 0)
            return format;
    return std::nullopt;
}
