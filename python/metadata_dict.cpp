// Python's metadata values into the library's: the keys and the units info() gives them in
// (loudness in dB to two places, the meter as "3/4"), so that info()'s metadata writes again.
#include "metadata_dict.h"

#include <pybind11/stl.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{

// Turns Python dicts into the structs the library's writer takes, checking values on the way.
// metadata_of goes through the metadata sections one after another and leans on small helpers for
// optional keys, loudness, loop types and four-byte tags; chunks_of does the same for raw chunks
// and shares the tag check. Both touch Python objects, so the GIL must be held. The writer's
// constructor calls them before it creates its output, so a value refused here raises before a
// file is made.
void tag_into(char* to, const std::string& tag, const char* what)
{
    // The length counts bytes, and pybind11 hands a str over as UTF-8, so an accented letter
    // counts as two or more. Exactly four bytes are copied and no terminator is added.
    if (tag.size() != 4)
        throw py::value_error(std::string(what) + " must be four letters, not '" + tag + "'");
    std::memcpy(to, tag.data(), 4);
}

// The fallback serves only an absent key. A key that is present goes through cast, and a refusal
// there (text for a number, 300 for a uint8_t) is the cast_error that metadata_of turns into a
// TypeError.
template <typename T> T value(const py::dict& d, const char* key, T otherwise)
{
    return d.contains(key) ? d[key].cast<T>() : otherwise;
}

std::optional<std::int16_t> hundredths(const py::dict& d, const char* key)
{
    // An absent loudness stays nullopt, distinct from a loudness of 0 dB.
    if (!d.contains(key))
        return std::nullopt;
    const double db = d[key].cast<double>();
    // NaN compares false with any bound, so isfinite has to catch it. The bound keeps the scaled
    // value inside int16_t: 327.66 becomes 32766, and the maximum is 32767.
    if (!std::isfinite(db) || std::abs(db) > 327.66)
        throw py::value_error(std::string("bext ") + key + " must be a finite number of dB");
    // Rounded, not truncated, since the product can land just under the whole number: 0.29 * 100
    // is 28.999... in a double, which lround makes 29. A value of -23.04 is stored as -2304.
    return std::int16_t(std::lround(db * 100));
}

// A loop's type as info() names it ("forward", "alternating", "backward"), or its number.
std::uint32_t loop_type(const py::dict& l)
{
    // No type means 0, the same as "forward".
    if (!l.contains("type"))
        return 0;
    if (py::isinstance<py::str>(l["type"])) {
        const std::string name = l["type"].cast<std::string>();
        constexpr const char* names[] = {"forward", "alternating", "backward"};
        // The position in names is the stored number, so their order must not change: "backward"
        // gives 2.
        for (std::uint32_t i = 0; i < 3; ++i)
            if (name == names[i])
                return i;
        throw py::value_error("a loop's type is forward, alternating or backward, not '" + name +
                              "'");
    }
    // A number is passed on without a check against the three names, so types beyond 2 get through
    // too.
    return l["type"].cast<std::uint32_t>();
}

} // namespace

