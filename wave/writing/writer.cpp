// The public writer: the frames converted into their bytes as they come, the sizes written at
// the end where the output seeks, the output closed and put in place.
#include "wavetools/writer.hpp"

#include "base/le_bytes.h"
#include "writing/sample_encoding.h"
#include "writing/wave_header.h"
#include "writing/writer_state.h"

#include <bit>
#include <cerrno>
#include <new>
#include <type_traits>
#include <vector>

using namespace wave_detail;

namespace wavetools
{

namespace
{

using state = writer::state;

// Passes on to put_bytes, which keeps the sink's error in the state. It leaves s.data_bytes alone,
// so the header, the pad byte and the chunks are not counted as samples; callers that write
// samples add to it themselves.
bool put(state& s, const void* bytes, std::size_t n)
{
    return put_bytes(s, bytes, n);
}

// Frames of an encoding of 16-bit values: as a 16-bit file would hold them, then encoded.
template <typename In> bool code_from(state& s, const In* frames, std::size_t n)
{
    // int16 input needs no conversion, so it skips the batches and the two buffers.
    if constexpr (std::is_same_v<In, std::int16_t>)
        return code_frames(s, frames, n); // the values themselves
    const std::size_t channels = s.options.channels;
    constexpr std::size_t batch = 4096;
    for (std::size_t done = 0; done < n;) {
        const std::size_t k = std::min(batch, n - done);
        try {
            s.bytes.resize(k * channels * 2);
            s.values.resize(k * channels);
        } catch (const std::bad_alloc&) {
            fail(s, errc::no_memory, fault::no_memory);
            return false;
        }
        // Goes through little-endian 16-bit bytes, so that scaling and rounding are those of a
        // pcm_16 file; get_le16 then turns them into host values whatever the host's byte order.
        encode_samples(frames + done * channels, k * channels, sample_format::pcm_16,
                       s.bytes.data(), s.options.floats);
        for (std::size_t i = 0; i < k * channels; ++i)
            s.values[i] = as_signed16(get_le16(s.bytes.data() + 2 * i));
        if (!code_frames(s, s.values.data(), k))
            return false;
        done += k;
    }
    return true;
}

// The body of the four write overloads. Formats of 16-bit values go to code_from, samples already
// in the file's type go straight out, and the rest are encoded 4096 frames at a time into
// s->bytes.
template <typename In> bool write_frames(state* s, const In* frames, std::size_t n)
{
    if (s == nullptr || s->finished || s->err)
        return false;
    // A null pointer passes with n of 0, which writes nothing.
    if (frames == nullptr && n > 0) {
        fail(*s, errc::bad_argument, fault::null_argument);
        return false;
    }
    const std::size_t channels = s->options.channels;
    const unsigned width = bytes_of(s->options.format);
    // Subtracting keeps the test from overflowing, as s->frames + n could. With 1000 frames
    // announced and 900 written, 200 more are refused whole (200 > 100), and the error holds 1100
    // found and 1000 expected.
    if (s->options.frames && n > *s->options.frames - s->frames) {
        fail(*s, errc::bad_argument, fault::frames_over, s->frames + n, *s->options.frames);
        return false;
    }
    const sample_format f = s->options.format;
    // Must come before the batches below: width is 0 for the block codecs.
    if (from_16_bits(f))
        return code_from(*s, frames, n);
    // Samples of the file's own type go out as they are, where the host holds them in the
    // file's byte order.
    const bool same = (std::is_same_v<In, std::int16_t> && f == sample_format::pcm_16) ||
                      (std::is_same_v<In, std::int32_t> && f == sample_format::pcm_32) ||
                      (std::is_same_v<In, float> && f == sample_format::float32) ||
                      (std::is_same_v<In, double> && f == sample_format::float64);
    if (same && std::endian::native == std::endian::little) {
        if (!put(*s, frames, n * channels * sizeof(In)))
            return false;
        s->frames += n;
        // The counts follow a successful put, as finish builds the sizes from them: 1000 stereo
        // int16 frames add 1000 * 2 * 2 = 4000 bytes.
        s->data_bytes += n * channels * sizeof(In);
        return true;
    }
    constexpr std::size_t batch = 4096;
    for (std::size_t done = 0; done < n;) {
        // The last batch is the short one: 10000 frames go as 4096, 4096 and 1808. A failure
        // midway leaves the earlier batches written and counted.
        const std::size_t k = std::min(batch, n - done);
        try {
            s->bytes.resize(k * channels * width);
        } catch (const std::bad_alloc&) {
            fail(*s, errc::no_memory, fault::no_memory);
            return false;
        }
        encode_samples(frames + done * channels, k * channels, s->options.format, s->bytes.data(),
                       s->options.floats);
        if (!put(*s, s->bytes.data(), s->bytes.size()))
            return false;
        done += k;
        s->frames += k;
        s->data_bytes += s->bytes.size();
    }
    return true;
}

} // namespace

// Defaulted here, where state is a complete type, as unique_ptr<state> needs to destroy it. A
// default-made or moved-from writer has a null s_, which the methods below test for.
writer::writer() noexcept = default;
writer::writer(std::unique_ptr<state> s) noexcept : s_(std::move(s)) {}
writer::writer(writer&&) noexcept = default;
writer& writer::operator=(writer&& other) noexcept
{
    // This writer's own output is finished before it takes the other's, and the result is dropped;
    // call finish() first to learn of a failure. Without the test, assigning a writer to itself
    // would finish it.
    if (this != &other) {
        finish();
        s_ = std::move(other.s_);
    }
    return *this;
}
writer::~writer()
{
    // A writer that goes out of scope still completes its file; call abandon() first to throw the
    // output away.
    finish();
}

bool writer::is_open() const noexcept
{
    // Stays true after a failed write, until finish or abandon, so error() has to be looked at as
    // well.
    return s_ && s_->has_out && !s_->finished;
}

const wavetools::error& writer::error() const noexcept
{
    static const wavetools::error closed = worded(errc::bad_argument, fault::not_open);
    return s_ ? s_->err : closed;
}

std::uint64_t writer::frames() const noexcept
{
    return s_ ? s_->frames : 0;
}

bool writer::write(const std::int16_t* frames, std::size_t n) noexcept
{
    return write_frames(s_.get(), frames, n);
}
bool writer::write(const std::int32_t* frames, std::size_t n) noexcept
{
    return write_frames(s_.get(), frames, n);
}
bool writer::write(const float* frames, std::size_t n) noexcept
{
    return write_frames(s_.get(), frames, n);
}
bool writer::write(const double* frames, std::size_t n) noexcept
{
    return write_frames(s_.get(), frames, n);
}

// Ends the output in a fixed order: last block, pad byte, chunks after the data, header, flush,
// close, then the file put in place. A step that fails keeps its error and the later writes are
// skipped, but the flush, the close and the clean-up still run. A second call only returns the
// outcome.
bool writer::finish() noexcept
{
    if (!s_ || s_->finished)
        return s_ && !s_->err;
    state& s = *s_;
    s.finished = true;
    if (!s.has_out)
        return false;
    if (!s.err && s.options.frames && s.frames != *s.options.frames)
        fail(s, errc::bad_argument, fault::frames_under, s.frames, *s.options.frames);
    // Before the pad byte, since the last block still belongs to the data.
    if (!s.err && in_blocks(s.options.format))
        finish_coding(s);
    // RIFF chunks start at even offsets, so odd data gets one zero byte that its size leaves out:
    // 5 mono pcm_u8 frames are 5 data bytes and 1 pad.
    if (!s.err && (s.data_bytes & 1u) != 0) {
        const unsigned char pad = 0;
        put(s, &pad, 1);
    }
    if (!s.err && !s.after.empty())
        put(s, s.after.data(), s.after.size());
    // Announced frames had their final sizes from the start, but for chunks after the data.
    if (!s.err && s.seeks && (!s.options.frames || !s.after.empty())) {
        try {
            // Written over the first header, so it must come out at the same length or it would
            // run into the samples; hence the same options and s.before.
            const std::vector<unsigned char> h = wave_header_bytes(
                s.options, s.frames, s.data_bytes, true, s.before, s.after.size());
            if (!sink_seek(s.out, s.start) || !put(s, h.data(), h.size()) || !sink_seek_end(s.out))
                fail_output(s, fault::write_error, s.out.error);
        } catch (const std::bad_alloc&) {
            fail(s, errc::no_memory, fault::no_memory);
        }
    }
    if (!sink_flush(s.out))
        fail_output(s, fault::write_error, s.out.error);
    errno = 0;
    // release() gives the FILE* up before fclose, so that it is not closed twice. A caller's own
    // FILE* is not in s.owned and stays open.
    if (s.owned && std::fclose(s.owned.release()) != 0)
        fail_output(s, fault::close_error, errno);
    s.has_out = false;
    errno = 0;
    if (s.err) {
        discard_output(s.pending);
    } else if (!put_output_in_place(s.pending)) {
        // errno was cleared above, so a value here comes from the renaming; EIO stands in where
        // none was set.
        wavetools::error e = fault_of(errc::write_failed, fault::rename_error);
        e.os_error = errno != 0 ? errno : EIO;
        try {
            e.path = s.pending.final_path;
        } catch (...) {
        }
        fail(s, std::move(e));
    }
    return !s.err;
}

void writer::abandon() noexcept
{
    if (!s_ || s_->finished)
        return;
    s_->finished = true;
    s_->owned.reset();
    s_->has_out = false;
    discard_output(s_->pending);
}

// The last step of the create functions: finds where the output starts and whether it seeks,
// gathers the chunks, and writes the first header. `s` must not be null. Failures stay in the
// returned writer's error().
writer writer::start(std::unique_ptr<state> s) noexcept
{
    if (!s->has_out) {
        fail(*s, errc::bad_argument, fault::null_argument); // unless the open said why
        return writer(std::move(s));
    }
    const std::optional<std::uint64_t> at = sink_start(s->out);
    s->seeks = at.has_value();
    s->start = at.value_or(0);
    try {
        // Announced frames: the final sizes now, which the end writes again where it seeks.
        const std::optional<std::uint64_t> announced = s->options.frames;
        s->frames = announced.value_or(0);
        s->layout = layout_of(s->options);
        s->data_bytes = data_bytes_of(s->layout, s->frames);
        if (!append_chunks(*s, s->options.metadata, s->options.chunks, s->before) ||
            (s->options.chunks_of != nullptr && !keep_chunks(*s)))
            return writer(std::move(s));
        // Chunks after the data go into an output that does not seek only behind final sizes.
        if (!s->after.empty() && !s->seeks && !announced) {
            fail(*s, errc::bad_argument, fault::chunks_after_stream);
            return writer(std::move(s));
        }
        const std::vector<unsigned char> h =
            wave_header_bytes(s->options, s->frames, s->data_bytes, announced.has_value(),
                              s->before, s->after.size());
        // They held the announced totals for the header; from here they count what is really
        // written.
        s->frames = s->data_bytes = 0;
        if (put(*s, h.data(), h.size()) && from_16_bits(s->options.format))
            start_coding(*s);
    } catch (const std::bad_alloc&) {
        fail(*s, errc::no_memory, fault::no_memory);
    }
    return writer(std::move(s));
}

} // namespace wavetools
