#include "terminal/leading_number.h"

#include <limits>

namespace
{

bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

// Feeds the characters of a number one at a time; next() returns the current character,
// advance() moves past it.
template <typename Next, typename Advance> leading_int scan(Next next, Advance advance)
{
    leading_int result;
    while (is_space(next()))
        advance();
    bool negative = false;
    if (next() == '+' || next() == '-') {
        negative = next() == '-';
        advance();
    }
    // Magnitude up to 2^31, enough to tell both ends of the range.
    constexpr std::int64_t limit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    while (is_digit(next())) {
        result.has_digits = true;
        if (magnitude <= limit)
            magnitude = magnitude * 10 + (next() - '0');
        advance();
    }
    if (!result.has_digits)
        return result;
    const std::int64_t max = negative ? limit : limit - 1;
    if (magnitude > max) {
        result.overflow = true;
        magnitude = max;
    }
    result.value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return result;
}

} // namespace

leading_int read_leading_int(const char* text)
{
    if (text == nullptr)
        return {};
    const char* p = text;
    return scan([&] { return static_cast<int>(static_cast<unsigned char>(*p)); }, [&] { ++p; });
}

leading_int read_leading_int(std::FILE* in)
{
    int c = std::getc(in);
    auto result = scan([&] { return c; }, [&] { c = std::getc(in); });
    if (c != EOF)
        std::ungetc(c, in);
    return result;
}
