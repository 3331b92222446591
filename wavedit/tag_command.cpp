// wavedit tag: INFO, bext, cue points and whole chunks set and removed, in place where the
// file has room, else the file written again, its samples to the byte.
#include "command_line.h"
#include "commands.h"
#include "positions.h"
#include "rewrite.h"
#include "tags_in_place.h"
#include "wavetools/description.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

// Edits gather in a copy of the file's metadata, kind by kind whatever their order on the command
// line: removes, sets, bext fields, loudness, cues, imports. Exports are then read out, and only
// after that is the file itself changed, first by write_tags_in_place and, where that finds no
// room, by a full copy through the writer. A malformed option returns status_usage before the file
// is touched, though exports ahead of a bad one are already on disk.
int tag_command(int argc, char** argv)
{
    // The enumerators number the rows of words in the same order, and the 7 given to scan_options
    // is the count of those rows; a new option changes all three.
    enum { set, remove, bext, bext_loudness, cue, import_chunk, export_chunk };
    constexpr option_word words[] = {{"set", 0, true},     {"remove", 0, true}, {"bext", 0, true},
                                     {"bext-loudness", 0}, {"cue", 0, true},    {"import", 0, true},
                                     {"export", 0, true}};
    const scanned_options options = scan_options(argc, argv, words, 7, "wavedit tag");
    if (!options.ok || argc - options.first_argument != 1)
        return status_usage;
    const char* path = argv[options.first_argument];
    wavetools::describe_options measure;
    measure.levels = given(options, bext_loudness);
    wavetools::description d;
    if (const wavetools::error e = wavetools::describe(path, d, measure))
        return fail(path, e.message), status_failed;
    // The edits go into a copy, since d must go on describing the file as it is for
    // write_tags_in_place. The copy keeps the entries no option names, because a chunk is rendered
    // whole: setting one INFO entry writes the others again beside it.
    wavetools::metadata m = d.metadata;
    for (const char* id : values_of(options, remove)) {
        if (std::strlen(id) != 4) {
            std::fprintf(stderr, "wavedit: cannot use --remove %s (an INFO id of four letters)\n",
                         id);
            return status_usage;
        }
        // Every entry with the ID goes, and an ID the file lacks is no error. As removes run
        // before sets, --remove and --set of one ID leave the new text as a fresh entry at the
        // end.
        std::erase_if(
            m.info, [&](const wavetools::info_entry& e) { return std::memcmp(e.id, id, 4) == 0; });
    }
    for (const char* tag : values_of(options, set)) {
        // The first equals sign splits the option, so INAM=a=b sets INAM to "a=b".
        const char* equals = std::strchr(tag, '=');
        if (equals == nullptr || equals - tag != 4) {
            std::fprintf(stderr, "wavedit: cannot use --set %s (ID=TEXT, ID four letters)\n", tag);
            return status_usage;
        }
        wavetools::info_entry e{};
        std::memcpy(e.id, tag, 4);
        e.text = equals + 1;
        bool replaced = false;
        // Only the first entry with this ID takes the text; later duplicates stay as they were.
        for (wavetools::info_entry& old : m.info)
            if (std::memcmp(old.id, e.id, 4) == 0 && !replaced) {
                old.text = e.text;
                replaced = true;
            }
        if (!replaced)
            m.info.push_back(std::move(e));
    }
    for (const char* field : values_of(options, bext)) {
        const char* equals = std::strchr(field, '=');
        const std::string name = equals != nullptr ? std::string(field, equals) : field;
        if (!m.bext)
            m.bext.emplace();
        // The pointer goes into m.bext, so the bext must exist before the field is looked up. An
        // unknown name gives null and is refused below.
        std::string* text = name == "description"            ? &m.bext->description
                            : name == "originator"           ? &m.bext->originator
                            : name == "originator_reference" ? &m.bext->originator_reference
                            : name == "origination_date"     ? &m.bext->origination_date
                            : name == "origination_time"     ? &m.bext->origination_time
                                                             : nullptr;
        if (equals == nullptr || text == nullptr) {
            std::fprintf(stderr,
                         "wavedit: cannot use --bext %s (description, originator, "
                         "originator_reference, origination_date or origination_time "
                         "=TEXT)\n",
                         field);
            return status_usage;
        }
        *text = equals + 1;
    }
    if (given(options, bext_loudness)) {
        // The loudness was measured by describe, on the samples as they stand; tag edits do not
        // alter them, so the figures still hold once written.
        if (!d.loudness || d.loudness->too_short)
            return fail(path, "too short to measure its loudness"), status_failed;
        if (!m.bext)
            m.bext.emplace();
        wavetools::set_bext_loudness(*m.bext, *d.loudness);
    }
    // Cue points at a frame or a time, each labelled, numbered after the file's own.
    for (const char* marker : values_of(options, cue)) {
        const char* equals = std::strchr(marker, '=');
        frame_position p;
        if (equals == nullptr || !read_position(std::string(marker, equals).c_str(), p)) {
            std::fprintf(stderr,
                         "wavedit: cannot use --cue %s (POS=LABEL, POS a frame or a time "
                         "as 1:02.5)\n",
                         marker);
            return status_usage;
        }
        // One past the largest ID in use, or 1 where there are no cues: a file with cues 1 and 5
        // gives 6, and a second --cue then gets 7, as the first is already in m.cues.
        std::uint32_t id = 1;
        for (const wavetools::cue_point& c : m.cues)
            id = std::max(id, c.id + 1);
        // The rate turns a time into a frame. The cue's position has 32 bits, so a later frame is
        // held at UINT32_MAX rather than wrapping to an early one.
        const wavetools::frame_range at =
            wavetools::frames_of(span_of(p, std::nullopt, std::nullopt), d.rate);
        m.cues.push_back({id, std::uint32_t(std::min<std::uint64_t>(at.first, UINT32_MAX)),
                          std::string(equals + 1), std::nullopt});
    }
    // Chunks written as a file's bytes (iXML, axml, XMP's _PMX), and read out into files.
    std::vector<wavetools::chunk_bytes> imported;
    // A tag of one to four characters is padded with spaces to the four a chunk header holds, so
    // "cue" becomes "cue " and matches by memcmp.
    const auto tag_and_file = [](const char* given, std::string& tag, std::string& file) {
        const char* equals = std::strchr(given, '=');
        if (equals == nullptr || equals - given < 1 || equals - given > 4)
            return false;
        tag.assign(given, equals);
        tag.resize(4, ' ');
        file = equals + 1;
        return true;
    };
    for (const char* given : values_of(options, import_chunk)) {
        std::string tag;
        std::string file;
        std::FILE* in = tag_and_file(given, tag, file) ? std::fopen(file.c_str(), "rb") : nullptr;
        if (in == nullptr) {
            std::fprintf(stderr, "wavedit: cannot use --import %s (TAG=FILE, a file to read)\n",
                         given);
            return status_usage;
        }
        wavetools::chunk_bytes c;
        std::memcpy(c.tag, tag.data(), 4);
        unsigned char buffer[65536];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, in))
            c.bytes.insert(c.bytes.end(), buffer, buffer + n);
        std::fclose(in);
        imported.push_back(std::move(c));
    }
    // This reader serves the exports and, where the file is written again, supplies both its
    // frames and its other chunks.
    wavetools::reader r = wavetools::reader::open(path);
    if (!r.is_open())
        return fail(path, r.error().message), status_failed;
    // Exports give the chunk as the file holds it now, before this command's edits; where several
    // share the tag, the first is taken.
    for (const char* given : values_of(options, export_chunk)) {
        std::string tag;
        std::string file;
        std::vector<wavetools::chunk_bytes> chunks;
        if (!tag_and_file(given, tag, file) || r.chunks(chunks)) {
            std::fprintf(stderr, "wavedit: cannot use --export %s (TAG=FILE)\n", given);
            return status_usage;
        }
        const wavetools::chunk_bytes* found = nullptr;
        for (const wavetools::chunk_bytes& c : chunks)
            if (std::memcmp(c.tag, tag.data(), 4) == 0 && found == nullptr)
                found = &c;
        if (found == nullptr)
            return fail(path, "no " + tag + " chunk"), status_failed;
        // The close is tested too, since buffered bytes may fail to reach the disk only then.
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (out == nullptr ||
            std::fwrite(found->bytes.data(), 1, found->bytes.size(), out) != found->bytes.size() ||
            std::fclose(out) != 0)
            return fail(file.c_str(), std::strerror(errno)), status_failed;
    }
    const bool changes = given(options, set) || given(options, remove) || given(options, bext) ||
                         given(options, bext_loudness) || given(options, cue) ||
                         given(options, import_chunk);
    // With exports alone the command ends here and the file is not written.
    if (!changes)
        return status_ok;
    // In place where the file has room for them; else the file written again.
    tag_kinds kinds;
    // A remove counts as an INFO edit even when no entry is left: the old LIST chunk is then
    // marked as edited and its space turned to JUNK.
    kinds.info = given(options, set) || given(options, remove);
    kinds.bext = given(options, bext) || given(options, bext_loudness);
    kinds.cues = given(options, cue);
    // An imported chunk's tag joins the edited kinds, so an old chunk with that tag is replaced
    // instead of kept beside it.
    for (const wavetools::chunk_bytes& c : imported)
        kinds.tags.emplace_back(c.tag, 4);
    std::string problem;
    // The no_room result comes before any byte is written, also for containers other than RIFF,
    // RF64 and BW64, so the full copy starts from an unchanged file. A failure ends the command
    // without trying that copy.
    switch (write_tags_in_place(path, d, m, imported, kinds, problem)) {
    case in_place::written:
        return status_ok;
    case in_place::failed:
        return fail(path, problem), status_failed;
    case in_place::no_room:
        break;
    }
    // A mu-law or ADPCM file, for example, stops here unchanged, as decoding and encoding it again
    // might alter its samples.
    if (!rewrites_exactly(r.format()))
        return fail(path, "no room for the tags in place, and its samples are written again to "
                          "the byte in PCM and float files alone"),
               status_failed;
    // Written again beside the file, its samples and every chunk the tags do not replace kept,
    // and put in place whole.
    wavetools::writer_options o = options_like(r);
    // The writer gets the full edited metadata, not just the kinds edited, and holds a pointer to
    // r for the remaining chunks, so r must outlive it.
    o.metadata = m;
    o.chunks = imported;
    o.chunks_of = &r;
    wavetools::writer w = wavetools::writer::create(path, o);
    // The order matters: finish is reached only when copy_frames has passed the frames without
    // error, and any failure abandons the output instead.
    if (!w.is_open() || !copy_frames(r, w, path, path) || !w.finish()) {
        if (w.error())
            fail(path, w.error().message);
        w.abandon();
        return status_failed;
    }
    return status_ok;
}
