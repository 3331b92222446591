#include "signal_peaks.h"

#include "loudness.h"
#include "peak_scan.h"
#include "wave_file.h"

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

namespace wave_detail
{

namespace
{

// The threads that measure: WAVETOOLS_THREADS where it is set to a number from 1 to 64, else
// the CPUs this process may run on, at most 8.
std::size_t measuring_threads()
{
    if (const char* set = std::getenv("WAVETOOLS_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(set, &end, 10);
        if (end != set && n >= 1 && n <= 64)
            return std::size_t(n);
    }
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0)
        return 1;
    return std::size_t(std::clamp(CPU_COUNT(&cpus), 1, 8));
}

// A stretch of the frames measured, which one thread scans and meters: its own frames, and the
// `lead` frames before them that set the K filter going, a plane of values a channel.
struct stretch {
    std::uint64_t first = 0; // its first frame of its own, counted in the data
    std::size_t lead = 0;
    std::size_t frames = 0;
    std::vector<unsigned char> planes;
    std::vector<peak_search> search; // what it found, a channel each
    stretch_loudness loudness;
    std::vector<double> scaled; // room for one channel's samples of full scale 1.0
};

struct stretch_plan {
    const wave_reader& r;
    level_scale scale;
    const loudness_meter* meter; // null: no loudness
    bool levels;
    std::uint64_t first_frame; // of the slice
    std::size_t own;           // frames a stretch holds, but the last
    std::size_t most_lead;     // frames before them that the K filter runs over first
    std::size_t plane_bytes;
};

unsigned char* plane_of(stretch& s, const stretch_plan& p, std::size_t c)
{
    return s.planes.data() + c * p.plane_bytes;
}

void measure_stretch(stretch& s, const stretch_plan& p)
{
    const std::size_t vb = value_bytes(p.r.type);
    s.search.assign(p.r.channels, peak_search{});
    if (p.meter != nullptr)
        start_stretch(*p.meter, s.first - p.first_frame, s.frames, s.loudness);
    const std::size_t pad = p.meter != nullptr ? p.meter->taps_per_phase : 0;
    for (std::uint32_t c = 0; c < p.r.channels; ++c) {
        peak_search& found = s.search[c];
        found.peak.channel = c;
        found.peak.type = p.r.type;
        const unsigned char* plane = plane_of(s, p, c);
        scan_values(found, p.r, p.scale, plane + s.lead * vb, s.frames, s.first, p.levels);
        if (p.meter == nullptr)
            continue;
        // Zeros stand before the slice for the oversampling's taps.
        std::fill(s.scaled.begin(), s.scaled.begin() + std::ptrdiff_t(pad), 0.0);
        scaled_values(p.r, p.scale, plane, s.lead + s.frames, s.scaled.data() + pad);
        meter_stretch(*p.meter, c, s.scaled.data() + pad + s.lead, s.lead, s.frames, s.loudness,
                      s.first - p.first_frame);
    }
}

// Measures the stretches, one a thread (the calling one among them, and it alone where no
// thread can be had), and joins what they found, in order.
void measure_stretches(std::vector<stretch>& stretches, std::size_t count, const stretch_plan& p,
                       std::vector<peak_search>& search, loudness_meter* meter)
{
    std::vector<std::thread> threads;
    for (std::size_t k = 1; k < count; ++k) {
        try {
            threads.emplace_back([&stretches, &p, k] { measure_stretch(stretches[k], p); });
        } catch (const std::exception&) {
            measure_stretch(stretches[k], p);
        }
    }
    measure_stretch(stretches[0], p);
    for (std::thread& t : threads)
        t.join();
    for (std::size_t k = 0; k < count; ++k) {
        for (std::uint32_t c = 0; c < p.r.channels; ++c)
            join_search(search[c], stretches[k].search[c]);
        if (meter != nullptr)
            join_stretch(*meter, stretches[k].loudness);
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
    const std::size_t channels = r.channels;
    const std::size_t vb = value_bytes(r.type);
    // Stretches of about 2^18 values, each with a quarter of a second before it for the K
    // filter, whose response to what came before has died away within double precision by
    // then (its slowest poles stand near 38 Hz, a time constant of 4 ms). Their edges depend
    // on the slice alone, so that every thread count, and a stream, give the same figures.
    const std::size_t pad = loudness ? meter.taps_per_phase : 0;
    const std::size_t most_lead = loudness ? std::max<std::size_t>(r.rate / 4, pad) : 0;
    const std::size_t own =
        std::max({(std::size_t{1} << 18) / channels, 4 * most_lead, std::size_t{1}});
    const stretch_plan plan{
        r,   scale_of(r), loudness ? &meter : nullptr, levels != nullptr, first_frame,
        own, most_lead,   (most_lead + own) * vb};
    // As many threads as 64 MiB of stretches allow, one at least.
    const std::size_t stretch_bytes = channels * plan.plane_bytes + (pad + most_lead + own) * 8;
    const std::size_t threads = std::max<std::size_t>(
        1, std::min(measuring_threads(), (std::size_t{64} << 20) / stretch_bytes));
    std::vector<stretch> stretches;
    std::vector<peak_search> search(channels);
    const std::size_t most = units_per_read(r);
    const std::size_t block_plane = most * r.frames_per_unit * vb;
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[most * r.unit_bytes]);
    std::unique_ptr<unsigned char[]> values(
        new (std::nothrow) unsigned char[channels * block_plane]);
    try {
        stretches.resize(threads);
    } catch (const std::bad_alloc&) {
        block.reset();
    }
    if (!block || !values) {
        report_no_memory(r.voice);
        return false;
    }
    for (std::uint32_t c = 0; c < channels; ++c) {
        search[c].peak.channel = c;
        search[c].peak.type = r.type;
    }
    // The room of a stretch, had when it is first filled.
    const auto room = [&](stretch& s) {
        if (!s.planes.empty())
            return true;
        try {
            s.planes.resize(channels * plan.plane_bytes);
            if (loudness)
                s.scaled.resize(pad + most_lead + own);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    };
    // The stretch being filled, and the next after it, its lead the last frames of this one:
    // once every stretch is full, they are measured together.
    std::size_t filling = 0;
    stretches[0].first = first_frame;
    const auto start_next = [&] {
        stretch& done = stretches[filling];
        const std::size_t held = done.lead + done.frames;
        const std::size_t lead = std::min(most_lead, held);
        const std::uint64_t first = done.first + done.frames;
        if (filling + 1 == threads) {
            measure_stretches(stretches, threads, plan, search, loudness ? &meter : nullptr);
            filling = 0;
        } else {
            ++filling;
        }
        stretch& s = stretches[filling];
        if (!room(s))
            return false;
        for (std::size_t c = 0; c < channels; ++c)
            std::memmove(plane_of(s, plan, c), plane_of(done, plan, c) + (held - lead) * vb,
                         lead * vb);
        s.first = first;
        s.lead = lead;
        s.frames = 0;
        return true;
    };
    // `count` frames of every channel, channel c's at from + c x block_plane.
    const auto append = [&](const unsigned char* from, std::size_t count) {
        for (std::size_t done = 0; done < count;) {
            stretch& s = stretches[filling];
            const std::size_t take = std::min(count - done, own - s.frames);
            for (std::size_t c = 0; c < channels; ++c)
                std::memcpy(plane_of(s, plan, c) + (s.lead + s.frames) * vb,
                            from + c * block_plane + done * vb, take * vb);
            s.frames += take;
            done += take;
            if (s.frames == own && !start_next())
                return false;
        }
        return true;
    };
    // The frames [from, from + n) of the values decoded, those inside [first_frame, end_frame).
    const auto append_inside = [&](std::uint64_t from, std::size_t n) {
        const std::uint64_t lo = std::max(from, first_frame);
        const std::uint64_t hi = std::min(from + n, end_frame);
        return lo >= hi || append(values.get() + (lo - from) * vb, std::size_t(hi - lo));
    };
    if (!room(stretches[0])) {
        report_no_memory(r.voice);
        return false;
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
    // Past the frames looked at, a regular file is left; a stream is read to its end, for its
    // count.
    bool held = true;
    while (held && (frames < end_frame || !r.count_known)) {
        const std::size_t n = read_wave_units(r, block.get(), most);
        if (n == 0)
            break;
        const std::uint64_t block_frames = std::uint64_t{n} * r.frames_per_unit;
        const bool inside = frames < end_frame && frames + block_frames > first_frame;
        if (inside || r.state)
            for (std::uint32_t c = 0; c < channels; ++c)
                decode_wave_units(r, block.get(), n, r.unit_bytes, c,
                                  values.get() + c * block_plane);
        if (inside)
            held = append_inside(frames, std::size_t(block_frames));
        frames += block_frames;
    }
    if (r.failed)
        return false;
    if (held && frames < end_frame) {
        std::size_t n = 0;
        for (std::uint32_t c = 0; c < channels; ++c)
            n = decode_wave_tail(r, c, values.get() + c * block_plane);
        held = append_inside(frames, n);
    }
    if (!held) {
        report_no_memory(r.voice);
        return false;
    }
    const std::size_t count = filling + (stretches[filling].frames > 0 ? 1 : 0);
    if (count > 0)
        measure_stretches(stretches, count, plan, search, loudness ? &meter : nullptr);
    for (const peak_search& s : search) {
        peaks.push_back(finished_peak(s, plan.scale));
        if (levels != nullptr)
            levels->levels.push_back(finished_levels(s, plan.scale));
    }
    if (loudness) {
        const std::uint64_t measured =
            search.empty() ? 0 : search[0].count; // every channel has as many frames
        levels->loudness = finish_loudness(meter, measured);
    }
    return true;
}

} // namespace wave_detail
