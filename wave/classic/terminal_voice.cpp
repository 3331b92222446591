/*
 * Packs three stateless callbacks and the answers stream into one reader_voice, so reader messages
 * and questions reach standard error.
 */
#include "classic/terminal_voice.h"

#include "reader_words.h"
#include "terminal_answers.h"

#include <cstdio>

namespace
{

void say_failure(void*, const wavetools::error& e)
{
    std::fputs(message_of(e).c_str(), stderr);
}

void say_note(void*, const wavetools::header_note& n)
{
    std::fputs(note_of(n).c_str(), stderr);
}

// The cast is unchecked, so the untyped pointer must be the FILE* that terminal_voice was given.
bool ask_on_stderr(void* answers, const wavetools::question& q)
{
    return answer_on_terminal(static_cast<std::FILE*>(answers), prompt_of(q));
}

} // namespace

reader_voice terminal_voice(std::FILE* answers)
{
    return reader_voice{say_failure, say_note, ask_on_stderr, answers};
}
