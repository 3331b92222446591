// Opening a WAV input by path, and the module's message when memory runs out.
#pragma once

#include "file_ptr.h"
#include "reader_voice.h"

#include <cstdio>
#include <string>

// The module's message when memory runs out: "could not create float array".
void report_no_memory(const reader_voice& voice);

// A WAV input opened by path, "-" being standard input. The answers to the questions come
// from standard input, unless the file is standard input itself (under any name: "-",
// /dev/stdin, a redirected file).
struct wave_file {
    file_ptr owned; // closed on every path; null for standard input
    std::FILE* file = nullptr;
    std::FILE* answers = nullptr;
};

// A path opened for reading as a file ("rb"); null where it cannot be, or is a directory.
file_ptr open_for_reading(const char* path);

// A stream of its own on a duplicate of `fd` (close on exec), opened with `mode`; the caller
// keeps its own descriptor. Null where it cannot be had.
file_ptr duplicate_descriptor(int fd, const char* mode);

// Writes "could not open file PATH to read wav" (on standard error, or in *error where error is
// given) and returns false when the path cannot be opened for reading, or is a directory.
bool open_wave_file(const char* path, wave_file& f, std::string* error = nullptr);
