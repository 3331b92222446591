// The public reader's raw units: the data as the file holds it, read in order, read from where
// it stands on any thread, decoded a channel at a time; a stream's units held to its end.
#include "library/reader_state.h"

#include "io/wave_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

using namespace wave_detail;

namespace wavetools
{

namespace
{

bool can_read_raw(reader::state* s, const void* buffer)
{
    return can_read(s, reader::state::read_way::raw_units, buffer);
}

// Whether the channels of a unit (those held, after hold_units) include `channel`.
bool has_channel(const reader::state& s, std::uint16_t channel)
{
    // With 2 of 6 channels held, 0 and 1 pass and 2 does not, whichever two were held.
    return channel < (s.held ? s.held_channels : s.r.channels);
}

} // namespace

// A reader that is not open gives the default layout. Once units are held, the sizes, channels and
// count are those of the held units, and reads_at turns false. A stream whose length is not known
// yet leaves `units` at its default.
unit_layout reader::units() const noexcept
{
    unit_layout l;
    if (!s_ || s_->r.encoding == nullptr)
        return l;
    const wave_reader& r = s_->r;
    l.unit_bytes = s_->held ? s_->held_bytes : r.unit_bytes;
    l.frames_per_unit = r.frames_per_unit;
    l.channels = s_->held ? s_->held_channels : r.channels;
    l.sample_bytes = r.container;
    l.values = r.type;
    l.in_order = r.state != nullptr;
    l.reads_at = r.data_at >= 0 && !s_->held;
    if (s_->held)
        l.units = s_->held_units;
    else if (r.count_known)
        l.units = r.units;
    return l;
}

std::size_t reader::read_units(void* raw, std::size_t most) noexcept
{
    state* s = s_.get();
    if (!can_read_raw(s, raw))
        return 0;
    if (s->held) {
        bool failed = false;
        const std::size_t got =
            read_spill(*s->held, static_cast<unsigned char*>(raw), most * s->held_bytes, failed);
        if (failed)
            fail_unsaid(*s, errc::temporary_file);
        // The spill counts bytes and the caller units: 18 bytes of 6-byte units are 3.
        return got / s->held_bytes;
    }
    const std::size_t n = read_wave_units(s->r, static_cast<unsigned char*>(raw), most);
    // The failure is looked at only when nothing was read: units that came before it are handed
    // out first, and a later call that gives none reports it.
    if (n == 0 && s->r.failed)
        fail_unsaid(*s, errc::read_failed);
    return n;
}

// Does not pass through can_read: it claims no way of reading, forgets no earlier refusal and
// records no error itself, so a 0 does not say why nothing was read. The data's position must be
// known, and the data not held.
std::size_t reader::read_units_at(std::uint64_t first, void* raw, std::size_t most) const noexcept
{
    if (!s_ || s_->r.encoding == nullptr || s_->r.data_at < 0 || s_->held || raw == nullptr ||
        s_->way == state::read_way::typed)
        return 0;
    return read_wave_units_at(s_->r, first, static_cast<unsigned char*>(raw), most);
}

bool reader::read_units_rest() noexcept
{
    state* s = s_.get();
    if (!can_read_raw(s, this) || s->r.data_at < 0 || s->held)
        return false;
    if (!read_wave_rest(s->r)) {
        fail_unsaid(*s, errc::data_cut_short);
        return false;
    }
    return true;
}

// Lets a caller that found the data short record it as the reader's failure, which then sticks. An
// earlier error is kept, and data_cut_short is set only where report_short_data left no error.
void reader::cut_short(std::uint64_t bytes) noexcept
{
    if (!s_ || s_->err || s_->r.encoding == nullptr)
        return;
    report_short_data(s_->r, bytes);
    fail_unsaid(*s_, errc::data_cut_short);
}

// Does not look at `err`, so units already read can still be decoded after a failure. Decoding may
// move a codec's state on, so a codec with one needs its units in order.
bool reader::decode_units(const void* raw, std::size_t units, std::size_t stride,
                          std::uint16_t channel, void* values) noexcept
{
    if (!s_ || s_->r.encoding == nullptr || raw == nullptr || values == nullptr ||
        !has_channel(*s_, channel))
        return false;
    decode_wave_units(s_->r, static_cast<const unsigned char*>(raw), units, stride, channel,
                      values);
    return true;
}

// A codec with a state gets false here and has to go through the non-const overload.
bool reader::decode_units(const void* raw, std::size_t units, std::size_t stride,
                          std::uint16_t channel, void* values) const noexcept
{
    // A codec without a state leaves the module's reader as it is: decoding changes nothing.
    if (!s_ || s_->r.encoding == nullptr || s_->r.state || raw == nullptr || values == nullptr ||
        !has_channel(*s_, channel))
        return false;
    decode_wave_units(const_cast<wave_reader&>(s_->r), static_cast<const unsigned char*>(raw),
                      units, stride, channel, values);
    return true;
}

std::size_t reader::decode_tail(std::uint16_t channel, void* values) noexcept
{
    if (!s_ || s_->r.encoding == nullptr || values == nullptr || channel >= s_->r.channels)
        return 0;
    return decode_wave_tail(s_->r, channel, values);
}

bool reader::hold_units(std::uint16_t first_channel, std::uint16_t channels) noexcept
{
    // The largest count stands for everything up to the end of the data.
    return hold_units(first_channel, channels, 0, std::numeric_limits<std::uint64_t>::max());
}

bool reader::hold_units(std::uint16_t first_channel, std::uint16_t channels,
                        std::uint64_t first_unit, std::uint64_t most_units) noexcept
{
    state* s = s_.get();
    // Kept before can_read_raw, which claims the reader for this way: a refusal below puts the old
    // value back, so the stream can still be read another way.
    const auto way = s != nullptr ? s->way : state::read_way::none;
    if (!can_read_raw(s, this))
        return false;
    wave_reader& r = s->r;
    // Holding is for data of unknown length, and is done once. The first channel is tested before
    // the subtraction, which then leaves at least 1: with 6 channels and a first of 4, at most 2
    // can be asked for.
    if (r.count_known || s->held || channels == 0 || first_channel >= r.channels ||
        channels > r.channels - first_channel) {
        refuse(*s, wavetools::fault::no_such_units);
        s->way = way; // refused: read as it was
        return false;
    }
    try {
        // A block codec's blocks are held whole, the channels of a frame-by-frame codec alone.
        const bool whole = reads_blocks(r) || channels == r.channels;
        // Holding 2 channels from channel 2, of 6 channels of 3 bytes, keeps 6 bytes of each
        // 18-byte unit, from offset 6.
        const std::size_t kept = whole ? r.unit_bytes : channels * r.container;
        const std::size_t most = units_per_read(r);
        std::vector<unsigned char> raw(most * r.unit_bytes);
        std::vector<unsigned char> some(whole ? 0 : most * kept);
        auto spill = std::make_unique<byte_spill>();
        spill->memory_bytes = s->options.spill_memory_bytes;
        spill->folder = s->options.spill_folder;
        spill->voice = r.voice;
        const std::size_t offset = first_channel * r.container;
        // Units [first_unit, first_unit + most_units) are held; those before and after are
        // read and dropped, so that the end of the data is met all the same.
        const std::uint64_t end_unit =
            most_units > std::numeric_limits<std::uint64_t>::max() - first_unit
                ? std::numeric_limits<std::uint64_t>::max()
                : first_unit + most_units;
        // `at` counts the units read, held or dropped. With units 100 to 149 asked for and batches
        // of 64, the second batch covers 64 to 127: lo is 100 and hi 128, so 28 units are taken
        // from 36 units in. The third gives the other 22.
        std::uint64_t at = 0;
        std::uint64_t held_units = 0;
        while (const std::size_t n = read_wave_units(r, raw.data(), most)) {
            const std::uint64_t lo = std::max(at, first_unit);
            const std::uint64_t hi = std::min(at + n, end_unit);
            at += n;
            if (lo >= hi)
                continue;
            // `at` has already moved past this batch, so at - n is the batch's first unit.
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
        // The loop ends alike at the end of the data and on a failure; `failed` tells the two
        // apart.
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
        // Given to the reader only once complete: on the failed returns above the spill goes with
        // its unique_ptr, and units() does not show a partial one.
        s->held = std::move(spill);
        s->held_bytes = kept;
        // A block codec's units carry all their channels, so all are reported, even where fewer
        // were asked for.
        s->held_channels = whole ? r.channels : channels;
        s->held_units = held_units;
        s->ended = true;
        return true;
    } catch (const std::bad_alloc&) {
        raise_no_memory(s->r.voice);
        fail_unsaid(*s, errc::no_memory);
        return false;
    }
}

} // namespace wavetools
