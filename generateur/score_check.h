// Reading a score strictly: what in a line is not a plain note (or a plain beat count), and
// the report of every such line, with its number and what was read from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What is wrong with each line as the lenient reading takes it: phrases such as "the
// frequency is not a number". A plain note is "FREQUENCY" or "FREQUENCY:DURATION", each a
// whole number with an optional sign, blanks (and a carriage return) around them allowed.
std::vector<std::string> note_problems(const std::string& line);
std::vector<std::string> beat_count_problems(const std::string& line);

// The problems of a score, in the order they were found; the first `shown` are kept.
class score_report
{
  public:
    explicit score_report(std::string name) : name_(std::move(name)) {}

    // A problem of line `number`, whose text is `line`, read as `read` ("440 Hz for 1 beat").
    void add(std::size_t number, const std::string& problem, const std::string& line,
             const std::string& read);
    // A problem of the whole score.
    void add(const std::string& problem);

    std::size_t problems() const { return problems_; }
    // Writes every kept problem, one a line, then how many there were in all.
    void print(std::FILE* out) const;

    static constexpr std::size_t shown = 100;

  private:
    std::string name_;
    std::vector<std::string> kept_;
    std::size_t problems_ = 0;
};

// "440 Hz for 2 beats", "1 beat", as a note reads.
std::string note_as_read(std::int32_t frequency, std::int32_t duration);
