/*
 * Reduces planes of sample values to one line of smallest and largest values per run of frames.
 * envelope_lines works on a single block: it formats the runs lying whole in it and leaves the
 * extremes of the cut runs at both edges in an envelope_part. write_envelope_part then joins those
 * edges through the one envelope_carry, so parts must reach it in block order, with
 * finish_envelope after the last. make_envelope_room and make_envelope_carry have to size the
 * buffers first.
 */
#include "envelope.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

namespace
{

// Extremes that leave NaN out where there is anything else: a run's smallest value is NaN
// only where every value of it is.
template <typename T> void widen(T& low, T& high, T value)
{
    // A NaN value fails both comparisons, so it never displaces a number, while the isnan tests
    // let the first number displace a NaN start. For NaN, 3, -1 the low goes NaN, 3, -1 and the
    // high NaN, 3, 3.
    if constexpr (std::is_floating_point_v<T>) {
        if (value < low || std::isnan(low))
            low = value;
        if (value > high || std::isnan(high))
            high = value;
    } else {
        low = std::min(low, value);
        high = std::max(high, value);
    }
}

// Needs n of 1 or more, because values[0] is read before the loop; lines_of checks its edges for
// that, and a run has at least one frame.
template <typename T> void extremes_of(const T* values, std::size_t n, T& low, T& high)
{
    T l = values[0];
    T h = values[0];
    for (std::size_t i = 1; i < n; ++i)
        widen(l, h, values[i]);
    low = l;
    high = h;
}

// The room's slots as values of T: the head's extremes (2 a channel), the tail's, then the
// whole runs' smallest and largest values, a plane each.
template <typename T> T* slots(std::vector<unsigned char>& room)
{
    // Slots are counted in units of T but sized at 8 bytes each, so 8-byte types fill the room and
    // 4-byte types use its first half.
    return reinterpret_cast<T*>(room.data());
}

template <typename T> const T* slots(const std::vector<unsigned char>& room)
{
    return reinterpret_cast<const T*>(room.data());
}

// work(T{}) for the values' type T.
template <typename Work> auto with_type(wavetools::value_type type, Work work)
{
    // The return type is deduced, so work must return the same type for each T. Value types not
    // named here are handled as int32.
    switch (type) {
    case wavetools::value_type::float32:
        return work(float{});
    case wavetools::value_type::float64:
        return work(double{});
    case wavetools::value_type::int64:
        return work(std::int64_t{});
    default:
        return work(std::int32_t{});
    }
}

template <typename T>
char* lines_of(char* out, const dump_tables& tables, const envelope_shape& shape,
               const void* const* planes, std::size_t frames, std::uint64_t position,
               envelope_part& part)
{
    const std::size_t channels = shape.channels;
    const std::uint64_t run = shape.run;
    T* s = slots<T>(part.room);
    T* const head = s;
    T* const tail = s + 2 * channels;
    T* const runs = s + 4 * channels;
    // With run 100, position 250 and 300 frames, into is 50, the head takes 50 frames, two whole
    // runs take 200, and 50 frames are left for the tail.
    const std::uint64_t into = position % run;
    // The minimum covers a block that ends inside the run it started in: all its frames are then
    // head, with no whole run and no tail.
    const std::size_t head_frames =
        into == 0 ? 0 : std::size_t(std::min<std::uint64_t>(frames, run - into));
    const std::size_t whole = std::size_t((frames - head_frames) / run);
    const std::size_t used = head_frames + whole * std::size_t(run);
    part.head_frames = head_frames;
    part.tail_frames = frames - used;
    for (std::size_t c = 0; c < channels; ++c) {
        const T* v = static_cast<const T*>(planes[c]);
        if (head_frames > 0)
            extremes_of(v, head_frames, head[2 * c], head[2 * c + 1]);
        // Planes lie most_runs apart, however many runs this block has, so whole must not exceed
        // the most_runs that make_envelope_room set.
        T* low = runs + 2 * c * part.most_runs;
        T* high = low + part.most_runs;
        for (std::size_t r = 0; r < whole; ++r)
            extremes_of(v + head_frames + r * run, std::size_t(run), low[r], high[r]);
        if (part.tail_frames > 0)
            extremes_of(v + used, part.tail_frames, tail[2 * c], tail[2 * c + 1]);
        part.planes[2 * c] = low;
        part.planes[2 * c + 1] = high;
    }
    // Each run is printed as if it were one frame of 2 * channels channels, which puts low and
    // high side by side for each channel.
    return format_frames(out, tables, shape.type, part.planes.data(), 2 * channels, whole);
}

template <typename T>
void join(envelope_carry& carry, const envelope_shape& shape, const T* extremes, std::size_t frames)
{
    T* c = slots<T>(carry.extremes);
    for (std::size_t k = 0; k < shape.channels; ++k) {
        // With no frames carried, the slots still hold the previous run's values, so they are
        // overwritten rather than widened.
        if (carry.frames == 0) {
            c[2 * k] = extremes[2 * k];
            c[2 * k + 1] = extremes[2 * k + 1];
        } else {
            widen(c[2 * k], c[2 * k + 1], extremes[2 * k]);
            widen(c[2 * k], c[2 * k + 1], extremes[2 * k + 1]);
        }
    }
    carry.frames += frames;
}

template <typename T>
bool write_carried(envelope_carry& carry, const envelope_shape& shape, const dump_tables& tables,
                   std::FILE* out)
{
    const T* c = slots<T>(carry.extremes);
    for (std::size_t p = 0; p < 2 * shape.channels; ++p)
        carry.planes[p] = c + p;
    // Reset before the write, so that the next join starts a new run.
    carry.frames = 0;
    const char* end = format_frames(carry.text.data(), tables, shape.type, carry.planes.data(),
                                    2 * shape.channels, 1);
    const std::size_t n = std::size_t(end - carry.text.data());
    return std::fwrite(carry.text.data(), 1, n, out) == n;
}

template <typename T>
bool write_part(envelope_carry& carry, const envelope_shape& shape, const dump_tables& tables,
                const envelope_part& part, const char* text, std::size_t n, std::FILE* out)
{
    const T* s = slots<T>(part.room);
    // The order here is the order of the lines: the head ends the run begun earlier, the whole
    // runs follow, and the tail opens the next. A head that does not fill its run only adds to the
    // carry.
    if (part.head_frames > 0) {
        join(carry, shape, s, part.head_frames);
        if (carry.frames == shape.run && !write_carried<T>(carry, shape, tables, out))
            return false;
    }
    if (n > 0 && std::fwrite(text, 1, n, out) != n)
        return false;
    if (part.tail_frames > 0)
        join(carry, shape, s + 2 * shape.channels, part.tail_frames);
    return true;
}

} // namespace

