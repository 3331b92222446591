/*
 * Keeps a user's answers apart from the input's own bytes when both could come through standard
 * input, and turns one typed integer into a yes or no.
 */
#include "terminal/terminal_answers.h"

#include "terminal/leading_number.h"

#include <sys/stat.h>

#include <cstring>

std::FILE* answers_for(const char* path)
{
    if (path == nullptr || std::strcmp(path, "-") == 0)
        return nullptr;
    struct stat named {
    };
    struct stat in {
    };
    // Device and inode together identify a file whatever its name; if either call fails, standard
    // input still counts as separate.
    const bool same = stat(path, &named) == 0 && fstat(fileno(stdin), &in) == 0 &&
                      named.st_dev == in.st_dev && named.st_ino == in.st_ino;
    return same ? nullptr : stdin;
}

bool answer_on_terminal(std::FILE* answers, std::string_view question)
{
    std::fwrite(question.data(), 1, question.size(), stderr);
    if (answers == nullptr)
        return false;
    const leading_int answer = read_leading_int(answers);
    return answer.has_digits && !answer.overflow && answer.value == 1;
}
