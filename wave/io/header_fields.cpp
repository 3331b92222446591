/*
 * Takes header fields from a source in order, drawing first on bytes held by an earlier look ahead
 * and then on the stream itself. Field reads go through read_bytes, which moves the offset by what
 * really came, so the offset counts bytes handed out and not where the stream stands. Values are
 * decoded in the source's byte order, and a short read is raised with the offset at which its
 * field began.
 */
#include "io/header_fields.h"

#include "base/le_bytes.h"

namespace wave_detail
{

std::size_t read_input(byte_stream& input, std::unique_ptr<byte_spill>& held, void* to,
                       std::size_t n, bool& failed)
{
    auto* bytes = static_cast<unsigned char*>(to);
    std::size_t got = 0;
    if (held) {
        got = read_spill(*held, bytes, n, failed);
        if (failed)
            return 0;
        // A read that the held bytes fill leaves them in place, even if it took the last one; the
        // next read then gets fewer and drops them. With 4 held and n 10, 4 come from here and 6
        // from the stream.
        if (got == n)
            return got;
        held.reset(); // all given back: the rest comes from the file
    }
    return got + stream_read(input, bytes + got, n - got);
}

std::size_t read_bytes(byte_source& in, void* to, std::size_t n)
{
    bool failed = false;
    const std::size_t got = read_input(in.input, in.held, to, n, failed);
    in.offset += got;
    return got;
}

void raise_field(const byte_source& in, wavetools::header_field field, std::uint64_t at)
{
    if (!in.input.failed) {
        raise_cut_header(in.voice, field, at);
        return;
    }
    wavetools::error e = fault_of(wavetools::errc::read_failed, wavetools::fault::read_error);
    e.field = field;
    e.offset = at;
    e.os_error = in.input.error;
    raise(in.voice, std::move(e));
}

bool read_field(byte_source& in, unsigned char* bytes, std::size_t n, wavetools::header_field field)
{
    // Noted before the read, which moves the offset even when it comes up short.
    const std::uint64_t at = in.offset;
    if (read_bytes(in, bytes, n) == n)
        return true;
    raise_field(in, field, at);
    return false;
}

bool read_u32(byte_source& in, std::uint32_t& value, wavetools::header_field field)
{
    unsigned char b[4];
    if (!read_field(in, b, 4, field))
        return false;
    value = field32(in, b);
    return true;
}

bool read_u16(byte_source& in, std::uint16_t& value, wavetools::header_field field)
{
    unsigned char b[2];
    if (!read_field(in, b, 2, field))
        return false;
    value = field16(in, b);
    return true;
}

std::uint16_t field16(const byte_source& in, const unsigned char* p)
{
    return in.big_endian ? get_be16(p) : get_le16(p);
}

std::uint32_t field32(const byte_source& in, const unsigned char* p)
{
    return in.big_endian ? get_be32(p) : get_le32(p);
}

bool skip_bytes(byte_source& in, std::uint64_t n)
{
    // A regular file seeks past what it holds of them; a stream reads through them. Short
    // skips are read, from the stream's buffer.
    constexpr std::uint64_t least_seek = std::uint64_t{1} << 16;
    // While bytes are held the stream stands ahead of `offset`, so seeking it would jump from the
    // wrong place; those skips are read.
    if (in.seekable && !in.held && n >= least_seek) {
        if (const std::optional<std::uint64_t> left = stream_bytes_left(in.input)) {
            // A file can be seeked past its end without an error, so the step is cut to what is
            // left. With n 100000 and 70000 left, the offset moves by 70000 and the result is
            // false.
            const std::uint64_t step = n < *left ? n : *left;
            if (stream_skip(in.input, step)) {
                in.offset += step;
                return step == n;
            }
        }
    }
    unsigned char buffer[4096];
    while (n > 0) {
        const std::size_t k = n < sizeof buffer ? std::size_t(n) : sizeof buffer;
        if (read_bytes(in, buffer, k) != k)
            return false;
        n -= k;
    }
    return true;
}

void skip_forward(byte_source& in, std::uint64_t n)
{
    // Unlike skip_bytes, this does not look at where the input ends: a seek beyond it counts as
    // done, and the offset moves by all of n.
    if (!in.held && stream_skip(in.input, n)) {
        in.offset += n;
        return;
    }
    skip_bytes(in, n);
}

void report(const byte_source& in, std::int32_t verbose, wavetools::note_kind kind,
            std::uint64_t value)
{
    if (verbose == 0)
        return;
    wavetools::header_note n;
    n.kind = kind;
    n.value = value;
    note(in.voice, std::move(n));
}

} // namespace wave_detail
