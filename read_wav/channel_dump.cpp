#include "channel_dump.h"

#include "dump_format.h"
#include "envelope.h"
#include "ordered_work.h"
#include "terminal_answers.h"
#include "wavetools/reader.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

using wavetools::reader;
using wavetools::unit_layout;

void say(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void say_no_memory()
{
    say("could not create float array");
}

std::size_t value_bytes(wavetools::value_type t)
{
    return t == wavetools::value_type::int64 || t == wavetools::value_type::float64 ? 8 : 4;
}

// What a dump prints of each raw unit: the channels from first_channel on, `channels` of them.
struct dump_layout {
    std::size_t first_channel;
    std::size_t channels;
    std::size_t units;      // the most a block of raw data holds
    std::size_t value_text; // the most characters a value and its separator take
    std::size_t threads;    // the most that work on the blocks: their room stays in blocks_room
    // The frames dumped, [first_frame, end_frame) of the data.
    std::uint64_t first_frame = 0;
    std::uint64_t end_frame = UINT64_MAX;
    std::uint64_t run = 0; // frames of a run of the envelope, or 0 for the dump of every frame
};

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
        b.values.resize(frames * value_bytes(l.values) * d.channels);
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
    if (read_there) {
        b.bytes_read = std::as_const(r).read_units_at(b.first_unit, b.raw.data(), b.units);
        b.runs.head_frames = b.runs.tail_frames = 0;
        if (b.bytes_read < b.units * b.stride) {
            b.text_used = 0;
            return;
        }
    }
    const std::size_t frames = b.units * l.frames_per_unit;
    const std::size_t plane = frames * value_bytes(l.values);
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
        b.text_used = 0;
        b.runs.head_frames = b.runs.tail_frames = 0;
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
        b.planes[c] = static_cast<const unsigned char*>(values) + skip * value_bytes(l.values);
    }
    const char* end = d.run == 0
                          ? format_frames(b.text.data(), tables, l.values, b.planes.data(),
                                          d.channels, std::size_t(hi - lo))
                          : envelope_lines(b.text.data(), tables, shape_of(l, d), b.planes.data(),
                                           std::size_t(hi - lo), lo - d.first_frame, b.runs);
    b.text_used = std::size_t(end - b.text.data());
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

// Where the raw blocks come from: the reader in order (a regular file, or what a stream's
// reading held), or, read_there, a regular file read by the threads from where its blocks
// stand.
struct block_source {
    reader& r;
    unit_layout layout; // the units as they come: those held, for a stream
    bool failed = false;
    bool read_there = false;
    std::uint64_t next_unit = 0;  // the first unit not yet handed out, counted from the data's
    std::uint64_t end_unit = 0;   // start; and the first not to hand out
    std::uint64_t tail_frame = 0; // the first frame of a block codec's last block cut short
    bool to_data_end = false;     // the units end where the data's do: the reader reads the last
                                  // block cut short, read in order, once they are read
};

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

// Every block through decoding and formatting on the threads, written in order on out.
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

// The header line, then every block of the slice: a regular file's read by the threads that
// format them where its source allows, a stream's from the units it held (from unit
// `first_unit` of the data on). One thread for a codec whose blocks depend on those before
// them, and for data of a block or less.
dump_status dump_counted(block_source& source, const dump_request& request, dump_layout d,
                         std::uint64_t first_unit, std::FILE* out)
{
    reader& r = source.r;
    const unit_layout& l = source.layout;
    const std::uint64_t frames = r.frames().value_or(0);
    d.end_frame = std::min(d.end_frame, frames);
    const std::uint64_t dumped = d.end_frame > d.first_frame ? d.end_frame - d.first_frame : 0;
    const dump_tables tables =
        make_dump_tables(dumped * d.channels >= std::uint64_t(dump_tables::short_count));
    print_header(out, request, r.format().rate, dumped);
    const std::size_t threads = l.in_order || dumped <= d.units * l.frames_per_unit ? 1 : d.threads;
    // A slice of a regular file is read from where it stands, on one thread too.
    source.read_there = l.reads_at && !l.in_order && (threads > 1 || d.first_frame > 0);
    const std::uint64_t units = l.units.value_or(0);
    const std::uint64_t fpu = l.frames_per_unit;
    source.next_unit = source.read_there ? std::min(d.first_frame / fpu, units) : first_unit;
    source.end_unit = std::min(first_unit + units, d.end_frame / fpu + (d.end_frame % fpu != 0));
    source.tail_frame = (first_unit + units) * fpu;
    source.to_data_end = source.end_unit == first_unit + units;
    return dump_blocks(source, d, tables, out, threads);
}

bool slice_fits(const dump_layout& d, std::uint64_t frames);

// A stream: its units (only the channels dumped, where a frame's channels can be taken apart)
// are held until its end gives the count; only those of the slice, but for a codec whose
// blocks depend on those before them.
dump_status dump_stream(reader& r, const dump_request& request, dump_layout d, std::FILE* out)
{
    const unit_layout whole = r.units();
    const std::uint64_t fpu = whole.frames_per_unit;
    const std::uint64_t first_unit = whole.in_order ? 0 : d.first_frame / fpu;
    const std::uint64_t end_unit =
        d.end_frame == UINT64_MAX ? UINT64_MAX : d.end_frame / fpu + (d.end_frame % fpu != 0);
    if (!r.hold_units(std::uint16_t(d.first_channel), std::uint16_t(d.channels), first_unit,
                      end_unit > first_unit ? end_unit - first_unit : 0))
        return dump_status::unreadable;
    block_source source{r, r.units()};
    if (source.layout.channels < r.format().channels)
        d.first_channel = 0; // the samples held are those channels alone
    // The held units start at first_unit, unless the stream ended before it.
    const std::uint64_t frames = r.frames().value_or(0);
    if (!slice_fits(d, frames))
        return dump_status::bad_slice;
    const std::uint64_t held_from = std::min(first_unit, frames / fpu);
    return dump_counted(source, request, d, held_from, out);
}

