// The C interface of the writer: a handle holding the C++ writer.
#include "wavetools/wavetools.h"
#include "wavetools/writer.hpp"

#include <algorithm>
#include <cstring>
#include <new>

struct wt_writer {
    wavetools::writer writer;
};

namespace
{

// The C++ options of the C ones, as far as the caller's struct goes; false for too small a
// struct or a format that is none.
bool options_of(const wt_writer_options* given, wavetools::writer_options& o)
{
    wt_writer_options c{};
    if (given == nullptr || given->size < sizeof(std::size_t))
        return false;
    // Copies from the first byte, size field included, up to the smaller of the two sizes; fields
    // past the caller's size stay zero.
    std::memcpy(&c, given, std::min(given->size, sizeof c));
    // The count is checked before it is narrowed to 16 bits, where 65537 would become 1. The
    // format is checked because the cast below takes its number as it is, which relies on both
    // enums numbering the formats alike.
    if (c.channels > 0xFFFF || c.format < WT_WRITE_PCM_U8 || c.format > WT_WRITE_DOUBLE)
        return false;
    o.channels = static_cast<std::uint16_t>(c.channels);
    o.rate = c.rate;
    o.format = static_cast<wavetools::sample_format>(c.format);
    // A flag decides, since a mask of 0 can be a given value; without the flag the option keeps
    // its default.
    if (c.has_channel_mask != 0)
        o.channel_mask = c.channel_mask;
    return true;
}

// Bad options still lead to a handle, so that the caller can ask wt_writer_error for the reason. A
// NULL return means there was no memory for the handle.
template <typename Create> wt_writer* create_with(const wt_writer_options* given, Create create)
{
    auto* h = new (std::nothrow) wt_writer;
    if (h == nullptr)
        return nullptr;
    wavetools::writer_options o;
    if (!options_of(given, o))
        o.channels = 0; // refused by the writer, before anything is written
    h->writer = create(o);
    return h;
}

// Returns the writer's stored error after the write, so a failure shows at the call that met it.
template <typename T> int write_with(wt_writer* writer, const T* frames, size_t n)
{
    if (writer == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    writer->writer.write(frames, n);
    return static_cast<int>(writer->writer.error().code);
}

} // namespace

extern "C" {

wt_writer* wt_create(const char* path, const wt_writer_options* options)
{
    return create_with(options, [path](const wavetools::writer_options& o) {
        return wavetools::writer::create(path, o);
    });
}

wt_writer* wt_create_fd(int fd, const wt_writer_options* options)
{
    return create_with(options, [fd](const wavetools::writer_options& o) {
        return wavetools::writer::create_fd(fd, o);
    });
}

wt_writer* wt_create_file(FILE* file, const wt_writer_options* options)
{
    return create_with(options, [file](const wavetools::writer_options& o) {
        return wavetools::writer::create_file(file, o);
    });
}

wt_writer* wt_create_io(const wt_write_io* io, const wt_writer_options* options)
{
    wavetools::write_functions f;
    // Taken whole or not at all: with a null or smaller struct, f keeps its defaults.
    if (io != nullptr && io->size >= sizeof(wt_write_io)) {
        f.write = io->write;
        f.seek = io->seek;
        f.user = io->user;
    }
    return create_with(options, [f](const wavetools::writer_options& o) {
        return wavetools::writer::create_io(f, o);
    });
}

int wt_writer_error(const wt_writer* writer)
{
    return writer == nullptr ? WT_ERROR_BAD_ARGUMENT
                             : static_cast<int>(writer->writer.error().code);
}

const char* wt_writer_error_message(const wt_writer* writer)
{
    if (writer == nullptr)
        return "no writer";
    return writer->writer.error() ? writer->writer.error().message.c_str() : "ok";
}

int wt_writef_short(wt_writer* writer, const int16_t* frames, size_t n)
{
    return write_with(writer, frames, n);
}

int wt_writef_int(wt_writer* writer, const int32_t* frames, size_t n)
{
    return write_with(writer, frames, n);
}

int wt_writef_float(wt_writer* writer, const float* frames, size_t n)
{
    return write_with(writer, frames, n);
}

int wt_writef_double(wt_writer* writer, const double* frames, size_t n)
{
    return write_with(writer, frames, n);
}

// finish comes first because it can still fail, and its error is read before the handle that holds
// it is deleted. The handle is gone whatever the code returned, so a failed close must not be
// repeated.
int wt_writer_close(wt_writer* writer)
{
    if (writer == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    writer->writer.finish();
    const int code = wt_writer_error(writer);
    delete writer;
    return code;
}

} // extern "C"
