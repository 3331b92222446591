// The state behind a public reader: its source, the module's reader walked over it, the
// caller's options and what has been decoded and not yet handed out.
#pragma once

#include "wavetools/reader.hpp"

#include "base/error_text.h"
#include "base/reader_voice.h"
#include "io/byte_spill.h"
#include "library/checkpoints.h"
#include "library/frame_conversion.h"
#include "library/sources.h"
#include "reading/frame_reader.h"

#include <memory>
#include <string>
#include <vector>

namespace wavetools
{

struct reader::state {
    wave_detail::source_stream source;
    reader_options options;
    wave_reader r;
    format_info info;
    // A failure of the data (a short read, a cut, an I/O error, memory): it sticks, and every
    // later read fails. A refused call (a seek past the end, a null buffer, a type the file's
    // values are not): that call alone failed, and the next call clears it.
    wavetools::error err;
    wavetools::error refused;
    std::int64_t data_position = -1; // where the data starts, in a source that seeks
    std::int64_t file_start = -1;    // where the file starts in it
    // Frames decoded and not yet handed out: a plane of values a channel, `decoded` of them,
    // the next at `cursor`.
    std::vector<unsigned char> raw;
    std::vector<unsigned char> planes;
    std::size_t plane_frames = 0;
    std::size_t decoded = 0;
    std::size_t cursor = 0;
    bool tail_done = false;
    bool ended = false; // the end of the data was read: a stream's count is known
    std::optional<std::uint64_t> header_frames; // what the sizes said at open, where real
    std::uint64_t position = 0;
    // Integers left-justified: the bits of the values the decoder gives (a sample's container,
    // 16 for the codecs of 16-bit values), and the offset of unsigned bytes.
    wave_detail::integer_scale scale;
    // The typed reads of a frame encoding read its units straight from the descriptor, where
    // the data stands at data_position: the stream is then behind them until it reads again.
    bool stream_behind = false;
    bool direct_failed = false; // such a read came up short: the stream reads the rest
    // A block codec's batches after a seek: 1 block, then twice as many each time, so that a
    // seek and a short read decode little more than they give (0: whole batches). A codec with
    // a state keeps checkpoints of it to seek from.
    std::size_t ramp = 0;
    codec_checkpoints checkpoints;
    // Which way the data is read: by the typed reads or by planes, never both.
    enum class read_way : std::uint8_t { none, typed, planes };
    read_way way = read_way::none;
    // A stream's units held to its end by hold (whole blocks, or the channels asked for of
    // each frame): `held_bytes` bytes a unit, `held_channels`
    // channels of them from `held_first_channel`, `held_units` of them from the data's unit
    // `held_from`; the frames before `held_skip` of the first are not given.
    std::unique_ptr<byte_spill> held;
    std::size_t held_bytes = 0;
    std::uint16_t held_channels = 0;
    std::uint16_t held_first_channel = 0;
    std::uint64_t held_units = 0;
    std::uint64_t held_read = 0;
    std::size_t held_skip = 0;
    std::uint64_t held_left = 0; // the frames still to give of those asked for
};

// The typed reads' next batch: the next units read and (for a block codec) decoded into the
// planes; false at the end of the data or on an error.
bool decode_more(reader::state& s);

} // namespace wavetools

namespace wave_detail
{

// A failure of the data: it sticks.
inline void fail(wavetools::reader::state& s, wavetools::errc code, wavetools::fault what) noexcept
{
    keep_first_error(s.err, worded(code, what));
}
inline void fail(wavetools::reader::state& s, const wavetools::error& e) noexcept
{
    keep_first_error(s.err, e);
}

// The source could not seek.
inline void fail_seek(wavetools::reader::state& s) noexcept
{
    try {
        wavetools::error e = fault_of(wavetools::errc::read_failed, wavetools::fault::seek_error);
        e.os_error = s.r.input.error;
        fail(s, with_words(std::move(e)));
    } catch (...) {
        fail(s, wavetools::errc::read_failed, wavetools::fault::seek_error);
    }
}

// After a call of the module that failed: its failure was raised where it was found, and is
// the reader's error already; `otherwise` where nothing was (a failure without words).
inline void fail_unsaid(wavetools::reader::state& s, wavetools::errc otherwise) noexcept
{
    if (!s.err)
        fail(s, otherwise, wavetools::fault::none);
}

// Refuses the call: it fails alone, the reader left as it was. `found` and `expected` are
// the facts the fault names.
inline void refuse(wavetools::reader::state& s, wavetools::fault what, std::uint64_t found = 0,
                   std::uint64_t expected = 0) noexcept
{
    try {
        wavetools::error e = wave_detail::fault_of(wavetools::errc::bad_argument, what);
        e.found = found;
        e.expected = expected;
        s.refused = with_words(std::move(e));
    } catch (...) {
        s.refused = wavetools::error{};
        s.refused.code = wavetools::errc::bad_argument;
        s.refused.what = what;
    }
}

// Whether the reader may be read `way` into `buffer`: open, without a failure of its data, not
// read the other way, and given a buffer (each refusing the call with bad_argument); the way is
// then the reader's. The refusal of the call before is forgotten. Calls that read into nothing
// of the caller's pass the reader itself as their buffer.
inline bool can_read(wavetools::reader::state* s, wavetools::reader::state::read_way way,
                     const void* buffer)
{
    using read_way = wavetools::reader::state::read_way;
    if (s != nullptr)
        s->refused = wavetools::error{};
    if (s == nullptr || s->err || s->r.encoding == nullptr)
        return false;
    if (s->way != read_way::none && s->way != way) {
        refuse(*s, wavetools::fault::reads_mixed);
        return false;
    }
    if (buffer == nullptr) {
        refuse(*s, wavetools::fault::null_argument);
        return false;
    }
    s->way = way;
    return true;
}

} // namespace wave_detail
