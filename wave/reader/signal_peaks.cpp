#include "signal_peaks.h"

#include "codecs.h"
#include "loudness.h"
#include "wave_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace wave_detail
{

namespace
{

// The full scale of a format's samples: 32767 for 16 bits and the codecs of 16-bit values,
// 2^(bits - 1) - 1 for other integers (of their container), 127 about 128 for 8 bits, 1 for
// floats.
double full_scale(const wave_reader& r)
{
    if (r.type == sample_type::float32 || r.type == sample_type::float64)
        return 1.0;
    if (reads_blocks(r) || r.encoding->format == format_mu_law ||
        r.encoding->format == format_a_law)
        return 32767.0;
    if (r.container == 1)
        return 127.0;
    return std::ldexp(1.0, int(8 * r.container) - 1) - 1.0;
}

// The magnitude of integer sample v (8-bit ones about 128), exact in 64 bits.
std::uint64_t magnitude(std::int64_t v, bool unsigned_bytes)
{
    if (unsigned_bytes)
        v -= 128;
    return v < 0 ? std::uint64_t(-(v + 1)) + 1 : std::uint64_t(v);
}

struct peak_search {
    signal_peak peak;
    std::uint64_t best = 0; // integers
    double best_real = -1;  // floats
    // The levels: sums about the format's zero, and the samples at its extremes.
    double sum = 0;
    double sum_squares = 0;
    std::uint64_t count = 0;
    std::uint64_t clipped = 0;
};

// A sample's value about the format's zero, in its units, as a double.
double value_at(const wave_reader& r, const unsigned char* values, std::size_t i,
                bool unsigned_bytes)
{
    switch (r.type) {
    case sample_type::float32: {
        float f = 0;
        std::memcpy(&f, values + 4 * i, 4);
        return f;
    }
    case sample_type::float64: {
        double v = 0;
        std::memcpy(&v, values + 8 * i, 8);
        return v;
    }
    case sample_type::int64: {
        std::int64_t v = 0;
        std::memcpy(&v, values + 8 * i, 8);
        return double(v);
    }
    default: {
        std::int32_t w = 0;
        std::memcpy(&w, values + 4 * i, 4);
        return double(unsigned_bytes ? w - 128 : w);
    }
    }
}

// The format's extreme values about its zero, and what divides a value to full scale 1.0 for
// the loudness: 2^(bits - 1) of the container, 32768 for the codecs of 16-bit values, 1 for
// floats.
struct level_scale {
    double lowest;
    double highest;
    double unit;
    bool real;
};

level_scale scale_of(const wave_reader& r)
{
    if (r.type == sample_type::float32 || r.type == sample_type::float64)
        return {-1.0, 1.0, 1.0, true};
    const bool sixteen = reads_blocks(r) || r.encoding->format == format_mu_law ||
                         r.encoding->format == format_a_law;
    const double unit = std::ldexp(1.0, sixteen ? 15 : int(8 * r.container) - 1);
    return {-unit, unit - 1, unit, false};
}

// The levels and the loudness of n values of channel c from frame `first` of the slice.
void measure(peak_search& s, loudness_meter* meter, std::vector<double>& scaled,
             const wave_reader& r, const level_scale& scale, std::uint32_t c,
             const unsigned char* values, std::size_t n, std::uint64_t first)
{
    const bool unsigned_bytes = holds_unsigned_bytes(r);
    scaled.resize(n);
    double sum = 0;
    double squares = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = value_at(r, values, i, unsigned_bytes);
        sum += v;
        squares += v * v;
        if (scale.real ? std::fabs(v) > 1.0 : v <= scale.lowest || v >= scale.highest)
            ++s.clipped;
        scaled[i] = v / scale.unit;
    }
    s.sum += sum;
    s.sum_squares += squares;
    s.count += n;
    if (meter != nullptr)
        meter_channel(*meter, c, scaled.data(), n, first);
}

void scan(peak_search& s, const wave_reader& r, const unsigned char* values, std::size_t n,
          std::uint64_t first_frame)
{
    const bool unsigned_bytes = holds_unsigned_bytes(r);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t frame = first_frame + i;
        switch (r.type) {
        case sample_type::float32:
        case sample_type::float64: {
            double v = 0;
            if (r.type == sample_type::float32) {
                float f = 0;
                std::memcpy(&f, values + 4 * i, 4);
                v = f;
            } else {
                std::memcpy(&v, values + 8 * i, 8);
            }
            // NaN has no magnitude: the first one stands for a channel of nothing else,
            // and the first sample that is a number takes its place.
            if (std::isnan(v) ? !s.peak.found : std::fabs(v) > s.best_real) {
                s.best_real = std::isnan(v) ? -1 : std::fabs(v);
                s.peak.real = v;
                s.peak.frame = frame;
                s.peak.found = true;
            }
            break;
        }
        default: {
            std::int64_t v = 0;
            if (r.type == sample_type::int64) {
                std::memcpy(&v, values + 8 * i, 8);
            } else {
                std::int32_t w = 0;
                std::memcpy(&w, values + 4 * i, 4);
                v = w;
            }
            const std::uint64_t m = magnitude(v, unsigned_bytes);
            if (!s.peak.found || m > s.best) {
                s.best = m;
                s.peak.integer = v;
                s.peak.frame = frame;
                s.peak.found = true;
            }
        }
        }
    }
}

} // namespace

