// The header report as one JSON object on one line: the facts of the text report, under the
// keys scripts read, a key left out where the file does not hold the fact.
#include "header_report.h"

#include "report_words.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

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
    void number(long long v) { text += std::to_string(v); }
    void real(double v) { text += std::isfinite(v) ? shortest(v) : "null"; }
    void boolean(bool v) { text += v ? "true" : "false"; }
};

void write_format(json_writer& j, const wave_description& d)
{
    j.key("format");
    j.open('{');
    j.key("code");
    j.number(static_cast<unsigned long long>(d.audio_format));
    j.key("name");
    j.string(format_name(d.extensible ? d.sub_format : d.audio_format));
    if (d.extensible) {
        j.key("sub_format");
        j.number(static_cast<unsigned long long>(d.sub_format));
    }
    j.close('}');
    if (!d.encoding.empty()) {
        j.key("encoding");
        j.string(d.encoding);
    }
    j.key("channels");
    j.number(static_cast<unsigned long long>(d.channels));
    if (d.channel_mask) {
        j.key("channel_mask");
        j.number(static_cast<unsigned long long>(*d.channel_mask));
        j.key("speakers");
        j.open('[');
        for (const std::string& name : speakers_of(*d.channel_mask)) {
            j.item();
            j.string(name);
        }
        j.close(']');
    }
    if (d.valid_bits) {
        j.key("valid_bits");
        j.number(static_cast<unsigned long long>(*d.valid_bits));
    }
    const std::pair<const char*, unsigned long long> fields[] = {
        {"rate", d.rate}, {"bits", d.bits}, {"block", d.block}, {"byte_rate", d.byte_rate}};
    for (const auto& [name, value] : fields) {
        j.key(name);
        j.number(value);
    }
    if (d.byte_rate_fixed) {
        j.key("expected_byte_rate");
        j.number(static_cast<unsigned long long>(d.expected_byte_rate));
    }
}

void write_length(json_writer& j, const wave_description& d)
{
    j.key("frames");
    if (d.frames_known)
        j.number(static_cast<unsigned long long>(d.frames));
    else
        j.text += "null";
    j.key("seconds");
    if (d.frames_known && d.rate != 0)
        j.real(static_cast<double>(d.frames) / d.rate);
    else
        j.text += "null";
    if (d.frames_known && d.rate != 0) {
        j.key("duration");
        j.string(clock_of(d.frames, d.rate));
    }
    if (d.frames_known && d.frames_held < d.frames) {
        j.key("frames_held");
        j.number(static_cast<unsigned long long>(d.frames_held));
    }
    if (d.file_size) {
        j.key("file_size");
        j.number(static_cast<unsigned long long>(*d.file_size));
    }
    if (d.metadata.fact_frames) {
        j.key("fact_frames");
        j.number(static_cast<unsigned long long>(*d.metadata.fact_frames));
    }
    j.key("chunks");
    j.open('[');
    for (const wave_chunk& c : d.chunks) {
        j.item();
        j.open('{');
        j.key("tag");
        j.string(printable_tag(c.tag));
        j.key("size");
        j.number(static_cast<unsigned long long>(c.size));
        j.key("offset");
        j.number(static_cast<unsigned long long>(c.offset));
        if (c.placeholder) {
            j.key("placeholder");
            j.boolean(true);
        }
        j.close('}');
    }
    j.close(']');
    if (d.chunks_unlisted > 0) {
        j.key("chunks_not_listed");
        j.number(static_cast<unsigned long long>(d.chunks_unlisted));
    }
}

void write_bext(json_writer& j, const bext_fields& b)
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
        j.key("time_reference");
        j.number(static_cast<unsigned long long>(*b.time_reference));
    }
    if (b.version) {
        j.key("version");
        j.number(static_cast<unsigned long long>(*b.version));
    }
    if (!b.umid.empty()) {
        j.key("umid");
        j.string(b.umid);
    }
    const std::pair<const char*, const std::optional<std::int16_t>*> loudness[] = {
        {"loudness_value", &b.loudness_value},
        {"loudness_range", &b.loudness_range},
        {"max_true_peak_level", &b.max_true_peak_level},
        {"max_momentary_loudness", &b.max_momentary_loudness},
        {"max_short_term_loudness", &b.max_short_term_loudness}};
    for (const auto& [name, value] : loudness)
        if (*value) {
            j.key(name);
            j.text += hundredths(**value);
        }
    if (!b.coding_history.empty()) {
        j.key("coding_history");
        j.open('[');
        for (const std::string& line : b.coding_history) {
            j.item();
            j.raw_text(line);
        }
        j.close(']');
    }
    j.close('}');
}

