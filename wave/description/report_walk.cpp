/*
 * Turns a walk's callbacks into entries in one walk_report, which each callback reaches by casting
 * its user pointer back. describe_wave makes a new visitor on the same report for each stretch of
 * the input, so the listing and metadata bounds carry over from one to the next.
 */
#include "description/report_walk.h"

#include <cstring>

namespace wave_detail
{

namespace
{

void list(void* user, const tag t, std::uint64_t size, std::uint64_t at)
{
    auto& r = *static_cast<walk_report*>(user);
    // Data is listed even past the bound, since mark_data_chunk later searches the list for it.
    if (r.chunks.size() < walk_report::most_listed || is(t, "data")) {
        chunk_entry e{{}, size, at};
        std::memcpy(e.tag, t, 4);
        r.chunks.push_back(e);
    } else {
        ++r.unlisted;
    }
}

// A metadata chunk's body, as far as the bounds allow; what the input holds of a chunk cut
// short is read all the same.
bool read_body(void* user, byte_source& in, container_kind k, const tag t, std::uint64_t size,
               std::uint64_t& read)
{
    auto& r = *static_cast<walk_report*>(user);
    read = 0;
    if (!holds_metadata(t))
        return true;
    metadata_reader& m = r.metadata;
    // Capping n at this room keeps bytes_read within the total, so the unsigned subtraction cannot
    // wrap.
    const std::size_t room = most_metadata_total - m.bytes_read;
    std::size_t n = size < most_metadata_bytes ? std::size_t(size) : most_metadata_bytes;
    if (n > room)
        n = room;
    std::vector<unsigned char> body(n);
    const std::size_t got = n > 0 ? read_bytes(in, body.data(), n) : 0;
    m.bytes_read += got;
    read_metadata(t, body.data(), got, k == container_kind::rifx, m);
    read = got;
    // A body clipped by the bounds still succeeds; only input that ends early gives false.
    return got == n;
}

void take_format(void* user, std::uint16_t format, std::uint16_t channels,
                 const wavetools::error& refusal)
{
    auto& r = *static_cast<walk_report*>(user);
    r.format = format;
    r.metadata.channels = channels;
    r.refusal = refusal;
}

void take_no_data(void* user, const wavetools::error& why)
{
    auto& r = *static_cast<walk_report*>(user);
    r.no_data = true;
    // Replaces any refusal take_format stored earlier.
    r.refusal = why;
}

} // namespace

chunk_visitor visitor_of(walk_report& r)
{
    chunk_visitor v;
    v.user = &r;
    v.reports = true;
    v.on_chunk = list;
    v.on_body = read_body;
    v.on_format = take_format;
    v.on_no_data = take_no_data;
    return v;
}

} // namespace wave_detail
