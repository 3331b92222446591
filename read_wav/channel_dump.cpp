#include "channel_dump.h"

#include "dump_format.h"
#include "ordered_work.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace
{

// What a dump prints of each raw unit: the channels from first_channel on, `channels` of them.
struct dump_layout {
    std::size_t first_channel;
    std::size_t channels;
    std::size_t units;      // the most a block of raw data holds
    std::size_t value_text; // the most characters a value and its separator take
    std::size_t threads;    // the most that work on the blocks: their room stays in blocks_room
};

// A block of raw units on its way to text: decoded into one array of values a channel, then
// formatted. Its room is allocated on the thread that reads, and used again block after block,
// so that the threads that decode and format allocate nothing.
struct block {
    std::vector<unsigned char> raw;
    std::size_t units = 0;
    std::size_t stride = 0; // bytes from one unit to the next in raw
    // Where a regular file's blocks are read by the threads that format them: the block's
    // first unit, and the bytes that came (fewer than units x stride: the file was cut short).
    std::uint64_t first_unit = 0;
    std::size_t bytes_read = 0;
    std::vector<unsigned char> values;
    std::vector<const void*> planes; // each channel's values
    std::vector<char> text;
    std::size_t text_used = 0;
};

bool make_room(block& b, const wave_reader& r, const dump_layout& d, std::size_t raw_bytes)
{
    try {
        const std::size_t frames = d.units * r.frames_per_unit;
        b.raw.resize(raw_bytes);
        b.values.resize(frames * value_bytes(r.type) * d.channels);
        b.planes.resize(d.channels);
        b.text.resize(frames * d.channels * d.value_text);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Reads (where `read_there`), decodes and formats a block's units: any thread may do it, but
// for a codec with a state, whose blocks are formatted in order on one.
void format_block(block& b, wave_reader& r, const dump_layout& d, const dump_tables& tables,
                  bool read_there)
{
    if (read_there) {
        b.bytes_read = read_wave_units_at(r, b.first_unit, b.raw.data(), b.units);
        if (b.bytes_read < b.units * b.stride) {
            b.text_used = 0;
            return;
        }
    }
    const std::size_t frames = b.units * r.frames_per_unit;
    const std::size_t plane = frames * value_bytes(r.type);
    for (std::size_t c = 0; c < d.channels; ++c) {
        void* values = b.values.data() + c * plane;
        decode_wave_units(r, b.raw.data(), b.units, b.stride, std::uint32_t(d.first_channel + c),
                          values);
        b.planes[c] = values;
    }
    b.text_used = std::size_t(
        format_frames(b.text.data(), tables, r.type, b.planes.data(), d.channels, frames) -
        b.text.data());
}

void print_header(std::FILE* out, const dump_request& request, std::uint32_t rate,
                  std::uint64_t frames)
{
    std::fprintf(out, "%% %s wave file, canal ", request.path);
    if (request.every_channel)
        std::fputs("all", out);
    else
        std::fprintf(out, "%d", request.canal);
    std::fprintf(out, ", frequence %u, nb. of sample %llu\n", rate,
                 static_cast<unsigned long long>(frames));
}

// A block codec's last block, cut short: decoded and formatted here, after the others.
bool dump_tail(wave_reader& r, const dump_layout& d, const dump_tables& tables, std::FILE* out)
{
    if (r.tail.empty())
        return true;
    try {
        std::vector<std::vector<std::int32_t>> values(d.channels,
                                                      std::vector<std::int32_t>(r.frames_per_unit));
        std::vector<const void*> planes(d.channels);
        std::size_t frames = 0;
        for (std::size_t c = 0; c < d.channels; ++c) {
            frames = decode_wave_tail(r, std::uint32_t(d.first_channel + c), values[c].data());
            planes[c] = values[c].data();
        }
        if (frames == 0)
            return true;
        std::vector<char> text(frames * d.channels * d.value_text);
        const char* end =
            format_frames(text.data(), tables, r.type, planes.data(), d.channels, frames);
        const std::size_t n = std::size_t(end - text.data());
        return std::fwrite(text.data(), 1, n, out) == n;
    } catch (const std::bad_alloc&) {
        report_no_memory(r.voice);
        return false;
    }
}

// Where the raw blocks come from: the reader itself (a regular file), or the bytes a stream's
// reading held (only the channels dumped, `kept` bytes a unit).
struct block_source {
    wave_reader& reader;
    byte_spill* spill = nullptr;
    std::size_t kept = 0;
    bool failed = false;
    bool read_there = false;     // a regular file, read by the threads from where its blocks are
    std::uint64_t next_unit = 0; // then the first unit not yet handed out
};

// The next block of raw units, in b's room (or, read_there, what it is to read); false at the
// end of the data.
bool read_block(block_source& s, const dump_layout& d, block& b)
{
    if (s.read_there) {
        const wave_reader& r = s.reader;
        if (s.next_unit >= r.units)
            return false;
        b.stride = r.unit_bytes;
        b.first_unit = s.next_unit;
        b.units = std::size_t(std::min<std::uint64_t>(d.units, r.units - s.next_unit));
        s.next_unit += b.units;
        return true;
    }
    if (s.spill == nullptr) {
        b.stride = s.reader.unit_bytes;
        b.units = read_wave_units(s.reader, b.raw.data(), d.units);
        s.failed = s.reader.failed;
        return b.units > 0;
    }
    b.stride = s.kept;
    const std::size_t got = read_spill(*s.spill, b.raw.data(), d.units * s.kept, s.failed);
    b.units = got / s.kept;
    return b.units > 0;
}

// Every block through decoding and formatting on the threads, written in order on out.
dump_status dump_blocks(block_source& source, const dump_layout& d, const dump_tables& tables,
                        std::FILE* out, std::size_t threads)
{
    wave_reader& r = source.reader;
    const std::size_t raw_bytes = d.units * (source.spill ? source.kept : r.unit_bytes);
    // The blocks in flight are had first: two more than the threads, or as many as memory
    // holds (with fewer threads), one at least.
    std::vector<block> spares;
    try {
        spares.reserve(threads + 2);
        while (spares.size() < threads + 2) {
            block b;
            if (!make_room(b, r, d, raw_bytes))
                break;
            spares.push_back(std::move(b));
        }
    } catch (const std::bad_alloc&) {
    }
    if (spares.empty()) {
        report_no_memory(r.voice);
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
        format_block(b, r, d, tables, read_there);
        return std::move(b);
    };
    const auto write = [&](block b) {
        if (read_there && b.bytes_read < b.units * b.stride) {
            report_short_data(r, b.first_unit * b.stride + b.bytes_read);
            source.failed = true;
            return false;
        }
        write_failed = std::fwrite(b.text.data(), 1, b.text_used, out) != b.text_used;
        spares.push_back(std::move(b));
        return !write_failed;
    };
    const bool all = in_order<block, block>(threads, in_flight, next, make, write);
    if (write_failed)
        return dump_status::output_failed;
    if (!all && !source.failed) {
        report_no_memory(r.voice); // no room for the blocks in flight
        return dump_status::unreadable;
    }
    if (source.failed || (source.read_there && !read_wave_rest(r)))
        return dump_status::unreadable;
    return dump_tail(r, d, tables, out) ? dump_status::ok : dump_status::output_failed;
}

// The header line, then every block: a regular file's read by the threads that format them
// where its descriptor allows, a stream's from the bytes it held. One thread for a codec whose
// blocks depend on those before them, and for data of a block or less.
dump_status dump_counted(block_source& source, const dump_request& request, const dump_layout& d,
                         std::FILE* out)
{
    wave_reader& r = source.reader;
    const std::uint64_t frames = wave_frame_count(r);
    const dump_tables tables =
        make_dump_tables(frames * d.channels >= std::uint64_t(dump_tables::short_count));
    print_header(out, request, r.rate, frames);
    const std::size_t threads = r.state || frames <= d.units * r.frames_per_unit ? 1 : d.threads;
    source.read_there = source.spill == nullptr && threads > 1 && r.data_at >= 0;
    return dump_blocks(source, d, tables, out, threads);
}

// A regular file: its count is known, its units are dumped as they are read.
dump_status dump_file(wave_reader& r, const dump_request& request, const dump_layout& d,
                      std::FILE* out)
{
    if (!wave_data_held(r))
        return dump_status::unreadable;
    block_source source{r};
    return dump_counted(source, request, d, out);
}

// A stream: the bytes of the channels dumped are held until its end gives the count. A block
// codec's blocks are held whole, the channels of a frame-by-frame codec alone.
dump_status dump_stream(wave_reader& r, const dump_request& request, dump_layout d, std::FILE* out)
{
    const bool whole_units = reads_blocks(r) || d.channels == r.channels;
    const std::size_t kept_bytes = whole_units ? r.unit_bytes : d.channels * r.container;
    std::unique_ptr<unsigned char[]> raw(new (std::nothrow) unsigned char[d.units * r.unit_bytes]);
    std::unique_ptr<unsigned char[]> kept(new (std::nothrow) unsigned char[d.units * kept_bytes]);
    if (!raw || !kept) {
        report_no_memory(r.voice);
        return dump_status::unreadable;
    }
    byte_spill spill;
    spill.memory_bytes = request.spill_memory_bytes;
    spill.voice = r.voice;
    const std::size_t offset = d.first_channel * r.container;
    while (const std::size_t n = read_wave_units(r, raw.get(), d.units)) {
        const unsigned char* from = raw.get();
        if (!whole_units) {
            for (std::size_t f = 0; f < n; ++f)
                std::memcpy(kept.get() + f * kept_bytes, raw.get() + f * r.unit_bytes + offset,
                            kept_bytes);
            from = kept.get();
        }
        if (!spill_bytes(spill, from, n * kept_bytes))
            return dump_status::unreadable;
    }
    if (r.failed || !end_spill(spill))
        return dump_status::unreadable;

    if (!whole_units)
        d.first_channel = 0; // the samples held are those channels alone
    block_source source{r, &spill, kept_bytes};
    return dump_counted(source, request, d, out);
}

// The room all the blocks in flight take together, whatever the thread count and the width of
// a frame: raw bytes, values and text.
constexpr std::size_t blocks_room = std::size_t{16} << 20;

// The blocks of a dump: about `values` values of the channels dumped, at least one unit, and
// no more than a block's share of blocks_room, `threads` + 2 of them being in flight; fewer
// threads where a single unit is more than that share (thousands of wide channels).
void size_blocks(const wave_reader& r, std::size_t values, std::size_t threads, dump_layout& d)
{
    const std::size_t frames = r.frames_per_unit;
    const std::size_t unit_room =
        r.unit_bytes + frames * d.channels * (value_bytes(r.type) + d.value_text);
    const std::size_t share = blocks_room / (threads + 2);
    std::size_t units = values / (frames * d.channels);
    if (units * unit_room > share)
        units = share / unit_room;
    d.units = units > 0 ? units : 1;
    const std::size_t blocks = blocks_room / (d.units * unit_room);
    d.threads = blocks >= threads + 2 ? threads : blocks > 3 ? blocks - 2 : 1;
}

} // namespace

dump_status dump_wave(std::FILE* in, std::FILE* answers, const dump_request& request,
                      std::FILE* out)
{
    wave_reader r;
    if (!open_wave_reader(r, in, terminal_voice(answers), request.canal, request.every_channel,
                          request.verbose, request.input))
        return dump_status::unreadable;
    const std::size_t channels = request.every_channel ? std::size_t{r.channels} : 1;
    dump_layout d{request.every_channel ? 0 : std::size_t(request.canal), channels, 0,
                  longest_text(r.type, r.container, holds_unsigned_bytes(r)), 1};
    size_blocks(r, request.block_values, work_threads(), d);
    // The header line goes out through the stream's buffer, the blocks after it straight.
    const dump_status status =
        r.count_known ? dump_file(r, request, d, out) : dump_stream(r, request, d, out);
    if (status == dump_status::ok && std::ferror(out))
        return dump_status::output_failed;
    return status;
}