bool find_signal_peaks(wave_reader& r, std::vector<signal_peak>& peaks, std::uint64_t first_frame,
                       std::uint64_t end_frame, wave_description* levels)
{
    // The K filter's shelf stands at 1.7 kHz: the loudness is measured from 4000 Hz on.
    const bool loudness = levels != nullptr && r.rate >= lowest_loudness_rate;
    loudness_meter meter;
    if (loudness)
        meter = make_loudness_meter(r.rate, r.channels, r.extensible_fields ? r.channel_mask : 0);
    const level_scale units = scale_of(r);
    std::vector<double> scaled;
    const std::size_t most = units_per_read(r);
    const std::size_t plane = most * r.frames_per_unit * value_bytes(r.type);
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[most * r.unit_bytes]);
    std::unique_ptr<unsigned char[]> values(new (std::nothrow) unsigned char[plane]);
    if (!block || !values) {
        report_no_memory(r.voice);
        return false;
    }
    std::vector<peak_search> search(r.channels);
    for (std::uint32_t c = 0; c < r.channels; ++c) {
        search[c].peak.channel = c;
        search[c].peak.type = r.type;
    }
    // A regular file's units before the frames looked at are not read, but where the codec
    // carries a state from block to block.
    std::uint64_t frames = 0;
    const std::uint64_t skipped = first_frame / r.frames_per_unit;
    if (r.count_known && r.data_at >= 0 && !r.state && skipped > 0 && skipped <= r.units &&
        fseeko(r.file, off_t(std::uint64_t(r.data_at) + skipped * r.unit_bytes), SEEK_SET) == 0) {
        r.units_read = skipped;
        r.offset += skipped * r.unit_bytes;
        frames = skipped * r.frames_per_unit;
    }
    // The frames of values [from, from + n) inside [first_frame, end_frame), scanned.
    const auto scan_inside = [&](peak_search& s, const unsigned char* v, std::size_t n,
                                 std::uint64_t from) {
        const std::uint64_t lo = std::max(from, first_frame);
        const std::uint64_t hi = std::min(from + n, end_frame);
        if (lo >= hi)
            return;
        const unsigned char* inside = v + (lo - from) * value_bytes(r.type);
        scan(s, r, inside, std::size_t(hi - lo), lo);
        if (levels != nullptr)
            measure(s, loudness ? &meter : nullptr, scaled, r, units, s.peak.channel, inside,
                    std::size_t(hi - lo), lo - first_frame);
    };
    // A block codec's channels are decoded from the whole block, one after the other, but a
    // codec with a state has one channel. Past the frames looked at, a regular file is left;
    // a stream is read to its end, for its count.
    while (frames < end_frame || !r.count_known) {
        const std::size_t n = read_wave_units(r, block.get(), most);
        if (n == 0)
            break;
        const std::uint64_t block_frames = std::uint64_t{n} * r.frames_per_unit;
        if (frames < end_frame && frames + block_frames > first_frame)
            for (std::uint32_t c = 0; c < r.channels; ++c) {
                decode_wave_units(r, block.get(), n, r.unit_bytes, c, values.get());
                scan_inside(search[c], values.get(), n * r.frames_per_unit, frames);
            }
        else if (r.state)
            for (std::uint32_t c = 0; c < r.channels; ++c)
                decode_wave_units(r, block.get(), n, r.unit_bytes, c, values.get());
        frames += block_frames;
    }
    if (r.failed)
        return false;
    for (std::uint32_t c = 0; c < r.channels && frames < end_frame; ++c) {
        const std::size_t n = decode_wave_tail(r, c, values.get());
        scan_inside(search[c], values.get(), n, frames);
    }
    const double scale = full_scale(r);
    const bool unsigned_bytes = holds_unsigned_bytes(r);
    for (peak_search& s : search) {
        const bool real = r.type == sample_type::float32 || r.type == sample_type::float64;
        const double m =
            real ? std::fabs(s.peak.real) : double(magnitude(s.peak.integer, unsigned_bytes));
        s.peak.dbfs = std::isnan(m)           ? m
                      : s.peak.found && m > 0 ? 20.0 * std::log10(m / scale)
                                              : -HUGE_VAL;
        peaks.push_back(s.peak);
        if (levels == nullptr)
            continue;
        wavetools::channel_levels l;
        l.channel = s.peak.channel;
        const double n = s.count > 0 ? double(s.count) : 1.0;
        l.dc = s.sum / n;
        l.rms = std::sqrt(s.sum_squares / n);
        const auto db = [scale](double v) {
            return v != 0 ? 20.0 * std::log10(std::fabs(v) / scale) : -HUGE_VAL;
        };
        l.rms_dbfs = db(l.rms);
        l.dc_dbfs = db(l.dc);
        l.clipped = s.clipped;
        levels->levels.push_back(l);
    }
    if (loudness) {
        const std::uint64_t measured =
            search.empty() ? 0 : search[0].count; // every channel has as many frames
        levels->loudness = finish_loudness(meter, measured);
    }
    return true;
}

} // namespace wave_detail
