// wavedit repair --like and --format: a header written anew for a file whose own is gone (zeros,
// or a fmt chunk that is garbage), its data where a data tag still stands, else after a plain
// 44-byte header.
#pragma once

#include "repair.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The fmt fields a new header takes: integer PCM, IEEE float or G.711, a frame at a time.
struct header_format {
    std::uint16_t tag = 1; // 1 PCM, 3 float, 6 A-law, 7 mu-law
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
};

// The format of another file (its fmt fields), or of "RATE,CHANNELS,BITS[,ENCODING]" (pcm,
// float, mu-law, a-law); unset, with `problem` saying why, where it cannot be one.
std::optional<header_format> format_like(const char* other, std::string& problem);
std::optional<header_format> format_given(const char* text, std::string& problem);

// The new header of `path` with format `f`, in `mends`; written in place with `write`.
repair_status give_header(const char* path, const header_format& f, bool write,
                          std::vector<mend>& mends, std::string& problem);
