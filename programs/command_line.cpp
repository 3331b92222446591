#include "command_line.h"

#include <cstdio>
#include <cstring>

namespace
{

int find_long(const char* name, const option_word* words, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k)
        if (words[k].long_name != nullptr && std::strcmp(words[k].long_name, name) == 0)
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
            const int k = find_long(word + 2, words, count);
            if (k < 0) {
                std::fprintf(stderr, "%s: unknown option %s\n", program, word);
                s.ok = false;
                return s;
            }
            s.seen |= std::uint32_t{1} << k;
            continue;
        }
        for (const char* c = word + 1; *c != '\0'; ++c) {
            const int k = find_short(*c, words, count);
            if (k < 0) {
                std::fprintf(stderr, "%s: unknown option -%c\n", program, *c);
                s.ok = false;
                return s;
            }
            s.seen |= std::uint32_t{1} << k;
        }
    }
    s.first_argument = i;
    return s;
}
