// Writing the header report as JSON: a writer of members and values, and the writers of the
// metadata's keys.
#pragma once

#include "report_words.h"
#include "wavetools/description.hpp"

#include <cmath>
#include <string>

// A JSON object or array written member by member.
struct json_writer {
    std::string text;
    bool first = true;

    void key(const std::string& name)
    {
        if (!first)
            text += ',';
        first = false;
        string(name);
        text += ':';
    }
    void open(char bracket)
    {
        text += bracket;
        first = true;
    }
    void close(char bracket)
    {
        text += bracket;
        first = false;
    }
    void item()
    {
        if (!first)
            text += ',';
        first = false;
    }
    // A string of the text report's escapes, as JSON writes it.
    void string(const std::string& printable_text)
    {
        text += '"';
        for (const char c : printable_text) {
            if (c == '"' || c == '\\')
                text += '\\';
            text += c;
        }
        text += '"';
    }
    void raw_text(const std::string& raw) { string(printable(raw)); }
    void number(unsigned long long v) { text += std::to_string(v); }
    // A member of a whole number.
    void field(const std::string& name, unsigned long long v)
    {
        key(name);
        number(v);
    }
    void number(long long v) { text += std::to_string(v); }
    void real(double v) { text += std::isfinite(v) ? shortest(v) : "null"; }
    void boolean(bool v) { text += v ? "true" : "false"; }
};

// The metadata's keys: bext, cues and regions, sampler, instrument, acid and the PEAK chunk.
void write_bext(json_writer& j, const wavetools::bext_fields& b);
void write_markers(json_writer& j, const wavetools::metadata& m);
void write_instruments(json_writer& j, const wavetools::metadata& m);
