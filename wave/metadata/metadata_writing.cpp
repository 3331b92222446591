// Writing the metadata chunks: each field where the reader takes it from, little-endian, text
// with its terminating zero where the format has one, every chunk padded to an even size.
#include "metadata/metadata_writing.h"

#include "base/byte_builder.h"
#include "base/le_bytes.h"

#include <cstring>
#include <string>

namespace wave_detail
{

namespace
{

// The bits are copied rather than converted, so that append_le32 alone sets the byte order: 1.0f,
// whose bits are 0x3F800000, goes out as 00 00 80 3F.
void put_float(std::vector<unsigned char>& b, float f)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    append_le32(b, bits);
}

// A text of at most `width` bytes in a field of that width, the rest zeros.
bool put_field(std::vector<unsigned char>& b, const std::string& text, std::size_t width)
{
    // Refused before a byte is appended, since a longer text would shift every field after it. A
    // text that fills the width exactly is accepted and has no terminating zero.
    if (text.size() > width)
        return false;
    b.insert(b.end(), text.begin(), text.end());
    b.insert(b.end(), width - text.size(), 0);
    return true;
}

// A chunk whose body `fill` appends: its header, then the body, then the pad.
template <typename Fill> bool chunk(std::vector<unsigned char>& out, const char* tag, Fill fill)
{
    // The start is kept as an index because `fill` may make the vector reallocate, and `fill` may
    // only append. Nested chunks go into the same vector, so a list's size takes in its entries'
    // headers and pads.
    const std::size_t start = out.size();
    append_tag(out, tag);
    append_le32(out, 0);
    if (!fill(out))
        return false;
    // Neither the eight header bytes nor the pad count. The text "ab" with its zero is a body of
    // 3: the field says 3, one pad byte follows, and the chunk takes 12 bytes.
    const std::size_t size = out.size() - start - 8;
    // The largest size let through is even, so a body with its pad still fits in 32 bits.
    if (size > 0xFFFFFFFEu)
        return false;
    put_le32(out.data() + start + 4, std::uint32_t(size));
    if (size % 2 != 0)
        out.push_back(0);
    return true;
}

// A text with its terminating zero, as INFO and adtl hold them.
void put_text(std::vector<unsigned char>& b, const std::string& text)
{
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
}

// The digit's value from 0 to 15, or -1 for any other character, which has to be ruled out before
// the value is shifted.
int hex_digit(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

// The fields before the coding history come to 602 bytes whatever the texts' lengths, so their
// order and widths fix every offset. On failure `what` names the field, and the bytes appended so
// far stay in `b`.
bool put_bext(std::vector<unsigned char>& b, const wavetools::bext_fields& e, const char*& what)
{
    const bool loudness = e.loudness_value || e.loudness_range || e.max_true_peak_level ||
                          e.max_momentary_loudness || e.max_short_term_loudness;
    // A version the caller gives stands as it is; without one, any loudness figure makes it 2 and
    // none makes it 1. Under a given version 1 the figures are written as 0, even those that are
    // set.
    const std::uint16_t version = e.version.value_or(loudness ? 2 : 1);
    struct text_field {
        const std::string& text;
        std::size_t width;
        const char* name;
    };
    for (const text_field& f : {text_field{e.description, 256, "bext description"},
                                text_field{e.originator, 32, "bext originator"},
                                text_field{e.originator_reference, 32, "bext originator reference"},
                                text_field{e.origination_date, 10, "bext origination date"},
                                text_field{e.origination_time, 8, "bext origination time"}})
        if (!put_field(b, f.text, f.width)) {
            what = f.name;
            return false;
        }
    const std::uint64_t reference = e.time_reference.value_or(0);
    // The 64-bit count goes low word first: 0x100000005 is written as 5, then 1.
    append_le32(b, std::uint32_t(reference));
    append_le32(b, std::uint32_t(reference >> 32));
    append_le16(b, version);
    // Checked ahead of the loop, which reads digits in pairs and fills an array of 64 bytes. An
    // empty UMID passes and leaves 64 zeros; a shorter one is filled up with zeros.
    if (e.umid.size() > 128 || e.umid.size() % 2 != 0) {
        what = "bext UMID";
        return false;
    }
    unsigned char umid[64] = {};
    for (std::size_t i = 0; i < e.umid.size(); i += 2) {
        const int high = hex_digit(e.umid[i]);
        const int low = hex_digit(e.umid[i + 1]);
        if (high < 0 || low < 0) {
            what = "bext UMID";
            return false;
        }
        // The first digit of a pair is the high half: "4a" gives 4 << 4 | 10, which is 0x4A.
        umid[i / 2] = static_cast<unsigned char>(high << 4 | low);
    }
    b.insert(b.end(), umid, umid + 64);
    // Version 2's loudness, in hundredths; 0x7FFF where a figure was not measured.
    for (const std::optional<std::int16_t>& figure :
         {e.loudness_value, e.loudness_range, e.max_true_peak_level, e.max_momentary_loudness,
          e.max_short_term_loudness})
        append_le16(b, version >= 2 ? std::uint16_t(figure.value_or(0x7FFF)) : 0);
    b.insert(b.end(), 180, 0);
    // The history runs to the end of the chunk, with no terminating zero; its length shows only in
    // the chunk's size. No lines add no bytes.
    for (const std::string& line : e.coding_history) {
        b.insert(b.end(), line.begin(), line.end());
        b.push_back('\r');
        b.push_back('\n');
    }
    return true;
}

} // namespace

// The bytes are copied in unchanged. They must not lie inside `out`, whose storage may move as the
// header is appended.
void append_chunk(const char* tag, const unsigned char* bytes, std::size_t size,
                  std::vector<unsigned char>& out)
{
    chunk(out, tag, [&](std::vector<unsigned char>& b) {
        b.insert(b.end(), bytes, bytes + size);
        return true;
    });
}

bool append_metadata(const wavetools::metadata& m, std::vector<unsigned char>& out,
                     const char*& what)
{
    // Set in advance as the reason for any size failure; put_bext replaces it when a field is at
    // fault. It means something only when false is returned.
    what = "a chunk past 4 GiB";
    if (!m.info.empty() && !chunk(out, "LIST", [&](std::vector<unsigned char>& b) {
            append_tag(b, "INFO");
            for (const wavetools::info_entry& e : m.info)
                chunk(b, e.id, [&](std::vector<unsigned char>& t) {
                    put_text(t, e.text);
                    return true;
                });
            return true;
        }))
        return false;
    if (m.bext && !chunk(out, "bext",
                         [&](std::vector<unsigned char>& b) { return put_bext(b, *m.bext, what); }))
        return false;
    // The cue points, and those the regions name that are not among them.
    std::vector<wavetools::cue_point> cues = m.cues;
    // The search covers the cues added on the way, so two regions with the same id add one cue, at
    // the first one's frame. A region without a frame adds none, though its ltxt entry is still
    // written.
    for (const wavetools::cue_region& r : m.regions) {
        bool known = false;
        for (const wavetools::cue_point& c : cues)
            known = known || c.id == r.id;
        if (!known && r.frame)
            cues.push_back(wavetools::cue_point{r.id, *r.frame, {}, {}});
    }
    if (!cues.empty() && !chunk(out, "cue ", [&](std::vector<unsigned char>& b) {
            append_le32(b, std::uint32_t(cues.size()));
            for (const wavetools::cue_point& c : cues) {
                append_le32(b, c.id);
                append_le32(b, c.frame); // the position in play order, as writers give it
                append_tag(b, "data");
                append_le32(b, 0); // the chunk's start
                append_le32(b, 0); // the block's start
                append_le32(b, c.frame);
            }
            return true;
        }))
        return false;
    // Without this test, cues that have neither label nor note would bring an adtl list with no
    // entries.
    bool labelled = !m.regions.empty();
    for (const wavetools::cue_point& c : cues)
        labelled = labelled || c.label || c.note;
    if (labelled && !chunk(out, "LIST", [&](std::vector<unsigned char>& b) {
            append_tag(b, "adtl");
            for (const wavetools::cue_point& c : cues) {
                // Each entry begins with the id of its cue point, the link by which a reader joins
                // the two. A label that is set but empty is still written, as the id and a zero.
                const auto text_chunk = [&](const char* tag, const std::string& text) {
                    chunk(b, tag, [&](std::vector<unsigned char>& t) {
                        append_le32(t, c.id);
                        put_text(t, text);
                        return true;
                    });
                };
                if (c.label)
                    text_chunk("labl", *c.label);
                if (c.note)
                    text_chunk("note", *c.note);
            }
            for (const wavetools::cue_region& r : m.regions)
                chunk(b, "ltxt", [&](std::vector<unsigned char>& t) {
                    append_le32(t, r.id);
                    append_le32(t, r.length);
                    // A purpose that starts with a zero character counts as not given and becomes
                    // "rgn ". The text begins 20 bytes into the body, after this tag and the four
                    // 16-bit fields.
                    append_tag(t, r.purpose[0] != '\0' ? r.purpose : "rgn ");
                    append_le16(t, 0); // country
                    append_le16(t, 0); // language
                    append_le16(t, 0); // dialect
                    append_le16(t, 0); // code page
                    put_text(t, r.text);
                    return true;
                });
            return true;
        }))
        return false;
    if (m.sampler && !chunk(out, "smpl", [&](std::vector<unsigned char>& b) {
            const wavetools::sampler_fields& s = *m.sampler;
            append_le32(b, 0); // manufacturer
            append_le32(b, 0); // product
            append_le32(b, s.period_ns);
            append_le32(b, s.unity_note);
            append_le32(b, s.pitch_fraction);
            append_le32(b, 0); // SMPTE format
            append_le32(b, 0); // SMPTE offset
            // The count comes before the loops and must match them. The fixed part is 36 bytes and
            // each loop 24, so two loops make a body of 84.
            append_le32(b, std::uint32_t(s.loops.size()));
            append_le32(b, 0); // sampler data
            for (const wavetools::sampler_loop& l : s.loops)
                for (const std::uint32_t v :
                     {l.id, l.type, l.start, l.end, l.fraction, l.play_count})
                    append_le32(b, v);
            return true;
        }))
        return false;
    if (m.instrument && !chunk(out, "inst", [&](std::vector<unsigned char>& b) {
            const wavetools::instrument_fields& f = *m.instrument;
            // Each value is cut to its low byte, which keeps a negative one in two's complement:
            // -5 becomes 0xFB. The body is 7 bytes, so chunk() adds a pad.
            for (const int v :
                 {int(f.unshifted_note), int(f.fine_tune_cents), int(f.gain_db), int(f.low_note),
                  int(f.high_note), int(f.low_velocity), int(f.high_velocity)})
                b.push_back(static_cast<unsigned char>(v & 0xFF));
            return true;
        }))
        return false;
    if (m.acid && !chunk(out, "acid", [&](std::vector<unsigned char>& b) {
            const wavetools::acid_fields& a = *m.acid;
            // Bit 1 tells a root note of 0 from none, as both put 0 in the note field. One shot
            // with root note 60 gives flags 3.
            append_le32(b, (a.one_shot ? 1u : 0u) | (a.root_note ? 2u : 0u));
            append_le16(b, a.root_note.value_or(0));
            append_le16(b, 0);
            append_le32(b, 0);
            append_le32(b, a.beats);
            append_le16(b, a.meter_denominator);
            append_le16(b, a.meter_numerator);
            put_float(b, a.tempo);
            return true;
        }))
        return false;
    if (m.peak && !chunk(out, "PEAK", [&](std::vector<unsigned char>& b) {
            append_le32(b, m.peak->version);
            append_le32(b, 0); // the time stamp
            // No count is written: the entries stand one a channel, in channel order, and their
            // number follows from the chunk's size.
            for (const wavetools::peak_entry& p : m.peak->peaks) {
                put_float(b, p.value);
                append_le32(b, p.frame);
            }
            return true;
        }))
        return false;
    return true;
}

} // namespace wave_detail
