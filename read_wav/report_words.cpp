/*
 * Turns numbers, tags and peaks into the strings that a report prints. Names, tags, speakers and
 * durations are handed to the wavetools library, while number formatting is done here on small
 * local buffers. The functions share no state and can be called in any order.
 */
#include "report_words.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

template <typename T> std::string shortest_of(T v)
{
    // 64 characters hold any shortest double, which needs at most 24. to_chars writes no
    // terminator, so its end pointer sets the length.
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

} // namespace

const char* format_name(std::uint16_t code)
{
    return wavetools::format_tag_name(code);
}

std::string printable_tag(const char* tag)
{
    // The tag need not be terminated: exactly four bytes are read.
    return printable(std::string(tag, 4));
}

std::vector<std::string> speakers_of(std::uint32_t mask)
{
    return wavetools::speaker_names(mask);
}

std::string shortest(double v)
{
    return shortest_of(v);
}

std::string shortest(float v)
{
    return shortest_of(v);
}

std::string clock_of(std::uint64_t frames, std::uint32_t rate)
{
    return wavetools::duration_text(frames, rate);
}

std::string loop_type(std::uint32_t type)
{
    constexpr const char* names[] = {"forward", "alternating", "backward"};
    return type < 3 ? names[type] : std::to_string(type);
}

std::string peak_value(const wavetools::signal_peak& p)
{
    if ((p.type == wavetools::value_type::float32 || p.type == wavetools::value_type::float64) &&
        std::isnan(p.real))
        return "nan"; // as the dump prints it, whatever its sign
    switch (p.type) {
    case wavetools::value_type::float32:
        // Narrowed first, since a float 0.1 printed as a double would read 0.10000000149011612.
        return shortest(static_cast<float>(p.real));
    case wavetools::value_type::float64:
        return shortest(p.real);
    default:
        return std::to_string(p.integer);
    }
}

std::string peak_dbfs(const wavetools::signal_peak& p)
{
    if (std::isnan(p.dbfs))
        return "nan";
    if (std::isinf(p.dbfs))
        return p.dbfs < 0 ? "-inf" : "inf";
    char two[32];
    std::snprintf(two, sizeof two, "%.2f", p.dbfs);
    return two;
}

std::string hundredths(std::int16_t v)
{
    char text[16];
    // Widened before negation, so -32768 becomes "-327.68"; the separate sign keeps -5 as "-0.05".
    const int magnitude = v < 0 ? -int{v} : int{v};
    std::snprintf(text, sizeof text, "%s%d.%02d", v < 0 ? "-" : "", magnitude / 100,
                  magnitude % 100);
    return text;
}

bool cut_short(const wavetools::description& d)
{
    // Without a known frame count nothing is called cut short.
    return d.frames_known && d.frames_held < d.frames;
}

std::string cut_short_text(const wavetools::description& d)
{
    return "the data is cut short: " + std::to_string(d.frames_held) + " of " +
           std::to_string(d.frames) + " frames; --partial reads them";
}

bool peaks_of_a_slice(const wavetools::description& d)
{
    return d.peak_span.first != 0 || d.peak_span.end != d.frames_held;
}
