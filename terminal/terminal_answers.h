// Who answers a reader's questions on the terminal: the user, on standard input.
#pragma once

#include <cstdio>
#include <string_view>

// Where the answers to the questions about the input at `path` come from: standard input,
// unless the input is standard input itself (under any name: "-", /dev/stdin, a redirected
// file), when there are none (null).
std::FILE* answers_for(const char* path);

// Puts the question on standard error and reads the answer, an integer, from `answers`: true
// for 1 (go on), false for anything else, or where there are no answers.
bool answer_on_terminal(std::FILE* answers, std::string_view question);
