/*
 * Checks the sample options given as text and turns them into the settings that mixing works from.
 * The first option that cannot be used prints its reason to stderr and ends the reading with
 * false, leaving the settings partly filled. Level and fade are parsed early but converted last,
 * since the amplitude depends on the bit depth and the fade's length on the rate.
 */
#include "settings.h"

#include "encoding_names.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{

bool refuse(const char* option, const char* value, const char* takes)
{
    std::fprintf(stderr, "generateur: cannot use --%s %s (%s)\n", option, value, takes);
    return false;
}

// The whole word as a number of type T, nothing before or after it.
template <typename T> bool whole_number(const char* text, T& value)
{
    const char* end = text + std::strlen(text);
    const auto r = std::from_chars(text, end, value);
    // from_chars takes no leading blank or plus sign and ignores the locale. Stopping before `end`
    // refuses "44100x", and `ec` refuses a number too large for T.
    return r.ec == std::errc() && r.ptr == end && end != text;
}

} // namespace

bool read_sample_options(const sample_options& given, sample_settings& settings)
{
    settings = sample_settings{};
    if (given.rate != nullptr) {
        unsigned long long rate = 0;
        if (!whole_number(given.rate, rate) || rate == 0 || rate > 4294967295ull)
            return refuse("rate", given.rate, "a whole number of Hz from 1 to 4294967295");
        settings.rate = double(rate);
    }
    int bits = 16;
    if (given.bits != nullptr &&
        (!whole_number(given.bits, bits) || (bits != 8 && bits != 16 && bits != 24 && bits != 32)))
        return refuse("bits", given.bits, "8, 16, 24 or 32");
    if (given.floats && given.bits != nullptr && bits != 32) {
        std::fprintf(stderr, "generateur: cannot use --bits %s with --float (32-bit float)\n",
                     given.bits);
        return false;
    }
    // from_chars also reads "inf" and "nan" as doubles, which the finiteness test turns away here
    // and for the fade.
    double level = 0;
    if (given.level != nullptr &&
        (!whole_number(given.level, level) || !std::isfinite(level) || level > 0))
        return refuse("level", given.level, "a number of dBFS, 0 or below");
    double fade_ms = 0;
    if (given.fade != nullptr &&
        (!whole_number(given.fade, fade_ms) || !std::isfinite(fade_ms) || fade_ms < 0))
        return refuse("fade", given.fade, "a number of milliseconds, 0 or more");

    using wavetools::sample_format;
    if (given.encoding != nullptr) {
        settings.encoding = encoding_named(given.encoding);
        if (!settings.encoding)
            return refuse("encoding", given.encoding, encoding_choices);
        // The encodings take 16-bit values.
        if (given.floats || (given.bits != nullptr && bits != 16)) {
            std::fprintf(stderr,
                         "generateur: cannot use --encoding %s with %s (it encodes 16-bit "
                         "values)\n",
                         given.encoding, given.floats ? "--float" : "--bits");
            return false;
        }
    }
    for (const char* tag : given.tags) {
        // The first equals sign ends the ID, so "INAM=a=b" has the text "a=b".
        const char* equals = std::strchr(tag, '=');
        bool id = equals != nullptr && equals - tag == 4;
        for (const char* c = tag; id && c < equals; ++c)
            id = *c > ' ' && *c <= '~';
        if (!id)
            return refuse("tag", tag, "ID=TEXT, ID four letters as INAM, IART or ICMT");
        wavetools::info_entry e{};
        std::memcpy(e.id, tag, 4);
        e.text = equals + 1;
        settings.metadata.info.push_back(std::move(e));
    }
    settings.format = given.floats ? sample_format::float32
                      : bits == 8  ? sample_format::pcm_u8
                      : bits == 24 ? sample_format::pcm_24
                      : bits == 32 ? sample_format::pcm_32
                                   : sample_format::pcm_16;
    // Full scale is the largest positive step (127, 32767, ...), or 1.0 in float.
    const double full_scale = given.floats ? 1.0 : std::ldexp(1.0, bits - 1) - 1.0;
    // At level 0 the power is exactly 1, so 16 bits give exactly 32767, the value truncated_tones
    // compares with. At -6 the factor is about 0.501 and the amplitude about 16422.4.
    settings.amplitude = full_scale * std::pow(10.0, level / 20.0);
    // Milliseconds to samples, halves away from zero: 5 ms at 44100 Hz is 220.5, so 221. The cap
    // comes before the conversion because a double outside the 32-bit range has no defined result
    // there.
    const double fade = std::round(fade_ms * settings.rate / 1000.0);
    settings.fade = fade < 2147483647.0 ? std::int32_t(fade) : 2147483647;
    return true;
}
