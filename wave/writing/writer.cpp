// The public writer: the header with room for ds64, the frames converted into their bytes as
// they come, the sizes written at the end where the output seeks.
#include "wavetools/writer.hpp"

#include "base/error_text.h"
#include "base/file_ptr.h"
#include "base/le_bytes.h"
#include "base/reader_voice.h"
#include "base/saturated.h"
#include "io/byte_sink.h"
#include "io/output_file.h"
#include "io/wave_file.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

using namespace wave_detail;

namespace wavetools
{

struct writer::state {
    file_ptr owned;
    pending_output pending; // a file created by path, put in place once whole
    byte_sink out;
    bool has_out = false;
    writer_options options;
    wavetools::error err;
    bool seeks = false;
    bool finished = false;
    std::uint64_t start = 0;   // where the file starts in the output
    std::uint64_t data_at = 0; // where the data chunk's header starts, from the file's start
    std::uint64_t fact_at = 0; // the fact chunk's frame count, 0 where there is none
    std::uint64_t frames = 0;
    std::uint64_t data_bytes = 0;
    std::vector<unsigned char> bytes;
};

namespace
{

using state = writer::state;

constexpr std::uint32_t ds64_body = 28; // RIFF size, data size, sample count, table length
constexpr std::uint32_t placeholder = 0xFFFFFFFFu;
constexpr std::uint16_t format_pcm = 1;
constexpr std::uint16_t format_float = 3;
constexpr std::uint16_t format_extensible = 0xFFFE;

constexpr unsigned bytes_of(sample_format f)
{
    switch (f) {
    case sample_format::pcm_u8:
        return 1;
    case sample_format::pcm_16:
        return 2;
    case sample_format::pcm_24:
        return 3;
    case sample_format::pcm_32:
    case sample_format::float32:
        return 4;
    default:
        return 8;
    }
}

bool is_float(sample_format f)
{
    return f == sample_format::float32 || f == sample_format::float64;
}

// The first thing the options ask that the writer cannot write; fault::none where there is none.
wavetools::error check_options(const writer_options& o)
{
    wavetools::error e;
    const std::uint64_t width = bytes_of(o.format);
    if (o.channels < 1) {
        e = fault_of(errc::bad_argument, fault::bad_channels);
        e.found = o.channels;
    } else if (o.rate < 1) {
        e = fault_of(errc::bad_argument, fault::bad_rate);
    } else if (unsigned(o.format) > unsigned(sample_format::float64)) {
        e = fault_of(errc::bad_argument, fault::bad_format);
        e.found = unsigned(o.format);
    } else if (o.channels * width > 0xFFFF) {
        e = fault_of(errc::bad_argument, fault::frame_too_wide);
        e.found = o.channels * width;
    } else if (o.frames && *o.frames > (std::uint64_t{1} << 62) / (o.channels * width)) {
        e = fault_of(errc::bad_argument, fault::too_many_frames);
        e.found = *o.frames;
        e.expected = (std::uint64_t{1} << 62) / (o.channels * width);
    }
    return e;
}

void fail(state& s, wavetools::error e) noexcept
{
    if (s.err)
        return;
    try {
        keep_first_error(s.err, with_words(std::move(e)));
    } catch (...) {
        keep_first_error(s.err, e);
    }
}

void fail(state& s, errc code, fault what, std::uint64_t found = 0,
          std::uint64_t expected = 0) noexcept
{
    wavetools::error e = fault_of(code, what);
    e.found = found;
    e.expected = expected;
    fail(s, std::move(e));
}

// The output failed: its errno, or what the sink kept of it.
void fail_output(state& s, fault what, int error) noexcept
{
    wavetools::error e = fault_of(errc::write_failed, what);
    e.os_error = error != 0 ? error : EIO;
    fail(s, std::move(e));
}

void put16(std::vector<unsigned char>& b, std::uint32_t v)
{
    unsigned char x[2];
    put_le16(x, std::uint16_t(v));
    b.insert(b.end(), x, x + 2);
}

void put32(std::vector<unsigned char>& b, std::uint32_t v)
{
    unsigned char x[4];
    put_le32(x, v);
    b.insert(b.end(), x, x + 4);
}

void put64(std::vector<unsigned char>& b, std::uint64_t v)
{
    put32(b, std::uint32_t(v));
    put32(b, std::uint32_t(v >> 32));
}

void put_tag(std::vector<unsigned char>& b, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(tag[i]));
}

// The speakers of the usual layout of n channels, where the caller names none: the layouts
// of WAVE_FORMAT_EXTENSIBLE's own examples up to 7.1 (quad FL FR BL BR, 5.0, 5.1, 6.1, 7.1),
// past that the first n of its 18 positions, and all 18 for more channels than it has.
std::uint32_t speakers_of(std::uint32_t channels)
{
    static constexpr std::uint32_t usual[] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};
    if (channels < std::size(usual))
        return usual[channels];
    return channels < 18 ? (std::uint32_t{1} << channels) - 1 : 0x3FFFF;
}

