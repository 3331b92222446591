// The options of both programs, read as getopt reads them: before the first argument, each
// word that begins with '-' (but "-" alone) is an option, short ones may be grouped ("-ih"),
// and "--" ends them. From the first argument on, every word is an argument. An option that
// takes a value has it in the next word ("--rate 48000", "-r 48000") or after '=' in the same
// word ("--rate=48000"); a short one grouped with others takes the rest of its word, or the
// next word ("-r48000").
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct option_word {
    const char* long_name; // "info" for --info, or null
    char short_name;       // 'i' for -i, or 0
    bool takes_value = false;
};

struct scanned_options {
    std::uint32_t seen = 0;      // bit k: option_words[k] was given
    int first_argument = 1;      // index in argv of the first argument
    bool ok = true;              // false: an unknown option, whose message has been written
    const char* values[32] = {}; // the value of option_words[k] last given, where it takes one
    // Every value given, in the order given, with its option's k: for the options that may
    // be repeated.
    std::vector<std::pair<std::size_t, const char*>> every;
};

// Reads the options of argv against `words` (at most 32). An unknown one writes
// "PROGRAM: unknown option WORD" and a line break on standard error; one without its value
// "PROGRAM: option WORD needs a value", and a value given to one that takes none
// "PROGRAM: option WORD takes no value".
scanned_options scan_options(int argc, char** argv, const option_word* words, std::size_t count,
                             const char* program);

inline bool given(const scanned_options& s, std::size_t word)
{
    return (s.seen >> word & 1u) != 0;
}

// The values of an option that may be given more than once, in their order.
inline std::vector<const char*> values_of(const scanned_options& s, std::size_t word)
{
    std::vector<const char*> v;
    for (const auto& [k, value] : s.every)
        if (k == word)
            v.push_back(value);
    return v;
}

// The value of an option that takes one, or null where it was not given.
inline const char* value_of(const scanned_options& s, std::size_t word)
{
    return s.values[word];
}
