// The description as Python values, under the keys and in the forms read_wav --info --json
// gives them (numbers as the JSON's numbers read back), built from the public description.
#include "description_dict.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

using wavetools::printable;

// A tag's four bytes, printable.
std::string tag_text(const char* tag)
{
    // The length is given, so the copy neither needs a null after the four bytes nor stops at one
    // among them.
    return printable(std::string(tag, 4));
}

// The double that the shortest decimal of v reads back as (a float's, not the float widened).
template <typename T> double as_written(T v)
{
    // to_chars writes no null, so one byte is held back for the one strtod needs. The float
    // nearest 0.1 is written "0.1" and comes back as the double 0.1, where plain widening would
    // give 0.10000000149011612.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text - 1, v).ptr;
    *end = '\0';
    return std::strtod(text, nullptr);
}

// A finite number, or None (JSON has no number for the others).
py::object real_or_none(double v)
{
    // Both branches are made py::object because the conditional operator needs one common type;
    // the same wrapping recurs below.
    return std::isfinite(v) ? py::object(py::float_(v)) : py::object(py::none());
}

// A level with two decimals where it is a number, else "-inf", "inf" or "nan".
py::object level(double v)
{
    if (std::isnan(v))
        return py::str("nan");
    if (std::isinf(v))
        return py::str(v < 0 ? "-inf" : "inf");
    return py::float_(v);
}

// Rounds by way of text, so that the result is the very double a reader of the two decimals would
// get: -23.456 becomes "-23.46", then -23.46. Infinities and nan are sorted out by the caller
// beforehand.
double two_places(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return std::strtod(text, nullptr);
}

// Writes what the format says of itself. Fields that may be absent are left out of the dict, not
// set to None, so a reader has to test for the key.
void add_format(py::dict& j, const wavetools::description& d)
{
    py::dict format;
    format["code"] = d.audio_format;
    // With an extensible header the name is taken from sub_format, while "code" keeps the header's
    // own tag.
    format["name"] = wavetools::format_tag_name(d.extensible ? d.sub_format : d.audio_format);
    if (d.extensible)
        format["sub_format"] = d.sub_format;
    j["format"] = format;
    if (d.encoding)
        j["encoding"] = wavetools::to_string(*d.encoding, d.bits, d.big_endian);
    j["channels"] = d.channels;
    // The test is whether a mask is present, not whether it is nonzero: a mask of 0 is still
    // written.
    if (d.channel_mask) {
        j["channel_mask"] = *d.channel_mask;
        j["speakers"] = wavetools::speaker_names(*d.channel_mask);
    }
    if (d.valid_bits)
        j["valid_bits"] = *d.valid_bits;
    j["rate"] = d.rate;
    j["bits"] = d.bits;
    j["block"] = d.block;
    j["byte_rate"] = d.byte_rate;
    if (d.byte_rate_fixed)
        j["expected_byte_rate"] = d.expected_byte_rate;
}

// Writes the length and the chunk list. "frames", "seconds" and "chunks" are there for every file,
// the first two as None where they cannot be told; the other keys appear only when they apply.
void add_length(py::dict& j, const wavetools::description& d)
{
    j["frames"] = d.frames_known ? py::object(py::int_(d.frames)) : py::object(py::none());
    // The rate is a divisor below, so a rate of 0 leaves the time unknown even when the frames are
    // known.
    const bool timed = d.frames_known && d.rate != 0;
    // The cast keeps the fraction: 72000 frames at 48000 give 1.5, where whole numbers would give
    // 1.
    j["seconds"] = timed ? real_or_none(double(d.frames) / d.rate) : py::object(py::none());
    if (timed)
        j["duration"] = wavetools::duration_text(d.frames, d.rate);
    // Written only when fewer frames are held than declared, the same condition under which
    // description_dict reports the data as cut short.
    if (d.frames_known && d.frames_held < d.frames)
        j["frames_held"] = d.frames_held;
    if (d.file_size)
        j["file_size"] = *d.file_size;
    if (d.metadata.fact_frames)
        j["fact_frames"] = *d.metadata.fact_frames;
    py::list chunks;
    for (const wavetools::chunk& c : d.chunks) {
        py::dict chunk;
        chunk["tag"] = tag_text(c.tag);
        chunk["size"] = c.size;
        chunk["offset"] = c.offset;
        if (c.placeholder)
            chunk["placeholder"] = true;
        chunks.append(chunk);
    }
    j["chunks"] = chunks;
    // The number of chunks left out of the list above, so that a reader can tell the list is not
    // complete.
    if (d.chunks_unlisted > 0)
        j["chunks_not_listed"] = d.chunks_unlisted;
}

