// What a reader says as it goes (its messages and verbose reports, without line breaks of
// their own) and how its two questions are answered: through the caller's functions, never
// the terminal's unless the caller's functions are the terminal's.
#pragma once

#include <cstdio>
#include <string>

struct reader_voice {
    void (*say)(void* user, const char* text) = nullptr; // null: said nowhere
    // A question, whole: true goes on (as the answer 1 does), false stops. Null: it stops.
    bool (*ask)(void* user, const char* question) = nullptr;
    void* user = nullptr;
};

// A voice that keeps what is said in *text and stops at any question.
reader_voice voice_into(std::string* text);

namespace wave_detail
{

void tell(const reader_voice& v, const char* text);
// A message of printf's format.
[[gnu::format(printf, 2, 3)]] void tell_formatted(const reader_voice& v, const char* format, ...);
bool ask(const reader_voice& v, const char* question);

} // namespace wave_detail