// Whether the header keeps room for ds64: always, but where the frames were announced and
// their sizes fit RIFF's 32 bits.
bool keeps_ds64_room(const writer_options& o, std::uint64_t header_bytes)
{
    if (!o.frames)
        return true;
    const std::uint64_t data = *o.frames * o.channels * bytes_of(o.format);
    return data > 0xFFFFFFFFu - header_bytes;
}

// The header up to the data's first byte, with the sizes of `frames` frames (placeholders
// where they are not known) and, past 4 GiB, RF64's.
std::vector<unsigned char> header(const state& s, bool final_sizes)
{
    const writer_options& o = s.options;
    const unsigned width = bytes_of(o.format);
    // The plain header serves one or two channels of any width, as libsndfile writes it;
    // EXTENSIBLE takes more, or speakers of the caller's.
    const bool extensible = o.channels > 2 || o.channel_mask.has_value();
    const std::uint16_t code = extensible           ? format_extensible
                               : is_float(o.format) ? format_float
                                                    : format_pcm;
    const std::uint32_t fmt_size = extensible ? 40 : is_float(o.format) ? 18 : 16;
    // Every format but plain PCM has its count of frames in a fact chunk.
    const bool fact = is_float(o.format) || extensible;
    const std::uint64_t pad = s.data_bytes & 1u;
    std::vector<unsigned char> b;
    const std::uint64_t plain_bytes = 12 + 8 + fmt_size + (fact ? 12 : 0) + 8;
    const bool room = keeps_ds64_room(o, plain_bytes + 1);
    const std::uint64_t header_bytes = plain_bytes + (room ? 8 + ds64_body : 0);
    const std::uint64_t riff = header_bytes - 8 + s.data_bytes + pad;
    const bool rf64 = final_sizes && (riff > 0xFFFFFFFFu || s.data_bytes > 0xFFFFFFFFu);
    put_tag(b, rf64 ? "RF64" : "RIFF");
    put32(b, !final_sizes || rf64 ? placeholder : std::uint32_t(riff));
    put_tag(b, "WAVE");
    if (room) {
        put_tag(b, rf64 ? "ds64" : "JUNK");
        put32(b, ds64_body);
        if (rf64) {
            put64(b, riff);
            put64(b, s.data_bytes);
            put64(b, s.frames);
            put32(b, 0);
        } else {
            b.resize(b.size() + ds64_body, 0);
        }
    }
    put_tag(b, "fmt ");
    put32(b, fmt_size);
    put16(b, code);
    put16(b, o.channels);
    put32(b, o.rate);
    const std::uint32_t block = o.channels * width;
    put32(b, std::uint32_t(std::uint64_t{o.rate} * block)); // as the field holds it
    put16(b, block);
    put16(b, 8 * width);
    if (fmt_size > 16)
        put16(b, extensible ? 22 : 0);
    if (extensible) {
        put16(b, 8 * width); // valid bits
        put32(b, o.channel_mask.value_or(speakers_of(o.channels)));
        put16(b, is_float(o.format) ? format_float : format_pcm);
        static constexpr unsigned char tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        b.insert(b.end(), tail, tail + 14);
    }
    if (fact) {
        put_tag(b, "fact");
        put32(b, 4);
        put32(b, !final_sizes || s.frames > 0xFFFFFFFFu ? placeholder : std::uint32_t(s.frames));
    }
    put_tag(b, "data");
    put32(b, !final_sizes || rf64 ? placeholder : std::uint32_t(s.data_bytes));
    return b;
}

bool put(state& s, const void* bytes, std::size_t n)
{
    if (!sink_write(s.out, bytes, n)) {
        fail_output(s, fault::write_error, s.out.error);
        return false;
    }
    return true;
}

