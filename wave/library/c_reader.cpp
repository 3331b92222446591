// The C interface: a handle holding the C++ reader, the caller's functions behind its options.
#include "library/c_facts.h"
#include "library/c_handles.h"

#include <cstring>
#include <new>

namespace
{

// The C struct of a question or a note, its text that of the value.
wt_question question_of(const wavetools::question& q)
{
    wt_question c{};
    c.size = sizeof c;
    c.kind = static_cast<int>(q.kind);
    std::memcpy(c.tag, q.tag, sizeof c.tag);
    c.byte_rate = q.byte_rate;
    c.rate = q.rate;
    c.block_align = q.block_align;
    // Borrowed from the question, so the C struct must not be used after the question is gone.
    c.text = q.text.c_str();
    return c;
}

wt_note note_of(const wavetools::header_note& n)
{
    wt_note c{};
    c.size = sizeof c;
    c.kind = static_cast<int>(n.kind);
    c.value = n.value;
    c.frames = n.frames;
    c.sample_bytes = n.sample_bytes;
    std::memcpy(c.tag, n.tag, sizeof c.tag);
    // Points into the note given, which must outlive the struct returned.
    c.text = n.text.c_str();
    return c;
}

// A new handle, its options turned into the C++ reader's (the caller's functions called
// through it); options too small for their struct are refused, and the source not opened.
template <typename Open> wt_reader* open_with(const wt_reader_options* given, Open open)
{
    // Allocated outside the try, so it has to report lack of memory by null and not by an
    // exception that would reach the C caller.
    auto* h = new (std::nothrow) wt_reader;
    if (h == nullptr)
        return nullptr;
    try {
        if (given != nullptr) {
            h->refused = wave_detail::refusal_of_struct(given, given->size, sizeof *given);
            // The handle is returned with the refusal inside it and a reader that was never
            // opened, so the caller can ask wt_error why and must still close it.
            if (h->refused)
                return h;
            // The struct is copied, so the caller's may go after the call. What its user pointer
            // leads to must stay valid for as long as the functions can be called.
            h->options = *given;
        }
        wavetools::reader_options o;
        const wt_reader_options& c = h->options;
        // The options are captured by value, so the function does not depend on where the handle
        // lies. It is set only when the caller gave one, since a null function pointer could not
        // be called.
        if (c.on_question != nullptr)
            o.on_question = [c](const wavetools::question& q) {
                // The C struct lives only during this call, and its text belongs to the question,
                // so the caller's function must copy what it wants to keep. An answer other than 0
                // counts as yes.
                const wt_question asked = question_of(q);
                return c.on_question(c.user, &asked) != 0;
            };
        if (c.on_note != nullptr)
            o.on_note = [c](const wavetools::header_note& n) {
                const wt_note noted = note_of(n);
                c.on_note(c.user, &noted);
            };
        o.verbose = c.verbose != 0;
        // Zero leaves the library's own limit in place.
        if (c.spill_memory_bytes != 0)
            o.spill_memory_bytes = c.spill_memory_bytes;
        if (c.spill_folder != nullptr)
            o.spill_folder = c.spill_folder;
        o.partial = c.partial != 0;
        // The flag lets channel 0 be chosen, which a test of the number alone would take for no
        // choice.
        if (c.has_channel != 0)
            o.channel = c.channel;
        // An open that fails without throwing leaves its error in the reader, where error_of finds
        // it; the handle is returned all the same.
        h->reader = open(o);
    } catch (...) {
        delete h;
        return nullptr;
    }
    return h;
}

const wavetools::error& error_of(const wt_reader* reader)
{
    // A refusal by this layer goes before the reader's own error, because the reader was then not
    // given a proper call. The handle must not be null, which the callers test, and the reference
    // is good only while the handle lives.
    return reader->refused ? reader->refused : reader->reader.error();
}

} // namespace

