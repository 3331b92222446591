// The C interface: a handle holding the C++ reader, the caller's functions behind its options.
#include "wavetools/reader.hpp"
#include "wavetools/wavetools.h"

#include <cstring>
#include <new>

// Owns the reader and a copy of the caller's options, so the options struct itself may go once the
// open call returns.
struct wt_reader {
    wavetools::reader reader;
    wt_reader_options options{};
};

namespace
{

// Options of the size the caller gave: fields past it keep their defaults.
wt_reader_options options_of(const wt_reader_options* given)
{
    wt_reader_options o{};
    o.size = sizeof o;
    // The caller's size bounds the copy, so a struct shorter or longer than this one works. With
    // an 8-byte size_t, a size of 24 copies bytes 8 to 23 and leaves the rest zero. This relies on
    // size being the first field.
    if (given != nullptr && given->size > sizeof(std::size_t))
        std::memcpy(reinterpret_cast<char*>(&o) + sizeof(std::size_t),
                    reinterpret_cast<const char*>(given) + sizeof(std::size_t),
                    std::min(given->size, sizeof o) - sizeof(std::size_t));
    return o;
}

// A new handle, its options turned into the C++ reader's (the caller's functions called
// through it).
template <typename Open> wt_reader* open_with(const wt_reader_options* given, Open open)
{
    // NULL comes back only when the handle gets no memory or something throws. An open that fails
    // without throwing still gives a handle, which the caller asks through wt_error and must
    // close.
    auto* h = new (std::nothrow) wt_reader;
    if (h == nullptr)
        return nullptr;
    try {
        h->options = options_of(given);
        wavetools::reader_options o;
        const wt_reader_options& c = h->options;
        if (c.on_question != nullptr) {
            // c is a reference, but capturing it by value copies the whole struct, so the function
            // does not depend on the handle. The user pointer is copied as a pointer only. A
            // string_view need not end in a zero byte, so the text goes through a std::string that
            // lasts just for the call.
            o.on_damaged_data_tag = [c](std::string_view q) {
                return c.on_question(c.user, WT_QUESTION_DATA_TAG, std::string(q).c_str()) != 0;
            };
            o.on_wrong_byte_rate = [c](std::string_view q) {
                return c.on_question(c.user, WT_QUESTION_BYTE_RATE, std::string(q).c_str()) != 0;
            };
        }
        if (c.on_diagnostic != nullptr)
            o.on_diagnostic = [c](std::string_view text) {
                c.on_diagnostic(c.user, std::string(text).c_str());
            };
        o.verbose = c.verbose != 0;
        // Zero stands for not given, so the C++ default stays.
        if (c.spill_memory_bytes != 0)
            o.spill_memory_bytes = c.spill_memory_bytes;
        if (c.spill_folder != nullptr)
            o.spill_folder = c.spill_folder;
        h->reader = open(o);
    } catch (...) {
        // No exception may pass into a C caller, and nobody else holds the handle yet, so it is
        // freed here.
        delete h;
        return nullptr;
    }
    return h;
}

} // namespace

extern "C" {

const char* wt_version(void)
{
    return WAVETOOLS_VERSION_STRING;
}

const char* wt_strerror(int code)
{
    return wavetools::describe(static_cast<wavetools::errc>(code));
}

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
    wavetools::io_functions f;
    // Unlike the options, a struct smaller than this one is not taken in part: f keeps its
    // defaults and open_io gets those.
    if (io != nullptr && io->size >= sizeof(wt_io)) {
        f.read = io->read;
        f.seek = io->seek;
        f.user = io->user;
    }
    return open_with(options, [f](const wavetools::reader_options& o) {
        return wavetools::reader::open_io(f, o);
    });
}

void wt_close(wt_reader* reader)
{
    delete reader;
}

int wt_error(const wt_reader* reader)
{
    return reader == nullptr ? WT_ERROR_BAD_ARGUMENT
                             : static_cast<int>(reader->reader.error().code);
}

const char* wt_error_message(const wt_reader* reader)
{
    if (reader == nullptr)
        return "no reader";
    // The text belongs to the handle: the caller must not free it, nor use it after wt_close.
    return reader->reader.error() ? reader->reader.error().message.c_str() : "ok";
}

int wt_get_format(const wt_reader* reader, wt_format* format)
{
    // The caller sets size beforehand. The whole struct is written at the end, so a smaller one
    // would be overrun.
    if (reader == nullptr || format == nullptr || format->size < sizeof(wt_format))
        return WT_ERROR_BAD_ARGUMENT;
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
    // Taken from the mask alone; it tells an absent mask from a mask of 0, as both read 0 below.
    c.has_extensible = f.channel_mask.has_value();
    c.valid_bits = f.valid_bits.value_or(0);
    c.channel_mask = f.channel_mask.value_or(0);
    c.big_endian = f.big_endian;
    c.native = f.native_double  ? WT_NATIVE_DOUBLE
               : f.native_float ? WT_NATIVE_FLOAT
                                : WT_NATIVE_INT64;
    *format = c;
    return WT_OK;
}

// Returns 1 with the count stored, or 0 with frames left as it was when the count is unknown or
// there is no reader. Passing NULL for frames asks only whether the count is known.
int wt_frames(const wt_reader* reader, unsigned long long* frames)
{
    if (reader == nullptr)
        return 0;
    const std::optional<std::uint64_t> n = reader->reader.frames();
    if (n && frames != nullptr)
        *frames = *n;
    return n.has_value();
}

unsigned long long wt_tell(const wt_reader* reader)
{
    return reader == nullptr ? 0 : reader->reader.tell();
}

// The type of out picks the C++ overload, here and in the reads below. A null reader gives 0
// frames; wt_error then answers WT_ERROR_BAD_ARGUMENT.
size_t wt_readf_short(wt_reader* reader, int16_t* out, size_t frames)
{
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

// The reader's seek only says yes or no; the reason for a no comes from its stored error.
int wt_seek(wt_reader* reader, unsigned long long frame)
{
    if (reader == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    return reader->reader.seek(frame) ? WT_OK : wt_error(reader);
}

} // extern "C"
