#include "classic/wave_writer.h"

#include "base/le_bytes.h"
#include "classic/wave_stuff.h"

#include <cstdlib>

#include <bit>
#include <cstring>
#include <memory>

using namespace wave_detail;

namespace
{

// One header field: its bytes as they stand in the file.
struct header_field {
    unsigned char bytes[4];
    std::size_t width;
};

header_field tag_field(const char (&tag)[5])
{
    header_field f{{}, 4};
    std::memcpy(f.bytes, tag, 4);
    return f;
}

header_field le32_field(std::int32_t v)
{
    header_field f{{}, 4};
    put_le32(f.bytes, static_cast<std::uint32_t>(v));
    return f;
}

header_field le16_field(std::int32_t v)
{
    header_field f{{}, 2};
    put_le16(f.bytes, static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu));
    return f;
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
        const float above = value > low ? value : low;
        const float inside = above < high ? above : high;
        return static_cast<std::int32_t>(value == value ? inside : 0.0f);
    } else {
        const double v = value;
        const double above = v > lowest<width> ? v : lowest<width>;
        const double inside = above < highest<width> ? above : highest<width>;
        return static_cast<std::int32_t>(v == v ? inside : 0.0);
    }
}

// Converts samples into whole samples of `width` bytes, little-endian.
template <int width> void convert(const float* samples, std::size_t n, unsigned char* p)
{
    if constexpr (width == 2 && std::endian::native == std::endian::little) {
        // The common case in vector lanes: saturated 16-bit values, then their bytes at once
        // (a little-endian host holds them in the file's order).
        constexpr std::size_t lanes = 256;
        std::int16_t values[lanes];
        for (std::size_t done = 0; done < n; done += lanes) {
            const std::size_t k = n - done < lanes ? n - done : lanes;
            for (std::size_t i = 0; i < k; ++i)
                values[i] = static_cast<std::int16_t>(sample_value<2>(samples[done + i]));
            std::memcpy(p + 2 * done, values, 2 * k);
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i, p += width) {
        const auto v = static_cast<std::uint32_t>(sample_value<width>(samples[i]));
        for (int b = 0; b < width; ++b)
            p[b] = static_cast<unsigned char>((v >> (8 * b)) & 0xFFu);
    }
}

void convert(const float* samples, std::size_t n, std::int32_t bytes_per_sample,
             unsigned char* bytes)
{
    switch (bytes_per_sample) {
    case 1:
        return convert<1>(samples, n, bytes);
    case 2:
        return convert<2>(samples, n, bytes);
    case 3:
        return convert<3>(samples, n, bytes);
    default:
        return convert<4>(samples, n, bytes);
    }
}

// Converts samples into a buffer of whole samples and hands it to the stream block by block.
bool write_samples(std::FILE* out, const float* samples, std::size_t count,
                   std::int32_t bytes_per_sample)
{
    constexpr std::size_t block_bytes = 5461 * 12;
    const std::size_t per_block = block_bytes / std::size_t(bytes_per_sample);
    unsigned char block[block_bytes];
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = count - done < per_block ? count - done : per_block;
        convert(samples + done, n, bytes_per_sample, block);
        if (std::fwrite(block, std::size_t(bytes_per_sample), n, out) != n)
            return false;
        done += n;
    }
    return true;
}

// Whether a file of count samples fits the 32-bit RIFF size: data and 36 header bytes.
bool fits_riff(std::int32_t count, std::int32_t bits_per_sample)
{
    const std::int64_t data_size = std::int64_t{bits_per_sample / 8} * count;
    return data_size + 36 <= std::int64_t{0xFFFFFFFF};
}

} // namespace