// One sample into its bytes of format F: an integer of `bits` bits left-justified, or a float.
template <sample_format f, typename In> void encode(In v, unsigned char* p)
{
    if constexpr (std::is_integral_v<In>) {
        constexpr int bits = int(sizeof(In) * 8);
        const auto to = [&](int width) -> std::int64_t {
            return width >= bits ? std::int64_t{v} * (std::int64_t{1} << (width - bits))
                                 : std::int64_t{v} >> (bits - width);
        };
        switch (f) {
        case sample_format::pcm_u8:
            p[0] = static_cast<unsigned char>(to(8) + 128);
            return;
        case sample_format::pcm_16:
            put_le16(p, std::uint16_t(to(16)));
            return;
        case sample_format::pcm_24: {
            const auto w = std::uint32_t(to(24));
            p[0] = static_cast<unsigned char>(w);
            p[1] = static_cast<unsigned char>(w >> 8);
            p[2] = static_cast<unsigned char>(w >> 16);
            return;
        }
        case sample_format::pcm_32:
            put_le32(p, std::uint32_t(to(32)));
            return;
        case sample_format::float32:
            put_le32(p, std::bit_cast<std::uint32_t>(
                            float(double(v) / double(std::int64_t{1} << (bits - 1)))));
            return;
        default:
            put_le64(
                p, std::bit_cast<std::uint64_t>(double(v) / double(std::int64_t{1} << (bits - 1))));
            return;
        }
    } else {
        const double x = v;
        switch (f) {
        case sample_format::pcm_u8:
            p[0] = static_cast<unsigned char>(saturated<std::int8_t>(x * 0x7F) + 128);
            return;
        case sample_format::pcm_16:
            put_le16(p, std::uint16_t(saturated<std::int16_t>(x * 0x7FFF)));
            return;
        case sample_format::pcm_24: {
            const double scaled = x * 0x7FFFFF;
            const std::int32_t w = scaled >= 8388607.0    ? 8388607
                                   : scaled <= -8388608.0 ? -8388608
                                                          : saturated<std::int32_t>(scaled);
            p[0] = static_cast<unsigned char>(w);
            p[1] = static_cast<unsigned char>(w >> 8);
            p[2] = static_cast<unsigned char>(w >> 16);
            return;
        }
        case sample_format::pcm_32:
            put_le32(p, std::uint32_t(saturated<std::int32_t>(x * 0x7FFFFFFF)));
            return;
        case sample_format::float32:
            put_le32(p, std::bit_cast<std::uint32_t>(float(v)));
            return;
        default:
            put_le64(p, std::bit_cast<std::uint64_t>(double(v)));
            return;
        }
    }
}

// n samples into their bytes, the format chosen once for them all.
template <typename In>
void encode_all(const In* in, std::size_t n, sample_format f, unsigned char* out)
{
    const auto run = [&](auto format) {
        constexpr sample_format F = decltype(format)::value;
        for (std::size_t i = 0; i < n; ++i)
            encode<F>(in[i], out + i * bytes_of(F));
    };
    switch (f) {
    case sample_format::pcm_u8:
        return run(std::integral_constant<sample_format, sample_format::pcm_u8>{});
    case sample_format::pcm_16:
        return run(std::integral_constant<sample_format, sample_format::pcm_16>{});
    case sample_format::pcm_24:
        return run(std::integral_constant<sample_format, sample_format::pcm_24>{});
    case sample_format::pcm_32:
        return run(std::integral_constant<sample_format, sample_format::pcm_32>{});
    case sample_format::float32:
        return run(std::integral_constant<sample_format, sample_format::float32>{});
    default:
        return run(std::integral_constant<sample_format, sample_format::float64>{});
    }
}

template <typename In> bool write_frames(state* s, const In* frames, std::size_t n)
{
    if (s == nullptr || s->finished || s->err)
        return false;
    if (frames == nullptr && n > 0) {
        fail(*s, errc::bad_argument, fault::null_argument);
        return false;
    }
    const std::size_t channels = s->options.channels;
    const unsigned width = bytes_of(s->options.format);
    if (s->options.frames && n > *s->options.frames - s->frames) {
        fail(*s, errc::bad_argument, fault::frames_over, s->frames + n, *s->options.frames);
        return false;
    }
    // Samples of the file's own type go out as they are, where the host holds them in the
    // file's byte order.
    const sample_format f = s->options.format;
    const bool same = (std::is_same_v<In, std::int16_t> && f == sample_format::pcm_16) ||
                      (std::is_same_v<In, std::int32_t> && f == sample_format::pcm_32) ||
                      (std::is_same_v<In, float> && f == sample_format::float32) ||
                      (std::is_same_v<In, double> && f == sample_format::float64);
    if (same && std::endian::native == std::endian::little) {
        if (!put(*s, frames, n * channels * sizeof(In)))
            return false;
        s->frames += n;
        s->data_bytes += n * channels * sizeof(In);
        return true;
    }
    constexpr std::size_t batch = 4096;
    for (std::size_t done = 0; done < n;) {
        const std::size_t k = std::min(batch, n - done);
        try {
            s->bytes.resize(k * channels * width);
        } catch (const std::bad_alloc&) {
            fail(*s, errc::no_memory, fault::no_memory);
            return false;
        }
        encode_all(frames + done * channels, k * channels, s->options.format, s->bytes.data());
        if (!put(*s, s->bytes.data(), s->bytes.size()))
            return false;
        done += k;
        s->frames += k;
        s->data_bytes += s->bytes.size();
    }
    return true;
}

} // namespace

