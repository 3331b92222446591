// Reading the metadata chunks of a WAV file for the header report. Every field is read only
// from inside its chunk: a field the chunk is too short to hold is left out, a count is cut to
// the entries the chunk holds.
#include "metadata/metadata_chunks.h"

#include "base/le_bytes.h"

#include <cstdio>
#include <cstring>

namespace wave_detail
{

namespace
{

// The bytes of one chunk's body, read field by field in the file's byte order.
struct body_reader {
    // The body is borrowed, not copied. u16 and u32 check nothing, so `holds` must have been asked
    // first; `text` cuts itself to the body.
    const unsigned char* bytes;
    std::size_t size;
    bool big_endian;

    // Subtracts only after testing `at`, so nothing wraps: in a body of 10 bytes, 4 bytes at 8
    // fail because 2 are left, and at 12 the first test already fails.
    bool holds(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
    std::uint16_t u16(std::size_t at) const
    {
        return big_endian ? get_be16(bytes + at) : get_le16(bytes + at);
    }
    std::uint32_t u32(std::size_t at) const
    {
        return big_endian ? get_be32(bytes + at) : get_le32(bytes + at);
    }
    // Text of at most n bytes from `at`, up to its first zero byte.
    std::string text(std::size_t at, std::size_t n) const
    {
        if (at >= size)
            return {};
        if (n > size - at)
            n = size - at;
        const auto* start = reinterpret_cast<const char*>(bytes + at);
        const void* zero = std::memchr(start, 0, n);
        return std::string(start, zero != nullptr ? static_cast<const char*>(zero) : start + n);
    }
};

// Caps a list at most_entries, so that a file cannot make it grow without end.
template <typename T> bool has_room(const std::vector<T>& entries)
{
    return entries.size() < most_entries;
}

bool is_tag(const unsigned char* p, const char* text)
{
    return std::memcmp(p, text, 4) == 0;
}

// Entries start at 4, behind the list's type, and are padded to an even length: one at 4 with a
// size of 5 puts the next at 4 + 8 + 5 + 1 = 18. An entry said to run past the body keeps the text
// that is there and ends the walk.
void read_info_list(const body_reader& b, metadata_reader& r)
{
    for (std::size_t at = 4; b.holds(at, 8) && has_room(r.m.info);) {
        const std::uint32_t n = b.u32(at + 4);
        info_entry e{};
        std::memcpy(e.id, b.bytes + at, 4);
        e.text = b.text(at + 8, n);
        r.m.info.push_back(std::move(e));
        // Reckoned in 64 bits, as a size near 2^32 would wrap a 32-bit std::size_t and could send
        // the walk backwards.
        const std::uint64_t next = std::uint64_t{at} + 8 + n + (n & 1u);
        if (next > b.size)
            break;
        at = std::size_t(next);
    }
}

// adtl: labels, notes and labelled regions of the cue points.
void read_adtl_list(const body_reader& b, metadata_reader& r)
{
    // Unlike in the INFO walk, a full list does not end the loop: labels, notes and regions fill
    // up separately.
    for (std::size_t at = 4; b.holds(at, 8);) {
        const std::uint32_t n = b.u32(at + 4);
        const std::size_t body = at + 8;
        const std::size_t end = std::uint64_t{body} + n > b.size ? b.size : body + n;
        // Each entry gets a reader of its own, cut to the body, so that a short entry's fields are
        // not taken from the entry behind it.
        const body_reader sub{b.bytes + body, end - body, b.big_endian};
        if (sub.holds(0, 4)) {
            // Labels and notes are put aside under this id until finish_metadata, as their cue
            // points may not have been read yet.
            const std::uint32_t id = sub.u32(0);
            if (is_tag(b.bytes + at, "labl") && has_room(r.labels))
                r.labels.emplace_back(id, sub.text(4, sub.size));
            else if (is_tag(b.bytes + at, "note") && has_room(r.notes))
                r.notes.emplace_back(id, sub.text(4, sub.size));
            else if (is_tag(b.bytes + at, "ltxt") && sub.holds(0, 12) && has_room(r.m.regions)) {
                cue_region region;
                region.id = id;
                region.length = sub.u32(4);
                std::memcpy(region.purpose, sub.bytes + 8, 4);
                // The text stands behind 20 bytes of fixed fields. An entry that holds only the
                // first 12 still gives a region, with an empty text.
                region.text = sub.text(20, sub.size);
                r.m.regions.push_back(std::move(region));
            }
        }
        const std::uint64_t next = std::uint64_t{at} + 8 + n + (n & 1u);
        if (next > b.size)
            break;
        at = std::size_t(next);
    }
}

void read_cue(const body_reader& b, metadata_reader& r)
{
    if (!b.holds(0, 4))
        return;
    const std::uint32_t count = b.u32(0);
    // The declared count is only an upper bound: 5 points declared in a body of 52 bytes give 2,
    // since 4 + 24 * 2 = 52.
    for (std::uint32_t i = 0;
         i < count && b.holds(4 + 24 * std::size_t{i}, 24) && has_room(r.m.cues); ++i) {
        const std::size_t at = 4 + 24 * std::size_t{i};
        cue_point c;
        c.id = b.u32(at);
        c.frame = b.u32(at + 20); // the sample offset into the data
        r.m.cues.push_back(std::move(c));
    }
}

void read_smpl(const body_reader& b, metadata_reader& r)
{
    if (!b.holds(0, 36))
        return;
    sampler_fields s;
    s.period_ns = b.u32(8);
    s.unity_note = b.u32(12);
    s.pitch_fraction = b.u32(16);
    // Kept as the file declares it, so it may be larger than the number of loops read below.
    s.loops_declared = b.u32(28);
    for (std::uint32_t i = 0;
         i < s.loops_declared && b.holds(36 + 24 * std::size_t{i}, 24) && has_room(s.loops); ++i) {
        const std::size_t at = 36 + 24 * std::size_t{i};
        s.loops.push_back(sampler_loop{b.u32(at), b.u32(at + 4), b.u32(at + 8), b.u32(at + 12),
                                       b.u32(at + 16), b.u32(at + 20)});
    }
    r.m.sampler = std::move(s);
}

void read_inst(const body_reader& b, metadata_reader& r)
{
    if (!b.holds(0, 7))
        return;
    instrument_fields f;
    f.unshifted_note = b.bytes[0];
    // This byte and the next are signed: 0xFA is -6.
    f.fine_tune_cents = static_cast<std::int8_t>(b.bytes[1]);
    f.gain_db = static_cast<std::int8_t>(b.bytes[2]);
    f.low_note = b.bytes[3];
    f.high_note = b.bytes[4];
    f.low_velocity = b.bytes[5];
    f.high_velocity = b.bytes[6];
    r.m.instrument = f;
}

float float_at(const body_reader& b, std::size_t at)
{
    // Read as an integer first, so that the file's byte order is applied, then copied bit for bit.
    // The caller must have checked that 4 bytes are there.
    const std::uint32_t bits = b.u32(at);
    float f = 0;
    std::memcpy(&f, &bits, 4);
    return f;
}

void read_acid(const body_reader& b, metadata_reader& r)
{
    if (!b.holds(0, 24))
        return;
    acid_fields a;
    const std::uint32_t flags = b.u32(0);
    a.one_shot = (flags & 1u) != 0;
    // Without this bit the root note stays unset, whatever its two bytes hold.
    if ((flags & 2u) != 0)
        a.root_note = b.u16(4);
    a.beats = b.u32(12);
    a.meter_denominator = b.u16(16);
    a.meter_numerator = b.u16(18);
    a.tempo = float_at(b, 20);
    r.m.acid = a;
}

void read_peak(const body_reader& b, metadata_reader& r)
{
    if (!b.holds(0, 8))
        return;
    peak_fields p;
    p.version = b.u32(0);
    // The entries are counted by the file's channels, so r.channels must be set before this chunk
    // is read. Two channels need 8 + 8 * 2 = 24 bytes.
    for (std::uint32_t c = 0;
         c < r.channels && b.holds(8 + 8 * std::size_t{c}, 8) && has_room(p.peaks); ++c) {
        const std::size_t at = 8 + 8 * std::size_t{c};
        p.peaks.push_back(peak_entry{c, float_at(b, at), b.u32(at + 4)});
    }
    r.m.peak = std::move(p);
}

std::string hex_of(const unsigned char* p, std::size_t n)
{
    std::string hex;
    bool all_zero = true;
    for (std::size_t i = 0; i < n; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", unsigned{p[i]});
        hex += two;
        all_zero = all_zero && p[i] == 0;
    }
    // 64 bytes give 128 digits, but bytes that are all zero give an empty string.
    return all_zero ? std::string() : hex;
}

// No least size is asked for: a short chunk gives empty texts and unset numbers for the fields it
// lacks.
void read_bext(const body_reader& b, metadata_reader& r)
{
    bext_fields e;
    e.description = b.text(0, 256);
    e.originator = b.text(256, 32);
    e.originator_reference = b.text(288, 32);
    e.origination_date = b.text(320, 10);
    e.origination_time = b.text(330, 8);
    // The low 32 bits stand first, and each half is read in the file's byte order.
    if (b.holds(338, 8))
        e.time_reference = std::uint64_t{b.u32(338)} | (std::uint64_t{b.u32(342)} << 32);
    if (b.holds(346, 2))
        e.version = b.u16(346);
    if (b.holds(348, 64))
        e.umid = hex_of(b.bytes + 348, 64);
    if (e.version && *e.version >= 2 && b.holds(412, 10)) {
        // 0x7FFF, the largest value, is what writers leave in a figure they did not measure.
        const auto figure = [&](std::size_t at, std::optional<std::int16_t>& field) {
            // The 16 bits are a signed value: 0xF6A0 is -2400.
            if (b.u16(at) != 0x7FFF)
                field = std::int16_t(b.u16(at));
        };
        figure(412, e.loudness_value);
        figure(414, e.loudness_range);
        figure(416, e.max_true_peak_level);
        figure(418, e.max_momentary_loudness);
        figure(420, e.max_short_term_loudness);
    }
    // The coding history: lines ended by CR LF (or either alone).
    const std::string history = b.text(602, b.size);
    std::size_t start = 0;
    while (start < history.size()) {
        std::size_t end = history.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = history.size();
        // A CR LF pair ends the line at the CR, and the LF then gives an empty piece, which is
        // dropped here as blank lines are.
        if (end > start && has_room(e.coding_history))
            e.coding_history.push_back(history.substr(start, end - start));
        start = end + 1;
    }
    r.m.bext = std::move(e);
}

} // namespace

// These are the tags read_metadata acts on, so a new kind of chunk has to be added in both. `tag`
// needs 4 readable bytes and no ending zero.
bool holds_metadata(const unsigned char* tag)
{
    for (const char* id : {"LIST", "list", "bext", "cue ", "smpl", "inst", "acid", "PEAK", "fact"})
        if (is_tag(tag, id))
            return true;
    return false;
}

// Called once for each chunk. Cue points and list entries add up over repeated chunks, while a
// later bext, or a later smpl, inst, acid, PEAK or fact long enough to be read, replaces the
// earlier one. Other tags change nothing.
void read_metadata(const unsigned char* tag, const unsigned char* body, std::size_t size,
                   bool big_endian, metadata_reader& r)
{
    const body_reader b{body, size, big_endian};
    if (is_tag(tag, "LIST") || is_tag(tag, "list")) {
        if (b.holds(0, 4) && is_tag(body, "INFO"))
            read_info_list(b, r);
        else if (b.holds(0, 4) && is_tag(body, "adtl"))
            read_adtl_list(b, r);
    } else if (is_tag(tag, "bext")) {
        read_bext(b, r);
    } else if (is_tag(tag, "cue ")) {
        read_cue(b, r);
    } else if (is_tag(tag, "smpl")) {
        read_smpl(b, r);
    } else if (is_tag(tag, "inst")) {
        read_inst(b, r);
    } else if (is_tag(tag, "acid")) {
        read_acid(b, r);
    } else if (is_tag(tag, "PEAK")) {
        read_peak(b, r);
    } else if (is_tag(tag, "fact") && b.holds(0, 4)) {
        r.m.fact_frames = b.u32(0);
    }
}

// To be called once, after the last chunk: labels and notes may come before or after their cue
// points, so they are joined by id only here, and the result is moved out of `r`. The first text
// for an id wins.
wave_metadata finish_metadata(metadata_reader& r)
{
    for (cue_point& c : r.m.cues) {
        for (const auto& [id, text] : r.labels)
            if (id == c.id && !c.label)
                c.label = text;
        for (const auto& [id, text] : r.notes)
            if (id == c.id && !c.note)
                c.note = text;
    }
    // A region takes its start from the first cue point with its id, and has no frame where none
    // matches.
    for (cue_region& region : r.m.regions)
        for (const cue_point& c : r.m.cues)
            if (c.id == region.id && !region.frame)
                region.frame = c.frame;
    return std::move(r.m);
}

} // namespace wave_detail