// Each section is optional and independent of the others; one that is absent leaves its member of
// m as the library starts it. An exception in any section discards everything gathered so far.
wavetools::metadata metadata_of(const py::dict& d)
{
    wavetools::metadata m;
    try {
        if (d.contains("info"))
            for (const auto& [id, text] : d["info"].cast<py::dict>()) {
                wavetools::info_entry e{};
                tag_into(e.id, id.cast<std::string>(), "an INFO id");
                e.text = text.cast<std::string>();
                m.info.push_back(std::move(e));
            }
        if (d.contains("bext")) {
            const py::dict b = d["bext"].cast<py::dict>();
            wavetools::bext_fields e;
            e.description = value<std::string>(b, "description", "");
            e.originator = value<std::string>(b, "originator", "");
            e.originator_reference = value<std::string>(b, "originator_reference", "");
            e.origination_date = value<std::string>(b, "origination_date", "");
            e.origination_time = value<std::string>(b, "origination_time", "");
            // Set only when given, so that the default in bext_fields stands; the same goes for
            // version.
            if (b.contains("time_reference"))
                e.time_reference = b["time_reference"].cast<std::uint64_t>();
            if (b.contains("version"))
                e.version = b["version"].cast<std::uint16_t>();
            e.umid = value<std::string>(b, "umid", "");
            e.loudness_value = hundredths(b, "loudness_value");
            e.loudness_range = hundredths(b, "loudness_range");
            e.max_true_peak_level = hundredths(b, "max_true_peak_level");
            e.max_momentary_loudness = hundredths(b, "max_momentary_loudness");
            e.max_short_term_loudness = hundredths(b, "max_short_term_loudness");
            // pybind11 refuses a bare string for a vector, so a history given as one str is a
            // TypeError and is not split into letters.
            e.coding_history = value<std::vector<std::string>>(b, "coding_history", {});
            m.bext = std::move(e);
        }
        if (d.contains("cues"))
            for (const py::handle h : d["cues"].cast<py::list>()) {
                const py::dict c = h.cast<py::dict>();
                wavetools::cue_point p;
                // id and frame are required: indexing a missing key raises Python's KeyError,
                // which neither handler below catches.
                p.id = c["id"].cast<std::uint32_t>();
                p.frame = c["frame"].cast<std::uint32_t>();
                if (c.contains("label"))
                    p.label = c["label"].cast<std::string>();
                if (c.contains("note"))
                    p.note = c["note"].cast<std::string>();
                m.cues.push_back(std::move(p));
            }
        if (d.contains("regions"))
            for (const py::handle h : d["regions"].cast<py::list>()) {
                const py::dict r = h.cast<py::dict>();
                wavetools::cue_region g;
                g.id = r["id"].cast<std::uint32_t>();
                if (r.contains("frame"))
                    g.frame = r["frame"].cast<std::uint32_t>();
                g.length = value<std::uint32_t>(r, "length", 0);
                // The default ends in a space because tag_into insists on four bytes.
                tag_into(g.purpose, value<std::string>(r, "purpose", "rgn "), "a region's purpose");
                g.text = value<std::string>(r, "text", "");
                m.regions.push_back(std::move(g));
            }
        if (d.contains("sampler")) {
            const py::dict s = d["sampler"].cast<py::dict>();
            wavetools::sampler_fields f;
            f.unity_note = value<std::uint32_t>(s, "unity_note", 60);
            f.pitch_fraction = value<std::uint32_t>(s, "pitch_fraction", 0);
            f.period_ns = value<std::uint32_t>(s, "period_ns", 0);
            if (s.contains("loops"))
                for (const py::handle h : s["loops"].cast<py::list>()) {
                    const py::dict l = h.cast<py::dict>();
                    // The braces fill the loop by position, so this order must match the library's
                    // struct. start and end have no default, and a loop without them raises
                    // KeyError.
                    f.loops.push_back({value<std::uint32_t>(l, "id", 0), loop_type(l),
                                       l["start"].cast<std::uint32_t>(),
                                       l["end"].cast<std::uint32_t>(),
                                       value<std::uint32_t>(l, "fraction", 0),
                                       value<std::uint32_t>(l, "play_count", 0)});
                }
            // Derived from the list, so the declared count agrees with the loops held.
            f.loops_declared = std::uint32_t(f.loops.size());
            m.sampler = std::move(f);
        }
        if (d.contains("instrument")) {
            const py::dict i = d["instrument"].cast<py::dict>();
            // Filled by position as well. The defaults span notes 0 to 127 and velocities 1 to
            // 127, so a dict that gives only a gain leaves those ranges wide open.
            m.instrument =
                wavetools::instrument_fields{value<std::uint8_t>(i, "unshifted_note", 60),
                                             value<std::int8_t>(i, "fine_tune_cents", 0),
                                             value<std::int8_t>(i, "gain_db", 0),
                                             value<std::uint8_t>(i, "low_note", 0),
                                             value<std::uint8_t>(i, "high_note", 127),
                                             value<std::uint8_t>(i, "low_velocity", 1),
                                             value<std::uint8_t>(i, "high_velocity", 127)};
        }
        if (d.contains("acid")) {
            const py::dict a = d["acid"].cast<py::dict>();
            wavetools::acid_fields f;
            f.one_shot = value<bool>(a, "one_shot", false);
            if (a.contains("root_note"))
                f.root_note = a["root_note"].cast<std::uint16_t>();
            f.beats = value<std::uint32_t>(a, "beats", 0);
            const std::string meter = value<std::string>(a, "meter", "4/4");
            // For "3/4" the slash is at 1, so the parts are "3" and "4". "3/" gets past this test,
            // but its empty second part makes stoul throw invalid_argument, handled below.
            const std::size_t slash = meter.find('/');
            if (slash == std::string::npos)
                throw py::value_error("acid meter must be as '3/4', not '" + meter + "'");
            f.meter_numerator = std::uint16_t(std::stoul(meter.substr(0, slash)));
            f.meter_denominator = std::uint16_t(std::stoul(meter.substr(slash + 1)));
            f.tempo = value<float>(a, "tempo", 0);
            m.acid = f;
        }
    } catch (const py::cast_error&) {
        // The value_errors thrown above pass both handlers untouched, since pybind11's value_error
        // derives from neither cast_error nor std::invalid_argument.
        throw py::type_error("metadata: a value of the wrong type");
    } catch (const std::invalid_argument&) {
        throw py::value_error("acid meter must be as '3/4'");
    }
    return m;
}

std::vector<wavetools::chunk_bytes> chunks_of(const py::dict& d)
{
    std::vector<wavetools::chunk_bytes> chunks;
    for (const auto& [tag, bytes] : d) {
        wavetools::chunk_bytes c;
        tag_into(c.tag, tag.cast<std::string>(), "a chunk's tag");
        // Tested explicitly because the cast to std::string below would also accept a str and
        // quietly encode it as UTF-8.
        if (!py::isinstance<py::bytes>(bytes))
            throw py::type_error("a chunk's value must be bytes");
        const std::string b = bytes.cast<std::string>();
        c.bytes.assign(b.begin(), b.end());
        chunks.push_back(std::move(c));
    }
    return chunks;
}