// The room all the blocks in flight take together, whatever the thread count and the width of
// a frame: raw bytes, values and text.
constexpr std::size_t blocks_room = std::size_t{16} << 20;

// The blocks of a dump: about `values` values of the channels dumped, at least one unit, and
// no more than a block's share of blocks_room, `threads` + 2 of them being in flight; fewer
// threads where a single unit is more than that share (thousands of wide channels).
void size_blocks(const unit_layout& l, std::size_t values, std::size_t threads, dump_layout& d)
{
    const std::size_t frames = l.frames_per_unit;
    // An envelope's block takes at most twice the text (a run of one frame) and the extremes.
    const std::size_t text = d.run == 0 ? d.value_text : 2 * d.value_text + 16;
    const std::size_t unit_room =
        l.unit_bytes + frames * d.channels * (value_bytes(l.values) + text);
    const std::size_t share = blocks_room / (threads + 2);
    std::size_t units = values / (frames * d.channels);
    if (units * unit_room > share)
        units = share / unit_room;
    d.units = units > 0 ? units : 1;
    const std::size_t blocks = blocks_room / (d.units * unit_room);
    d.threads = blocks >= threads + 2 ? threads : blocks > 3 ? blocks - 2 : 1;
}

// A regular file read as a pipe is: through a read function alone.
long long read_stream(void* file, void* buffer, std::size_t n)
{
    auto* in = static_cast<std::FILE*>(file);
    const std::size_t got = std::fread(buffer, 1, n, in);
    return got == 0 && std::ferror(in) ? -1 : static_cast<long long>(got);
}

// The reader's options in the programs: diagnostics on standard error, questions answered from
// `answers`.
wavetools::reader_options options_of(const dump_request& request, std::FILE* answers)
{
    wavetools::reader_options options;
    const answer_policy policy = request.answers;
    const auto answer = [policy, answers](std::string_view q) {
        return answer_question(policy, answers, q);
    };
    options.on_damaged_data_tag = answer;
    options.on_wrong_byte_rate = answer;
    options.on_diagnostic = say;
    options.verbose = request.verbose != 0;
    if (!request.every_channel)
        options.channel = request.canal;
    options.spill_memory_bytes = request.spill_memory_bytes;
    options.partial = request.partial;
    return options;
}

// The slice's frames at the file's rate, into d; false, said, where it ends before it starts.
bool resolve_slice(const dump_request& request, std::uint32_t rate, dump_layout& d)
{
    d.first_frame = request.start ? frame_at(*request.start, rate) : 0;
    d.end_frame = request.end     ? frame_at(*request.end, rate)
                  : request.count ? (*request.count > UINT64_MAX - d.first_frame
                                         ? UINT64_MAX
                                         : d.first_frame + *request.count)
                                  : UINT64_MAX;
    const std::string problem = slice_order_problem(d.first_frame, d.end_frame);
    say(problem);
    return problem.empty();
}

// Whether the slice starts within the data's `frames` (or at their end); false, said, where
// it starts past them.
bool slice_fits(const dump_layout& d, std::uint64_t frames)
{
    const std::string problem = slice_start_problem(d.first_frame, frames);
    say(problem);
    return problem.empty();
}

dump_status dump_opened(reader& r, const dump_request& request, std::FILE* out)
{
    if (!r.is_open())
        return dump_status::unreadable;
    const unit_layout l = r.units();
    const std::size_t channels = request.every_channel ? std::size_t{l.channels} : 1;
    dump_layout d{request.every_channel ? 0 : std::size_t(request.canal), channels, 0,
                  longest_text(l.values, l.sample_bytes), 1};
    d.run = request.envelope;
    size_blocks(l, request.block_values, work_threads(), d);
    if (!resolve_slice(request, r.format().rate, d))
        return dump_status::bad_slice;
    // A stream's frames are known once it has been read: its slice is checked then.
    if (l.units && !slice_fits(d, r.frames().value_or(0)))
        return dump_status::bad_slice;
    // The header line goes out through the stream's buffer, the blocks after it straight.
    block_source source{r, l};
    dump_status status =
        l.units ? dump_counted(source, request, d, 0, out) : dump_stream(r, request, d, out);
    if (status == dump_status::bad_slice)
        return status;
    if (status == dump_status::ok && std::ferror(out))
        return dump_status::output_failed;
    if (status == dump_status::ok && r.promised_frames()) {
        char text[96];
        std::snprintf(text, sizeof text, "the data was cut short: %llu frames of %llu\n",
                      static_cast<unsigned long long>(r.frames().value_or(0)),
                      static_cast<unsigned long long>(*r.promised_frames()));
        say(text);
    }
    return status;
}

} // namespace

dump_status dump_wave(std::FILE* in, std::FILE* answers, const dump_request& request,
                      std::FILE* out)
{
    const wavetools::reader_options options = options_of(request, answers);
    reader r = request.as_stream ? reader::open_io({read_stream, nullptr, in}, options)
                                 : reader::open_file(in, options);
    return dump_opened(r, request, out);
}

dump_status dump_path(const dump_request& request, std::FILE* out)
{
    if (std::strcmp(request.path, "-") == 0)
        return dump_wave(stdin, nullptr, request, out);
    reader r = reader::open(request.path, options_of(request, answers_for(request.path)));
    if (r.error().code == wavetools::errc::open_failed)
        say(r.error().message);
    return dump_opened(r, request, out);
}
