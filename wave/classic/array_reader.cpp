// One channel of a WAV file as an array of values, read through the frame reader.
#include "classic/array_reader.h"

#include "classic/terminal_voice.h"
#include "classic/wave_stuff.h"
#include "io/wave_file.h"
#include "reading/frame_reader.h"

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
    std::fputs("data chunk holds more than 2147483647 frames", stderr);
}

} // namespace

sample_array read_wave_stream(std::FILE* in, std::FILE* answers, std::int32_t canal,
                              std::int32_t verbose, std::int32_t* count_out, std::int32_t* rate_out,
                              wave_input input, bool partial)
{
    wave_reader r;
    if (!open_wave_reader(r, in, terminal_voice(answers), canal, false, verbose, input))
        return {};
    // Without partial a regular file cut short fails where its data ends, its count set
    // before; with it, the count is that of the frames held.
    r.partial = partial;
    if (partial)
        wave_data_held(r);
    // The sizes of a regular file tell at once whether a count can hold its frames.
    const std::uint64_t frames = wave_frame_count(r);
    if (r.count_known && frames > most_frames) {
        say_too_long();
        return {};
    }
    const std::uint64_t limit = r.count_known ? frames : most_frames + 1;

    std::size_t units_a_block = units_per_read(r);
    if (units_a_block > r.units)
        units_a_block = std::size_t(r.units);
    std::unique_ptr<unsigned char[]> block(
        new (std::nothrow) unsigned char[(units_a_block > 0 ? units_a_block : 1) * r.unit_bytes]);
    growing_values values;
    if (!allocate_values(values, r.type, limit < first_capacity ? limit : first_capacity) ||
        !block) {
        wave_detail::raise_no_memory(r.voice);
        return {};
    }
    if (r.count_known)
        set_outputs(count_out, rate_out, frames, r.rate);

    const auto channel = static_cast<std::uint32_t>(canal);
    std::uint64_t done = 0;
    // Room for `more` values at the end, within the count's limit.
    const auto make_room = [&](std::uint64_t more) {
        if (done + more > most_frames) {
            say_too_long();
            return false;
        }
        if (!reserve_values(values, done + more, limit)) {
            wave_detail::raise_no_memory(r.voice);
            return false;
        }
        return true;
    };
    while (const std::size_t got = read_wave_units(r, block.get(), units_a_block)) {
        const std::uint64_t more = std::uint64_t{got} * r.frames_per_unit;
        if (!make_room(more))
            return {};
        decode_wave_units(r, block.get(), got, r.unit_bytes, channel, value_at(values, done));
        done += more;
    }
    // A block codec's last block, cut short.
    const std::uint64_t tail = r.failed ? 0 : wave_frame_count(r) - done;
    if (tail > 0) {
        if (!make_room(tail))
            return {};
        decode_wave_tail(r, channel, value_at(values, done));
        done += tail;
    }
    if (r.failed)
        return {};
    if (!r.count_known)
        set_outputs(count_out, rate_out, done, r.rate);
    return std::move(values.array);
}

sample_array read_wave_create_array(const char* path, std::int32_t canal, std::int32_t verbose,
                                    std::int32_t* count_out, std::int32_t* rate_out)
{
    wave_file f;
    if (path == nullptr || !open_wave_file(path, f))
        return {};
    return read_wave_stream(f.file, f.answers, canal, verbose, count_out, rate_out,
                            wave_input::regular_file);
}
