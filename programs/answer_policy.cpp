/*
 * Asks on the terminal, or echoes the question and its preset answer to stderr.
 */
#include "answer_policy.h"

bool answer_question(answer_policy policy, std::FILE* answers, std::string_view question)
{
    if (policy == answer_policy::ask)
        return answer_on_terminal(answers, question);
    // A string_view may lack the terminating null fputs needs.
    std::fwrite(question.data(), 1, question.size(), stderr);
    std::fputs(policy == answer_policy::yes ? " 1 (--yes)\n" : " 0 (--no)\n", stderr);
    return policy == answer_policy::yes;
}
