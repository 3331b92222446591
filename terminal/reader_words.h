// The terminal's words for the reader's errors, questions and verbose notes: the texts the
// module's first calls and the programs print, built from the library's codes and facts.
#pragma once

#include "wavetools/error.hpp"

#include <string>

// The message of an error, without a line break of its own; empty for a question answered no
// (the question itself was put to the user already).
std::string message_of(const wavetools::error& e);

// A question, as the user is asked it.
std::string prompt_of(const wavetools::question& q);

// A verbose note, without a line break of its own.
std::string note_of(const wavetools::header_note& n);

// The module's first calls' own: an output path that cannot be opened, a channel too long for
// an array's count, no memory for the array. Without a line break of their own.
std::string save_open_failure(const char* path);
std::string too_many_frames_words();
std::string no_array_words();
