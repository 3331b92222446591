/*
 * Prints a WAV description as text lines. print_header_report calls the section printers in a
 * fixed order: format, length, chunks, metadata, then whether the data decodes, and last the
 * measured peaks and levels. The printers share only the output stream and read the description
 * without changing it, so the order of the calls is the order of the report. Several of them build
 * a line from pieces and end it with a separate newline, which must come after the last optional
 * piece. Labels, notes, info texts and tags go through printable or printable_tag on the way out.
 */
#include "header_report.h"

#include "levels_report.h"

#include "report_words.h"
#include "terminal/reader_words.h"

#include <cmath>
#include <string>

namespace
{

// A message of the reader on one line.
std::string one_line(std::string text)
{
    // The text is taken by value, so the caller's message keeps its newlines.
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

std::string quoted(const std::string& raw)
{
    std::string text(1, '"');
    text += printable(raw);
    text += '"';
    return text;
}

void print_format(std::FILE* out, const wavetools::description& d)
{
    // 65534 is the extensible format code, which only says that the format proper is in the
    // sub-format; so the name is looked up from sub_format here and from audio_format otherwise.
    if (d.extensible)
        std::fprintf(out, "format: %s (65534, sub-format %u)\n", format_name(d.sub_format),
                     unsigned{d.sub_format});
    else
        std::fprintf(out, "format: %s (%u)\n", format_name(d.audio_format),
                     unsigned{d.audio_format});
    if (d.encoding)
        std::fprintf(out, "encoding: %s\n",
                     wavetools::to_string(*d.encoding, d.bits, d.big_endian).c_str());
    // The braces widen the narrow integer fields to the type %u expects, and would not compile if
    // a field became too wide to fit.
    std::fprintf(out, "channels: %u\n", unsigned{d.channels});
    if (d.channel_mask) {
        // Names are joined by single spaces. A mask that yields no speaker name prints "none"
        // rather than empty brackets.
        std::string names;
        for (const std::string& n : speakers_of(*d.channel_mask))
            names += (names.empty() ? "" : " ") + n;
        std::fprintf(out, "channel mask: 0x%X (%s)\n", *d.channel_mask,
                     names.empty() ? "none" : names.c_str());
    }
    if (d.valid_bits)
        std::fprintf(out, "valid bits: %u\n", unsigned{*d.valid_bits});
    std::fprintf(out, "rate: %u\n", d.rate);
    std::fprintf(out, "bits: %u\n", unsigned{d.bits});
    std::fprintf(out, "block: %u\n", unsigned{d.block});
    // The second figure appears only on a mismatch: at rate 44100 and block 4, a stated 88200 is
    // followed by "rate x block is 176400".
    if (d.byte_rate_fixed && d.byte_rate != d.expected_byte_rate)
        std::fprintf(out, "byte rate: %u (rate x block is %u)\n", d.byte_rate,
                     d.expected_byte_rate);
    else
        std::fprintf(out, "byte rate: %u\n", d.byte_rate);
}

void print_length(std::FILE* out, const wavetools::description& d)
{
    if (!d.frames_known) {
        std::fputs("frames: unknown\nseconds: unknown\n", out);
    } else {
        // The frames line is left open so that the count of frames held can follow; both seconds
        // texts below begin with the newline that ends it.
        std::fprintf(out, "frames: %llu", static_cast<unsigned long long>(d.frames));
        if (d.frames_held < d.frames)
            std::fprintf(out, " (the file holds %llu)",
                         static_cast<unsigned long long>(d.frames_held));
        // A rate of 0 would divide by zero, so the seconds are unknown and the duration line is
        // dropped.
        if (d.rate == 0)
            std::fputs("\nseconds: unknown\n", out);
        else
            std::fprintf(out, "\nseconds: %s\nduration: %s\n",
                         shortest(static_cast<double>(d.frames) / d.rate).c_str(),
                         clock_of(d.frames, d.rate).c_str());
    }
    if (d.file_size)
        std::fprintf(out, "file size: %llu\n", static_cast<unsigned long long>(*d.file_size));
    if (d.metadata.fact_frames)
        std::fprintf(out, "fact: %u frames\n", *d.metadata.fact_frames);
}

// The chunk listed after a data chunk of placeholder size: one that ended the data, where
// there is one.
const wavetools::chunk* chunk_after(const wavetools::description& d, const wavetools::chunk& data)
{
    // Takes the first listed chunk with a higher offset, which is the nearest one as long as the
    // list runs in file order. Returns null when the data chunk is the last one listed.
    for (const wavetools::chunk& c : d.chunks)
        if (c.offset > data.offset)
            return &c;
    return nullptr;
}

void print_chunks(std::FILE* out, const wavetools::description& d)
{
    for (const wavetools::chunk& c : d.chunks) {
        // Looked up for placeholder chunks only, so a non-null `after` in the tests below also
        // means that c is a placeholder.
        const wavetools::chunk* after = c.placeholder ? chunk_after(d, c) : nullptr;
        std::fprintf(out, "chunk: %s %llu at %llu", printable_tag(c.tag).c_str(),
                     static_cast<unsigned long long>(c.size),
                     static_cast<unsigned long long>(c.offset));
        // The cases run from the most specific to the least. An empty chunk comes first, as it
        // would otherwise be reported as 0 frames to the end; a following chunk comes next;
        // unknown frames are left for last. The wording says "file" where a file size is known and
        // "input" where it is not.
        if (c.placeholder && d.frames_known && d.frames == 0 && c.size == 0)
            std::fputs(" (empty)", out);
        else if (after != nullptr && d.frames_known)
            std::fprintf(out, " (placeholder: %llu frames up to the %s chunk at the end of the %s)",
                         static_cast<unsigned long long>(d.frames),
                         printable_tag(after->tag).c_str(), d.file_size ? "file" : "input");
        else if (c.placeholder && d.frames_known)
            std::fprintf(out, " (placeholder: %llu frames to the end of the %s)",
                         static_cast<unsigned long long>(d.frames), d.file_size ? "file" : "input");
        else if (c.placeholder)
            std::fprintf(out, " (placeholder: to the end of the %s)",
                         d.file_size ? "file" : "input");
        std::fputc('\n', out);
    }
    if (d.chunks_unlisted > 0)
        std::fprintf(out, "chunks not listed: %llu\n",
                     static_cast<unsigned long long>(d.chunks_unlisted));
}

void print_bext(std::FILE* out, const wavetools::bext_fields& b, std::uint32_t rate)
{
    // The table holds pointers into b, so no text is copied; an empty field prints no line.
    const std::pair<const char*, const std::string*> texts[] = {
        {"description", &b.description},
        {"originator", &b.originator},
        {"originator reference", &b.originator_reference},
        {"origination date", &b.origination_date},
        {"origination time", &b.origination_time}};
    for (const auto& [name, text] : texts)
        if (!text->empty())
            std::fprintf(out, "bext %s: %s\n", name, printable(*text).c_str());
    // The reference counts samples, so dividing by the rate gives seconds: 158760000 at 44100 is
    // 3600 s. With a rate of 0 only the count is printed.
    if (b.time_reference) {
        std::fprintf(out, "bext time reference: %llu",
                     static_cast<unsigned long long>(*b.time_reference));
        if (rate != 0)
            std::fprintf(out, " (%s s)",
                         shortest(static_cast<double>(*b.time_reference) / rate).c_str());
        std::fputc('\n', out);
    }
    if (b.version)
        std::fprintf(out, "bext version: %u\n", unsigned{*b.version});
    if (!b.umid.empty())
        std::fprintf(out, "bext umid: %s\n", b.umid.c_str());
    // A figure of 0x7FFF was not measured: "not set".
    const auto figure = [](const std::optional<std::int16_t>& v, const char* unit) {
        return v ? hundredths(*v) + unit : std::string("not set");
    };
    // One held figure is enough to print all five, with the others as "not set". The tests are for
    // presence, so a held 0 counts.
    if (b.loudness_value || b.loudness_range || b.max_true_peak_level || b.max_momentary_loudness ||
        b.max_short_term_loudness)
        std::fprintf(out,
                     "bext loudness: %s, range %s, true peak %s, momentary max %s, "
                     "short-term max %s\n",
                     figure(b.loudness_value, " LUFS").c_str(),
                     figure(b.loudness_range, " LU").c_str(),
                     figure(b.max_true_peak_level, " dBTP").c_str(),
                     figure(b.max_momentary_loudness, " LUFS").c_str(),
                     figure(b.max_short_term_loudness, " LUFS").c_str());
    for (const std::string& line : b.coding_history)
        std::fprintf(out, "bext coding history: %s\n", printable(line).c_str());
}

void print_markers(std::FILE* out, const wavetools::metadata& m)
{
    // Label and note are each optional and follow on the same line, which is ended after both.
    for (const wavetools::cue_point& c : m.cues) {
        std::fprintf(out, "cue %u: frame %u", c.id, c.frame);
        if (c.label)
            std::fprintf(out, " %s", quoted(*c.label).c_str());
        if (c.note)
            std::fprintf(out, ", note %s", quoted(*c.note).c_str());
        std::fputc('\n', out);
    }
    for (const wavetools::cue_region& r : m.regions) {
        std::fprintf(out, "region %u: ", r.id);
        // The last frame is inclusive: frame 100 with length 50 prints "frames 100 to 149 (50)". A
        // length of 0 has its own case, as the subtraction would put the end before the start. A
        // region without a frame prints its length alone.
        if (r.frame && r.length > 0)
            std::fprintf(out, "frames %u to %llu (%u)", *r.frame,
                         static_cast<unsigned long long>(std::uint64_t{*r.frame} + r.length - 1),
                         r.length);
        else if (r.frame)
            std::fprintf(out, "frame %u (0)", *r.frame);
        else
            std::fprintf(out, "%u frames", r.length);
        std::fprintf(out, ", purpose %s %s\n", printable_tag(r.purpose).c_str(),
                     quoted(r.text).c_str());
    }
}

void print_instruments(std::FILE* out, const wavetools::metadata& m)
{
    if (m.sampler) {
        const wavetools::sampler_fields& s = *m.sampler;
        // The number printed is the count the chunk declares; the lines below come from the loops
        // actually held, so the two can differ. A count of 0 takes the plural, "0 loops".
        std::fprintf(out, "sampler: unity note %u, pitch fraction %u, period %u ns, %u loop%s\n",
                     s.unity_note, s.pitch_fraction, s.period_ns, s.loops_declared,
                     s.loops_declared == 1 ? "" : "s");
        for (const wavetools::sampler_loop& l : s.loops) {
            std::fprintf(out, "loop %u: frames %u to %u, %s, ", l.id, l.start, l.end,
                         loop_type(l.type).c_str());
            // A play count of 0 means that the loop has no end, so it must not be printed as "0
            // times".
            if (l.play_count == 0)
                std::fputs("plays forever\n", out);
            else
                std::fprintf(out, "plays %u times\n", l.play_count);
        }
    }
    if (m.instrument) {
        const wavetools::instrument_fields& i = *m.instrument;
        // Fine tune and gain are widened to int and printed with %d because they can be negative;
        // the other fields are unsigned.
        std::fprintf(out,
                     "instrument: note %u, fine tune %d cents, gain %d dB, keys %u-%u, "
                     "velocities %u-%u\n",
                     unsigned{i.unshifted_note}, int{i.fine_tune_cents}, int{i.gain_db},
                     unsigned{i.low_note}, unsigned{i.high_note}, unsigned{i.low_velocity},
                     unsigned{i.high_velocity});
    }
    if (m.acid) {
        const wavetools::acid_fields& a = *m.acid;
        std::fprintf(out, "acid: %s", a.one_shot ? "one-shot" : "loop");
        if (a.root_note)
            std::fprintf(out, ", root note %u", unsigned{*a.root_note});
        std::fprintf(out, ", %u beats, %u/%u, %s bpm\n", a.beats, unsigned{a.meter_numerator},
                     unsigned{a.meter_denominator}, shortest(a.tempo).c_str());
    }
    // These are the values stated in the file's PEAK chunk, all on one line; the "peak channel"
    // lines of print_header_report come from d.peaks instead.
    if (m.peak) {
        std::fprintf(out, "peak chunk: version %u", m.peak->version);
        for (const wavetools::peak_entry& p : m.peak->peaks)
            std::fprintf(out, ", channel %u %s at frame %u", p.channel, shortest(p.value).c_str(),
                         p.frame);
        std::fputc('\n', out);
    }
}

} // namespace

void print_header_report(std::FILE* out, const char* path, const wavetools::description& d,
                         const std::string& error)
{
    std::fprintf(out, "file: %s\n", printable(path).c_str());
    std::fprintf(out, "container: %s\n", wavetools::to_string(d.container));
    print_format(out, d);
    print_length(out, d);
    print_chunks(out, d);
    for (const wavetools::info_entry& e : d.metadata.info)
        std::fprintf(out, "info %s: %s\n", printable_tag(e.id).c_str(), printable(e.text).c_str());
    if (d.metadata.bext)
        print_bext(out, *d.metadata.bext, d.rate);
    print_markers(out, d.metadata);
    print_instruments(out, d.metadata);
    // A refusal is tested first, so its message is the one printed when the data is cut short as
    // well.
    if (d.refusal)
        std::fprintf(out, "decoded: no (%s)\n", one_line(message_of(d.refusal)).c_str());
    else if (cut_short(d))
        std::fprintf(out, "decoded: no (%s)\n", cut_short_text(d).c_str());
    else
        std::fputs("decoded: yes\n", out);
    // The span's end is exclusive: first 10 and end 20 print "frames 10 to 19". An empty span is
    // kept apart because end - 1 would fall before the first frame, or wrap round when the end is
    // 0.
    if (!d.peaks.empty() && peaks_of_a_slice(d)) {
        if (d.peak_span.end > d.peak_span.first)
            std::fprintf(out, "peaks of frames %llu to %llu\n",
                         static_cast<unsigned long long>(d.peak_span.first),
                         static_cast<unsigned long long>(d.peak_span.end - 1));
        else
            std::fputs("peaks of no frames\n", out);
    }
    for (const wavetools::signal_peak& p : d.peaks) {
        // A channel without samples has no value or frame to show, but keeps its line so that the
        // channel is accounted for.
        if (!p.found) {
            std::fprintf(out, "peak channel %u: none (no samples)\n", p.channel);
            continue;
        }
        std::fprintf(out, "peak channel %u: %s (%s dBFS) at frame %llu\n", p.channel,
                     peak_value(p).c_str(), peak_dbfs(p).c_str(),
                     static_cast<unsigned long long>(p.frame));
    }
    print_levels(out, d);
    // Comes last, after whatever could be reported, so an error does not hide the facts found.
    if (!error.empty())
        std::fprintf(out, "error: %s\n", error.c_str());
}
