// The public reader's typed reads: the data decoded a batch of units at a time and handed out
// in the caller's type; and its seek.
#include "library/reader_state.h"

#include "codecs/codecs.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

using namespace wave_detail;

namespace wavetools
{

namespace
{

using state = reader::state;

// After reads straight from the descriptor: the stream put where they left the data, before
// it is read again. False, with the reader's error, where it cannot seek.
bool catch_up(state& s)
{
    if (!s.stream_behind)
        return true;
    s.stream_behind = false;
    wave_reader& r = s.r;
    if (!stream_seek(r.input, std::uint64_t(s.data_position) + r.units_read * r.unit_bytes)) {
        fail_seek(s);
        return false;
    }
    return true;
}

// Up to `most` whole units into `to`, as read_wave_units reads them; from a regular file whose
// data stands at a known place, straight from its descriptor (one system call, no copy through
// the stream's buffer). A read that comes up short goes back to the stream, which says why.
std::size_t read_units_into(state& s, unsigned char* to, std::size_t most)
{
    wave_reader& r = s.r;
    if (s.data_position >= 0 && r.data_at >= 0 && !s.direct_failed) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(most, r.units - r.units_read));
        if (n == 0)
            return 0;
        const std::size_t got = read_wave_units_at(r, r.units_read, to, n) / r.unit_bytes;
        r.units_read += got;
        r.offset += got * r.unit_bytes;
        s.stream_behind = true;
        if (got == n)
            return got;
        s.direct_failed = true;
        if (got > 0)
            return got;
    }
    if (!catch_up(s))
        return 0;
    return read_wave_units(r, to, most);
}

} // namespace

// Decodes the next batch of units into the planes; false at the end of the data or on an
// error.
bool decode_more(state& s)
{
    wave_reader& r = s.r;
    if (!catch_up(s))
        return false;
    s.decoded = 0;
    s.cursor = 0;
    // A block codec's batches hold about 64 KiB of frames (GSM's 65-byte blocks give 320).
    std::size_t most = units_per_read(r);
    if (reads_blocks(r))
        most = std::min(most, std::max<std::size_t>(1, (std::size_t{1} << 16) / r.frames_per_unit));
    if (s.ramp > 0) {
        const std::size_t whole = most;
        most = std::min(whole, s.ramp);
        s.ramp = 2 * s.ramp < whole ? 2 * s.ramp : 0;
    }
    const std::size_t vb = value_bytes(r.type);
    try {
        s.raw.resize(most * r.unit_bytes);
        s.plane_frames = most * r.frames_per_unit;
        s.planes.resize(s.plane_frames * vb * r.channels);
    } catch (const std::bad_alloc&) {
        fail(s, errc::no_memory, wavetools::fault::no_memory);
        return false;
    }
    const std::size_t n = reads_blocks(r) ? read_wave_units(r, s.raw.data(), most)
                                          : read_units_into(s, s.raw.data(), most);
    if (n > 0) {
        // Frames of samples of one width are decoded as they are handed out, from the raw
        // bytes; a block codec's blocks now, a plane a channel.
        if (r.state && r.channels == 1)
            decode_keeping_checkpoints(s.checkpoints, r, s.raw.data(), n, r.units_read - n,
                                       s.planes.data(), vb);
        else if (reads_blocks(r))
            for (std::uint32_t c = 0; c < r.channels; ++c)
                decode_wave_units(r, s.raw.data(), n, r.unit_bytes, c,
                                  s.planes.data() + c * s.plane_frames * vb);
        s.decoded = n * r.frames_per_unit;
        return true;
    }
    if (r.failed) {
        fail_unsaid(s, errc::read_failed);
        return false;
    }
    s.ended = true;
    if (!r.tail.empty() && !s.tail_done) {
        s.tail_done = true;
        std::size_t frames = 0;
        for (std::uint32_t c = 0; c < r.channels; ++c)
            frames = decode_wave_tail(r, c, s.planes.data() + c * s.plane_frames * vb);
        s.decoded = frames;
        return frames > 0;
    }
    return false;
}

