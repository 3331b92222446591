#include "chunk_walk.h"
#include "file_ptr.h"
#include "le_bytes.h"
#include "wave_stuff.h"

#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <system_error>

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

// A regular file's sizes are final; those of anything else (a pipe, a FIFO) may not be.
wave_input input_kind(const char* path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) ? wave_input::regular_file
                                                         : wave_input::stream;
}

void set_outputs(std::int32_t* count_out, std::int32_t* rate_out, std::uint64_t count,
                 std::int32_t rate)
{
    if (rate_out != nullptr)
        *rate_out = rate;
    if (count_out != nullptr)
        *count_out = std::int32_t(count);
}

void say_no_memory()
{
    std::fputs("could not create float array", stderr);
}

void say_too_long()
{
    std::fputs("data chunk holds more than 2147483647 frames", stderr);
}

} // namespace

sample_array read_wave_stream(std::FILE* in, std::FILE* answers, std::int32_t canal,
                              std::int32_t verbose, std::int32_t* count_out, std::int32_t* rate_out,
                              wave_input input)
{
    wave_header h;
    if (!walk_to_data(in, answers, canal, verbose, h))
        return {};
    const codec& encoding = *h.encoding;
    // The checks leave at least one channel and one byte a sample: BytePerBloc is positive.
    const std::uint64_t frames = h.data_size / std::uint64_t(h.block);
    if (verbose != 0)
        std::fprintf(stderr, "DataSize %llu nx %llu noctets %d",
                     static_cast<unsigned long long>(h.data_size),
                     static_cast<unsigned long long>(frames), encoding.container);

    if (wrap32(std::int64_t{h.block} * h.rate) != h.byte_rate) {
        std::fprintf(stderr,
                     "Byte count pb!\nByte per sec %d != Frequence %d x Byte per bloc %d\ntype 1 "
                     "to continue anything else to stop",
                     h.byte_rate, h.rate, h.block);
        if (!user_goes_on(answers))
            return {};
    }

    // Sizes written before the length was known are an upper bound: the data then ends where
    // the input does. A regular file's sizes are final.
    const bool to_the_end = h.data_to_end || input == wave_input::stream;
    const std::uint64_t target = h.data_to_end ? std::numeric_limits<std::uint64_t>::max() : frames;
    if (!to_the_end && frames > most_frames) {
        say_too_long();
        return {};
    }

    growing_values values;
    const std::size_t frame_bytes = std::size_t(h.channels) * std::size_t(encoding.container);
    // Blocks small enough to stay in cache: reads into larger ones cost more than they save.
    constexpr std::size_t block_bytes = std::size_t{1} << 16;
    std::size_t block_frames = block_bytes / frame_bytes > 0 ? block_bytes / frame_bytes : 1;
    if (block_frames > target)
        block_frames = std::size_t(target);
    std::unique_ptr<unsigned char[]> block(
        target > 0 ? new (std::nothrow) unsigned char[block_frames * frame_bytes] : nullptr);
    if (!allocate_values(values, encoding.type,
                         target < first_capacity ? target : first_capacity) ||
        (target > 0 && !block)) {
        say_no_memory();
        return {};
    }
    if (!to_the_end)
        set_outputs(count_out, rate_out, frames, h.rate);

    const std::size_t channel_offset = std::size_t(canal) * std::size_t(encoding.container);
    std::uint64_t done = 0;
    while (done < target) {
        const std::uint64_t left = target - done;
        const std::size_t want = left < block_frames ? std::size_t(left) : block_frames;
        const std::size_t wanted_bytes = want * frame_bytes;
        const std::size_t got = std::fread(block.get(), 1, wanted_bytes, in);
        const std::size_t whole = got / frame_bytes;
        if (done + whole > most_frames) {
            say_too_long();
            return {};
        }
        if (!reserve_values(values, done + whole, target)) {
            say_no_memory();
            return {};
        }
        encoding.decode(block.get() + channel_offset, whole, frame_bytes, value_at(values, done));
        done += whole;
        if (got < wanted_bytes) {
            if (to_the_end)
                break;
            const auto position =
                std::int32_t((got % frame_bytes) / std::size_t(encoding.container));
            std::fprintf(stderr, encoding.short_read, position, std::int32_t(done));
            return {};
        }
    }
    if (to_the_end)
        set_outputs(count_out, rate_out, done, h.rate);
    return std::move(values.array);
}

sample_array read_wave_create_array(const char* path, std::int32_t canal, std::int32_t verbose,
                                    std::int32_t* count_out, std::int32_t* rate_out)
{
    if (path == nullptr)
        return {};
    // Standard input carries the file, so no answer to a question can come from it.
    if (std::strcmp(path, "-") == 0)
        return read_wave_stream(stdin, nullptr, canal, verbose, count_out, rate_out,
                                input_kind("/dev/stdin"));
    file_ptr file(std::fopen(path, "rb"));
    if (!file) {
        std::fprintf(stderr, "could not open file %s to read wav", path);
        return {};
    }
    return read_wave_stream(file.get(), stdin, canal, verbose, count_out, rate_out,
                            input_kind(path));
}