std::size_t envelope_text_room(const envelope_shape& shape, std::size_t frames)
{
    // 1000 frames in runs of 300 with 2 channels and 16 characters a value give 3 * 2 * 2 * 16 =
    // 192.
    return std::size_t(frames / shape.run) * 2 * shape.channels * shape.value_text;
}

bool make_envelope_room(envelope_part& part, const envelope_shape& shape, std::size_t frames)
{
    try {
        part.most_runs = std::size_t(frames / shape.run);
        // Four slots a channel serve head and tail, and two more serve each whole run: 2 channels
        // and 3 runs take (4 + 6) * 2 * 8 = 160 bytes.
        part.room.resize((4 + 2 * part.most_runs) * shape.channels * 8);
        part.planes.resize(2 * shape.channels);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool make_envelope_carry(envelope_carry& carry, const envelope_shape& shape)
{
    try {
        carry.extremes.resize(2 * shape.channels * 8);
        carry.planes.resize(2 * shape.channels);
        carry.text.resize(2 * shape.channels * shape.value_text);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

char* envelope_lines(char* out, const dump_tables& tables, const envelope_shape& shape,
                     const void* const* planes, std::size_t frames, std::uint64_t position,
                     envelope_part& part)
{
    return with_type(shape.type, [&](auto zero) {
        return lines_of<decltype(zero)>(out, tables, shape, planes, frames, position, part);
    });
}

bool write_envelope_part(envelope_carry& carry, const envelope_shape& shape,
                         const dump_tables& tables, const envelope_part& part, const char* text,
                         std::size_t n, std::FILE* out)
{
    return with_type(shape.type, [&](auto zero) {
        return write_part<decltype(zero)>(carry, shape, tables, part, text, n, out);
    });
}

bool finish_envelope(envelope_carry& carry, const envelope_shape& shape, const dump_tables& tables,
                     std::FILE* out)
{
    // Nothing is carried when the frames dumped are a multiple of the run, and that counts as
    // success without a line.
    return carry.frames == 0 || with_type(shape.type, [&](auto zero) {
               return write_carried<decltype(zero)>(carry, shape, tables, out);
           });
}