extern "C" {

const char* wt_version(void)
{
    return WAVETOOLS_VERSION_STRING;
}

const char* wt_strerror(int code)
{
    return wavetools::to_string(static_cast<wavetools::errc>(code));
}

// A handle that is not null does not mean an open file: wt_error has to be asked, as the handle
// also carries a failed open.
wt_reader* wt_open(const char* path, const wt_reader_options* options)
{
    return open_with(options, [path](const wavetools::reader_options& o) {
        return wavetools::reader::open(path, o);
    });
}

wt_reader* wt_open_fd(int fd, const wt_reader_options* options)
{
    return open_with(options, [fd](const wavetools::reader_options& o) {
        return wavetools::reader::open_fd(fd, o);
    });
}

wt_reader* wt_open_file(FILE* file, const wt_reader_options* options)
{
    return open_with(options, [file](const wavetools::reader_options& o) {
        return wavetools::reader::open_file(file, o);
    });
}

wt_reader* wt_open_memory(const void* data, size_t size, const wt_reader_options* options)
{
    return open_with(options, [data, size](const wavetools::reader_options& o) {
        return wavetools::reader::open_memory(data, size, o);
    });
}

wt_reader* wt_open_io(const wt_io* io, const wt_reader_options* options)
{
    wt_reader* h = open_with(options, [io](const wavetools::reader_options& o) {
        wavetools::io_functions f;
        // The functions are read only from a struct that is large enough. Otherwise f stays as
        // constructed and the refusal is recorded once the handle exists.
        if (io != nullptr && io->size >= sizeof(wt_io)) {
            f.read = io->read;
            f.seek = io->seek;
            f.user = io->user;
        }
        return wavetools::reader::open_io(f, o);
    });
    // A refusal of the options is kept, as it came first. If there was none, a bad io is recorded
    // here and hides whatever error the reader got from opening without the caller's functions.
    if (h != nullptr && !h->refused)
        h->refused = wave_detail::refusal_of_struct(io, io != nullptr ? io->size : 0, sizeof *io);
    return h;
}

void wt_close(wt_reader* reader)
{
    // Ends the life of the messages and facts' strings taken from this handle. Null is allowed.
    delete reader;
}

int wt_error(const wt_reader* reader)
{
    // A null handle, as wt_open gives when memory runs out, can be passed in and reads as a bad
    // argument.
    return reader == nullptr ? WT_ERROR_BAD_ARGUMENT : static_cast<int>(error_of(reader).code);
}

const char* wt_error_message(const wt_reader* reader)
{
    if (reader == nullptr)
        return "a null argument";
    return error_of(reader) ? error_of(reader).message.c_str() : "ok";
}

int wt_error_facts_of(const wt_reader* reader, wt_error_facts* facts)
{
    if (reader == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    return wave_detail::facts_into(error_of(reader), facts);
}

int wt_get_format(const wt_reader* reader, wt_format* format)
{
    if (reader == nullptr || format == nullptr || format->size < sizeof(wt_format))
        return WT_ERROR_BAD_ARGUMENT;
    // A reader that is not open has no format to give, so its error code is returned and the
    // caller's struct stays as it was.
    if (!reader->reader.is_open())
        return wt_error(reader);
    const wavetools::format_info& f = reader->reader.format();
    wt_format c{};
    c.size = sizeof c;
    c.container = static_cast<int>(f.container);
    c.encoding = static_cast<int>(f.encoding);
    c.channels = f.channels;
    c.rate = f.rate;
    c.bits = f.bits;
    c.container_bytes = f.container_bytes;
    // The presence of a channel mask decides this flag; valid bits that are absent read as 0.
    c.has_extensible = f.channel_mask.has_value();
    c.valid_bits = f.valid_bits.value_or(0);
    c.channel_mask = f.channel_mask.value_or(0);
    c.big_endian = f.big_endian;
    // Double is tested before float, so it wins if both are set, and int64 is what remains.
    c.native = f.native_double  ? WT_NATIVE_DOUBLE
               : f.native_float ? WT_NATIVE_FLOAT
                                : WT_NATIVE_INT64;
    c.seekable = f.seekable;
    c.values = static_cast<int>(f.values);
    c.reads_at = f.reads_at;
    c.block_align = f.block_align;
    c.frames_per_block = f.frames_per_block;
    *format = c;
    return WT_OK;
}

int wt_frames(const wt_reader* reader, unsigned long long* frames)
{
    // The result is a yes or no and not an error code, so a null handle gives 0, the same as an
    // unknown length.
    if (reader == nullptr)
        return 0;
    const std::optional<std::uint64_t> n = reader->reader.frames();
    // The pointer may be null to ask only whether the number is known. When it is not known, the
    // caller's variable is left as it was.
    if (n && frames != nullptr)
        *frames = *n;
    return n.has_value();
}

unsigned long long wt_tell(const wt_reader* reader)
{
    return reader == nullptr ? 0 : reader->reader.tell();
}

int wt_promised_frames(const wt_reader* reader, unsigned long long* frames)
{
    if (reader == nullptr)
        return 0;
    const std::optional<std::uint64_t> n = reader->reader.promised_frames();
    // Written only when there is a number, as in wt_frames, so the return value must be tested
    // before the variable is used.
    if (n && frames != nullptr)
        *frames = *n;
    return n.has_value();
}

int wt_header_frames(const wt_reader* reader, unsigned long long* frames)
{
    if (reader == nullptr)
        return 0;
    const std::optional<std::uint64_t> n = reader->reader.header_frames();
    if (n && frames != nullptr)
        *frames = *n;
    return n.has_value();
}

size_t wt_readf_short(wt_reader* reader, int16_t* out, size_t frames)
{
    // The type of out picks the overload of read, here and in the three calls that follow. A null
    // handle reads 0 frames, so a 0 alone does not tell why nothing came.
    return reader == nullptr ? 0 : reader->reader.read(out, frames);
}

size_t wt_readf_int(wt_reader* reader, int32_t* out, size_t frames)
{
    return reader == nullptr ? 0 : reader->reader.read(out, frames);
}

size_t wt_readf_float(wt_reader* reader, float* out, size_t frames)
{
    return reader == nullptr ? 0 : reader->reader.read(out, frames);
}

size_t wt_readf_double(wt_reader* reader, double* out, size_t frames)
{
    return reader == nullptr ? 0 : reader->reader.read(out, frames);
}

size_t wt_readf_native_int64(wt_reader* reader, int64_t* out, size_t frames)
{
    // The native calls use read_native in place of read; the native field of wt_get_format tells
    // which of the three types goes with the file.
    return reader == nullptr ? 0 : reader->reader.read_native(out, frames);
}

size_t wt_readf_native_float(wt_reader* reader, float* out, size_t frames)
{
    return reader == nullptr ? 0 : reader->reader.read_native(out, frames);
}

size_t wt_readf_native_double(wt_reader* reader, double* out, size_t frames)
{
    return reader == nullptr ? 0 : reader->reader.read_native(out, frames);
}

int wt_seek(wt_reader* reader, unsigned long long frame)
{
    if (reader == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    // A failed seek returns the error the handle holds at that moment.
    return reader->reader.seek(frame) ? WT_OK : wt_error(reader);
}

size_t wt_read_planes_at(const wt_reader* reader, unsigned long long first, unsigned first_channel,
                         unsigned channels, void* const* planes, size_t frames)
{
    // The channel numbers are checked before they are cut to 16 bits. Without this, 65536 would
    // turn into 0 and the wrong channel would be read; now it gives 0 frames.
    if (reader == nullptr || first_channel > 0xFFFF || channels > 0xFFFF)
        return 0;
    return reader->reader.read_planes_at(first, std::uint16_t(first_channel),
                                         std::uint16_t(channels), planes, frames);
}

size_t wt_read_planes(wt_reader* reader, unsigned first_channel, unsigned channels,
                      void* const* planes, size_t frames)
{
    // The same limit as in wt_read_planes_at; this call takes no first frame, and its reader is
    // not const.
    if (reader == nullptr || first_channel > 0xFFFF || channels > 0xFFFF)
        return 0;
    return reader->reader.read_planes(std::uint16_t(first_channel), std::uint16_t(channels), planes,
                                      frames);
}

int wt_hold(wt_reader* reader, unsigned long long first, unsigned long long most,
            unsigned first_channel, unsigned channels)
{
    // A refused argument gives 0, as numbers above 65535 cannot be passed on unchanged.
    if (reader == nullptr || first_channel > 0xFFFF || channels > 0xFFFF)
        return 0;
    return reader->reader.hold(first, most, std::uint16_t(first_channel), std::uint16_t(channels));
}

} // extern "C"
