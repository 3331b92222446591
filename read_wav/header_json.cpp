// The header report as one JSON object on one line: the facts of the text report, under the
// keys scripts read, a key left out where the file does not hold the fact.
#include "header_report.h"
#include "levels_report.h"

#include "json_writer.h"
#include "report_words.h"
#include "terminal/reader_words.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

// Adds its members to the object print_header_json has opened; the writer's `first` flag places
// the commas between them.
void write_format(json_writer& j, const wavetools::description& d)
{
    j.key("format");
    j.open('{');
    j.field("code", d.audio_format);
    j.key("name");
    // For an extensible file the name comes from the sub-format, while "code" keeps the outer
    // format code.
    j.string(format_name(d.extensible ? d.sub_format : d.audio_format));
    if (d.extensible) {
        j.field("sub_format", d.sub_format);
    }
    j.close('}');
    if (d.encoding) {
        j.key("encoding");
        j.string(wavetools::to_string(*d.encoding, d.bits, d.big_endian));
    }
    j.field("channels", d.channels);
    if (d.channel_mask) {
        j.field("channel_mask", *d.channel_mask);
        j.key("speakers");
        j.open('[');
        // item() puts the comma between array elements, since string() writes none itself.
        for (const std::string& name : speakers_of(*d.channel_mask)) {
            j.item();
            j.string(name);
        }
        j.close(']');
    }
    if (d.valid_bits) {
        j.field("valid_bits", *d.valid_bits);
    }
    const std::pair<const char*, unsigned long long> fields[] = {
        {"rate", d.rate}, {"bits", d.bits}, {"block", d.block}, {"byte_rate", d.byte_rate}};
    for (const auto& [name, value] : fields) {
        j.key(name);
        j.number(value);
    }
    // Written even where it equals byte_rate, unlike the text report, which mentions the expected
    // rate only when the two differ.
    if (d.byte_rate_fixed) {
        j.field("expected_byte_rate", d.expected_byte_rate);
    }
}

void write_length(json_writer& j, const wavetools::description& d)
{
    j.key("frames");
    // The keys "frames" and "seconds" are kept with null when unknown, so scripts find them in
    // each report; "duration" is left out instead.
    if (d.frames_known)
        j.number(static_cast<unsigned long long>(d.frames));
    else
        j.text += "null";
    j.key("seconds");
    // The rate is tested before it divides; a rate of 0 leaves the seconds null even where the
    // frames are known.
    if (d.frames_known && d.rate != 0)
        j.real(static_cast<double>(d.frames) / d.rate);
    else
        j.text += "null";
    if (d.frames_known && d.rate != 0) {
        j.key("duration");
        j.string(clock_of(d.frames, d.rate));
    }
    // Present only when the file holds fewer frames than it declares, so the key itself is the
    // sign of a short file.
    if (d.frames_known && d.frames_held < d.frames) {
        j.field("frames_held", d.frames_held);
    }
    if (d.file_size) {
        j.field("file_size", *d.file_size);
    }
    if (d.metadata.fact_frames) {
        j.field("fact_frames", *d.metadata.fact_frames);
    }
    j.key("chunks");
    j.open('[');
    for (const wavetools::chunk& c : d.chunks) {
        j.item();
        j.open('{');
        j.key("tag");
        j.string(printable_tag(c.tag));
        j.field("size", c.size);
        j.field("offset", c.offset);
        // The key appears only with the value true; a chunk without it has a size to be taken as
        // it stands.
        if (c.placeholder) {
            j.key("placeholder");
            j.boolean(true);
        }
        j.close('}');
    }
    j.close(']');
    if (d.chunks_unlisted > 0) {
        j.field("chunks_not_listed", d.chunks_unlisted);
    }
}