// Writes the bext fields that hold something: empty texts and unset numbers are skipped, yet
// "bext" itself is written even if nothing remains, which shows that the chunk was there.
void add_bext(py::dict& j, const wavetools::bext_fields& b)
{
    py::dict bext;
    // The table holds pointers into b, so no text is copied to be tested; b outlives it.
    const std::pair<const char*, const std::string*> texts[] = {
        {"description", &b.description},
        {"originator", &b.originator},
        {"originator_reference", &b.originator_reference},
        {"origination_date", &b.origination_date},
        {"origination_time", &b.origination_time}};
    for (const auto& [name, text] : texts)
        if (!text->empty())
            bext[name] = printable(*text);
    if (b.time_reference)
        bext["time_reference"] = *b.time_reference;
    if (b.version)
        bext["version"] = *b.version;
    // Unlike the texts above, this one is handed on without passing through printable.
    if (!b.umid.empty())
        bext["umid"] = b.umid;
    const std::pair<const char*, const std::optional<std::int16_t>*> loudness[] = {
        {"loudness_value", &b.loudness_value},
        {"loudness_range", &b.loudness_range},
        {"max_true_peak_level", &b.max_true_peak_level},
        {"max_momentary_loudness", &b.max_momentary_loudness},
        {"max_short_term_loudness", &b.max_short_term_loudness}};
    // The figures are whole hundredths: -2345 gives -23.45. Here *value is the optional and
    // **value the number in it, so a figure of 0 that is present is written.
    for (const auto& [name, value] : loudness)
        if (*value)
            bext[name] = two_places(double(**value) / 100);
    if (!b.coding_history.empty()) {
        py::list lines;
        for (const std::string& line : b.coding_history)
            lines.append(printable(line));
        bext["coding_history"] = lines;
    }
    j["bext"] = bext;
}

// Writes cues and regions, each key only when its list has entries, so neither is ever an empty
// list.
void add_markers(py::dict& j, const wavetools::metadata& m)
{
    if (!m.cues.empty()) {
        py::list cues;
        for (const wavetools::cue_point& c : m.cues) {
            py::dict cue;
            cue["id"] = c.id;
            cue["frame"] = c.frame;
            // A label or note that is present but empty is still written, as an empty string.
            if (c.label)
                cue["label"] = printable(*c.label);
            if (c.note)
                cue["note"] = printable(*c.note);
            cues.append(cue);
        }
        j["cues"] = cues;
    }
    if (!m.regions.empty()) {
        py::list regions;
        for (const wavetools::cue_region& r : m.regions) {
            py::dict region;
            region["id"] = r.id;
            // A region without a frame is listed all the same; its id, length, purpose and text
            // are written in either case.
            if (r.frame)
                region["frame"] = *r.frame;
            region["length"] = r.length;
            region["purpose"] = tag_text(r.purpose);
            region["text"] = printable(r.text);
            regions.append(region);
        }
        j["regions"] = regions;
    }
}

