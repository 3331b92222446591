/*
 * Builds a reader_voice from two plain functions, with the answers stream carried as the untyped
 * context that ask_on_stderr casts back.
 */
#include "terminal_voice.h"

#include "terminal_answers.h"

namespace
{

void say_on_stderr(void*, const char* text)
{
    std::fputs(text, stderr);
}

bool ask_on_stderr(void* answers, const char* question)
{
    return answer_on_terminal(static_cast<std::FILE*>(answers), question);
}

} // namespace

reader_voice terminal_voice(std::FILE* answers)
{
    return reader_voice{say_on_stderr, ask_on_stderr, answers};
}
