// wavedit repair --like and --format: a header written anew for a file whose own is gone (zeros,
// or a fmt chunk that is garbage), its data where a data tag still stands, else after a plain
// 44-byte header.
#pragma once

#include "repair.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The fmt chunk a new header takes, its payload whole: another file's as it stands (any
// encoding, WAVE_FORMAT_EXTENSIBLE and ADPCM's own fields with it), or the 16 bytes of one
// given; and the frames a block holds, for the fact chunk of a block codec.
struct header_format {
    std::vector<unsigned char> fmt;
    std::uint32_t frames_per_block = 1;
};
// The format of another RIFF file (its fmt chunk), or of "RATE,CHANNELS,BITS[,ENCODING]" (pcm,
// float, mu-law, a-law); unset, with `problem` saying why, where it cannot be one.
std::optional<header_format> format_like(const char* other, std::string& problem);
std::optional<header_format> format_given(const char* text, std::string& problem);

// The new header of `path` with format `f`, in `mends`; written in place with `write`.
repair_status give_header(const char* path, const header_format& f, bool write,
                          std::vector<mend>& mends, std::string& problem);
