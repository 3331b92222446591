/*
 * Prints the measured levels and loudness held in a description, as text through print_levels or
 * as JSON members through write_levels, which adds to an object its caller has opened. Both rely
 * on two_decimals for the spelling of infinities and NaN. The text form also sets the loudness
 * figures stated in the bext chunk against the measured ones; the JSON form does not.
 */
#include "levels_report.h"

#include "report_words.h"

#include <cmath>
#include <optional>

namespace
{

// A level in JSON: a number, or the strings "-inf", "inf" and "nan" JSON has no number for.
void level(json_writer& j, const std::string& name, double v)
{
    j.key(name);
    // Finite values go out through real() without rounding to two decimals. Its own null for other
    // values is not reached from here.
    if (std::isfinite(v))
        j.real(v);
    else
        j.text += '"' + two_decimals(v) + '"';
}

// Whether a bext figure (hundredths) agrees with the one measured, within a tenth; "not set"
// where the field holds none.
const char* agreement(const std::optional<std::int16_t>& hundredths_value, double measured)
{
    if (!hundredths_value)
        return "not set";
    // A stated -2300 is -23.00, so a measured -23.08 agrees and -23.25 differs. A NaN measure
    // fails the comparison and so reads "differs".
    return std::fabs(*hundredths_value / 100.0 - measured) <= 0.1 ? "agrees" : "differs";
}

// A level in the sample's units, to six significant figures.
std::string six_figures(double v)
{
    char text[32];
    // 0.1234567 becomes 0.123457; very small or large values switch to an exponent, so the text
    // stays well within the buffer.
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

} // namespace

std::string two_decimals(double v)
{
    // Spelled out here because printf may write a NaN with a sign or in another form, depending on
    // the platform.
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

void print_levels(std::FILE* out, const wavetools::description& d)
{
    for (const wavetools::channel_levels& l : d.levels)
        std::fprintf(out, "levels channel %u: RMS %s (%s dBFS), DC %s (%s dBFS), clipped %llu\n",
                     l.channel, six_figures(l.rms).c_str(), two_decimals(l.rms_dbfs).c_str(),
                     six_figures(l.dc).c_str(), two_decimals(l.dc_dbfs).c_str(),
                     static_cast<unsigned long long>(l.clipped));
    if (!d.loudness) {
        // The reason is given only where levels were measured; with neither levels nor loudness
        // nothing is printed at all.
        if (!d.levels.empty())
            std::fputs("loudness: not measured (a rate below 4000 Hz)\n", out);
        return;
    }
    const wavetools::loudness_figures& f = *d.loudness;
    // Both texts leave the line open, since the true peak is printed after either of them, even
    // for a signal too short for the other figures.
    if (f.too_short)
        std::fputs("loudness: too short (no whole 400 ms block)", out);
    else
        std::fprintf(out,
                     "loudness: integrated %s LUFS, range %s LU, momentary max %s LUFS, "
                     "short-term max %s LUFS",
                     two_decimals(f.integrated).c_str(), two_decimals(f.range).c_str(),
                     two_decimals(f.max_momentary).c_str(), two_decimals(f.max_short_term).c_str());
    std::fprintf(out, ", true peak %s dBTP\n", two_decimals(f.true_peak).c_str());
    std::fprintf(out, "loudness channels: %s (from the %s)\n", f.layout.c_str(),
                 f.layout_from_mask ? "channel mask" : "channel count");
    const auto& b = d.metadata.bext;
    // The comparison needs a whole measure and at least one stated figure; otherwise the line
    // would hold nothing but "not set".
    if (!f.too_short && b &&
        (b->loudness_value || b->loudness_range || b->max_true_peak_level ||
         b->max_momentary_loudness || b->max_short_term_loudness))
        std::fprintf(out,
                     "bext loudness against the measure: integrated %s, range %s, true peak %s, "
                     "momentary max %s, short-term max %s\n",
                     agreement(b->loudness_value, f.integrated),
                     agreement(b->loudness_range, f.range),
                     agreement(b->max_true_peak_level, f.true_peak),
                     agreement(b->max_momentary_loudness, f.max_momentary),
                     agreement(b->max_short_term_loudness, f.max_short_term));
}

void write_levels(json_writer& j, const wavetools::description& d)
{
    j.key("levels");
    j.open('[');
    for (const wavetools::channel_levels& l : d.levels) {
        j.item();
        j.open('{');
        j.field("channel", l.channel);
        level(j, "rms", l.rms);
        level(j, "rms_dbfs", l.rms_dbfs);
        level(j, "dc", l.dc);
        level(j, "dc_dbfs", l.dc_dbfs);
        j.field("clipped", l.clipped);
        j.close('}');
    }
    j.close(']');
    j.key("loudness");
    // The key stays with null when loudness was not measured, so "levels" is always followed by
    // "loudness".
    if (!d.loudness) {
        j.text += "null";
        return;
    }
    const wavetools::loudness_figures& f = *d.loudness;
    j.open('{');
    j.key("too_short");
    // The figures below are written even when this is true, unlike in the text report, so a reader
    // of the JSON has to check this flag before using them.
    j.boolean(f.too_short);
    level(j, "integrated_lufs", f.integrated);
    level(j, "range_lu", f.range);
    level(j, "momentary_max_lufs", f.max_momentary);
    level(j, "short_term_max_lufs", f.max_short_term);
    level(j, "true_peak_dbtp", f.true_peak);
    j.key("layout");
    j.raw_text(f.layout);
    j.key("layout_from");
    j.raw_text(f.layout_from_mask ? "channel mask" : "channel count");
    j.close('}');
}
