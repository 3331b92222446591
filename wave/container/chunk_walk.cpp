#include "container/chunk_walk.h"

#include "base/le_bytes.h"
#include "container/fmt_chunk.h"
#include "io/header_fields.h"

#include <cstring>

using wavetools::errc;
using wavetools::fault;
using wavetools::header_field;

namespace wave_detail
{

namespace
{

// Chunks that hold no samples, skipped wherever they stand before the data.
constexpr const char* skipped_chunks[] = {
    "fact", "LIST", "list", "JUNK", "junk", "PAD ", "FLLR", "bext", "iXML", "axml", "cue ",
    "PEAK", "levl", "smpl", "inst", "acid", "cart", "id3 ", "ID3 ", "umid", "DISP", "plst",
    "labl", "ltxt", "note", "_PMX", "afsp", "chna", "minf", "elm1", "regn"};

bool is_skipped(const tag t)
{
    for (const char* id : skipped_chunks)
        if (is(t, id))
            return true;
    return false;
}

void hand_on(const chunk_visitor& visit, const tag t, std::uint64_t size, std::uint64_t at)
{
    if (visit.on_chunk != nullptr)
        visit.on_chunk(visit.user, t, size, at);
}

// Passes a chunk's body with its pad byte: what the visitor reads of it, then the rest.
bool pass_chunk(byte_source& in, container_kind k, const tag t, std::uint64_t size,
                const chunk_visitor& visit)
{
    std::uint64_t read = 0;
    if (visit.on_body != nullptr && !visit.on_body(visit.user, in, k, t, size, read))
        return false;
    return skip_bytes(in, chunk_span(k, size) - read);
}

// Skips a chunk whose tag and size have been read, with its pad byte.
bool skip_chunk(byte_source& in, container_kind k, const tag t, std::uint64_t size,
                std::int32_t verbose, const chunk_visitor& visit)
{
    if (verbose != 0) {
        wavetools::header_note n;
        n.kind = wavetools::note_kind::chunk_skipped;
        n.value = size;
        copy_tag(n.tag, t);
        note(in.voice, std::move(n));
    }
    const std::uint64_t at = in.offset;
    if (!pass_chunk(in, k, t, size, visit)) {
        raise_field(in, header_field::chunk_body, at);
        return false;
    }
    return true;
}

// Whether the chunks after one of another name, whose size has been read, lead to the data:
// known already from an earlier look ahead, or looked for now.
bool leads_to_data(byte_source& in, container_kind k, std::uint64_t at, std::uint64_t size,
                   bool& data_ahead, std::uint64_t& data_at, bool& held_failed)
{
    if (data_ahead && at < data_at)
        return true; // on the way the look ahead took
    data_ahead = data_chunk_follows(in, k, size, data_at, held_failed);
    return data_ahead;
}

// RF64 and BW64 put the 64-bit sizes in a ds64 chunk before fmt: the RIFF size, the data
// size, the sample count, then a table of other chunks' sizes.
bool read_ds64(byte_source& in, std::uint64_t size, std::int32_t verbose, wave_header& h)
{
    unsigned char fields[24];
    const std::size_t held = size < sizeof fields ? std::size_t(size) : sizeof fields;
    const std::uint64_t at = in.offset;
    if (read_bytes(in, fields, held) != held || !skip_bytes(in, chunk_span(h.kind, size) - held)) {
        raise_field(in, header_field::chunk_body, at);
        return false;
    }
    if (held == sizeof fields) {
        h.has_ds64_size = true;
        h.ds64_data_size = get_le64(fields + 8);
        report(in, verbose, wavetools::note_kind::ds64_data_size, h.ds64_data_size);
    }
    return true;
}

} // namespace

namespace
{

// The data's size from the data chunk's own size field, and what the sizes say of its end.
void size_the_data(byte_source& in, wave_header& h, std::uint64_t size)
{
    h.data_size = size;
    if (h.kind == container_kind::w64) {
        // A writer into a pipe leaves 2^63 - 1 (or less than its header) for the length.
        h.data_to_end = size == 0 || size >= 0x7FFFFFFFFFFFFFFFull - 24;
        return;
    }
    h.data_size_field = std::uint32_t(size);
    if (h.data_size_field == 0xFFFFFFFFu) {
        // RF64 defers to ds64; a ds64 size of 0 is what a writer into a pipe leaves there.
        if (h.has_ds64_size && h.ds64_data_size != 0)
            h.data_size = h.ds64_data_size;
        else
            h.data_to_end = true;
    } else if (h.data_size_field == 0 && std::uint64_t{h.file_size} + 8 <= in.offset) {
        // Streaming writers leave DataSize 0, and a RIFF size that ends where the samples
        // begin, or 0. Samples that follow belong to the data all the same.
        h.data_to_end = true;
    }
}

// For a report: a chunk before the data that runs past the end of the input ends the walk
// there, the report made of what came before. True when there is a report.
bool note_cut_chunk(const tag t, std::uint64_t at, const chunk_visitor& visit)
{
    if (!visit.reports)
        return false;
    wavetools::error e = fault_of(errc::header_cut_short, fault::chunk_past_end);
    copy_tag(e.tag, t);
    e.offset = at;
    if (visit.on_no_data != nullptr)
        visit.on_no_data(visit.user, with_words(std::move(e)));
    return true;
}

// A chunk `t` at byte `at` where the data chunk should be, leading to none: a report's
// refusal, or a dump's question declined.
wavetools::error no_data_chunk(errc code, const tag t, std::uint64_t at)
{
    wavetools::error e = fault_of(code, fault::damaged_data_tag);
    copy_tag(e.tag, t);
    e.offset = at;
    return e;
}

} // namespace

bool walk_to_data(byte_source& in, channel_choice channel, std::int32_t verbose, wave_header& h,
                  const chunk_visitor& visit)
{
    if (!read_container(in, h.kind, h.file_size, verbose))
        return false;
    const container_kind k = h.kind;

    // A look ahead that found the data chunk: the chunks before it are skipped, whatever they
    // are.
    std::uint64_t data_at = 0;
    bool data_ahead = false;
    bool held_failed = false;

    // Up to fmt: metadata, in RF64 the ds64 chunk, and chunks of other names that lead to the
    // data. Anything else is not a WAV file.
    tag t;
    std::uint64_t size = 0;
    for (;;) {
        if (!read_chunk_tag(in, k, t, header_field::fmt_id))
            return false;
        if (is(t, "fmt "))
            break;
        const std::uint64_t at = in.offset - tag_bytes(k);
        // A data chunk before fmt is no data yet. A stream that meets one again among the
        // bytes a look ahead held cannot look ahead a second time, as a file does (seeking)
        // from there: the first look ahead led to it, and it is skipped as metadata is.
        const bool known =
            (has_ds64(h) && is(t, "ds64")) || is_skipped(t) || (is(t, "data") && in.held);
        if (known) {
            if (!read_chunk_size(in, k, size, header_field::chunk_size))
                return false;
        } else if (!try_chunk_size(in, k, size) ||
                   !leads_to_data(in, k, at, size, data_ahead, data_at, held_failed)) {
            if (!held_failed) {
                wavetools::error e = fault_of(errc::not_wave, fault::no_fmt_chunk);
                copy_tag(e.tag, t);
                e.offset = at;
                raise(in.voice, std::move(e));
            }
            return false;
        }
        hand_on(visit, t, size, at);
        if (is(t, "ds64") && has_ds64(h) ? !read_ds64(in, size, verbose, h)
                                         : !skip_chunk(in, k, t, size, verbose, visit))
            return note_cut_chunk(t, at, visit);
    }
    const std::uint64_t fmt_at = in.offset - tag_bytes(k);
    if (!read_chunk_size(in, k, size, header_field::chunk_size))
        return false;
    if (!read_fmt(in, k, size, verbose, channel, h, visit))
        return false;
    hand_on(visit, t, size, fmt_at);

    // Up to data: metadata is skipped, and so is a chunk of any other name that the chunks
    // after it lead to the data from. Only when none does is the user asked whether to take
    // it as the data (the way to recover a file whose data tag is damaged).
    for (;;) {
        if (!read_chunk_tag(in, k, t, header_field::data_id))
            return false;
        if (is(t, "data"))
            break;
        const std::uint64_t at = in.offset - tag_bytes(k);
        if (is_skipped(t)) {
            if (!read_chunk_size(in, k, size, header_field::chunk_size))
                return false;
            hand_on(visit, t, size, at);
            if (!skip_chunk(in, k, t, size, verbose, visit))
                return note_cut_chunk(t, at, visit);
            continue;
        }
        // Its size, if the input holds it: without one, nothing can follow.
        const bool sized = try_chunk_size(in, k, size);
        const bool leads =
            sized && leads_to_data(in, k, at, size, data_ahead, data_at, held_failed);
        if (held_failed)
            return false;
        if (leads) {
            hand_on(visit, t, size, at);
            if (!skip_chunk(in, k, t, size, verbose, visit))
                return note_cut_chunk(t, at, visit);
            continue;
        }
        if (visit.reports) {
            if (visit.on_no_data != nullptr)
                visit.on_no_data(visit.user, with_words(no_data_chunk(errc::not_wave, t, at)));
            if (sized) {
                hand_on(visit, t, size, at);
                if (skip_bytes(in, chunk_span(k, size)))
                    walk_chunks_after_data(in, k, visit);
            }
            return true;
        }
        wavetools::question q;
        q.kind = wavetools::question_kind::damaged_data_tag;
        copy_tag(q.tag, t);
        if (!ask(in.voice, std::move(q))) {
            raise(in.voice, no_data_chunk(errc::question_declined, t, at));
            return false;
        }
        if (!sized) {
            raise_field(in, header_field::data_size, at + tag_bytes(k));
            return false;
        }
        size_the_data(in, h, size);
        return true;
    }
    const std::uint64_t data_at_header = in.offset - tag_bytes(k);
    if (!read_chunk_size(in, k, size, header_field::data_size))
        return false;
    size_the_data(in, h, size);
    hand_on(visit, t, k == container_kind::w64 ? size : std::uint64_t{h.data_size_field},
            data_at_header);
    return true;
}

void walk_chunks_after_data(byte_source& in, container_kind k, const chunk_visitor& visit)
{
    tag t;
    std::uint64_t size = 0;
    for (;;) {
        const std::uint64_t at = in.offset;
        unsigned char raw[16];
        if (read_bytes(in, raw, tag_bytes(k)) != tag_bytes(k))
            return;
        tag_of(k, raw, t);
        if (!try_chunk_size(in, k, size))
            return;
        hand_on(visit, t, size, at);
        if (!pass_chunk(in, k, t, size, visit))
            return;
    }
}

} // namespace wave_detail
