// The header report of read_wav --info: what a WAV file holds, one "key: value" line each, or
// one JSON object.
#pragma once

#include "wavetools/description.hpp"

#include <cstdio>
#include <string>

// Writes the report of the input at `path` (as given) on out; a non-empty `error` (what the
// request could not have of it, a slice past its end) ends it on an "error:" line.
void print_header_report(std::FILE* out, const char* path, const wavetools::description& d,
                         const std::string& error = {});

// The same facts as one JSON object on one line.
void print_header_json(std::FILE* out, const char* path, const wavetools::description& d,
                       const std::string& error = {});

// The JSON line of an input that could not be described: its path and the reader's message.
void print_error_json(std::FILE* out, const char* path, const std::string& error);
