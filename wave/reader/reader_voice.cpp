/*
 * Passes messages and questions to the caller's functions, along with its `user` pointer. Without
 * `say`, a message is dropped before any formatting; without `ask`, the question is told as a
 * message and the answer is false.
 */
#include "reader_voice.h"

#include <cstdarg>
#include <vector>

namespace
{

void append(void* text, const char* more)
{
    *static_cast<std::string*>(text) += more;
}

} // namespace

reader_voice voice_into(std::string* text)
{
    return reader_voice{append, nullptr, text};
}

namespace wave_detail
{

void tell(const reader_voice& v, const char* text)
{
    if (v.say != nullptr)
        v.say(v.user, text);
}

void tell_formatted(const reader_voice& v, const char* format, ...)
{
    if (v.say == nullptr)
        return;
    char small[256];
    std::va_list args;
    va_start(args, format);
    // The first vsnprintf uses up `args`, so a retry needs its own copy: 300 characters overflow
    // `small` and are formatted again into 301 bytes.
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n >= 0 && std::size_t(n) < sizeof small) {
        va_end(again);
        v.say(v.user, small);
        return;
    }
    std::vector<char> large(n > 0 ? std::size_t(n) + 1 : 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    va_end(again);
    v.say(v.user, large.data());
}

bool ask(const reader_voice& v, const char* question)
{
    if (v.ask == nullptr) {
        tell(v, question);
        return false;
    }
    return v.ask(v.user, question);
}

} // namespace wave_detail
