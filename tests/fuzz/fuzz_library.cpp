// Fuzz target of the library's reader: the input is a WAV file, opened from memory as a file
// that seeks and through a read function alone (a stream); every typed read is made, the
// native one too, and seeks to frames taken from the input's own bytes. The two sources must
// give the same values.
#include "../describe_options.h"
#include "wavetools/description.hpp"
#include "wavetools/reader.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

struct view {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

long long read_view(void* user, void* buffer, std::size_t n)
{
    auto* v = static_cast<view*>(user);
    const std::size_t k = n < v->size - v->at ? n : v->size - v->at;
    if (k > 0)
        std::memcpy(buffer, v->data + v->at, k);
    v->at += k;
    return static_cast<long long>(k);
}

// Everything a reader gives as doubles, a batch of 333 frames at a time.
std::vector<double> all_of(wavetools::reader& r)
{
    std::vector<double> out;
    const std::size_t channels = r.format().channels;
    std::vector<double> batch(333 * channels);
    while (out.size() < (std::size_t{1} << 22)) {
        const std::size_t n = r.read(batch.data(), 333);
        out.insert(out.end(), batch.begin(), batch.begin() + std::ptrdiff_t(n * channels));
        if (n < 333)
            break;
    }
    return out;
}

bool same(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Data that ends before its sizes say is read as far as it goes, with partial, by a source
    // that seeks and by a stream alike, and the frames promised are the same.
    wavetools::reader_options partial;
    partial.partial = true;
    {
        wavetools::reader file = wavetools::reader::open_memory(data, size, partial);
        view v{data, size};
        wavetools::reader stream = wavetools::reader::open_io({read_view, nullptr, &v}, partial);
        if (file.is_open() != stream.is_open())
            std::abort();
        const std::vector<double> a = all_of(file);
        const std::vector<double> b = all_of(stream);
        if (!file.error() && !stream.error() &&
            (!same(a, b) || file.promised_frames() != stream.promised_frames() ||
             file.frames() != stream.frames()))
            std::abort();
    }
    wavetools::reader file = wavetools::reader::open_memory(data, size);
    view v{data, size};
    wavetools::reader stream = wavetools::reader::open_io({read_view, nullptr, &v});
    // Without partial, a file whose data ends before its sizes is refused at open, and a
    // stream of it when its end is met; the rest read alike.
    if (file.is_open() != stream.is_open() && file.error().code != wavetools::errc::data_cut_short)
        std::abort();
    const std::vector<double> b = all_of(stream);
    if (!file.is_open()) {
        if (stream.is_open() && stream.error().code != wavetools::errc::data_cut_short)
            std::abort();
        return 0;
    }
    const std::vector<double> a = all_of(file);
    if (!file.error() && !stream.error() && !same(a, b))
        std::abort();

    // Seeks to frames the input names, then reads of every type.
    const std::size_t channels = file.format().channels;
    std::vector<std::int16_t> s16(64 * channels);
    std::vector<std::int32_t> s32(64 * channels);
    std::vector<float> f32(64 * channels);
    std::vector<std::int64_t> native(64 * channels);
    const std::uint64_t frames = file.frames().value_or(0);
    for (std::size_t i = 0; i + 4 <= size && i < 64; i += 4) {
        std::uint32_t word;
        std::memcpy(&word, data + i, 4);
        const std::uint64_t at = frames > 0 ? word % (frames + 1) : 0;
        if (!file.seek(at))
            break;
        const std::size_t n = file.read(s16.data(), 64);
        if (at + n > frames || (file.seek(at) && file.read(s32.data(), 64) != n) ||
            (file.seek(at) && file.read(f32.data(), 64) != n))
            std::abort();
        // A float read is the double one rounded to float, but for 64-bit integers: rounded
        // once from the integer, where the double went through 53 bits first, they may be
        // a float's step apart.
        const bool wide = file.format().container_bytes > 4 && !file.format().native_double;
        for (std::size_t k = 0; k < n * channels && at * channels + k < a.size(); ++k) {
            const float from_double = float(a[at * channels + k]);
            const bool close = wide && (f32[k] == std::nextafter(from_double, 2.0f) ||
                                        f32[k] == std::nextafter(from_double, -2.0f));
            if (!(f32[k] == from_double || close || std::isnan(f32[k])))
                std::abort();
        }
        if (file.seek(at))
            file.read_native(native.data(), 64); // may fail for float files: an error value
        if (file.error())
            break;
    }
    wavetools::description d;
    wavetools::describe_memory(data, size, d, measuring());
    return 0;
}
