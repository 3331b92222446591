// The error numbers of the reader's messages, and the words of each number.
#pragma once

#include "wavetools/reader.hpp"

#include <string>

namespace wave_detail
{

// The number of one of the reader's messages (its fixed texts, as the programs print them).
wavetools::errc code_of_message(const std::string& message);

// A handle's error: the first failure sticks; without memory for its words, the number alone.
void keep_first_error(wavetools::error& e, wavetools::errc code,
                      const std::string& message) noexcept;

} // namespace wave_detail