writer::writer() noexcept = default;
writer::writer(std::unique_ptr<state> s) noexcept : s_(std::move(s)) {}
writer::writer(writer&&) noexcept = default;
writer& writer::operator=(writer&& other) noexcept
{
    if (this != &other) {
        finish();
        s_ = std::move(other.s_);
    }
    return *this;
}
writer::~writer()
{
    finish();
}

bool writer::is_open() const noexcept
{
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
    if (!s.err && (s.data_bytes & 1u) != 0) {
        const unsigned char pad = 0;
        put(s, &pad, 1);
    }
    // Announced frames had their final sizes from the start.
    if (!s.err && s.seeks && !s.options.frames) {
        try {
            const std::vector<unsigned char> h = header(s, true);
            if (!sink_seek(s.out, s.start) || !put(s, h.data(), h.size()) || !sink_seek_end(s.out))
                fail_output(s, fault::write_error, s.out.error);
        } catch (const std::bad_alloc&) {
            fail(s, errc::no_memory, fault::no_memory);
        }
    }
    if (!sink_flush(s.out))
        fail_output(s, fault::write_error, s.out.error);
    errno = 0;
    if (s.owned && std::fclose(s.owned.release()) != 0)
        fail_output(s, fault::close_error, errno);
    s.has_out = false;
    errno = 0;
    if (s.err) {
        discard_output(s.pending);
    } else if (!put_output_in_place(s.pending)) {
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
        s->data_bytes = s->frames * s->options.channels * bytes_of(s->options.format);
        const std::vector<unsigned char> h = header(*s, announced.has_value());
        s->frames = s->data_bytes = 0;
        put(*s, h.data(), h.size());
    } catch (const std::bad_alloc&) {
        fail(*s, errc::no_memory, fault::no_memory);
    }
    return writer(std::move(s));
}

namespace
{

std::unique_ptr<state> new_state(const writer_options& options)
{
    auto s = std::unique_ptr<state>(new (std::nothrow) state);
    if (s)
        s->options = options;
    return s;
}

// Options it cannot write (or no output at all) are refused before anything is opened.
bool refuse(state& s, bool no_output)
{
    wavetools::error e = check_options(s.options);
    if (!e && !no_output)
        return false;
    if (!e)
        e = fault_of(errc::bad_argument, fault::null_argument);
    fail(s, std::move(e));
    s.finished = true;
    return true;
}

} // namespace

writer writer::create(const char* path, const writer_options& options) noexcept
{
    auto s = new_state(options);
    if (!s)
        return writer();
    if (refuse(*s, path == nullptr))
        return writer(std::move(s));
    if (path[0] == '\0') {
        fail(*s, errc::bad_argument, fault::empty_path);
        s->finished = true;
        return writer(std::move(s));
    }
    errno = 0;
    s->owned.reset(open_output(path, s->pending));
    if (s->owned) {
        s->out = sink_of_file(s->owned.get());
        s->has_out = true;
    } else {
        wavetools::error e = fault_of(errc::open_failed, fault::cannot_open);
        e.os_error = errno != 0 ? errno : EIO;
        try {
            e.path = path;
        } catch (...) {
        }
        fail(*s, std::move(e));
    }
    return start(std::move(s));
}

writer writer::create_fd(int fd, const writer_options& options) noexcept
{
    auto s = new_state(options);
    if (!s)
        return writer();
    if (refuse(*s, false))
        return writer(std::move(s));
    errno = 0;
    s->owned = duplicate_descriptor(fd, "wb");
    if (s->owned) {
        s->out = sink_of_file(s->owned.get());
        s->has_out = true;
    } else {
        wavetools::error e = fault_of(errc::open_failed, fault::cannot_duplicate);
        e.os_error = errno != 0 ? errno : EBADF;
        e.found = std::uint64_t(std::int64_t(fd));
        fail(*s, std::move(e));
    }
    return start(std::move(s));
}

writer writer::create_file(std::FILE* file, const writer_options& options) noexcept
{
    auto s = new_state(options);
    if (!s)
        return writer();
    if (refuse(*s, false))
        return writer(std::move(s));
    if (file != nullptr) {
        s->out = sink_of_file(file);
        s->has_out = true;
    }
    return start(std::move(s));
}

writer writer::create_io(const write_functions& io, const writer_options& options) noexcept
{
    auto s = new_state(options);
    if (!s)
        return writer();
    if (refuse(*s, io.write == nullptr))
        return writer(std::move(s));
    s->out.write = io.write;
    s->out.seek = io.seek;
    s->out.user = io.user;
    s->has_out = true;
    return start(std::move(s));
}

} // namespace wavetools
