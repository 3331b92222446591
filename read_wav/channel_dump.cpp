#include "channel_dump.h"

#include "dump_blocks.h"
#include "dump_format.h"
#include "ordered_work.h"
#include "reader_words.h"
#include "temporary_folder.h"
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
        l.unit_bytes + frames * d.channels * (bytes_of_value(l.values) + text);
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
    options.on_question = [policy, answers](const wavetools::question& q) {
        return answer_question(policy, answers, prompt_of(q));
    };
    options.on_note = [](const wavetools::header_note& n) { say(note_of(n)); };
    options.verbose = request.verbose != 0;
    if (!request.every_channel)
        options.channel = request.canal;
    options.spill_memory_bytes = request.spill_memory_bytes;
    options.spill_folder = temporary_folder();
    options.partial = request.partial;
    return options;
}

// The slice's frames at the file's rate, into d; false, said, where it ends before it starts.
bool resolve_slice(const dump_request& request, std::uint32_t rate, dump_layout& d)
{
    const wavetools::frame_range frames =
        wavetools::frames_of(span_of(request.start, request.end, request.count), rate);
    d.first_frame = frames.first;
    d.end_frame = frames.end;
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

// The dump of an opened reader, and its failure said where it failed.
dump_status dump_and_say(reader& r, const dump_request& request, std::FILE* out)
{
    const dump_status status = dump_opened(r, request, out);
    if (r.error())
        say(message_of(r.error()));
    return status;
}

} // namespace

dump_status dump_wave(std::FILE* in, std::FILE* answers, const dump_request& request,
                      std::FILE* out)
{
    const wavetools::reader_options options = options_of(request, answers);
    reader r = request.as_stream ? reader::open_io({read_stream, nullptr, in}, options)
                                 : reader::open_file(in, options);
    return dump_and_say(r, request, out);
}

dump_status dump_path(const dump_request& request, std::FILE* out)
{
    if (std::strcmp(request.path, "-") == 0)
        return dump_wave(stdin, nullptr, request, out);
    reader r = reader::open(request.path, options_of(request, answers_for(request.path)));
    return dump_and_say(r, request, out);
}
