/*
 * Checks the text of a score line against the strict form and collects what it finds for printing.
 * Each field is trimmed, then scanned for a sign, digits and whatever follows them; the first
 * fault met becomes a phrase, and an empty string stands for none. A note line is cut at its first
 * two colons and can give several phrases, while a beat count is a single field. The report counts
 * every problem but keeps the text of a limited number.
 */
#include "score_check.h"

#include "wavetools/description.hpp"

#include <string_view>

namespace
{

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// What is wrong with a number field, named `what`, or an empty string.
std::string field_problem(std::string_view field, const char* what)
{
    const std::string_view text = trimmed(field);
    const std::string name = what;
    if (text.empty())
        return "no " + name;
    std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    const std::size_t digits_from = i;
    while (i < text.size() && is_digit(text[i]))
        ++i;
    // A lone "-" ends here: the scan has not moved past the sign.
    if (i == digits_from)
        return "the " + name + " is not a number";
    // Leading zeros do not count towards the range.
    std::size_t first = digits_from;
    // Stops before the last digit, so that "000" still leaves "0" to compare.
    while (first + 1 < i && text[first] == '0')
        ++first;
    const std::string_view digits = text.substr(first, i - first);
    const bool negative = text[0] == '-';
    const std::string_view limit = negative ? "2147483648" : "2147483647";
    // Compared as text, so that no run of digits can overflow: at equal lengths, text order is
    // number order. "2147483648" passes after a minus and is out of range without one.
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))
        return "the " + name + " is out of range";
    if (i == text.size())
        return {};
    std::size_t j = i;
    // "2.50" and "2." both count as a dropped fraction; "2.5x" stops at the x and falls through to
    // the phrase for ignored text.
    if (text[j] == '.') {
        ++j;
        while (j < text.size() && is_digit(text[j]))
            ++j;
        if (j == text.size())
            return "the fraction of the " + name + " is dropped";
    }
    return "text after the " + name + " is ignored";
}

void add_problem(std::vector<std::string>& problems, std::string problem)
{
    if (!problem.empty())
        problems.push_back(std::move(problem));
}

} // namespace

// Needs the line as it was read: once parse_note has cut it, the first colon is a null character
// and the duration is no longer found.
std::vector<std::string> note_problems(const std::string& line)
{
    std::vector<std::string> problems;
    const std::string_view text = line;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        if (trimmed(text).empty())
            problems.push_back("an empty line");
        else
            add_problem(problems, field_problem(text, "frequency"));
        return problems;
    }
    // The splitter drops empty fields: with one between the colons, the third gives the
    // duration.
    add_problem(problems, field_problem(text.substr(0, colon), "frequency"));
    const std::string_view rest = text.substr(colon + 1);
    const std::size_t second = rest.find(':');
    const std::string_view duration = rest.substr(0, second);
    if (second != std::string_view::npos && trimmed(duration).empty())
        problems.push_back("an empty field");
    else
        add_problem(problems, field_problem(duration, "duration"));
    // The second colon alone is enough: "440:2:" is reported although nothing follows it.
    if (second != std::string_view::npos && !trimmed(duration).empty())
        problems.push_back("a third field is ignored");
    return problems;
}

std::vector<std::string> beat_count_problems(const std::string& line)
{
    std::vector<std::string> problems;
    add_problem(problems, field_problem(line, "beat count"));
    return problems;
}

std::string note_as_read(std::int32_t frequency, std::int32_t duration)
{
    const std::string beats = std::to_string(duration) + (duration == 1 ? " beat" : " beats");
    return std::to_string(frequency) + " Hz for " + beats;
}

void score_report::add(std::size_t number, const std::string& problem, const std::string& line,
                       const std::string& read)
{
    constexpr std::size_t longest = 60;
    const std::string quoted = line.size() > longest
                                   ? wavetools::printable(line.substr(0, longest)) + "..."
                                   : wavetools::printable(line);
    // Counting goes on past the limit while the text is dropped: 250 problems keep 100 lines, and
    // print adds "... and 150 more".
    if (++problems_ <= shown)
        kept_.push_back(name_ + ":" + std::to_string(number) + ": " + problem + ": \"" + quoted +
                        "\" is read as " + read);
}

void score_report::add(const std::string& problem)
{
    if (++problems_ <= shown)
        kept_.push_back(name_ + ": " + problem);
}

void score_report::print(std::FILE* out) const
{
    for (const std::string& line : kept_)
        std::fprintf(out, "%s\n", line.c_str());
    if (problems_ > kept_.size())
        std::fprintf(out, "... and %zu more\n", problems_ - kept_.size());
    // Written whatever the count, even 0, so print suits only a report that holds problems.
    std::fprintf(out, "generateur: %zu %s in the score: nothing written (--strict)\n", problems_,
                 problems_ == 1 ? "problem" : "problems");
}
