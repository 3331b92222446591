/*
 * Turns argv into a scanned_options in one pass from left to right, which stops at the first
 * argument. Each option is looked up in the caller's table by find_long or find_short, and the
 * index found serves as the bit in seen, the slot in values and the key in every. The first error
 * writes its message and returns through failed, with what was gathered until then still in place.
 */
#include "command_line.h"

#include <cstdio>
#include <cstring>

namespace
{

// The name may end at '=' and not at a null, so its length comes with it; comparing lengths first
// keeps "rat" from matching "rate".
int find_long(const char* name, std::size_t length, const option_word* words, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k)
        if (words[k].long_name != nullptr && std::strlen(words[k].long_name) == length &&
            std::strncmp(words[k].long_name, name, length) == 0)
            return int(k);
    return -1;
}

int find_short(char name, const option_word* words, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k)
        if (words[k].short_name != 0 && words[k].short_name == name)
            return int(k);
    return -1;
}

scanned_options failed(scanned_options s)
{
    s.ok = false;
    return s;
}

} // namespace

scanned_options scan_options(int argc, char** argv, const option_word* words, std::size_t count,
                             const char* program)
{
    scanned_options s;
    int i = 1;
    for (; i < argc; ++i) {
        const char* word = argv[i];
        if (word[0] != '-' || word[1] == '\0')
            break;
        if (std::strcmp(word, "--") == 0) {
            ++i;
            break;
        }
        if (word[1] == '-') {
            const char* equals = std::strchr(word + 2, '=');
            const std::size_t length =
                equals != nullptr ? std::size_t(equals - (word + 2)) : std::strlen(word + 2);
            const int k = find_long(word + 2, length, words, count);
            if (k < 0) {
                std::fprintf(stderr, "%s: unknown option %.*s\n", program, int(length + 2), word);
                return failed(s);
            }
            // The shift and the slot in values both need k below 32, so the table must keep to
            // that size.
            s.seen |= std::uint32_t{1} << k;
            if (!words[k].takes_value) {
                if (equals != nullptr) {
                    std::fprintf(stderr, "%s: option --%s takes no value\n", program,
                                 words[k].long_name);
                    return failed(s);
                }
                continue;
            }
            if (equals == nullptr && i + 1 >= argc) {
                std::fprintf(stderr, "%s: option --%s needs a value\n", program,
                             words[k].long_name);
                return failed(s);
            }
            // "--rate=" gives an empty string, which counts as a value. Without '=' the next word
            // is consumed whatever it begins with, even '-'.
            s.values[k] = equals != nullptr ? equals + 1 : argv[++i];
            s.every.emplace_back(std::size_t(k), s.values[k]);
            continue;
        }
        for (const char* c = word + 1; *c != '\0'; ++c) {
            const int k = find_short(*c, words, count);
            if (k < 0) {
                std::fprintf(stderr, "%s: unknown option -%c\n", program, *c);
                return failed(s);
            }
            s.seen |= std::uint32_t{1} << k;
            if (!words[k].takes_value)
                continue;
            if (c[1] == '\0' && i + 1 >= argc) {
                std::fprintf(stderr, "%s: option -%c needs a value\n", program, *c);
                return failed(s);
            }
            // In "-ir48000", with i a flag, c stands at 'r' and the value is "48000"; in "-ir" it
            // is the next word. Either way no letters are left to read.
            s.values[k] = c[1] != '\0' ? c + 1 : argv[++i];
            s.every.emplace_back(std::size_t(k), s.values[k]);
            break;
        }
    }
    s.first_argument = i;
    return s;
}
