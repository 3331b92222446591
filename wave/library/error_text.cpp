/*
 * Turns the reader's message texts into error numbers, and numbers into fixed words. The messages
 * themselves are the key: code_of_message compares their wording, so changing a text where it is
 * written can change its number. keep_first_error stores a number and message together in a
 * handle's error.
 */
#include "error_text.h"

#include <cstring>

namespace wave_detail
{

namespace
{

// A text shorter than the prefix compares unequal, so an empty message is no match and needs no
// check of its own.
bool starts(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

} // namespace

void keep_first_error(wavetools::error& e, wavetools::errc code,
                      const std::string& message) noexcept
{
    if (e)
        return;
    // The number is set before the copy of the words, which can throw; it therefore survives when
    // memory runs out.
    e.code = code;
    try {
        e.message = message;
    } catch (...) {
        e.message.clear();
    }
}

wavetools::errc code_of_message(const std::string& m)
{
    using wavetools::errc;
    // The order matters: the exact tag messages, the temporary file's and those with " data at "
    // must be tested before the plain "could not read", which would take them all as
    // header_cut_short.
    if (starts(m, "could not open file"))
        return errc::open_failed;
    if (m == "could not read RIFF tag" || m == "could not read WAVE tag" ||
        m == "could not read fmt tag")
        return errc::not_wave;
    if (starts(m, "could not write temporary file") || starts(m, "could not read back temporary"))
        return errc::temporary_file;
    if (m == "could not create float array")
        return errc::no_memory;
    // "could not read short int data at 0 12": the data ended inside a frame or a block.
    if (starts(m, "could not read") && m.find(" data at ") != std::string::npos)
        return errc::data_cut_short;
    if (starts(m, "could not read"))
        return errc::header_cut_short;
    if (starts(m, "unsupported") || m.find("fmt chunk too short") != std::string::npos)
        return errc::unsupported;
    // For example, "Byte count pb!" from a wrong byte rate becomes inconsistent.
    if (m.find(" pb!") != std::string::npos || m.find(" not found") != std::string::npos)
        return errc::inconsistent;
    return errc::read_failed;
}

} // namespace wave_detail

namespace wavetools
{

const char* describe(errc code) noexcept
{
    switch (code) {
    case errc::ok:
        return "ok";
    case errc::open_failed:
        return "the source could not be opened";
    case errc::not_wave:
        return "not a WAV file";
    case errc::header_cut_short:
        return "the input ends inside the header";
    case errc::unsupported:
        return "a format this library does not decode";
    case errc::inconsistent:
        return "the header's fields contradict each other";
    case errc::question_declined:
        return "a damaged file, and going on was declined";
    case errc::data_cut_short:
        return "the data ends before its sizes say";
    case errc::read_failed:
        return "the source could not be read";
    case errc::no_memory:
        return "memory ran out";
    case errc::temporary_file:
        return "a stream's bytes could not be held in the temporary file";
    case errc::bad_argument:
        return "a call that does not fit the reader or the writer";
    case errc::write_failed:
        return "the output could not be written";
    }
    // Reached by a number that fits no case, which wt_strerror can pass since it casts any int.
    return "unknown error";
}

} // namespace wavetools
