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

using wavetools::reader;
using wavetools::unit_layout;

void say_no_memory()
{
    const std::string_view text = "could not create float array";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

envelope_shape shape_of(const unit_layout& l, const dump_layout& d)
{
    return {l.values, d.channels, d.run, d.value_text};
}

// A block of raw units on its way to text: decoded into one array of values a channel, then
// formatted. Its room is allocated on the thread that reads, and used again block after block,
// so that the threads that decode and format allocate nothing.
struct block {
    std::vector<unsigned char> raw;
    std::size_t units = 0;
    std::size_t stride = 0; // bytes from one unit to the next in raw
    // The block's first unit, counted from the start of the data (where a regular file's
    // blocks are read by the threads that format them, the unit they read from), and the
    // bytes that came there (fewer than units x stride: the file was cut short).
    std::uint64_t first_unit = 0;
    std::size_t bytes_read = 0;
    std::vector<unsigned char> values;
    std::vector<const void*> planes; // each channel's values
    std::vector<char> text;
    std::size_t text_used = 0;
    envelope_part runs; // the envelope's runs at the block's edges
};

bool make_room(block& b, const unit_layout& l, const dump_layout& d, std::size_t raw_bytes)
{
    try {
        const std::size_t frames = d.units * l.frames_per_unit;
        b.raw.resize(raw_bytes);
        b.values.resize(frames * bytes_of_value(l.values) * d.channels);
        b.planes.resize(d.channels);
        if (d.run == 0) {
            b.text.resize(frames * d.channels * d.value_text);
            return true;
        }
        b.text.resize(envelope_text_room(shape_of(l, d), frames));
        return make_envelope_room(b.runs, shape_of(l, d), frames);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Reads (where `read_there`), decodes and formats a block's units: any thread may do it, but
// for a codec with a state, whose blocks are formatted in order on one.
void format_block(block& b, reader& r, const unit_layout& l, const dump_layout& d,
                  const dump_tables& tables, bool read_there)
{
    // No text and no edges of runs but where frames of the slice are formatted.
    b.text_used = 0;
    b.runs.head_frames = b.runs.tail_frames = 0;
    if (read_there) {
        b.bytes_read = std::as_const(r).read_units_at(b.first_unit, b.raw.data(), b.units);
        if (b.bytes_read < b.units * b.stride)
            return;
    }
    const std::size_t frames = b.units * l.frames_per_unit;
    const std::size_t plane = frames * bytes_of_value(l.values);
    // The frames of the block inside the slice.
    const std::uint64_t block_frame = b.first_unit * l.frames_per_unit;
    const std::uint64_t lo = std::max(block_frame, d.first_frame);
    const std::uint64_t hi = std::min(block_frame + frames, d.end_frame);
    if (lo >= hi) {
        // Decoded all the same where the codec's state goes on from block to block.
        if (l.in_order)
            for (std::size_t c = 0; c < d.channels; ++c)
                r.decode_units(b.raw.data(), b.units, b.stride, std::uint16_t(d.first_channel + c),
                               b.values.data() + c * plane);
        return;
    }
    const std::size_t skip = std::size_t(lo - block_frame);
    for (std::size_t c = 0; c < d.channels; ++c) {
        void* values = b.values.data() + c * plane;
        const auto channel = std::uint16_t(d.first_channel + c);
        // Units that do not depend on those before are decoded without changing the reader.
        if (l.in_order)
            r.decode_units(b.raw.data(), b.units, b.stride, channel, values);
        else
            std::as_const(r).decode_units(b.raw.data(), b.units, b.stride, channel, values);
        b.planes[c] = static_cast<const unsigned char*>(values) + skip * bytes_of_value(l.values);
    }
    const char* end = d.run == 0
                          ? format_frames(b.text.data(), tables, l.values, b.planes.data(),
                                          d.channels, std::size_t(hi - lo))
                          : envelope_lines(b.text.data(), tables, shape_of(l, d), b.planes.data(),
                                           std::size_t(hi - lo), lo - d.first_frame, b.runs);
    b.text_used = std::size_t(end - b.text.data());
}

// A block codec's last block, cut short, whose first frame is `tail_frame`: decoded and
// formatted here, after the others, as far as the slice goes.
bool dump_tail(reader& r, const unit_layout& l, const dump_layout& d, const dump_tables& tables,
               std::uint64_t tail_frame, envelope_carry& carry, std::FILE* out)
{
    if (l.sample_bytes != 0)
        return true;
    try {
        std::vector<std::vector<std::int32_t>> values(d.channels,
                                                      std::vector<std::int32_t>(l.frames_per_unit));
        std::vector<const void*> planes(d.channels);
        std::size_t frames = 0;
        for (std::size_t c = 0; c < d.channels; ++c) {
            frames = r.decode_tail(std::uint16_t(d.first_channel + c), values[c].data());
            planes[c] = values[c].data();
        }
        const std::uint64_t lo = std::max(tail_frame, d.first_frame);
        const std::uint64_t hi = std::min(tail_frame + frames, d.end_frame);
        if (lo >= hi)
            return true;
        for (std::size_t c = 0; c < d.channels; ++c)
            planes[c] = values[c].data() + (lo - tail_frame);
        const std::size_t n_frames = std::size_t(hi - lo);
        if (d.run == 0) {
            std::vector<char> text(n_frames * d.channels * d.value_text);
            const char* end =
                format_frames(text.data(), tables, l.values, planes.data(), d.channels, n_frames);
            const std::size_t n = std::size_t(end - text.data());
            return std::fwrite(text.data(), 1, n, out) == n;
        }
        const envelope_shape shape = shape_of(l, d);
        std::vector<char> text(envelope_text_room(shape, n_frames));
        envelope_part runs;
        if (!make_envelope_room(runs, shape, n_frames))
            throw std::bad_alloc();
        const char* end = envelope_lines(text.data(), tables, shape, planes.data(), n_frames,
                                         lo - d.first_frame, runs);
        return write_envelope_part(carry, shape, tables, runs, text.data(),
                                   std::size_t(end - text.data()), out);
    } catch (const std::bad_alloc&) {
        say_no_memory();
        return false;
    }
}

// The next block of raw units, in b's room (or, read_there, what it is to read); false at the
// end of the data.
bool read_block(block_source& s, const dump_layout& d, block& b)
{
    b.stride = s.layout.unit_bytes;
    if (s.next_unit >= s.end_unit) {
        if (!s.read_there && s.to_data_end) {
            s.to_data_end = false;
            s.r.read_units(b.raw.data(), 1); // none left: reads the last block cut short
            s.failed = static_cast<bool>(s.r.error());
        }
        return false;
    }
    b.first_unit = s.next_unit;
    const std::size_t most =
        std::size_t(std::min<std::uint64_t>(d.units, s.end_unit - s.next_unit));
    if (s.read_there) {
        b.units = most;
        s.next_unit += b.units;
        return true;
    }
    b.units = s.r.read_units(b.raw.data(), most);
    s.next_unit += b.units;
    s.failed = static_cast<bool>(s.r.error());
    return b.units > 0;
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
    const unit_layout& l = source.layout;
    const std::size_t raw_bytes = d.units * l.unit_bytes;
    // The blocks in flight are had first: two more than the threads, or as many as memory
    // holds (with fewer threads), one at least.
    std::vector<block> spares;
    try {
        spares.reserve(threads + 2);
        while (spares.size() < threads + 2) {
            block b;
            if (!make_room(b, l, d, raw_bytes))
                break;
            spares.push_back(std::move(b));
        }
    } catch (const std::bad_alloc&) {
    }
    envelope_carry carry;
    if (spares.empty() || (d.run != 0 && !make_envelope_carry(carry, shape_of(l, d)))) {
        say_no_memory();
        return dump_status::unreadable;
    }
    const std::size_t in_flight = spares.size();
    if (in_flight < threads + 2)
        threads = in_flight > 2 ? in_flight - 2 : 1;
    bool write_failed = false;
    const auto next = [&]() -> std::optional<block> {
        block b = std::move(spares.back());
        spares.pop_back();
        if (!read_block(source, d, b))
            return std::nullopt;
        return b;
    };
    const bool read_there = source.read_there;
    const auto make = [&](block& b) {
        format_block(b, r, l, d, tables, read_there);
        return std::move(b);
    };
    const auto write = [&](block b) {
        if (read_there && b.bytes_read < b.units * b.stride) {
            r.cut_short(b.first_unit * b.stride + b.bytes_read);
            source.failed = true;
            return false;
        }
        write_failed = d.run == 0 ? std::fwrite(b.text.data(), 1, b.text_used, out) != b.text_used
                                  : !write_envelope_part(carry, shape_of(l, d), tables, b.runs,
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
    if (source.failed || (source.read_there && !r.read_units_rest()))
        return dump_status::unreadable;
    const bool written = dump_tail(r, l, d, tables, source.tail_frame, carry, out) &&
                         (d.run == 0 || finish_envelope(carry, shape_of(l, d), tables, out));
    return written ? dump_status::ok : dump_status::output_failed;
}