namespace
{

// Whether frames of the file are, byte for byte, frames of Out as a read hands them out:
// little-endian integer PCM of Out's width (as it is, or left-justified to it: the same), or
// IEEE float of Out's type.
template <typename Out> bool held_as_is(const state& s)
{
    const codec& c = *s.r.encoding;
    if (c.big_endian || reads_blocks(s.r) || std::endian::native != std::endian::little)
        return false;
    if constexpr (std::is_integral_v<Out>)
        return c.format == format_pcm && s.r.container == sizeof(Out) && s.scale.offset == 0;
    else
        return c.format == format_float && s.r.container == sizeof(Out);
}

// Hands out up to `frames` frames, a batch at a time, through `put(channels, first, frames, to)`
// from the planes: a block codec's, a channel each, or (frame encodings) the values of the
// frames handed out, decoded into one plane in their order (seen as one channel of frames x
// channels values) where `raw(first, values, to)` has not converted them from the bytes.
template <typename Out, typename Raw, typename Put>
std::size_t hand_out(state& s, Out* out, std::size_t frames, Raw raw, Put put)
{
    const std::size_t channels = s.r.channels;
    const bool as_is = held_as_is<Out>(s);
    std::size_t done = 0;
    while (done < frames) {
        // Frames the caller's type holds byte for byte are read straight into its buffer.
        if (as_is && s.cursor == s.decoded) {
            const std::size_t n = read_units_into(
                s, reinterpret_cast<unsigned char*>(out + done * channels), frames - done);
            if (n == 0) {
                if (s.r.failed)
                    fail_unsaid(s, errc::read_failed);
                else if (!s.err)
                    s.ended = true;
                break;
            }
            done += n;
            continue;
        }
        if (s.cursor == s.decoded && !decode_more(s))
            break;
        const std::size_t k = std::min(frames - done, s.decoded - s.cursor);
        Out* to = out + done * channels;
        if (reads_blocks(s.r)) {
            put(channels, s.cursor, k, to);
        } else {
            const unsigned char* bytes = s.raw.data() + s.cursor * s.r.unit_bytes;
            if (!raw(bytes, k * channels, to)) {
                decode_wave_units(s.r, bytes, k * channels, s.r.container, 0, s.planes.data());
                put(1, 0, k * channels, to);
            }
        }
        s.cursor += k;
        done += k;
    }
    s.position += done;
    return done;
}

bool can_read(state* s, const void* out)
{
    return wave_detail::can_read(s, state::read_way::typed, out);
}

template <typename Out> std::size_t read_converted(state* s, Out* out, std::size_t frames)
{
    if (!can_read(s, out))
        return 0;
    return hand_out(
        *s, out, frames,
        [s](const unsigned char* bytes, std::size_t n, Out* to) {
            return convert_raw(*s->r.encoding, false, s->scale, bytes, n, to);
        },
        [s](std::size_t channels, std::size_t first, std::size_t k, Out* to) {
            interleave_converted(s->r.type, s->scale, s->planes.data(), s->plane_frames, channels,
                                 first, k, to);
        });
}

template <typename Out> std::size_t read_exact(state* s, Out* out, std::size_t frames)
{
    if (!can_read(s, out))
        return 0;
    const sample_type t = s->r.type;
    const bool fits = std::is_same_v<Out, std::int64_t>
                          ? t == sample_type::int32 || t == sample_type::int64
                      : std::is_same_v<Out, float> ? t == sample_type::float32
                                                   : t == sample_type::float64;
    if (!fits) {
        refuse(*s, wavetools::fault::wrong_type);
        return 0;
    }
    return hand_out(
        *s, out, frames,
        [s](const unsigned char* bytes, std::size_t n, Out* to) {
            return convert_raw(*s->r.encoding, true, s->scale, bytes, n, to);
        },
        [s](std::size_t channels, std::size_t first, std::size_t k, Out* to) {
            interleave_native(s->r.type, s->planes.data(), s->plane_frames, channels, first, k, to);
        });
}

// Frames dropped by decoding them, for a seek forward.
bool skip_frames(state& s, std::uint64_t n)
{
    while (n > 0) {
        if (s.cursor == s.decoded && !decode_more(s))
            return false;
        const std::uint64_t k = std::min<std::uint64_t>(n, s.decoded - s.cursor);
        s.cursor += std::size_t(k);
        s.position += k;
        n -= k;
    }
    return true;
}

} // namespace

reader::reader() noexcept = default;
reader::reader(std::unique_ptr<state> s) noexcept : s_(std::move(s)) {}
reader::reader(reader&&) noexcept = default;
reader& reader::operator=(reader&&) noexcept = default;
reader::~reader() = default;

