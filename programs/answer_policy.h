// Who answers a reader's questions in the programs: the user on the terminal, or the command
// line for every question.
#pragma once

#include "terminal/terminal_answers.h"

#include <cstdio>
#include <string_view>

// The user, asked on the terminal, or the command line (--yes, --no).
enum class answer_policy { ask, yes, no };

// The answer by `policy`: asked as answer_on_terminal asks, or given at once without reading
// anything, the question then written with the answer after it (" 1 (--yes)" or " 0 (--no)")
// and a line break.
bool answer_question(answer_policy policy, std::FILE* answers, std::string_view question);
