// The library's line of English for each error, question and verbose note, built from the
// facts it carries.
#pragma once

#include "wavetools/error.hpp"

#include <string>

namespace wave_detail
{

std::string english(const wavetools::error& e);
std::string english(const wavetools::question& q);
std::string english(const wavetools::header_note& n);

} // namespace wave_detail