// Writes four independent parts, sampler, instrument, acid and peak chunk, each only where the
// metadata has it. One being absent has no effect on the others.
void add_instruments(py::dict& j, const wavetools::metadata& m)
{
    if (m.sampler) {
        py::dict sampler;
        sampler["unity_note"] = m.sampler->unity_note;
        sampler["pitch_fraction"] = m.sampler->pitch_fraction;
        sampler["period_ns"] = m.sampler->period_ns;
        py::list loops;
        constexpr const char* types[] = {"forward", "alternating", "backward"};
        for (const wavetools::sampler_loop& l : m.sampler->loops) {
            py::dict loop;
            loop["id"] = l.id;
            // Types 0 to 2 index the names, so 1 gives "alternating"; a larger one, say 7, goes
            // out as the number 7. A reader must expect either a string or an int, and the bound
            // check keeps the index inside the table.
            loop["type"] = l.type < 3 ? py::object(py::str(types[l.type])) : py::int_(l.type);
            loop["start"] = l.start;
            loop["end"] = l.end;
            loop["fraction"] = l.fraction;
            loop["play_count"] = l.play_count;
            loops.append(loop);
        }
        sampler["loops"] = loops;
        j["sampler"] = sampler;
    }
    if (m.instrument) {
        const wavetools::instrument_fields& i = *m.instrument;
        py::dict inst;
        inst["unshifted_note"] = i.unshifted_note;
        inst["fine_tune_cents"] = int(i.fine_tune_cents);
        inst["gain_db"] = int(i.gain_db);
        inst["low_note"] = i.low_note;
        inst["high_note"] = i.high_note;
        inst["low_velocity"] = i.low_velocity;
        inst["high_velocity"] = i.high_velocity;
        j["instrument"] = inst;
    }
    if (m.acid) {
        py::dict acid;
        acid["one_shot"] = m.acid->one_shot;
        if (m.acid->root_note)
            acid["root_note"] = *m.acid->root_note;
        acid["beats"] = m.acid->beats;
        // Given as text, so 3 and 4 make "3/4" and not a quotient.
        acid["meter"] = std::to_string(m.acid->meter_numerator) + "/" +
                        std::to_string(m.acid->meter_denominator);
        // A tempo that is infinite or nan becomes None; any other goes through as_written, so that
        // 120.1 held as a float does not show the digits of its widening.
        acid["tempo"] = std::isfinite(m.acid->tempo)
                            ? py::object(py::float_(as_written(m.acid->tempo)))
                            : py::object(py::none());
        j["acid"] = acid;
    }
    // These are the peaks the file itself states, under "peak_chunk"; those in d.peaks go under
    // "signal_peak" in add_peaks.
    if (m.peak) {
        py::list peaks;
        for (const wavetools::peak_entry& p : m.peak->peaks) {
            py::dict peak;
            peak["channel"] = p.channel;
            peak["value"] = std::isfinite(p.value) ? py::object(py::float_(as_written(p.value)))
                                                   : py::object(py::none());
            peak["frame"] = p.frame;
            peaks.append(peak);
        }
        j["peak_chunk"] = peaks;
    }
}

// The type decides which member holds the peak: integer for all but the two floating-point types,
// real for those. The Python value is therefore an int, a float, or a string for nan and the
// infinities.
py::object peak_value(const wavetools::signal_peak& p)
{
    using wavetools::value_type;
    if (p.type != value_type::float32 && p.type != value_type::float64)
        return py::int_(p.integer);
    if (std::isnan(p.real))
        return py::str("nan");
    if (std::isinf(p.real))
        return py::str(p.real < 0 ? "-inf" : "inf");
    // A float32 peak is narrowed to float before it is written, so that the shortest decimal is
    // sought among floats; as a double it would show the extra digits of the widened value.
    return py::float_(p.type == value_type::float32 ? as_written(float(p.real))
                                                    : as_written(p.real));
}

