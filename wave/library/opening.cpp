// Opening the public reader: a source made a stream, the header walked through the caller's
// voice.
#include "library/reader_state.h"
#include "reading/reader_setup.h"

#include <cstdlib>
#include <cstring>

using namespace wave_detail;

namespace wavetools
{

namespace
{

using state = reader::state;

// The state comes back as `user`, the pointer voice_of put in the voice. What lands in its err is
// what reader::error() gives ahead of a refusal.
void failed(void* user, const wavetools::error& e)
{
    keep_first_error(static_cast<state*>(user)->err, e);
}

// An exception from the caller's on_note ends here, so it costs the note and not the walk.
void noted(void* user, const header_note& n)
{
    auto* s = static_cast<state*>(user);
    if (s->options.on_note) {
        try {
            s->options.on_note(n);
        } catch (...) {
        }
    }
}

// The answer is no where the caller gave no on_question, and where theirs throws.
bool asked(void* user, const question& q)
{
    auto* s = static_cast<state*>(user);
    if (!s->options.on_question)
        return false;
    try {
        return s->options.on_question(q);
    } catch (...) {
        return false;
    }
}

// Reads through r.encoding, so it may be called only once the header has been walked and an
// encoding found.
format_info info_of(const wave_reader& r)
{
    format_info f;
    f.container = r.container_kind;
    f.encoding = r.encoding->encoding;
    f.channels = r.channels;
    f.rate = r.rate;
    f.bits = r.bits;
    f.container_bytes = std::uint16_t(r.container);
    // Without these fields, valid_bits and channel_mask keep format_info's defaults.
    if (r.extensible_fields) {
        f.valid_bits = r.valid_bits;
        f.channel_mask = r.channel_mask;
    }
    f.big_endian = r.encoding->big_endian;
    f.values = r.type;
    f.block_align = std::uint16_t(r.unit_bytes);
    f.frames_per_block = r.frames_per_unit;
    f.native_float = r.type == sample_type::float32;
    f.native_double = r.type == sample_type::float64;
    return f;
}

// The voice keeps a bare pointer to s. The state lives behind a unique_ptr, so moving the reader
// leaves its address, and the voice, good.
reader_voice voice_of(state& s)
{
    return reader_voice{failed, noted, asked, &s};
}

bool decoded_as_pcm(const wave_reader& r)
{
    return r.encoding->format == format_pcm;
}

} // namespace

// Walks the header of a source already opened as a stream.
namespace
{

// Walks the header of a source already opened as a stream; the state holds the error where
// it cannot.
void walk_state(reader::state& s)
{
    if (!s.source.opened)
        return; // the source's failure is the reader's error already
    spill_settings spill;
    spill.memory_bytes = s.options.spill_memory_bytes;
    spill.folder = s.options.spill_folder;
    wave_reader& r = s.r;
    const std::optional<std::int32_t> channel = s.options.channel;
    // No channel chosen goes in as 0 with true, channel 0 chosen as 0 with false: the flag tells
    // them apart.
    const bool opened = open_wave_reader(r, s.source.input, voice_of(s), spill, channel.value_or(0),
                                         !channel, s.options.verbose ? 1 : 0);
    r.partial = s.options.partial;
    if (!opened || !wave_data_held(r)) {
        fail_unsaid(s, errc::read_failed);
        // A null encoding is what is_open() and frames() test: the reader counts as closed, yet
        // keeps its state and so its error.
        r.encoding = nullptr;
        return;
    }
    s.info = info_of(r);
    // A cut file gives the frames its header promised, not the fewer that are there. Data that
    // runs to the end leaves header_frames unset.
    if (!r.to_the_end)
        s.header_frames = r.cut && r.count_known ? r.promised_frames
                          : r.count_known        ? wave_frame_count(r)
                                                 : wave_detail::frames_of(r, r.units, 0);
    // PCM scales by its container, not by r.bits: 3 bytes give 24. Other encodings take 16.
    s.scale.bits = decoded_as_pcm(r) ? int(8 * r.container) : 16;
    s.scale.offset = holds_unsigned_bytes(r) ? 128 : 0;
    if (r.count_known && !r.held) {
        // data_position stays negative where the stream cannot tell its place, and seek() then
        // goes forward only, by decoding.
        const std::optional<std::uint64_t> at = stream_tell(r.input);
        if (at && *at <= std::uint64_t(INT64_MAX))
            s.data_position = std::int64_t(*at);
        // The file may begin partway into the stream: data at 144 with an r.offset of 44 puts its
        // start at 100.
        if (s.data_position >= 0 && std::uint64_t(s.data_position) >= r.offset)
            s.file_start = s.data_position - std::int64_t(r.offset);
    }
    s.info.seekable = s.data_position >= 0;
    // A codec with a state is left out because read_planes_at decodes units in whatever order they
    // are asked for, through a shared reader that decoding must not change.
    s.info.reads_at = r.data_at >= 0 && !r.state;
}

} // namespace

// A walk that fails without throwing still returns a reader with its state, so error() can say
// why; a reader without one reports only that it is not open.
reader reader::walk(std::unique_ptr<state> s) noexcept
{
    try {
        walk_state(*s);
    } catch (...) {
        return reader(); // memory ran out before the reader could even hold its error
    }
    return reader(std::move(s));
}

namespace
{

// A new reader's state with the caller's options, its source opened by `open`; null where
// memory runs out.
template <typename Open>
std::unique_ptr<reader::state> state_of(const reader_options& options, Open open) noexcept
{
    try {
        auto s = std::make_unique<reader::state>();
        s->options = options;
        // A source that fails to open writes into this state's err, and the state is returned all
        // the same; walk_state then stops at once.
        s->source = open(s->err);
        return s;
    } catch (...) {
        return nullptr;
    }
}

} // namespace

reader reader::open(const char* path, const reader_options& options) noexcept
{
    auto s = state_of(options, [path](wavetools::error& e) { return open_path_source(path, e); });
    return s ? walk(std::move(s)) : reader();
}

reader reader::open_fd(int fd, const reader_options& options) noexcept
{
    auto s = state_of(options, [fd](wavetools::error& e) { return open_fd_source(fd, e); });
    return s ? walk(std::move(s)) : reader();
}

reader reader::open_file(std::FILE* file, const reader_options& options) noexcept
{
    auto s = state_of(options, [file](wavetools::error& e) { return open_file_source(file, e); });
    return s ? walk(std::move(s)) : reader();
}

reader reader::open_memory(const void* data, std::size_t size,
                           const reader_options& options) noexcept
{
    auto s = state_of(
        options, [data, size](wavetools::error& e) { return open_memory_source(data, size, e); });
    return s ? walk(std::move(s)) : reader();
}

reader reader::open_io(const io_functions& io, const reader_options& options) noexcept
{
    // The lambda runs before state_of returns, so capturing io by reference is enough here.
    auto s = state_of(options, [&io](wavetools::error& e) { return open_io_source(io, e); });
    return s ? walk(std::move(s)) : reader();
}

} // namespace wavetools
