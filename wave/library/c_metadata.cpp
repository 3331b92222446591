// Metadata to write, built in C a field or an entry at a time from the structs the description
// gives them in, and a description's metadata to write again.
#include "library/c_handles.h"

#include <cstring>
#include <new>

namespace
{

// Whether `given` is a struct the caller sized at least as large as T.
template <typename T> bool sized(const T* given)
{
    // The pointer is tested before the size is read through it, and a struct longer than this T is
    // accepted.
    return given != nullptr && given->size >= sizeof(T);
}

// Building a std::string from a null pointer is undefined, so null is turned into an empty text
// here.
std::string text(const char* t)
{
    return t != nullptr ? std::string(t) : std::string();
}

// Runs `change` on the metadata of a valid call: WT_OK, or the argument or memory error.
template <typename T, typename Change> int change(wt_metadata* m, const T* given, Change f)
{
    // Both the handle and the struct are checked before f runs, so the functions passed in can use
    // their two references without tests. The struct is needed only during the call, as they copy
    // its texts.
    if (m == nullptr || !sized(given))
        return WT_ERROR_BAD_ARGUMENT;
    try {
        f(m->m, *given);
    } catch (const std::bad_alloc&) {
        return WT_ERROR_NO_MEMORY;
    }
    return WT_OK;
}

// With the flag at 0 the value is ignored and the figure stays absent; otherwise it is narrowed to
// 16 bits, so -2300 is kept as it is.
std::optional<std::int16_t> figure(int has, int value)
{
    return has != 0 ? std::optional<std::int16_t>(std::int16_t(value)) : std::nullopt;
}

} // namespace

