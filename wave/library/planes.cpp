// The public reader's planes: the values of some channels, a plane a channel, read from where
// they stand on any thread, or in order; a stream's held to its end first.
#include "library/reader_state.h"

#include "codecs/codecs.h"
#include "reading/reader_setup.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

using namespace wave_detail;

namespace wavetools
{

namespace
{

using state = reader::state;

// Whether channels [first, first + count) are in the file (and, after hold, among those held).
bool has_channels(const state& s, std::uint16_t first, std::uint16_t count)
{
    if (count == 0 || first >= s.r.channels || count > s.r.channels - first)
        return false;
    return !s.held || s.held_channels == s.r.channels ||
           (first >= s.held_first_channel &&
            first + count <= s.held_first_channel + s.held_channels);
}

bool planes_given(void* const* planes, std::uint16_t channels)
{
    if (planes == nullptr)
        return false;
    for (std::uint16_t c = 0; c < channels; ++c)
        if (planes[c] == nullptr)
            return false;
    return true;
}

unsigned char* plane_at(void* const* planes, std::uint16_t c, std::size_t frame, std::size_t vb)
{
    return static_cast<unsigned char*>(planes[c]) + frame * vb;
}

// Frames [first, first + frames) of a regular file whose blocks stand alone, from where they
// stand; the frames given.
std::size_t planes_where_they_stand(const wave_reader& r, std::uint64_t first,
                                    std::uint16_t first_channel, std::uint16_t channels,
                                    void* const* planes, std::size_t frames)
{
    const std::uint64_t total = wave_detail::frames_of(r, r.units, r.tail_bytes);
    if (first >= total)
        return 0;
    frames = std::size_t(std::min<std::uint64_t>(frames, total - first));
    const std::size_t vb = value_bytes(r.type);
    const std::uint32_t fpu = r.frames_per_unit;
    // The bytes are read into room on the stack, as many units as it holds at a time: the
    // threads that call this allocate nothing (but for units larger than that room, and a
    // block begun or ended inside, through one of its own).
    unsigned char stack_room[std::size_t{1} << 16];
    std::vector<unsigned char> heap_room;
    unsigned char* raw = stack_room;
    std::size_t batch = sizeof stack_room / r.unit_bytes;
    if (batch == 0) {
        heap_room.resize(r.unit_bytes);
        raw = heap_room.data();
        batch = 1;
    }
    std::vector<unsigned char> block;
    const auto block_room = [&] {
        if (block.empty())
            block.resize(std::size_t{fpu} * vb);
        return block.data();
    };
    // A codec without a state leaves the module's reader as it is: decoding changes nothing.
    auto& w = const_cast<wave_reader&>(r);
    std::size_t done = 0;
    while (done < frames) {
        const std::uint64_t f = first + done;
        const std::uint64_t unit = f / fpu;
        const std::size_t skip = std::size_t(f % fpu);
        const std::size_t left = frames - done;
        if (unit >= r.units) {
            // The last block cut short.
            std::vector<unsigned char> tail(r.tail_bytes);
            if (read_wave_bytes_at(r, r.units * r.unit_bytes, tail.data(), tail.size()) !=
                tail.size())
                break;
            std::size_t given = 0;
            unsigned char* values = block_room();
            for (std::uint16_t c = 0; c < channels; ++c) {
                const std::size_t n =
                    r.encoding->decode_block(r.layout, tail.data(), tail.size(), first_channel + c,
                                             reinterpret_cast<std::int32_t*>(values), nullptr);
                given = n > skip ? std::min(n - skip, left) : 0;
                std::memcpy(plane_at(planes, c, done, vb), values + skip * vb, given * vb);
            }
            done += given;
            break;
        }
        const std::size_t want = std::size_t(std::min<std::uint64_t>(
            {std::uint64_t{batch}, (skip + left + fpu - 1) / fpu, r.units - unit}));
        const std::size_t got = read_wave_units_at(r, unit, raw, want) / r.unit_bytes;
        if (got == 0)
            break;
        if (fpu == 1) {
            for (std::uint16_t c = 0; c < channels; ++c)
                decode_wave_units(w, raw, got, r.unit_bytes, first_channel + c,
                                  plane_at(planes, c, done, vb));
            done += got;
        } else {
            // Whole blocks straight into the planes; a block begun or ended inside, through one
            // of its own.
            std::size_t given = 0;
            for (std::size_t u = 0; u < got && done + given < frames; ++u) {
                const std::size_t from = u == 0 ? skip : 0;
                const std::size_t n = std::min<std::size_t>(fpu - from, frames - done - given);
                for (std::uint16_t c = 0; c < channels; ++c) {
                    const unsigned char* unit_bytes = raw + u * r.unit_bytes;
                    if (from == 0 && n == fpu) {
                        decode_wave_units(w, unit_bytes, 1, r.unit_bytes, first_channel + c,
                                          plane_at(planes, c, done + given, vb));
                    } else {
                        unsigned char* values = block_room();
                        decode_wave_units(w, unit_bytes, 1, r.unit_bytes, first_channel + c,
                                          values);
                        std::memcpy(plane_at(planes, c, done + given, vb), values + from * vb,
                                    n * vb);
                    }
                }
                given += n;
            }
            done += given;
        }
        if (got < want)
            break;
    }
    return done;
}

// The next batch of a stream's held units, the channels asked for decoded into the planes;
// false at their end or on an error.
bool decode_held_batch(state& s, std::uint16_t first_channel, std::uint16_t channels)
{
    wave_reader& r = s.r;
    const std::size_t vb = value_bytes(r.type);
    const std::size_t most = units_per_read(r);
    s.decoded = s.cursor = 0;
    try {
        s.raw.resize(most * s.held_bytes);
        s.plane_frames = most * r.frames_per_unit;
        s.planes.resize(s.plane_frames * vb * channels);
    } catch (const std::bad_alloc&) {
        fail(s, errc::no_memory, fault::no_memory);
        return false;
    }
    const std::uint64_t units_left = s.held_units - s.held_read;
    const std::size_t want = std::size_t(std::min<std::uint64_t>(most, units_left));
    std::size_t n = 0;
    if (want > 0) {
        bool failed = false;
        n = read_spill(*s.held, s.raw.data(), want * s.held_bytes, failed) / s.held_bytes;
        if (failed) {
            fail_unsaid(s, errc::temporary_file);
            return false;
        }
    }
    // The channels a unit holds: those held alone for a frame encoding, every one for a block.
    const std::uint16_t base = s.held_channels == r.channels ? 0 : s.held_first_channel;
    if (n > 0) {
        s.held_read += n;
        for (std::uint16_t c = 0; c < channels; ++c)
            decode_wave_units(r, s.raw.data(), n, s.held_bytes,
                              std::uint32_t(first_channel + c - base),
                              s.planes.data() + c * s.plane_frames * vb);
        s.decoded = n * r.frames_per_unit;
    } else if (!r.tail.empty() && !s.tail_done) {
        s.tail_done = true;
        for (std::uint16_t c = 0; c < channels; ++c)
            s.decoded =
                decode_wave_tail(r, first_channel + c, s.planes.data() + c * s.plane_frames * vb);
    }
    if (s.decoded == 0)
        return false;
    // The frames held before the first asked for (of its block, or of a codec whose blocks
    // depend on those before: from the first) are not given.
    const std::size_t drop = std::min(s.held_skip, s.decoded);
    s.cursor = drop;
    s.held_skip -= drop;
    return true;
}

bool decode_held(state& s, std::uint16_t first_channel, std::uint16_t channels)
{
    while (decode_held_batch(s, first_channel, channels))
        if (s.cursor < s.decoded)
            return true;
    return false;
}

} // namespace

std::size_t reader::read_planes_at(std::uint64_t first, std::uint16_t first_channel,
                                   std::uint16_t channels, void* const* planes,
                                   std::size_t frames) const noexcept
{
    const state* s = s_.get();
    if (s == nullptr || s->r.encoding == nullptr || !s->info.reads_at || s->held ||
        !has_channels(*s, first_channel, channels) || !planes_given(planes, channels))
        return 0;
    try {
        return planes_where_they_stand(s->r, first, first_channel, channels, planes, frames);
    } catch (...) {
        return 0; // no memory for the raw bytes: as a read that failed
    }
}

std::size_t reader::read_planes(std::uint16_t first_channel, std::uint16_t channels,
                                void* const* planes, std::size_t frames) noexcept
{
    state* s = s_.get();
    if (!can_read(s, state::read_way::planes, planes))
        return 0;
    if (!has_channels(*s, first_channel, channels) || !planes_given(planes, channels)) {
        refuse(*s, channels == 0 || !planes_given(planes, channels) ? fault::null_argument
                                                                    : fault::no_such_channel);
        return 0;
    }
    wave_reader& r = s->r;
    const std::size_t vb = value_bytes(r.type);
    std::size_t done = 0;
    if (s->held)
        frames = std::size_t(std::min<std::uint64_t>(frames, s->held_left));
    while (done < frames) {
        if (s->cursor == s->decoded &&
            !(s->held ? decode_held(*s, first_channel, channels) : decode_more(*s)))
            break;
        const std::size_t k = std::min(frames - done, s->decoded - s->cursor);
        for (std::uint16_t c = 0; c < channels; ++c) {
            unsigned char* to = plane_at(planes, c, done, vb);
            if (s->held) {
                std::memcpy(to, s->planes.data() + (c * s->plane_frames + s->cursor) * vb, k * vb);
            } else if (reads_blocks(r)) {
                const std::size_t plane = std::size_t(first_channel + c) * s->plane_frames;
                std::memcpy(to, s->planes.data() + (plane + s->cursor) * vb, k * vb);
            } else {
                decode_wave_units(r, s->raw.data() + s->cursor * r.unit_bytes, k, r.unit_bytes,
                                  first_channel + c, to);
            }
        }
        s->cursor += k;
        done += k;
    }
    s->position += done;
    if (s->held)
        s->held_left -= done;
    return done;
}

bool reader::hold(std::uint64_t first, std::uint64_t most, std::uint16_t first_channel,
                  std::uint16_t channels) noexcept
{
    state* s = s_.get();
    const auto way = s != nullptr ? s->way : state::read_way::none;
    if (!can_read(s, state::read_way::planes, this))
        return false;
    wave_reader& r = s->r;
    if (r.count_known || s->held || s->position > 0 || r.units_read > 0 ||
        !has_channels(*s, first_channel, channels)) {
        refuse(*s, fault::no_such_units);
        s->way = way; // refused: read as it was
        return false;
    }
    try {
        // A block codec's blocks are held whole (and, where they depend on those before, from
        // the first), the channels of a frame-by-frame codec alone.
        const std::uint32_t fpu = r.frames_per_unit;
        const std::uint64_t first_unit = r.state ? 0 : first / fpu;
        const std::uint64_t end_frame = most > std::numeric_limits<std::uint64_t>::max() - first
                                            ? std::numeric_limits<std::uint64_t>::max()
                                            : first + most;
        const std::uint64_t end_unit = end_frame == std::numeric_limits<std::uint64_t>::max()
                                           ? end_frame
                                           : end_frame / fpu + (end_frame % fpu != 0);
        const bool whole = reads_blocks(r) || channels == r.channels;
        const std::size_t kept = whole ? r.unit_bytes : channels * r.container;
        const std::size_t batch = units_per_read(r);
        std::vector<unsigned char> raw(batch * r.unit_bytes);
        std::vector<unsigned char> some(whole ? 0 : batch * kept);
        auto spill = std::make_unique<byte_spill>();
        spill->memory_bytes = s->options.spill_memory_bytes;
        spill->folder = s->options.spill_folder;
        spill->voice = r.voice;
        const std::size_t offset = first_channel * r.container;
        // Units [first_unit, end_unit) are held; those before and after are read and dropped,
        // so that the end of the data is met all the same.
        std::uint64_t at = 0;
        std::uint64_t held_units = 0;
        while (const std::size_t n = read_wave_units(r, raw.data(), batch)) {
            const std::uint64_t lo = std::max(at, first_unit);
            const std::uint64_t hi = std::min(at + n, end_unit);
            at += n;
            if (lo >= hi)
                continue;
            const unsigned char* from = raw.data() + (lo - (at - n)) * r.unit_bytes;
            const std::size_t count = std::size_t(hi - lo);
            if (!whole) {
                for (std::size_t f = 0; f < count; ++f)
                    std::memcpy(some.data() + f * kept, from + f * r.unit_bytes + offset, kept);
                from = some.data();
            }
            if (!spill_bytes(*spill, from, count * kept)) {
                fail_unsaid(*s, errc::temporary_file);
                return false;
            }
            held_units += count;
        }
        if (r.failed) {
            fail_unsaid(*s, errc::read_failed);
            return false;
        }
        if (!end_spill(*spill)) {
            fail_unsaid(*s, errc::temporary_file);
            return false;
        }
        // A block codec's last block cut short belongs to the held units where they reach it.
        if (at > end_unit)
            r.tail.clear();
        const std::uint64_t frames = wave_frame_count(r);
        const std::uint64_t from_frame = std::min(first_unit * fpu, frames);
        s->held = std::move(spill);
        s->held_bytes = kept;
        s->held_channels = whole ? r.channels : channels;
        s->held_first_channel = whole ? 0 : first_channel;
        s->held_units = held_units;
        s->held_read = 0;
        s->held_skip = std::size_t(std::min(first, frames) - from_frame);
        s->held_left = std::min(most, frames - std::min(first, frames));
        s->decoded = s->cursor = 0;
        s->tail_done = false;
        s->ended = true;
        s->position = std::min(first, frames);
        return true;
    } catch (const std::bad_alloc&) {
        raise_no_memory(s->r.voice);
        fail_unsaid(*s, errc::no_memory);
        return false;
    }
}

} // namespace wavetools
