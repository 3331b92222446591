#include "analysis/signal_peaks.h"

#include "analysis/loudness.h"
#include "analysis/peak_scan.h"
#include "analysis/stretch_pool.h"
#include "io/wave_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace wave_detail
{

namespace
{

// The most bytes of stretches in flight.
constexpr std::size_t stretches_room = std::size_t{16} << 20;

} // namespace

bool find_signal_peaks(wave_reader& r, std::vector<signal_peak>& peaks, std::uint64_t first_frame,
                       std::uint64_t end_frame, wave_description* levels, std::size_t threads_asked)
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
    // Where a stretch and its lead would pass 16 MiB (hundreds of channels), the filter's state
    // is carried from stretch to stretch instead, on one thread, and the lead only holds the
    // samples the oversampling looks back at.
    const std::size_t pad = loudness ? meter.taps_per_phase : 0;
    const bool carry =
        loudness && channels * 5 * std::max<std::size_t>(r.rate / 4, pad) * vb > (16u << 20);
    const std::size_t most_lead = !loudness ? 0
                                  : carry   ? pad
                                            : std::max<std::size_t>(r.rate / 4, pad);
    const std::size_t own = std::max({(std::size_t{1} << 18) / std::max<std::size_t>(channels, 1),
                                      carry ? 0 : 2 * most_lead, std::size_t{1}});
    std::vector<double> carried_state(carry ? 4 * channels : 0, 0.0);
    const bool raw = r.frames_per_unit == 1 && !r.state;
    const stretch_plan plan{r,
                            scale_of(r),
                            loudness ? &meter : nullptr,
                            levels != nullptr,
                            first_frame,
                            own,
                            most_lead,
                            (most_lead + own) * vb,
                            raw,
                            carry ? carried_state.data() : nullptr};
    const std::size_t unit_bytes = r.unit_bytes;
    // As many threads as 16 MiB of stretches in flight allow (two more stretches than threads),
    // one at least: with the blocks read and the threads' stacks, the measure stays within
    // 32 MiB at any thread count, as the dump does.
    const std::size_t stretch_bytes =
        channels * plan.plane_bytes + (raw ? (most_lead + own) * unit_bytes : 0);
    const std::size_t slots = stretch_bytes > 0 ? stretches_room / stretch_bytes : 0;
    const std::size_t threads =
        carry ? 1 : std::min(std::max<std::size_t>(threads_asked, 1), slots > 3 ? slots - 2 : 1);
    std::vector<peak_search> search(channels);
    for (std::uint32_t c = 0; c < channels; ++c) {
        search[c].peak.channel = c;
        search[c].peak.type = r.type;
    }
    const std::size_t most = units_per_read(r);
    const std::size_t block_plane = most * r.frames_per_unit * vb;
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[most * r.unit_bytes]);
    std::unique_ptr<unsigned char[]> values(
        new (std::nothrow) unsigned char[channels * block_plane]);
    if (!block || !values) {
        raise_no_memory(r.voice);
        return false;
    }
    // One thread alone measures as it reads.
    stretch_pool pool(plan, threads > 1 ? threads : 0, [&](const stretch& s) {
        for (std::uint32_t c = 0; c < channels; ++c)
            join_search(search[c], s.search[c]);
        if (loudness)
            join_stretch(meter, s.loudness);
    });
    // The stretch being filled; once full, it is measured, and the next takes its lead from
    // its last frames.
    stretch* filling = pool.take();
    if (filling == nullptr) {
        raise_no_memory(r.voice);
        return false;
    }
    filling->first = first_frame;
    // What a stretch is filled with: raw units, one plane of them; or each channel's values, a
    // plane each. Channel c's from the values decoded stand at c x block_plane.
    const std::size_t planes = raw ? 1 : channels;
    const std::size_t frame_bytes = raw ? unit_bytes : vb;
    const auto plane = [&](stretch& s, std::size_t p) {
        return raw ? s.raw.data() : plane_of(s, plan, p);
    };
    const auto start_next = [&] {
        stretch& done = *filling;
        const std::size_t held = done.lead + done.frames;
        const std::size_t lead = std::min(most_lead, held);
        pool.measure(done);
        filling = pool.take();
        if (filling == nullptr)
            return false;
        for (std::size_t p = 0; p < planes; ++p)
            std::memcpy(plane(*filling, p), plane(done, p) + (held - lead) * frame_bytes,
                        lead * frame_bytes);
        filling->first = done.first + done.frames;
        filling->lead = lead;
        return true;
    };
    // `count` frames, plane p's at from + p x block_plane.
    const auto append = [&](const unsigned char* from, std::size_t count) {
        for (std::size_t done = 0; done < count;) {
            stretch& s = *filling;
            const std::size_t take = std::min(count - done, own - s.frames);
            for (std::size_t p = 0; p < planes; ++p)
                std::memcpy(plane(s, p) + (s.lead + s.frames) * frame_bytes,
                            from + p * block_plane + done * frame_bytes, take * frame_bytes);
            s.frames += take;
            done += take;
            if (s.frames == own && !start_next())
                return false;
        }
        return true;
    };
    // The frames [from, from + n) at `at` (raw units, or the values decoded), those inside
    // [first_frame, end_frame).
    const auto append_inside = [&](const unsigned char* at, std::uint64_t from, std::size_t n) {
        const std::uint64_t lo = std::max(from, first_frame);
        const std::uint64_t hi = std::min(from + n, end_frame);
        return lo >= hi || append(at + (lo - from) * frame_bytes, std::size_t(hi - lo));
    };
    // A regular file's units before the frames looked at are not read, but where the codec
    // carries a state from block to block.
    std::uint64_t frames = 0;
    const std::uint64_t skipped = first_frame / r.frames_per_unit;
    if (r.count_known && r.data_at >= 0 && !r.state && skipped > 0 && skipped <= r.units &&
        stream_seek(r.input, std::uint64_t(r.data_at) + skipped * r.unit_bytes)) {
        r.units_read = skipped;
        r.offset += skipped * r.unit_bytes;
        frames = skipped * r.frames_per_unit;
    }
    // Past the frames looked at, a regular file is left; a stream is read to its end, for its
    // count.
    bool held = true;
    while (held && raw && (frames < end_frame || !r.count_known)) {
        // Units of the slice are read straight into the stretch, the rest aside.
        stretch& s = *filling;
        const bool in_slice = frames >= first_frame && frames < end_frame;
        const std::size_t room =
            in_slice
                ? std::size_t(std::min<std::uint64_t>({most, own - s.frames, end_frame - frames}))
                : most;
        unsigned char* to =
            in_slice ? s.raw.data() + (s.lead + s.frames) * unit_bytes : block.get();
        const std::size_t n = read_wave_units(r, to, room);
        if (n == 0)
            break;
        if (in_slice) {
            s.frames += n;
            held = s.frames < own || start_next();
        } else {
            held = append_inside(block.get(), frames, n); // where the slice starts, if it does
        }
        frames += n;
    }
    while (held && !raw && (frames < end_frame || !r.count_known)) {
        const std::size_t n = read_wave_units(r, block.get(), most);
        if (n == 0)
            break;
        const std::uint64_t block_frames = std::uint64_t{n} * r.frames_per_unit;
        const bool inside = frames < end_frame && frames + block_frames > first_frame;
        // A block wholly inside the slice that fits in the stretch is decoded straight into it.
        const bool whole = frames >= first_frame && frames + block_frames <= end_frame &&
                           filling->frames + block_frames <= own;
        if (inside && whole) {
            stretch& s = *filling;
            for (std::uint32_t c = 0; c < channels; ++c)
                decode_wave_units(r, block.get(), n, r.unit_bytes, c,
                                  plane_of(s, plan, c) + (s.lead + s.frames) * vb);
            s.frames += std::size_t(block_frames);
            held = s.frames < own || start_next();
        } else if (inside || r.state) {
            for (std::uint32_t c = 0; c < channels; ++c)
                decode_wave_units(r, block.get(), n, r.unit_bytes, c,
                                  values.get() + c * block_plane);
            if (inside)
                held = append_inside(values.get(), frames, std::size_t(block_frames));
        }
        frames += block_frames;
    }
    if (r.failed)
        return false;
    if (held && !raw && frames < end_frame) {
        std::size_t n = 0;
        for (std::uint32_t c = 0; c < channels; ++c)
            n = decode_wave_tail(r, c, values.get() + c * block_plane);
        held = append_inside(values.get(), frames, n);
    }
    if (!held) {
        raise_no_memory(r.voice);
        return false;
    }
    if (filling->frames > 0)
        pool.measure(*filling);
    pool.finish();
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
