// The options of both programs, read as getopt reads them: before the first argument, each
// word that begins with '-' (but "-" alone) is an option, short ones may be grouped ("-ih"),
// and "--" ends them. From the first argument on, every word is an argument.
#pragma once

#include <cstddef>
#include <cstdint>

struct option_word {
    const char* long_name; // "info" for --info, or null
    char short_name;       // 'i' for -i, or 0
};

struct scanned_options {
    std::uint32_t seen = 0; // bit k: option_words[k] was given
    int first_argument = 1; // index in argv of the first argument
    bool ok = true;         // false: an unknown option, whose message has been written
};

// Reads the options of argv against `words` (at most 32). An unknown one writes
// "PROGRAM: unknown option WORD" and a line break on standard error.
scanned_options scan_options(int argc, char** argv, const option_word* words, std::size_t count,
                             const char* program);

inline bool given(const scanned_options& s, std::size_t word)
{
    return (s.seen >> word & 1u) != 0;
}
