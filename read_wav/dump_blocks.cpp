#include "dump_blocks.h"

#include "envelope.h"
#include "ordered_work.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

using wavetools::format_info;
using wavetools::reader;

void say_no_memory()
{
    const std::string_view text = "could not create float array";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

envelope_shape shape_of(const format_info& f, const dump_layout& d)
{
    return {f.values, d.channels, d.run, d.value_text};
}

// A block of frames on its way to text: the reader's planes, a channel each, then their text.
// Its room is allocated on the thread that reads, and used again block after block, so that
// the threads that read and format allocate nothing but what the reader takes for its bytes.
struct block {
    std::uint64_t first_frame = 0;
    std::size_t frames = 0; // asked for
    std::size_t got = 0;    // given, where the threads read them: fewer, the file was cut short
    std::vector<unsigned char> values;
    std::vector<void*> planes;       // each channel's values, from the block's first frame
    std::vector<const void*> slices; // from the first frame formatted
    std::vector<char> text;
    std::size_t text_used = 0;
    envelope_part runs; // the envelope's runs at the block's edges
};

bool make_room(block& b, const format_info& f, const dump_layout& d)
{
    try {
        const std::size_t plane = d.frames * bytes_of_value(f.values);
        b.values.resize(plane * d.channels);
        b.planes.resize(d.channels);
        b.slices.resize(d.channels);
        for (std::size_t c = 0; c < d.channels; ++c)
            b.planes[c] = b.values.data() + c * plane;
        if (d.run == 0) {
            b.text.resize(d.frames * d.channels * d.value_text);
            return true;
        }
        b.text.resize(envelope_text_room(shape_of(f, d), d.frames));
        return make_envelope_room(b.runs, shape_of(f, d), d.frames);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Reads (where `read_there`) and formats a block's frames of the slice: any thread may do it.
void format_block(block& b, const reader& r, const format_info& f, const dump_layout& d,
                  const dump_tables& tables, bool read_there)
{
    // No text and no edges of runs but where frames of the slice are formatted.
    b.text_used = 0;
    b.runs.head_frames = b.runs.tail_frames = 0;
    if (read_there) {
        b.got = r.read_planes_at(b.first_frame, std::uint16_t(d.first_channel),
                                 std::uint16_t(d.channels), b.planes.data(), b.frames);
        if (b.got < b.frames)
            return;
    }
    const std::size_t vb = bytes_of_value(f.values);
    const std::uint64_t lo = std::max(b.first_frame, d.first_frame);
    const std::uint64_t hi = std::min(b.first_frame + b.frames, d.end_frame);
    if (lo >= hi)
        return;
    for (std::size_t c = 0; c < d.channels; ++c)
        b.slices[c] = static_cast<const unsigned char*>(b.planes[c]) + (lo - b.first_frame) * vb;
    const char* end = d.run == 0
                          ? format_frames(b.text.data(), tables, f.values, b.slices.data(),
                                          d.channels, std::size_t(hi - lo))
                          : envelope_lines(b.text.data(), tables, shape_of(f, d), b.slices.data(),
                                           std::size_t(hi - lo), lo - d.first_frame, b.runs);
    b.text_used = std::size_t(end - b.text.data());
}

// The next block's frames, in b's room (or, read_there, which they are); false at the end.
bool read_block(block_source& s, const dump_layout& d, block& b)
{
    if (s.next_frame >= s.end_frame)
        return false;
    b.first_frame = s.next_frame;
    const std::size_t most =
        std::size_t(std::min<std::uint64_t>(d.frames, s.end_frame - s.next_frame));
    if (s.read_there) {
        b.frames = most;
        s.next_frame += most;
        return true;
    }
    b.frames = s.r.read_planes(std::uint16_t(d.first_channel), std::uint16_t(d.channels),
                               b.planes.data(), most);
    s.next_frame += b.frames;
    s.failed = static_cast<bool>(s.r.error());
    return b.frames > 0;
}

// Where the threads found the file cut short at `frame`: a read there says why, as the reader's
// failure.
void fail_at(block_source& s, const dump_layout& d, std::uint64_t frame, block& b)
{
    s.failed = true;
    if (s.r.seek(frame))
        s.r.read_planes(std::uint16_t(d.first_channel), std::uint16_t(d.channels), b.planes.data(),
                        1);
}

} // namespace

std::size_t bytes_of_value(wavetools::value_type t)
{
    return t == wavetools::value_type::int64 || t == wavetools::value_type::float64 ? 8 : 4;
}

dump_status dump_blocks(block_source& source, const dump_layout& d, const dump_tables& tables,
                        std::FILE* out, std::size_t threads)
{
    reader& r = source.r;
    const format_info& f = source.format;
    // The first block is read before the others are had, so that what the reader allocates for
    // its first read (and keeps) is had while memory is there; then the blocks in flight: two
    // more than the threads, or as many as memory holds (with fewer threads), one at least.
    block first;
    envelope_carry carry;
    if (!make_room(first, f, d) || (d.run != 0 && !make_envelope_carry(carry, shape_of(f, d)))) {
        say_no_memory();
        return dump_status::unreadable;
    }
    std::optional<block> first_read;
    if (read_block(source, d, first))
        first_read.emplace(std::move(first));
    else if (source.failed)
        return dump_status::unreadable;
    std::vector<block> spares;
    try {
        spares.reserve(threads + 1);
        while (spares.size() < threads + 1) {
            block b;
            if (!make_room(b, f, d))
                break;
            spares.push_back(std::move(b));
        }
    } catch (const std::bad_alloc&) {
    }
    const std::size_t in_flight = spares.size() + 1;
    if (in_flight < threads + 2)
        threads = in_flight > 2 ? in_flight - 2 : 1;
    bool write_failed = false;
    const auto next = [&]() -> std::optional<block> {
        if (first_read)
            return std::exchange(first_read, std::nullopt);
        if (spares.empty())
            return std::nullopt; // cannot happen: a block is handed back before the next
        block b = std::move(spares.back());
        spares.pop_back();
        if (!read_block(source, d, b))
            return std::nullopt;
        return b;
    };
    const bool read_there = source.read_there;
    const auto make = [&](block& b) {
        format_block(b, r, f, d, tables, read_there);
        return std::move(b);
    };
    const auto write = [&](block b) {
        if (read_there && b.got < b.frames) {
            fail_at(source, d, b.first_frame + b.got, b);
            return false;
        }
        write_failed = d.run == 0 ? std::fwrite(b.text.data(), 1, b.text_used, out) != b.text_used
                                  : !write_envelope_part(carry, shape_of(f, d), tables, b.runs,
                                                         b.text.data(), b.text_used, out);
        spares.push_back(std::move(b));
        return !write_failed;
    };
    const bool all = in_order<block, block>(threads, in_flight, next, make, write);
    if (write_failed)
        return dump_status::output_failed;
    if (!all && !source.failed) {
        say_no_memory(); // no room for the blocks in flight
        return dump_status::unreadable;
    }
    if (source.failed)
        return dump_status::unreadable;
    const bool written = d.run == 0 || finish_envelope(carry, shape_of(f, d), tables, out);
    return written ? dump_status::ok : dump_status::output_failed;
}