void write_markers(json_writer& j, const wave_metadata& m)
{
    if (!m.cues.empty()) {
        j.key("cues");
        j.open('[');
        for (const cue_point& c : m.cues) {
            j.item();
            j.open('{');
            j.key("id");
            j.number(static_cast<unsigned long long>(c.id));
            j.key("frame");
            j.number(static_cast<unsigned long long>(c.frame));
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
        for (const cue_region& r : m.regions) {
            j.item();
            j.open('{');
            j.key("id");
            j.number(static_cast<unsigned long long>(r.id));
            if (r.frame) {
                j.key("frame");
                j.number(static_cast<unsigned long long>(*r.frame));
            }
            j.key("length");
            j.number(static_cast<unsigned long long>(r.length));
            j.key("purpose");
            j.string(printable_tag(r.purpose));
            j.key("text");
            j.raw_text(r.text);
            j.close('}');
        }
        j.close(']');
    }
}

void write_instruments(json_writer& j, const wave_metadata& m)
{
    if (m.sampler) {
        const sampler_fields& s = *m.sampler;
        j.key("sampler");
        j.open('{');
        j.key("unity_note");
        j.number(static_cast<unsigned long long>(s.unity_note));
        j.key("pitch_fraction");
        j.number(static_cast<unsigned long long>(s.pitch_fraction));
        j.key("period_ns");
        j.number(static_cast<unsigned long long>(s.period_ns));
        j.key("loops");
        j.open('[');
        for (const sampler_loop& l : s.loops) {
            j.item();
            j.open('{');
            j.key("id");
            j.number(static_cast<unsigned long long>(l.id));
            j.key("type");
            if (l.type < 3)
                j.string(loop_type(l.type));
            else
                j.number(static_cast<unsigned long long>(l.type));
            const std::pair<const char*, std::uint32_t> fields[] = {{"start", l.start},
                                                                    {"end", l.end},
                                                                    {"fraction", l.fraction},
                                                                    {"play_count", l.play_count}};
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
        const instrument_fields& i = *m.instrument;
        j.key("instrument");
        j.open('{');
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
        const acid_fields& a = *m.acid;
        j.key("acid");
        j.open('{');
        j.key("one_shot");
        j.boolean(a.one_shot);
        if (a.root_note) {
            j.key("root_note");
            j.number(static_cast<unsigned long long>(*a.root_note));
        }
        j.key("beats");
        j.number(static_cast<unsigned long long>(a.beats));
        j.key("meter");
        j.string(std::to_string(a.meter_numerator) + "/" + std::to_string(a.meter_denominator));
        j.key("tempo");
        j.text += std::isfinite(a.tempo) ? shortest(a.tempo) : "null";
        j.close('}');
    }
    if (m.peak) {
        j.key("peak_chunk");
        j.open('[');
        for (const peak_entry& p : m.peak->peaks) {
            j.item();
            j.open('{');
            j.key("channel");
            j.number(static_cast<unsigned long long>(p.channel));
            j.key("value");
            j.text += std::isfinite(p.value) ? shortest(p.value) : "null";
            j.key("frame");
            j.number(static_cast<unsigned long long>(p.frame));
            j.close('}');
        }
        j.close(']');
    }
}

void write_peaks(json_writer& j, const wave_description& d)
{
    j.key("signal_peak");
    j.open('[');
    for (const signal_peak& p : d.peaks) {
        if (!p.found)
            continue;
        j.item();
        j.open('{');
        j.key("channel");
        j.number(static_cast<unsigned long long>(p.channel));
        j.key("value");
        const std::string v = peak_value(p);
        j.text += v == "nan" || v == "inf" || v == "-inf" ? "null" : v;
        j.key("dbfs");
        if (std::isfinite(p.dbfs)) {
            char two[32];
            std::snprintf(two, sizeof two, "%.2f", p.dbfs);
            j.text += two;
        } else {
            j.text += "null";
        }
        j.key("frame");
        j.number(static_cast<unsigned long long>(p.frame));
        j.close('}');
    }
    j.close(']');
}

} // namespace

void print_header_json(std::FILE* out, const char* path, const wave_description& d)
{
    json_writer j;
    j.open('{');
    j.key("file");
    j.raw_text(path);
    j.key("container");
    j.string(d.container);
    write_format(j, d);
    write_length(j, d);
    if (!d.metadata.info.empty()) {
        j.key("info");
        j.open('{');
        std::vector<std::string> seen;
        for (const info_entry& e : d.metadata.info) {
            const std::string id = printable_tag(e.id);
            if (std::find(seen.begin(), seen.end(), id) != seen.end())
                continue; // a key once: the first entry of an id
            seen.push_back(id);
            j.key(id);
            j.raw_text(e.text);
        }
        j.close('}');
    }
    if (d.metadata.bext)
        write_bext(j, *d.metadata.bext);
    write_markers(j, d.metadata);
    write_instruments(j, d.metadata);
    j.key("decoded");
    j.boolean(d.refusal.empty());
    if (!d.refusal.empty()) {
        j.key("refusal");
        std::string line = d.refusal;
        for (char& c : line)
            if (c == '\n')
                c = ' ';
        j.raw_text(line);
    }
    if (!d.peaks.empty())
        write_peaks(j, d);
    j.close('}');
    j.text += '\n';
    std::fputs(j.text.c_str(), out);
}
