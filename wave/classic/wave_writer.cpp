// An array written as a mono integer-PCM WAV file through the public writer: the values
// truncated and saturated at their width here, the header and the bytes the writer's.
#include "classic/wave_stuff.h"
#include "terminal/reader_words.h"
#include "wavetools/writer.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

namespace
{

// Where each of the 44-byte header's thirteen fields starts, in file order.
constexpr std::uint64_t field_starts[] = {0, 4, 8, 12, 16, 20, 22, 24, 28, 32, 34, 36, 40};
constexpr std::uint64_t header_bytes = 44;

std::optional<wavetools::sample_format> format_of(std::int32_t bits_per_sample)
{
    switch (bits_per_sample) {
    case 8:
        return wavetools::sample_format::pcm_u8;
    case 16:
        return wavetools::sample_format::pcm_16;
    case 24:
        return wavetools::sample_format::pcm_24;
    case 32:
        return wavetools::sample_format::pcm_32;
    default:
        return std::nullopt;
    }
}

// Whether the arguments make a file the writer writes with the 44-byte header: a known width,
// a rate, and data whose size fits the 32-bit RIFF size with the header's 36 bytes after it.
bool writable(std::int32_t count, std::int32_t sample_rate, std::int32_t bits_per_sample)
{
    const std::int64_t data_size = std::int64_t{bits_per_sample / 8} * count;
    return count >= 0 && sample_rate != 0 && format_of(bits_per_sample) &&
           data_size + (data_size & 1) + 36 <= std::int64_t{0xFFFFFFFF};
}

// The range a sample of the given width can hold. One byte is unsigned, as readers take it.
template <int width>
constexpr double lowest = width == 1 ? 0.0 : -double(std::int64_t{1} << (8 * width - 1));
template <int width>
constexpr double highest = width == 1 ? 255.0 : double((std::int64_t{1} << (8 * width - 1)) - 1);

// Truncation toward zero, saturated at the range; not a number gives 0. Written as selects,
// without branches; the ranges of 1 and 2 bytes are floats, so those compare as floats.
template <int width> std::int32_t sample_value(float value)
{
    if constexpr (width <= 2) {
        constexpr float low = float(lowest<width>);
        constexpr float high = float(highest<width>);
        // A NaN fails value > low and so becomes low here; the value == value test at the end is
        // what turns it into 0. At width 2, -40000 becomes -32768 and 1.9 becomes 1.
        const float above = value > low ? value : low;
        const float inside = above < high ? above : high;
        return static_cast<std::int32_t>(value == value ? inside : 0.0f);
    } else {
        // 2147483647 has no exact float: it would round up to 2147483648, and casting that to
        // int32 is undefined. A double holds both ends exactly.
        const double v = value;
        const double above = v > lowest<width> ? v : lowest<width>;
        const double inside = above < highest<width> ? above : highest<width>;
        return static_cast<std::int32_t>(v == v ? inside : 0.0);
    }
}

// The values as the writer's 32-bit integers, whose top bits it keeps: each sample's value
// shifted up to the top of 32 bits (one byte's offset by 128, as the writer adds it back).
template <int width> void to_writer_ints(const float* samples, std::size_t n, std::int32_t* out)
{
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t v = sample_value<width>(samples[i]);
        if constexpr (width == 1)
            out[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(v - 128) << 24);
        else if constexpr (width < 4)
            out[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << (32 - 8 * width));
        else
            out[i] = v;
    }
}

void to_writer_ints(const float* samples, std::size_t n, std::int32_t bits, std::int32_t* out)
{
    switch (bits) {
    case 8:
        return to_writer_ints<1>(samples, n, out);
    case 16:
        return to_writer_ints<2>(samples, n, out);
    case 24:
        return to_writer_ints<3>(samples, n, out);
    default:
        return to_writer_ints<4>(samples, n, out);
    }
}

// The status of the writer's failure: the header field or the sample where the output stopped
// taking bytes, or the end, where its last bytes were flushed or the file closed or put in
// place.
std::int32_t status_of(const wavetools::error& e, std::uint64_t data_bytes)
{
    if (e.what != wavetools::fault::write_error || e.offset >= header_bytes + data_bytes)
        return wave_write_close_failed;
    if (e.offset >= header_bytes)
        return wave_write_sample_short;
    std::int32_t field = 0;
    while (field + 1 < std::int32_t(std::size(field_starts)) && field_starts[field + 1] <= e.offset)
        ++field;
    return wave_write_riff_tag + field;
}

wavetools::writer_options options_of(std::int32_t count, std::int32_t sample_rate,
                                     std::int32_t bits_per_sample)
{
    wavetools::writer_options o;
    o.channels = 1;
    o.rate = static_cast<std::uint32_t>(sample_rate); // as the field holds it
    o.format = *format_of(bits_per_sample);
    o.frames = std::uint64_t(count);
    return o;
}

// The samples through an open writer, then its end.
std::int32_t write_all(wavetools::writer& w, const float* samples, std::int32_t count,
                       std::int32_t bits_per_sample)
{
    constexpr std::size_t block = 8192;
    std::int32_t ints[block];
    for (std::size_t done = 0; w.is_open() && done < std::size_t(count);) {
        const std::size_t n = std::min(block, std::size_t(count) - done);
        to_writer_ints(samples + done, n, bits_per_sample, ints);
        if (!w.write(ints, n))
            break;
        done += n;
    }
    if (w.finish())
        return wave_write_ok;
    return status_of(w.error(), std::uint64_t(bits_per_sample / 8) * std::uint64_t(count));
}

} // namespace

std::int32_t write_wave_stream(std::FILE* out, const float* samples, std::int32_t count,
                               std::int32_t sample_rate, std::int32_t bits_per_sample)
{
    if (out == nullptr || samples == nullptr || !writable(count, sample_rate, bits_per_sample))
        return wave_write_bad_argument;
    wavetools::writer w =
        wavetools::writer::create_file(out, options_of(count, sample_rate, bits_per_sample));
    return write_all(w, samples, count, bits_per_sample);
}

std::int32_t save_wave_from_array(const float* samples, std::int32_t count, const char* path,
                                  std::int32_t sample_rate, std::int32_t bits_per_sample)
{
    if (path == nullptr || samples == nullptr || !writable(count, sample_rate, bits_per_sample))
        return wave_write_bad_argument;
    wavetools::writer w =
        wavetools::writer::create(path, options_of(count, sample_rate, bits_per_sample));
    if (w.error().code == wavetools::errc::open_failed) {
        std::fputs(save_open_failure(path).c_str(), stderr);
        return wave_write_open_failed;
    }
    return write_all(w, samples, count, bits_per_sample);
}