void write_peaks(json_writer& j, const wavetools::description& d)
{
    // "end" is one past the last frame: a slice of frames 10 to 19 gives first 10 and end 20,
    // where the text report prints 19.
    if (peaks_of_a_slice(d)) {
        j.key("peak_span");
        j.open('{');
        j.field("first", d.peak_span.first);
        j.field("end", d.peak_span.end);
        j.close('}');
    }
    j.key("signal_peak");
    j.open('[');
    // Every channel has its entry, in order. JSON has no number for infinities and NaN: they
    // are the strings "inf", "-inf" and "nan"; null is the dBFS of silence, and every member
    // of a channel without samples.
    for (const wavetools::signal_peak& p : d.peaks) {
        j.item();
        j.open('{');
        j.field("channel", p.channel);
        // A channel without samples still gets its object, so the position in the array goes on
        // matching the channel order. This branch closes the object itself before it moves on.
        if (!p.found) {
            j.key("value");
            j.text += "null";
            j.key("dbfs");
            j.text += "null";
            j.key("frame");
            j.text += "null";
            j.close('}');
            continue;
        }
        // peak_value returns text, which goes in bare when it is a number and quoted when it is
        // one of the three words.
        const std::string v = peak_value(p);
        const bool no_number = v == "nan" || v == "inf" || v == "-inf";
        j.key("value");
        j.text += no_number ? '"' + v + '"' : v;
        const std::string level = peak_dbfs(p);
        j.key("dbfs");
        // Here "-inf" becomes null, because it is the level of a silent channel, whereas a sample
        // value of "-inf" stays a string.
        j.text += level == "-inf"                    ? "null"
                  : level == "inf" || level == "nan" ? '"' + level + '"'
                                                     : level;
        j.field("frame", p.frame);
        j.close('}');
    }
    j.close(']');
}

} // namespace

void print_header_json(std::FILE* out, const char* path, const wavetools::description& d,
                       const std::string& error)
{
    json_writer j;
    j.open('{');
    j.key("file");
    j.raw_text(path);
    j.key("container");
    j.string(wavetools::to_string(d.container));
    write_format(j, d);
    write_length(j, d);
    if (!d.metadata.info.empty()) {
        j.key("info");
        j.open('{');
        std::vector<std::string> seen;
        for (const wavetools::info_entry& e : d.metadata.info) {
            // Ids are compared in their printable form, the form used as key, so two ids that
            // print alike also count as one.
            const std::string id = printable_tag(e.id);
            if (std::find(seen.begin(), seen.end(), id) != seen.end())
                continue; // a key once: the first entry of an id
            seen.push_back(id);
            j.key(id);
            // raw_text escapes the text itself, while key() expects a name that is already
            // printable.
            j.raw_text(e.text);
        }
        j.close('}');
    }
    if (d.metadata.bext)
        write_bext(j, *d.metadata.bext);
    write_markers(j, d.metadata);
    write_instruments(j, d.metadata);
    j.key("decoded");
    j.boolean(!d.refusal && !cut_short(d));
    // A refusal takes precedence over a cut-short file when both hold, as in the text report.
    if (d.refusal || cut_short(d)) {
        j.key("refusal");
        std::string line = d.refusal ? message_of(d.refusal) : cut_short_text(d);
        // Newlines become spaces before raw_text applies its escapes, so the message reads as one
        // sentence.
        for (char& c : line)
            if (c == '\n')
                c = ' ';
        j.raw_text(line);
    }
    if (!d.peaks.empty())
        write_peaks(j, d);
    if (!d.levels.empty())
        write_levels(j, d);
    if (!error.empty()) {
        j.key("error");
        j.raw_text(error);
    }
    j.close('}');
    // The newline ends the object's line, so reports of several inputs written to one stream stay
    // one object a line.
    j.text += '\n';
    std::fputs(j.text.c_str(), out);
}

// Writes "file" and "error" alone. The "container" key, which print_header_json writes for each
// described input, is what tells the two kinds of line apart.
void print_error_json(std::FILE* out, const char* path, const std::string& error)
{
    json_writer j;
    j.open('{');
    j.key("file");
    j.raw_text(path);
    std::string line = error;
    for (char& c : line)
        if (c == '\n')
            c = ' ';
    j.key("error");
    j.raw_text(line);
    j.close('}');
    j.text += '\n';
    std::fputs(j.text.c_str(), out);
}
