#include "channel_dump.h"

#include "answer_policy.h"
#include "dump_blocks.h"
#include "dump_format.h"
#include "ordered_work.h"
#include "temporary_folder.h"
#include "terminal/reader_words.h"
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
// format them where its source allows, else read in order (a stream's from the frames it
// held, from the slice's first) and formatted on the threads.
dump_status dump_counted(block_source& source, const dump_request& request, dump_layout d,
                         bool held, std::FILE* out)
{
    reader& r = source.r;
    const std::uint64_t frames = r.frames().value_or(0);
    d.end_frame = std::min(d.end_frame, frames);
    const std::uint64_t dumped = d.end_frame > d.first_frame ? d.end_frame - d.first_frame : 0;
    const dump_tables tables =
        make_dump_tables(dumped * d.channels >= std::uint64_t(dump_tables::short_count));
    print_header(out, request, source.format.rate, dumped);
    const std::size_t threads = dumped <= d.frames ? 1 : d.threads;
    // A slice of a regular file is read from where it stands, on one thread too.
    source.read_there = source.format.reads_at && (threads > 1 || d.first_frame > 0);
    source.next_frame = source.read_there || held ? std::min(d.first_frame, frames) : 0;
    source.end_frame = d.end_frame;
    return dump_blocks(source, d, tables, out, threads);
}

bool slice_fits(const dump_layout& d, std::uint64_t frames);

// A stream: its frames of the slice (of a frame encoding, the channels dumped alone) are held
// until its end gives the count.
dump_status dump_stream(reader& r, const dump_request& request, dump_layout d, std::FILE* out)
{
    // The slice's frames: to the end where it has none (UINT64_MAX - first is as good as it).
    const std::uint64_t most = d.end_frame > d.first_frame ? d.end_frame - d.first_frame : 0;
    if (!r.hold(d.first_frame, d.end_frame == UINT64_MAX ? UINT64_MAX : most,
                std::uint16_t(d.first_channel), std::uint16_t(d.channels)))
        return dump_status::unreadable;
    if (!slice_fits(d, r.frames().value_or(0)))
        return dump_status::bad_slice;
    block_source source{r, r.format()};
    return dump_counted(source, request, d, true, out);
}

// The room all the blocks in flight take together, whatever the thread count and the width of
// a frame: raw bytes, values and text.
constexpr std::size_t blocks_room = std::size_t{16} << 20;

// The blocks of a dump: about `values` values of the channels dumped, whole blocks of a block
// codec, and no more than a block's share of blocks_room, `threads` + 2 of them being in
// flight; fewer threads where a single block is more than that share (thousands of wide
// channels).
void size_blocks(const wavetools::format_info& f, std::size_t values, std::size_t threads,
                 dump_layout& d)
{
    const std::size_t unit = f.frames_per_block;
    // An envelope's block takes at most twice the text (a run of one frame) and the extremes.
    const std::size_t text = d.run == 0 ? d.value_text : 2 * d.value_text + 16;
    // The reader's bytes of a block too, which a thread that reads where they stand takes.
    const std::size_t unit_room =
        f.block_align + unit * d.channels * (bytes_of_value(f.values) + text);
    const std::size_t share = blocks_room / (threads + 2);
    std::size_t units = values / (unit * d.channels);
    if (units * unit_room > share)
        units = share / unit_room;
    units = units > 0 ? units : 1;
    d.frames = units * unit;
    const std::size_t blocks = blocks_room / (units * unit_room);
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
    const wavetools::format_info f = r.format();
    const std::size_t channels = request.every_channel ? std::size_t{f.channels} : 1;
    dump_layout d{request.every_channel ? 0 : std::size_t(request.canal), channels, 0,
                  longest_text(f.values, f.container_bytes), 1};
    d.run = request.envelope;
    size_blocks(f, request.block_values, work_threads(), d);
    if (!resolve_slice(request, f.rate, d))
        return dump_status::bad_slice;
    // A stream's frames are known once it has been read: its slice is checked then.
    const bool counted = r.frames().has_value();
    if (counted && !slice_fits(d, *r.frames()))
        return dump_status::bad_slice;
    block_source source{r, f};
    dump_status status =
        counted ? dump_counted(source, request, d, false, out) : dump_stream(r, request, d, out);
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
