// The module's first calls open their input by path as the programs do: "-" is standard input.
#pragma once

#include "base/file_ptr.h"

#include <cstdio>
#include <string>

// A WAV input opened by path, "-" being standard input. The answers to the questions come
// from standard input, unless the file is standard input itself (under any name: "-",
// /dev/stdin, a redirected file).
struct wave_file {
    file_ptr owned; // closed on every path; null for standard input
    std::FILE* file = nullptr;
    std::FILE* answers = nullptr;
};

// Writes the programs' message of a path that cannot be opened (on standard error, or in *error
// where error is given) and returns false when the path cannot be opened for reading, or is a
// directory.
bool open_wave_file(const char* path, wave_file& f, std::string* error = nullptr);