extern "C" {

wt_metadata* wt_metadata_new(void)
{
    return new (std::nothrow) wt_metadata;
}

// Copies the metadata, so the result stays valid after the description is closed. Only the
// metadata is taken: the list of raw chunks starts empty and has to be filled with
// wt_metadata_add_chunk.
wt_metadata* wt_metadata_of(const wt_description* description)
{
    if (description == nullptr)
        return nullptr;
    try {
        auto* m = new wt_metadata;
        m->m = description->d.metadata;
        return m;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void wt_metadata_free(wt_metadata* metadata)
{
    delete metadata;
}

int wt_metadata_add_info(wt_metadata* m, const wt_info* info)
{
    return change(m, info, [](wavetools::metadata& to, const wt_info& i) {
        wavetools::info_entry e{};
        // Takes the four bytes of the id without its closing zero, the reverse of copy_id in the
        // description calls.
        std::memcpy(e.id, i.id, 4);
        e.text = text(i.text);
        // Entries are appended in the order of the calls, and adding the same id twice gives two
        // entries.
        to.info.push_back(std::move(e));
    });
}

int wt_metadata_set_bext(wt_metadata* m, const wt_bext* bext)
{
    return change(m, bext, [](wavetools::metadata& to, const wt_bext& b) {
        // A new record is built and then put in place of the old one, so a field not flagged in
        // this call becomes absent even if an earlier call had set it.
        wavetools::bext_fields e;
        e.description = text(b.description);
        e.originator = text(b.originator);
        e.originator_reference = text(b.originator_reference);
        e.origination_date = text(b.origination_date);
        e.origination_time = text(b.origination_time);
        if (b.has_time_reference != 0)
            e.time_reference = b.time_reference;
        if (b.has_version != 0)
            e.version = std::uint16_t(b.version);
        e.umid = text(b.umid);
        e.loudness_value = figure(b.has_loudness_value, b.loudness_value);
        e.loudness_range = figure(b.has_loudness_range, b.loudness_range);
        e.max_true_peak_level = figure(b.has_max_true_peak_level, b.max_true_peak_level);
        e.max_momentary_loudness = figure(b.has_max_momentary_loudness, b.max_momentary_loudness);
        e.max_short_term_loudness =
            figure(b.has_max_short_term_loudness, b.max_short_term_loudness);
        // The coding history is added by its own call, so it is moved over before the old record
        // is replaced. Without this, setting the fields after adding lines would lose the lines;
        // as it is, the two calls may come in either order.
        if (to.bext)
            e.coding_history = std::move(to.bext->coding_history);
        to.bext = std::move(e);
    });
}

int wt_metadata_add_coding_history(wt_metadata* m, const char* line)
{
    if (m == nullptr || line == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    try {
        // Lines may be added before wt_metadata_set_bext, so an empty record is made to hold them.
        if (!m->m.bext)
            m->m.bext.emplace();
        m->m.bext->coding_history.emplace_back(line);
    } catch (const std::bad_alloc&) {
        return WT_ERROR_NO_MEMORY;
    }
    return WT_OK;
}

int wt_metadata_add_cue(wt_metadata* m, const wt_cue* cue)
{
    return change(m, cue, [](wavetools::metadata& to, const wt_cue& c) {
        wavetools::cue_point p;
        p.id = c.id;
        p.frame = c.frame;
        // A null label leaves the cue without one, while "" gives it an empty label.
        if (c.label != nullptr)
            p.label = c.label;
        if (c.note != nullptr)
            p.note = c.note;
        to.cues.push_back(std::move(p));
    });
}

int wt_metadata_add_region(wt_metadata* m, const wt_region* region)
{
    return change(m, region, [](wavetools::metadata& to, const wt_region& r) {
        wavetools::cue_region g;
        g.id = r.id;
        // Without the flag the region keeps no frame, whatever number the struct holds.
        if (r.has_frame != 0)
            g.frame = r.frame;
        g.length = r.length;
        std::memcpy(g.purpose, r.purpose, 4);
        g.text = text(r.text);
        to.regions.push_back(std::move(g));
    });
}

int wt_metadata_set_sampler(wt_metadata* m, const wt_sampler* sampler)
{
    return change(m, sampler, [](wavetools::metadata& to, const wt_sampler& s) {
        wavetools::sampler_fields f;
        f.unity_note = s.unity_note;
        f.pitch_fraction = s.pitch_fraction;
        f.period_ns = s.period_ns;
        // The loops are added one at a time by wt_metadata_add_loop, so those already there are
        // carried into the new record.
        if (to.sampler)
            f.loops = std::move(to.sampler->loops);
        // The count comes from the loops held, and the struct's own loops_declared is ignored:
        // with two loops added and a 5 in the struct, 2 is stored.
        f.loops_declared = std::uint32_t(f.loops.size());
        to.sampler = std::move(f);
    });
}

int wt_metadata_add_loop(wt_metadata* m, const wt_loop* loop)
{
    return change(m, loop, [](wavetools::metadata& to, const wt_loop& l) {
        // A loop may come before the sampler fields; it then gets a record with default ones,
        // which a later set replaces while keeping the loop.
        if (!to.sampler)
            to.sampler.emplace();
        // The values are matched by position, so their order must follow the members of the loop.
        to.sampler->loops.push_back({l.id, l.type, l.start, l.end, l.fraction, l.play_count});
        // Counted again after each loop, which keeps the declared number equal to the list.
        to.sampler->loops_declared = std::uint32_t(to.sampler->loops.size());
    });
}

int wt_metadata_set_instrument(wt_metadata* m, const wt_instrument* instrument)
{
    return change(m, instrument, [](wavetools::metadata& to, const wt_instrument& i) {
        // The fields are set by position, and the casts are needed because braces refuse a
        // narrowing conversion. They do not check the range: a note of 300 would be stored as 44.
        to.instrument = wavetools::instrument_fields{
            std::uint8_t(i.unshifted_note), std::int8_t(i.fine_tune_cents),
            std::int8_t(i.gain_db),         std::uint8_t(i.low_note),
            std::uint8_t(i.high_note),      std::uint8_t(i.low_velocity),
            std::uint8_t(i.high_velocity)};
    });
}

int wt_metadata_set_acid(wt_metadata* m, const wt_acid* acid)
{
    return change(m, acid, [](wavetools::metadata& to, const wt_acid& a) {
        wavetools::acid_fields f;
        f.one_shot = a.one_shot != 0;
        // Only a flagged root note is stored; otherwise it stays absent and the struct's number is
        // ignored.
        if (a.has_root_note != 0)
            f.root_note = std::uint16_t(a.root_note);
        f.beats = a.beats;
        f.meter_denominator = std::uint16_t(a.meter_denominator);
        f.meter_numerator = std::uint16_t(a.meter_numerator);
        f.tempo = float(a.tempo);
        to.acid = f;
    });
}

int wt_metadata_set_peak_chunk(wt_metadata* m, unsigned version)
{
    if (m == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    // An existing record is kept, so setting the version does not lose peak entries added before
    // it.
    if (!m->m.peak)
        m->m.peak.emplace();
    m->m.peak->version = version;
    return WT_OK;
}

int wt_metadata_add_peak_entry(wt_metadata* m, const wt_peak_entry* entry)
{
    return change(m, entry, [](wavetools::metadata& to, const wt_peak_entry& e) {
        // Entries may be added before the version is set, so the record is made here if it is
        // missing.
        if (!to.peak)
            to.peak.emplace();
        to.peak->peaks.push_back({e.channel, float(e.value), e.frame});
    });
}

int wt_metadata_add_chunk(wt_metadata* m, const char* tag, const void* bytes, size_t size)
{
    // The tag must be exactly four characters: "fmt " with its space passes, "fmt" does not. Null
    // bytes are accepted only with a size of 0, which adds an empty chunk.
    if (m == nullptr || tag == nullptr || std::strlen(tag) != 4 || (bytes == nullptr && size > 0))
        return WT_ERROR_BAD_ARGUMENT;
    try {
        wavetools::chunk_bytes c;
        std::memcpy(c.tag, tag, 4);
        const auto* p = static_cast<const unsigned char*>(bytes);
        // Copies the bytes, so the caller may free them after the call. With null and 0 the range
        // is empty and nothing is read.
        c.bytes.assign(p, p + size);
        // Raw chunks are kept in the handle beside the metadata, not inside it.
        m->chunks.push_back(std::move(c));
    } catch (const std::bad_alloc&) {
        return WT_ERROR_NO_MEMORY;
    }
    return WT_OK;
}

} // extern "C"
