// One channel of a WAV file as an array of values, read through the public reader.
#include "classic/wave_stuff.h"
#include "terminal/reader_words.h"
#include "terminal/terminal_answers.h"
#include "wavetools/reader.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

// The fuzz build starts the array small, so that short inputs reach its growth.
#ifndef WAVETOOLS_READER_FIRST_CAPACITY
#define WAVETOOLS_READER_FIRST_CAPACITY 65536
#endif

namespace
{

constexpr std::uint64_t most_frames = std::numeric_limits<std::int32_t>::max();
constexpr std::uint64_t first_capacity = WAVETOOLS_READER_FIRST_CAPACITY;

std::size_t value_bytes(sample_type type)
{
    return type == sample_type::float64 || type == sample_type::int64 ? 8 : 4;
}

// The array of values, grown with the data actually read: a header announcing more than the
// input holds costs no more memory than the input can fill.
struct growing_values {
    sample_array array;
    std::uint64_t capacity = 0;
};

bool allocate_values(growing_values& v, sample_type type, std::uint64_t first)
{
    v.array.type = type;
    v.capacity = first;
    v.array.values.reset(std::calloc(first > 0 ? std::size_t(first) : 1, value_bytes(type)));
    return static_cast<bool>(v.array);
}

// Room for `needed` values, never more than `limit`.
bool reserve_values(growing_values& v, std::uint64_t needed, std::uint64_t limit)
{
    if (needed <= v.capacity)
        return true;
    std::uint64_t wanted = v.capacity * 2 > needed ? v.capacity * 2 : needed;
    if (wanted > limit)
        wanted = limit;
    void* grown =
        std::realloc(v.array.values.get(), std::size_t(wanted) * value_bytes(v.array.type));
    if (grown == nullptr)
        return false;
    (void)v.array.values.release();
    v.array.values.reset(grown);
    v.capacity = wanted;
    return true;
}

unsigned char* value_at(growing_values& v, std::uint64_t index)
{
    return static_cast<unsigned char*>(v.array.values.get()) + index * value_bytes(v.array.type);
}

void set_outputs(std::int32_t* count_out, std::int32_t* rate_out, std::uint64_t count,
                 std::uint32_t rate)
{
    if (rate_out != nullptr)
        *rate_out = static_cast<std::int32_t>(rate);
    if (count_out != nullptr)
        *count_out = std::int32_t(count);
}

void say_too_long()
{
    std::fputs(too_many_frames_words().c_str(), stderr);
}

// A FILE* read as a pipe is: through a read function alone.
long long read_stream(void* file, void* buffer, std::size_t n)
{
    auto* in = static_cast<std::FILE*>(file);
    const std::size_t got = std::fread(buffer, 1, n, in);
    return got == 0 && std::ferror(in) ? -1 : static_cast<long long>(got);
}

// The reader's failure, in the terminal's words, on standard error.
void say_failure(const wavetools::reader& r)
{
    if (r.error())
        std::fputs(message_of(r.error()).c_str(), stderr);
}

// The public reader's options, speaking on the terminal as the programs do.
wavetools::reader_options terminal_options(std::FILE* answers, std::int32_t canal,
                                           std::int32_t verbose, bool partial)
{
    wavetools::reader_options o;
    o.on_question = [answers](const wavetools::question& q) {
        return answer_on_terminal(answers, prompt_of(q));
    };
    o.on_note = [](const wavetools::header_note& n) { std::fputs(note_of(n).c_str(), stderr); };
    o.verbose = verbose != 0;
    o.channel = canal;
    o.partial = partial;
    return o;
}

// The reader's channel read whole into an array.
sample_array read_channel(wavetools::reader& r, std::int32_t canal, std::int32_t* count_out,
                          std::int32_t* rate_out)
{
    if (!r.is_open()) {
        // A regular file cut short fails where its data ends, its count (the sizes') and rate
        // set before.
        const wavetools::error& e = r.error();
        if (e.what == wavetools::fault::data_cut_short && e.expected <= most_frames)
            set_outputs(count_out, rate_out, e.expected, e.fmt.rate);
        say_failure(r);
        return {};
    }
    // The sizes of a regular file tell at once whether a count can hold its frames.
    const std::optional<std::uint64_t> known = r.frames();
    if (known && *known > most_frames) {
        say_too_long();
        return {};
    }
    const std::uint64_t limit = known ? *known : most_frames + 1;
    growing_values values;
    if (!allocate_values(values, r.format().values,
                         limit < first_capacity ? limit : first_capacity)) {
        std::fputs(no_array_words().c_str(), stderr);
        return {};
    }
    if (known)
        set_outputs(count_out, rate_out, *known, r.format().rate);
    // The frames a read asks for: the room for them is had first, the array growing with what
    // the input really holds.
    constexpr std::uint64_t most_a_read = 65536;
    std::uint64_t done = 0;
    for (;;) {
        const std::uint64_t more = known ? std::min(most_a_read, *known - done) : most_a_read;
        if (more == 0)
            break;
        if (!reserve_values(values, std::min(done + more, limit), limit)) {
            std::fputs(no_array_words().c_str(), stderr);
            return {};
        }
        const std::uint64_t room = std::min(done + more, limit) - done;
        void* plane = value_at(values, done);
        const std::size_t got = r.read_planes(std::uint16_t(canal), 1, &plane, std::size_t(room));
        done += got;
        if (done > most_frames) {
            say_too_long();
            return {};
        }
        if (got < room)
            break;
    }
    if (r.error()) {
        say_failure(r);
        return {};
    }
    if (!known)
        set_outputs(count_out, rate_out, done, r.format().rate);
    values.array.type = r.format().values;
    return std::move(values.array);
}

} // namespace

sample_array read_wave_stream(std::FILE* in, std::FILE* answers, std::int32_t canal,
                              std::int32_t verbose, std::int32_t* count_out, std::int32_t* rate_out,
                              bool stream, bool partial)
{
    const wavetools::reader_options o = terminal_options(answers, canal, verbose, partial);
    wavetools::reader r = stream ? wavetools::reader::open_io({read_stream, nullptr, in}, o)
                                 : wavetools::reader::open_file(in, o);
    return read_channel(r, canal, count_out, rate_out);
}

sample_array read_wave_create_array(const char* path, std::int32_t canal, std::int32_t verbose,
                                    std::int32_t* count_out, std::int32_t* rate_out)
{
    if (path == nullptr)
        return {};
    // Standard input carries the file, so no answer to a question can come from it.
    if (std::strcmp(path, "-") == 0)
        return read_wave_stream(stdin, nullptr, canal, verbose, count_out, rate_out);
    wavetools::reader r =
        wavetools::reader::open(path, terminal_options(answers_for(path), canal, verbose, false));
    return read_channel(r, canal, count_out, rate_out);
}