void add_peaks(py::dict& j, const wavetools::description& d)
{
    // The span is mentioned only when the peaks cover something other than all the frames held,
    // from 0 to frames_held.
    if (d.peak_span.first != 0 || d.peak_span.end != d.frames_held) {
        py::dict span;
        span["first"] = d.peak_span.first;
        span["end"] = d.peak_span.end;
        j["peak_span"] = span;
    }
    py::list peaks;
    for (const wavetools::signal_peak& p : d.peaks) {
        py::dict peak;
        peak["channel"] = p.channel;
        // A channel with no peak found keeps its entry, with None in all three places, so the list
        // still has one entry for each in d.peaks.
        if (!p.found) {
            peak["value"] = py::none();
            peak["dbfs"] = py::none();
            peak["frame"] = py::none();
        } else {
            peak["value"] = peak_value(p);
            // Minus infinity becomes None here, whereas level writes it as "-inf"; nan and plus
            // infinity are strings in both. Only a finite figure reaches two_places.
            peak["dbfs"] = std::isnan(p.dbfs) ? py::object(py::str("nan"))
                           : std::isinf(p.dbfs)
                               ? (p.dbfs < 0 ? py::object(py::none()) : py::object(py::str("inf")))
                               : py::object(py::float_(two_places(p.dbfs)));
            peak["frame"] = p.frame;
        }
        peaks.append(peak);
    }
    j["signal_peak"] = peaks;
}

// Writes one entry per channel, then the loudness of the whole. The figures go through level, so
// each may be a string where it is not finite.
void add_levels(py::dict& j, const wavetools::description& d)
{
    py::list levels;
    for (const wavetools::channel_levels& l : d.levels) {
        py::dict one;
        one["channel"] = l.channel;
        one["rms"] = level(l.rms);
        one["rms_dbfs"] = level(l.rms_dbfs);
        one["dc"] = level(l.dc);
        one["dc_dbfs"] = level(l.dc_dbfs);
        one["clipped"] = l.clipped;
        levels.append(one);
    }
    j["levels"] = levels;
    // "loudness" is set to None rather than left out, so wherever "levels" is present this key is
    // too.
    if (!d.loudness) {
        j["loudness"] = py::none();
        return;
    }
    const wavetools::loudness_figures& f = *d.loudness;
    py::dict loudness;
    loudness["too_short"] = f.too_short;
    loudness["integrated_lufs"] = level(f.integrated);
    loudness["range_lu"] = level(f.range);
    loudness["momentary_max_lufs"] = level(f.max_momentary);
    loudness["short_term_max_lufs"] = level(f.max_short_term);
    loudness["true_peak_dbtp"] = level(f.true_peak);
    loudness["layout"] = printable(f.layout);
    loudness["layout_from"] = f.layout_from_mask ? "channel mask" : "channel count";
    j["loudness"] = loudness;
}

} // namespace

// Builds the whole dict by letting each helper add its keys to j. A Python dict keeps the order of
// insertion, so the order of the calls is the order in which a reader sees the keys.
py::dict description_dict(const wavetools::description& d, const std::string& name)
{
    py::dict j;
    j["file"] = printable(name);
    j["container"] = wavetools::to_string(d.container);
    add_format(j, d);
    add_length(j, d);
    if (!d.metadata.info.empty()) {
        py::dict info;
        for (const wavetools::info_entry& e : d.metadata.info) {
            const std::string id = tag_text(e.id);
            if (!info.contains(id)) // a key once: the first entry of an id
                info[py::str(id)] = printable(e.text);
        }
        j["info"] = info;
    }
    if (d.metadata.bext)
        add_bext(j, *d.metadata.bext);
    // Called without a test, unlike add_bext, since both check for themselves what the metadata
    // has.
    add_markers(j, d.metadata);
    add_instruments(j, d.metadata);
    // Unknown frames are never counted as cut, since there is no declared length to compare with.
    const bool cut = d.frames_known && d.frames_held < d.frames;
    j["decoded"] = !d.refusal && !cut;
    // A refusal from the description goes before the message about cut data, so only one reason is
    // given. With 600 of 1000 frames held and no refusal, the text has "600 of 1000 frames".
    if (d.refusal)
        j["refusal"] = d.refusal.message;
    else if (cut)
        j["refusal"] = "the data is cut short: " + std::to_string(d.frames_held) + " of " +
                       std::to_string(d.frames) + " frames; partial=True reads them";
    if (!d.peaks.empty())
        add_peaks(j, d);
    // add_levels also writes "loudness", so without levels that key is missing too, even if
    // d.loudness is set.
    if (!d.levels.empty())
        add_levels(j, d);
    return j;
}
