// Bytes from a file made safe to write on a terminal: every byte that is not printable UTF-8
// (a control character, an escape byte, a byte of no whole character) written as \xNN, the
// rest unchanged, so that a file's text and tags never send a terminal a sequence of their own.
#pragma once

#include <string>
#include <string_view>

namespace wave_detail
{

std::string printable(std::string_view raw);

} // namespace wave_detail