std::int32_t begin_wave_stream(wave_writer& w, std::FILE* out, std::int32_t count,
                               std::int32_t sample_rate, std::int32_t bits_per_sample)
{
    w.out = out;
    w.bytes_per_sample = bits_per_sample / 8;
    w.left = count;
    if (bits_per_sample < 0 || bits_per_sample > 39 || !fits_riff(count, bits_per_sample))
        return w.status = wave_write_bad_argument;
    constexpr std::int32_t channels = 1;
    const std::int32_t byte_per_bloc = (channels * bits_per_sample) / 8;
    const std::int32_t data_size = wrap32(std::int64_t{byte_per_bloc} * count);
    // The RIFF size counts what follows its own 8 bytes: the whole file less 8.
    const std::int32_t file_size = wrap32(std::int64_t{data_size} + 36);
    const std::int32_t byte_per_sec = wrap32(std::int64_t{sample_rate} * byte_per_bloc);

    const header_field header[] = {
        tag_field("RIFF"),
        le32_field(file_size),
        tag_field("WAVE"),
        tag_field("fmt "),
        le32_field(16),
        le16_field(1),
        le16_field(channels),
        le32_field(sample_rate),
        le32_field(byte_per_sec),
        le16_field(byte_per_bloc),
        le16_field(bits_per_sample),
        tag_field("data"),
        le32_field(data_size),
    };
    std::int32_t status = wave_write_riff_tag;
    for (const header_field& field : header) {
        if (std::fwrite(field.bytes, 1, field.width, out) != field.width)
            return w.status = status;
        ++status;
    }
    return w.status = wave_write_ok;
}

std::int32_t begin_wave_file(wave_writer& w, const char* path, std::int32_t count,
                             std::int32_t sample_rate, std::int32_t bits_per_sample)
{
    if (path == nullptr || bits_per_sample < 0 || bits_per_sample > 39 ||
        !fits_riff(count, bits_per_sample))
        return w.status = wave_write_bad_argument;
    w.owned.reset(open_output(path, w.pending));
    if (!w.owned) {
        std::fprintf(stderr, "could not open file %s to save wav", path);
        return w.status = wave_write_open_failed;
    }
    return begin_wave_stream(w, w.owned.get(), count, sample_rate, bits_per_sample);
}

std::int32_t write_wave_samples(wave_writer& w, const float* samples, std::size_t n)
{
    if (w.status != wave_write_ok)
        return w.status;
    const std::size_t taken = std::int64_t(n) < w.left ? n : std::size_t(w.left);
    w.left -= std::int64_t(taken);
    if (w.bytes_per_sample > 0 && taken > 0 &&
        !write_samples(w.out, samples, taken, w.bytes_per_sample))
        w.status = wave_write_sample_short;
    return w.status;
}

void convert_wave_samples(const float* samples, std::size_t n, std::int32_t bytes_per_sample,
                          unsigned char* bytes)
{
    if (bytes_per_sample > 0)
        convert(samples, n, bytes_per_sample, bytes);
}

std::int32_t write_wave_bytes(wave_writer& w, const unsigned char* bytes, std::size_t n)
{
    if (w.status != wave_write_ok)
        return w.status;
    const std::size_t taken = std::int64_t(n) < w.left ? n : std::size_t(w.left);
    w.left -= std::int64_t(taken);
    const std::size_t width = std::size_t(w.bytes_per_sample);
    if (width > 0 && taken > 0 && std::fwrite(bytes, width, taken, w.out) != taken)
        w.status = wave_write_sample_short;
    return w.status;
}

std::int32_t end_wave(wave_writer& w)
{
    if (w.out != nullptr && w.status == wave_write_ok &&
        (std::fflush(w.out) != 0 || std::ferror(w.out)))
        w.status = wave_write_close_failed;
    if (w.owned && std::fclose(w.owned.release()) != 0 && w.status == wave_write_ok)
        w.status = wave_write_close_failed;
    if (w.status != wave_write_ok)
        discard_output(w.pending);
    else if (!put_output_in_place(w.pending))
        w.status = wave_write_close_failed;
    return w.status;
}

void abandon_wave(wave_writer& w)
{
    w.owned.reset();
    discard_output(w.pending);
}

std::int32_t write_wave_stream(std::FILE* out, const float* samples, std::int32_t count,
                               std::int32_t sample_rate, std::int32_t bits_per_sample)
{
    wave_writer w;
    if (begin_wave_stream(w, out, count, sample_rate, bits_per_sample) == wave_write_ok &&
        count > 0)
        write_wave_samples(w, samples, std::size_t(count));
    return end_wave(w);
}

std::int32_t save_wave_from_array(const float* samples, std::int32_t count, const char* path,
                                  std::int32_t sample_rate, std::int32_t bits_per_sample)
{
    if (samples == nullptr)
        return wave_write_bad_argument;
    wave_writer w;
    if (begin_wave_file(w, path, count, sample_rate, bits_per_sample) == wave_write_ok && count > 0)
        write_wave_samples(w, samples, std::size_t(count));
    return end_wave(w);
}
