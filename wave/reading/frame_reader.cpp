// Reading a WAV input's data in units, from the reader's own position or from where a unit
// stands, and decoding them.
#include "reading/frame_reader.h"

#include "reading/reader_setup.h"

#include <unistd.h>

#include <cstdio>

using namespace wave_detail;
using wavetools::errc;
using wavetools::fault;

namespace
{

// The failure of data that ended after `bytes` bytes: the channel and frame where it did (a
// block codec's frames are those of the whole blocks and of what the last one holds), of the
// frames its sizes promise; a read error where the source failed.
void say_short_read(const wave_reader& r, std::uint64_t bytes)
{
    const std::uint64_t units = bytes / r.unit_bytes;
    const std::size_t rest = std::size_t(bytes % r.unit_bytes);
    const bool failed = r.input.failed;
    wavetools::error e = fault_of(failed ? errc::read_failed : errc::data_cut_short,
                                  failed ? fault::read_error : fault::data_cut_short);
    e.field = failed ? wavetools::header_field::samples : wavetools::header_field::none;
    e.os_error = failed ? r.input.error : 0;
    e.channel = reads_blocks(r) ? 0 : std::int32_t(rest / r.container);
    e.frame = reads_blocks(r) ? frames_of(r, units, rest) : units;
    e.encoding = r.encoding->encoding;
    e.sample_bytes = std::uint16_t(r.container);
    e.fmt.channels = r.channels;
    e.fmt.rate = r.rate;
    e.fmt.bits = r.bits;
    e.fmt.block_align = std::uint16_t(r.unit_bytes);
    if (r.units != UINT64_MAX)
        e.expected = frames_of(r, r.units, r.tail_bytes);
    raise(r.voice, std::move(e));
}

} // namespace

std::size_t read_wave_bytes_at(const wave_reader& r, std::uint64_t offset, unsigned char* buffer,
                               std::size_t n)
{
    const int fd = r.input.descriptor;
    std::size_t got = 0;
    while (got < n) {
        const ssize_t k =
            pread(fd, buffer + got, n - got, off_t(std::uint64_t(r.data_at) + offset + got));
        if (k <= 0)
            break;
        got += std::size_t(k);
    }
    return got;
}

std::size_t read_wave_units_at(const wave_reader& r, std::uint64_t first, unsigned char* buffer,
                               std::size_t most)
{
    return read_wave_bytes_at(r, first * r.unit_bytes, buffer, most * r.unit_bytes);
}

bool holds_unsigned_bytes(const wave_reader& r)
{
    return r.container == 1 && r.encoding->format == format_pcm;
}

bool wave_data_held(wave_reader& r)
{
    if (!r.count_known || r.bytes_held >= r.units * r.unit_bytes + r.tail_bytes)
        return true;
    if (!r.partial) {
        say_short_read(r, r.bytes_held);
        return false;
    }
    r.cut = true;
    r.promised_frames = frames_of(r, r.units, r.tail_bytes);
    r.units = r.bytes_held / r.unit_bytes;
    r.tail_bytes = tail_of(r, r.bytes_held);
    return true;
}

namespace
{

// A stream whose data ended `bytes` bytes in, before its real size said: false, with the
// short-read message, where that is refused; else the frames promised are kept.
bool stream_may_end(wave_reader& r, std::uint64_t bytes)
{
    if (r.to_the_end || r.placeholder_size)
        return true;
    if (!r.partial) {
        say_short_read(r, bytes);
        r.failed = true;
        return false;
    }
    if (!r.cut)
        r.promised_frames = frames_of(r, r.units, r.tail_bytes);
    r.cut = true;
    return true;
}

// After the whole units, a block codec's last block cut short, when the sizes say there is one.
void read_tail(wave_reader& r)
{
    if (r.tail_bytes == 0 || !r.tail.empty())
        return;
    r.tail.resize(r.tail_bytes);
    bool held_failed = false;
    const std::size_t got = read_data_bytes(r, r.tail.data(), r.tail_bytes, held_failed);
    r.offset += got;
    r.tail.resize(got);
    if (held_failed) {
        r.failed = true;
        return;
    }
    if (got < r.tail_bytes && (r.count_known || r.input.failed)) {
        say_short_read(r, r.units_read * r.unit_bytes + got);
        r.failed = true;
        return;
    }
    if (got < r.tail_bytes && !stream_may_end(r, r.units_read * r.unit_bytes + got))
        r.tail.clear();
}

} // namespace

std::size_t read_wave_units(wave_reader& r, unsigned char* buffer, std::size_t most)
{
    if (r.failed)
        return 0;
    if (r.units_read >= r.units) {
        read_tail(r);
        return 0;
    }
    const std::uint64_t left = r.units - r.units_read;
    const std::size_t want = left < most ? std::size_t(left) : most;
    const std::size_t wanted_bytes = want * r.unit_bytes;
    bool held_failed = false;
    const std::size_t got = read_data_bytes(r, buffer, wanted_bytes, held_failed);
    r.offset += got;
    if (held_failed) {
        r.failed = true;
        return 0;
    }
    const std::size_t whole = got / r.unit_bytes;
    if (got < wanted_bytes && (r.count_known || r.input.failed)) {
        // A regular file holds what its sizes said when it was opened, unless it was cut
        // short; a stream ends where it ends, but an error is no end.
        say_short_read(r, r.units_read * r.unit_bytes + got);
        r.failed = true;
        return 0;
    }
    if (got < wanted_bytes) {
        // The end of a stream: what is left of a block is its last, cut short.
        if (!stream_may_end(r, r.units_read * r.unit_bytes + got))
            return 0;
        r.to_the_end = r.to_the_end || r.placeholder_size;
        r.units = r.units_read + whole;
        r.tail_bytes = 0;
        if (reads_blocks(r))
            r.tail.assign(buffer + whole * r.unit_bytes, buffer + got);
    }
    r.units_read += whole;
    return whole;
}

void decode_wave_units(wave_reader& r, const unsigned char* first, std::size_t units,
                       std::size_t stride, std::uint32_t channel, void* values)
{
    if (!reads_blocks(r)) {
        r.encoding->decode(first + channel * r.container, units, stride, values);
        return;
    }
    auto* out = static_cast<std::int32_t*>(values);
    for (std::size_t u = 0; u < units; ++u)
        out += r.encoding->decode_block(r.layout, first + u * stride, r.unit_bytes, channel, out,
                                        r.state.get());
}

std::size_t decode_wave_tail(wave_reader& r, std::uint32_t channel, void* values)
{
    if (r.tail.empty() || !reads_blocks(r))
        return 0;
    return r.encoding->decode_block(r.layout, r.tail.data(), r.tail.size(), channel,
                                    static_cast<std::int32_t*>(values), r.state.get());
}
