// The voice of the module's first calls: what they say goes to standard error, as the
// programs' does, and their questions are answered there.
#pragma once

#include "base/reader_voice.h"

#include <cstdio>

// Said on standard error, each question put there too and answered by the integer read from
// `answers` (1 goes on; anything else, or no answers, stops).
reader_voice terminal_voice(std::FILE* answers);
