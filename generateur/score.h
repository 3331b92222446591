// Reading a score: its lines, its numbers and its notes.
#pragma once

#include "generateur.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Every allocation failure of generateur ends with this message and this status.
constexpr int status_no_memory = 1;
void say_no_memory();

// A number of the score, read leniently: text that is not a number reads as 0.
std::int32_t score_number(const char* text);

enum class line_read { line, end, no_memory };

// Reads one line without its line break, after `start` (what was read of it already). The end
// of the stream or an error ends the lines; so does a line too long for the memory left.
line_read read_line(std::FILE* in, std::string& line, const char* start = "");

// Whether the stream begins with the bytes "RIFF", the start of a WAV file: every score
// begins with its beat count. The bytes read that match are left in `start`; the first one
// that does not is put back.
bool begins_with_riff(std::FILE* in, std::string& start);

// Reads past a UTF-8 byte-order mark at the start of the stream, as editors save one: it is no
// part of the first line. Bytes that begin a mark but do not complete one are left in `start`
// (they begin the first line); the first that does not match is put back.
void skip_byte_order_mark(std::FILE* in, std::string& start);

struct note {
    std::int32_t frequency = 0;
    std::int32_t duration = 1;
};

// "frequency" alone is a note of one beat; "frequency:duration" sets both, and a field that
// the line lacks reads as 0.
note parse_note(std::string& line);