namespace
{

const format_info no_format{};

wavetools::error closed_error()
{
    return worded(errc::bad_argument, wavetools::fault::not_open);
}

} // namespace

bool reader::is_open() const noexcept
{
    return s_ && s_->r.encoding != nullptr;
}

const wavetools::error& reader::error() const noexcept
{
    static const wavetools::error closed = closed_error();
    return !s_ ? closed : s_->err ? s_->err : s_->refused;
}

const format_info& reader::format() const noexcept
{
    return s_ ? s_->info : no_format;
}

std::optional<std::uint64_t> reader::frames() const noexcept
{
    if (!s_ || s_->r.encoding == nullptr)
        return std::nullopt;
    const wave_reader& r = s_->r;
    if (r.count_known || s_->ended)
        return wave_frame_count(r);
    return std::nullopt;
}

std::optional<std::uint64_t> reader::header_frames() const noexcept
{
    if (!s_ || s_->r.encoding == nullptr)
        return std::nullopt;
    return s_->header_frames;
}

std::uint64_t reader::tell() const noexcept
{
    return s_ ? s_->position : 0;
}

std::optional<std::uint64_t> reader::promised_frames() const noexcept
{
    if (!s_ || s_->r.encoding == nullptr || !s_->r.cut)
        return std::nullopt;
    return s_->r.promised_frames;
}

std::size_t reader::read(std::int16_t* out, std::size_t frames) noexcept
{
    return read_converted(s_.get(), out, frames);
}
std::size_t reader::read(std::int32_t* out, std::size_t frames) noexcept
{
    return read_converted(s_.get(), out, frames);
}
std::size_t reader::read(float* out, std::size_t frames) noexcept
{
    return read_converted(s_.get(), out, frames);
}
std::size_t reader::read(double* out, std::size_t frames) noexcept
{
    return read_converted(s_.get(), out, frames);
}
std::size_t reader::read_native(std::int64_t* out, std::size_t frames) noexcept
{
    return read_exact(s_.get(), out, frames);
}
std::size_t reader::read_native(float* out, std::size_t frames) noexcept
{
    return read_exact(s_.get(), out, frames);
}
std::size_t reader::read_native(double* out, std::size_t frames) noexcept
{
    return read_exact(s_.get(), out, frames);
}

bool reader::seek(std::uint64_t frame) noexcept
{
    // A seek serves the planes as it serves the typed reads (but for a stream's held frames),
    // and chooses no way of its own.
    const state::read_way way = s_ ? s_->way : state::read_way::none;
    if (!wave_detail::can_read(s_.get(),
                               way == state::read_way::none ? state::read_way::typed : way, this))
        return false;
    state& s = *s_;
    s.way = way;
    if (s.held) {
        refuse(s, wavetools::fault::no_such_units);
        return false;
    }
    wave_reader& r = s.r;
    const std::optional<std::uint64_t> known = frames();
    if (known && frame > *known) {
        refuse(s, wavetools::fault::seek_past_end, frame, *known);
        return false;
    }
    if (s.data_position < 0) {
        // A stream: forward only, by reading.
        if (frame < s.position) {
            refuse(s, wavetools::fault::seek_backwards, frame, s.position);
            return false;
        }
        return skip_frames(s, frame - s.position);
    }
    // A codec with a state is decoded again from the nearest checkpoint of its state before
    // the frame (going on from where it stands, where that is nearer); any other from the
    // start of the unit that holds the frame.
    const std::uint64_t target = frame / r.frames_per_unit;
    if (r.state && frame >= s.position &&
        checkpoint_before(s.checkpoints, target) * r.frames_per_unit <= s.position)
        return skip_frames(s, frame - s.position) || !s.err;
    const std::uint64_t unit = r.state ? restore_checkpoint(s.checkpoints, r, target) : target;
    s.stream_behind = false;
    if (!stream_seek(r.input, std::uint64_t(s.data_position) + unit * r.unit_bytes)) {
        fail_seek(s);
        return false;
    }
    s.ramp = reads_blocks(r) ? 1 : 0;
    r.units_read = unit;
    r.offset = std::uint64_t(s.data_position) + unit * r.unit_bytes;
    r.tail.clear();
    s.tail_done = false;
    s.decoded = s.cursor = 0;
    s.position = unit * r.frames_per_unit;
    return skip_frames(s, frame - s.position) || !s.err;
}

} // namespace wavetools
