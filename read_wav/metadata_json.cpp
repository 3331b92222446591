// The metadata's keys of the JSON report, each left out where the file does not hold it.
#include "json_writer.h"

#include <cmath>
#include <string>

// The caller checks that there is a bext chunk and has an object open. Fields that are empty or
// absent are left out one by one, so the object can end up as {}.
void write_bext(json_writer& j, const wavetools::bext_fields& b)
{
    j.key("bext");
    j.open('{');
    const std::pair<const char*, const std::string*> texts[] = {
        {"description", &b.description},
        {"originator", &b.originator},
        {"originator_reference", &b.originator_reference},
        {"origination_date", &b.origination_date},
        {"origination_time", &b.origination_time}};
    for (const auto& [name, text] : texts)
        if (!text->empty()) {
            j.key(name);
            j.raw_text(*text);
        }
    if (b.time_reference) {
        j.field("time_reference", *b.time_reference);
    }
    if (b.version) {
        j.field("version", *b.version);
    }
    if (!b.umid.empty()) {
        j.key("umid");
        // string escapes only quotes and backslashes, so the umid must already be printable text;
        // the free texts above need raw_text.
        j.string(b.umid);
    }
    // Pointers to the optionals let one loop serve all five: *value tests whether the figure is
    // there, **value reads it. Each is judged separately, so a chunk with only some of them still
    // reports those.
    const std::pair<const char*, const std::optional<std::int16_t>*> loudness[] = {
        {"loudness_value", &b.loudness_value},
        {"loudness_range", &b.loudness_range},
        {"max_true_peak_level", &b.max_true_peak_level},
        {"max_momentary_loudness", &b.max_momentary_loudness},
        {"max_short_term_loudness", &b.max_short_term_loudness}};
    for (const auto& [name, value] : loudness)
        if (*value) {
            j.key(name);
            // The stored whole number counts hundredths, so -2300 stands for -23. The text goes in
            // without quotes, as a JSON number.
            j.text += hundredths(**value);
        }
    if (!b.coding_history.empty()) {
        j.key("coding_history");
        j.open('[');
        // One array item for each line, in the order held, where the text report repeats its key
        // on every line.
        for (const std::string& line : b.coding_history) {
            j.item();
            j.raw_text(line);
        }
        j.close(']');
    }
    j.close('}');
}

// Each array is left out when it would be empty, so a script must allow for a missing "cues" or
// "regions" key.
void write_markers(json_writer& j, const wavetools::metadata& m)
{
    if (!m.cues.empty()) {
        j.key("cues");
        j.open('[');
        for (const wavetools::cue_point& c : m.cues) {
            j.item();
            j.open('{');
            j.field("id", c.id);
            j.field("frame", c.frame);
            // Label and note are tested for presence, not for content: a label that is there but
            // empty is written as an empty string.
            if (c.label) {
                j.key("label");
                j.raw_text(*c.label);
            }
            if (c.note) {
                j.key("note");
                j.raw_text(*c.note);
            }
            j.close('}');
        }
        j.close(']');
    }
    if (!m.regions.empty()) {
        j.key("regions");
        j.open('[');
        for (const wavetools::cue_region& r : m.regions) {
            j.item();
            j.open('{');
            j.field("id", r.id);
            // A region whose start is not known has no "frame" key but keeps its length. No last
            // frame is written; for a length above 0 it is frame + length - 1, so frame 100 and
            // length 50 end at 149.
            if (r.frame) {
                j.field("frame", *r.frame);
            }
            j.field("length", r.length);
            j.key("purpose");
            j.string(printable_tag(r.purpose));
            j.key("text");
            j.raw_text(r.text);
            j.close('}');
        }
        j.close(']');
    }
}

// Writes up to four members: sampler, instrument, acid and the PEAK chunk. Each depends only on
// its own optional, so one can be absent without touching the others.
void write_instruments(json_writer& j, const wavetools::metadata& m)
{
    if (m.sampler) {
        const wavetools::sampler_fields& s = *m.sampler;
        j.key("sampler");
        j.open('{');
        j.field("unity_note", s.unity_note);
        j.field("pitch_fraction", s.pitch_fraction);
        j.field("period_ns", s.period_ns);
        j.key("loops");
        j.open('[');
        // Only the loops listed are written; the declared count, which the text report prints, has
        // no key here.
        for (const wavetools::sampler_loop& l : s.loops) {
            j.item();
            j.open('{');
            j.field("id", l.id);
            j.key("type");
            // Types 0 to 2 are written as loop_type's words and others as the bare number: type 7
            // gives 7. A script must therefore accept a string or a number under "type".
            if (l.type < 3)
                j.string(loop_type(l.type));
            else
                j.number(static_cast<unsigned long long>(l.type));
            const std::pair<const char*, std::uint32_t> fields[] = {{"start", l.start},
                                                                    {"end", l.end},
                                                                    {"fraction", l.fraction},
                                                                    {"play_count", l.play_count}};
            // The cast is needed: number has a signed and an unsigned long long form, and a 32-bit
            // value converts equally well to both, so the call would be ambiguous. A "play_count"
            // of 0 means that the loop plays forever.
            for (const auto& [name, value] : fields) {
                j.key(name);
                j.number(static_cast<unsigned long long>(value));
            }
            j.close('}');
        }
        j.close(']');
        j.close('}');
    }
    if (m.instrument) {
        const wavetools::instrument_fields& i = *m.instrument;
        j.key("instrument");
        j.open('{');
        // The values are held as long long so that number's signed form is chosen: a fine tune of
        // -50 is written as -50, where the unsigned form would give a huge number.
        const std::pair<const char*, long long> fields[] = {{"unshifted_note", i.unshifted_note},
                                                            {"fine_tune_cents", i.fine_tune_cents},
                                                            {"gain_db", i.gain_db},
                                                            {"low_note", i.low_note},
                                                            {"high_note", i.high_note},
                                                            {"low_velocity", i.low_velocity},
                                                            {"high_velocity", i.high_velocity}};
        for (const auto& [name, value] : fields) {
            j.key(name);
            j.number(value);
        }
        j.close('}');
    }
    if (m.acid) {
        const wavetools::acid_fields& a = *m.acid;
        j.key("acid");
        j.open('{');
        j.key("one_shot");
        j.boolean(a.one_shot);
        if (a.root_note) {
            j.field("root_note", *a.root_note);
        }
        j.field("beats", a.beats);
        j.key("meter");
        // The meter is one string, numerator first, such as "3/4", not two numbers.
        j.string(std::to_string(a.meter_numerator) + "/" + std::to_string(a.meter_denominator));
        j.key("tempo");
        // JSON has no infinity or NaN, so a tempo that is not finite becomes null. The peak values
        // below follow the same rule.
        j.text += std::isfinite(a.tempo) ? shortest(a.tempo) : "null";
        j.close('}');
    }
    // The key is "peak_chunk" to keep these stored values apart from "signal_peak", which
    // write_peaks fills from d.peaks. The chunk's version is in the text report only.
    if (m.peak) {
        j.key("peak_chunk");
        j.open('[');
        for (const wavetools::peak_entry& p : m.peak->peaks) {
            j.item();
            j.open('{');
            j.field("channel", p.channel);
            j.key("value");
            j.text += std::isfinite(p.value) ? shortest(p.value) : "null";
            j.field("frame", p.frame);
            j.close('}');
        }
        j.close(']');
    }
}
