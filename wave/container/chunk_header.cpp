/*
 * Turns the start of a wave file and its chunk headers into one form, whichever of five containers
 * it is in. read_container settles the kind and the byte order first, since the tag and size
 * readers take the kind from their caller. W64's GUIDs become four-letter tags and its sizes,
 * which count the header, become body sizes, so a walk over the chunks compares and adds alike for
 * each kind. data_chunk_follows looks past a chunk for "data": by seeking and coming back where
 * the source can seek, otherwise by reading on and leaving the bytes in in.held for the walk to
 * read again.
 */
#include "container/chunk_header.h"

#include "base/le_bytes.h"
#include "base/printable_text.h"

#include <cstdint>
#include <cstring>

using wavetools::fault;
using wavetools::header_field;

namespace wave_detail
{

namespace
{

// The last 12 bytes of the W64 GUIDs, whose first 4 are the chunk's four letters: those of
// "riff" and "list", and those of "wave", "fmt ", "data", "fact", "junk", "levl", "bext" and
// the others.
constexpr unsigned char riff_family[12] = {0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6,
                                           0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
constexpr unsigned char list_family[12] = {0x2F, 0x91, 0xCF, 0x11, 0xA5, 0xD6,
                                           0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
constexpr unsigned char wave_family[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1,
                                           0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

// A 16-byte GUID and an 8-byte size, which W64's size field counts along with the body.
constexpr std::uint64_t w64_header = 24;

// The four letters of a W64 GUID, "????" for one of no family.
void guid_tag(const unsigned char* guid, tag t)
{
    const unsigned char* rest = guid + 4;
    // The letters count only when the other 12 bytes match, so a foreign GUID that happens to
    // begin with "data" is not taken for the data chunk.
    if (std::memcmp(rest, riff_family, 12) == 0 || std::memcmp(rest, list_family, 12) == 0 ||
        std::memcmp(rest, wave_family, 12) == 0)
        std::memcpy(t, guid, 4);
    else
        std::memcpy(t, "????", 4); // NOLINT(bugprone-not-null-terminated-result): 4 bytes, no NUL
}

// A size field's bytes as the body's size.
std::uint64_t body_size(container_kind k, const unsigned char* b)
{
    if (k == container_kind::w64) {
        const std::uint64_t whole = get_le64(b);
        // A field of 40 gives a body of 16; one below 24 gives 0, where the subtraction would wrap
        // to a huge size.
        return whole > w64_header ? whole - w64_header : 0;
    }
    return k == container_kind::rifx ? get_be32(b) : get_le32(b);
}

// A chunk header read straight from the file, for a look ahead.
bool peek_header(byte_stream& input, container_kind k, tag t, std::uint64_t& size,
                 unsigned char* raw, std::size_t& raw_bytes)
{
    // 24 bytes for W64 and 8 for the others, so raw needs room for 24. The read goes to the stream
    // itself and leaves in.offset alone.
    raw_bytes = tag_bytes(k) + size_bytes(k);
    if (stream_read(input, raw, raw_bytes) != raw_bytes)
        return false;
    tag_of(k, raw, t);
    size = body_size(k, raw + tag_bytes(k));
    return true;
}

// Looks ahead in a regular file by seeking; the file is left where it was.
bool data_follows_by_seeking(byte_source& in, container_kind k, std::uint64_t size,
                             std::uint64_t& data_at)
{
    const std::optional<std::uint64_t> start = stream_tell(in.input);
    if (!start)
        return false;
    // The stream stands just after the header of the chunk being skipped, so its padded body leads
    // to the next header.
    std::uint64_t at = *start + chunk_span(k, size);
    bool found = false;
    unsigned char raw[24];
    for (;;) {
        if (!stream_seek(in.input, at))
            break;
        tag t;
        std::uint64_t next = 0;
        std::size_t raw_bytes = 0;
        // Seeking beyond the end of a file can succeed; the short read here is then what ends the
        // search.
        if (!peek_header(in.input, k, t, next, raw, raw_bytes))
            break;
        if (is(t, "data")) {
            found = true;
            // The header's place in the walk's own count, which need not be the stream's: with
            // start 1000, in.offset 12 and at 1040, data_at is 52.
            data_at = in.offset + (at - *start);
            break;
        }
        const std::uint64_t span = chunk_span(k, next);
        // A size that would carry the position past 64 bits ends the search. Otherwise at grows by
        // at least a header, so chunks of size 0 cannot hold the loop in place.
        if (span > UINT64_MAX - at - raw_bytes)
            break;
        at += raw_bytes + span;
    }
    // If the position cannot be restored the answer is false even when data was found, so data_at
    // means something only on true.
    if (!stream_seek(in.input, *start))
        return false;
    return found;
}

// Moves n bytes of a stream into the held bytes; false at its end, or when they cannot be held.
bool hold(byte_stream& input, byte_spill& held, std::uint64_t n, bool& held_failed)
{
    unsigned char buffer[65536];
    while (n > 0) {
        const std::size_t want = n < sizeof buffer ? std::size_t(n) : sizeof buffer;
        const std::size_t got = stream_read(input, buffer, want);
        // Held before the short read is judged, so the last bytes of a truncated stream are kept
        // too. held_failed tells the caller a failure to hold from a plain end.
        if (got > 0 && !spill_bytes(held, buffer, got)) {
            held_failed = true;
            return false;
        }
        if (got < want)
            return false;
        n -= got;
    }
    return true;
}

// Looks ahead in a stream: every byte read is held, to be read again by the walk.
bool data_follows_by_holding(byte_source& in, container_kind k, std::uint64_t size,
                             std::uint64_t& data_at, bool& held_failed)
{
    auto held = std::make_unique<byte_spill>();
    held->voice = in.voice;
    held->memory_bytes = in.spill_memory_bytes;
    held->folder = in.spill_folder;
    std::uint64_t at = in.offset;
    bool found = false;
    // The first span is the body of the chunk whose header the walk has already read, so the held
    // bytes begin exactly where the walk will go on.
    std::uint64_t span = chunk_span(k, size);
    for (;;) {
        if (!hold(in.input, *held, span, held_failed))
            break;
        at += span;
        // A header is held whole or cut short alike: answer 1 may read its bytes as samples.
        unsigned char raw[24];
        const std::size_t raw_bytes = tag_bytes(k) + size_bytes(k);
        const std::size_t got = stream_read(in.input, raw, raw_bytes);
        if (got > 0 && !spill_bytes(*held, raw, got)) {
            held_failed = true;
            break;
        }
        if (got < raw_bytes)
            break;
        tag t;
        tag_of(k, raw, t);
        const std::uint64_t next = body_size(k, raw + tag_bytes(k));
        // The data chunk's header is already held by now, and at still points to its first byte.
        if (is(t, "data")) {
            found = true;
            data_at = at;
            break;
        }
        at += raw_bytes;
        span = chunk_span(k, next);
    }
    // Running out of stream is no failure: the spill is still ended and handed over.
    if (held_failed || !end_spill(*held)) {
        held_failed = true;
        return false;
    }
    // Handed over whether or not data was found, since these bytes have left the stream and cannot
    // be read from it again.
    in.held = std::move(held);
    return found;
}

} // namespace

std::size_t tag_bytes(container_kind k)
{
    return k == container_kind::w64 ? 16 : 4;
}

std::size_t size_bytes(container_kind k)
{
    return k == container_kind::w64 ? 8 : 4;
}

std::string as_text(const tag t)
{
    std::size_t n = 0;
    // A tag has no terminator, so the count stops at 4 as well as at a zero byte.
    while (n < 4 && t[n] != 0)
        ++n;
    return printable(std::string_view(reinterpret_cast<const char*>(t), n));
}

void raise_tag(const byte_source& in, fault what, const unsigned char* tag, std::uint64_t at)
{
    wavetools::error e = fault_of(wavetools::errc::not_wave, what);
    copy_tag(e.tag, tag);
    e.offset = at;
    raise(in.voice, std::move(e));
}

bool read_container(byte_source& in, container_kind& kind, std::uint32_t& file_size,
                    std::int32_t verbose)
{
    unsigned char first[16];
    if (!read_field(in, first, 4, header_field::riff_id))
        return false;
    if (is(first, "RIFF"))
        kind = container_kind::riff;
    else if (is(first, "RF64"))
        kind = container_kind::rf64;
    else if (is(first, "BW64"))
        kind = container_kind::bw64;
    else if (is(first, "RIFX"))
        kind = container_kind::rifx;
    else if (is(first, "riff"))
        kind = container_kind::w64;
    else {
        raise_tag(in, fault::not_riff, first, 0);
        return false;
    }
    // Set before the size is read, because read_u32 is given the source but not the kind.
    in.big_endian = kind == container_kind::rifx;
    if (kind == container_kind::w64) {
        if (!read_field(in, first + 4, 12, header_field::riff_id))
            return false;
        if (std::memcmp(first + 4, riff_family, 12) != 0) {
            raise_tag(in, fault::not_riff, first, 0);
            return false;
        }
        unsigned char size[8];
        if (!read_field(in, size, 8, header_field::riff_size))
            return false;
        const std::uint64_t whole = get_le64(size);
        // file_size has 32 bits, so a larger W64 size is held at the maximum instead of losing its
        // high bits.
        file_size = whole > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(whole);
    } else if (!read_u32(in, file_size, header_field::riff_size)) {
        return false;
    }
    report(in, verbose, wavetools::note_kind::riff_size, file_size);
    unsigned char wave[16];
    if (!read_field(in, wave, tag_bytes(kind), header_field::wave_id))
        return false;
    const bool is_wave =
        kind == container_kind::w64
            ? std::memcmp(wave, "wave", 4) == 0 && std::memcmp(wave + 4, wave_family, 12) == 0
            : is(wave, "WAVE");
    if (!is_wave) {
        // in.offset is already past the identifier; stepping back gives its start, 8 in a RIFF
        // file and 24 in W64.
        raise_tag(in, fault::not_wave, wave, in.offset - tag_bytes(kind));
        return false;
    }
    return true;
}

void tag_of(container_kind k, const unsigned char* raw, tag t)
{
    if (k == container_kind::w64)
        guid_tag(raw, t);
    else
        std::memcpy(t, raw, 4);
}

bool read_chunk_tag(byte_source& in, container_kind k, tag t, header_field field)
{
    if (k != container_kind::w64)
        return read_field(in, t, 4, field);
    unsigned char guid[16];
    if (!read_field(in, guid, 16, field))
        return false;
    guid_tag(guid, t);
    return true;
}

bool read_chunk_size(byte_source& in, container_kind k, std::uint64_t& size, header_field field)
{
    unsigned char b[8];
    if (!read_field(in, b, size_bytes(k), field))
        return false;
    size = body_size(k, b);
    return true;
}

bool try_chunk_size(byte_source& in, container_kind k, std::uint64_t& size)
{
    unsigned char b[8];
    // Unlike read_chunk_size it names no header field, so a short read is simply false and the
    // caller decides what it means. size is then unchanged.
    if (read_bytes(in, b, size_bytes(k)) != size_bytes(k))
        return false;
    size = body_size(k, b);
    return true;
}

std::uint64_t chunk_span(container_kind k, std::uint64_t size)
{
    if (k == container_kind::w64) {
        // W64 chunks start on multiples of 8 bytes, their 24-byte headers included.
        const std::uint64_t rest = size % 8;
        // A body of 13 spans 16. The 24-byte header is itself a multiple of 8, so padding the body
        // is enough; a size too near the 64-bit limit stays unpadded.
        return rest == 0 || size > UINT64_MAX - 8 ? size : size + 8 - rest;
    }
    // An odd body has a pad byte, so 5 spans 6. The comparison catches the largest odd size, whose
    // sum wraps to 0, and returns it as it is.
    return size + (size & 1u) < size ? size : size + (size & 1u);
}

// Call it with the source just past the header of the chunk of `size` bytes, and with held_failed
// false: the holding path sets it but does not clear it.
bool data_chunk_follows(byte_source& in, container_kind k, std::uint64_t size,
                        std::uint64_t& data_at, bool& held_failed)
{
    if (in.held)
        return false; // the walk is reading again what a look ahead held: it has looked
    return in.seekable ? data_follows_by_seeking(in, k, size, data_at)
                       : data_follows_by_holding(in, k, size, data_at, held_failed);
}

} // namespace wave_detail

namespace wavetools
{

const char* to_string(container c) noexcept
{
    switch (c) {
    case container::rf64:
        return "RF64";
    case container::bw64:
        return "BW64";
    case container::rifx:
        return "RIFX";
    case container::w64:
        return "W64";
    // Leaves the switch for the return below, which also serves a value outside the enumeration.
    case container::riff:
        break;
    }
    return "RIFF";
}

} // namespace wavetools
