// The C interface of the writer: a handle holding the C++ writer.
#include "base/reader_voice.h"
#include "library/c_facts.h"
#include "library/c_handles.h"

#include <cstddef>
#include <new>

// While refused is set, the C++ writer inside stays as default construction left it: no create,
// write or add_metadata call reaches it, and refused is the error that gets reported.
struct wt_writer {
    wavetools::writer writer;
    wavetools::error refused; // options the C interface refused before the writer saw them
};

namespace
{

using wavetools::errc;
using wavetools::fault;

// The C++ options of the C ones; the refusal of a null or too small struct, of more channels
// than the header holds, or of a format that is none.
wavetools::error options_of(const wt_writer_options* given, wavetools::writer_options& o)
{
    // The struct of the version before float_scale is taken as it was.
    constexpr std::size_t before_float_scale = offsetof(wt_writer_options, float_scale);
    // size is the caller's own idea of the struct's length, so it is tested before other fields
    // are read. A null struct is reported with a size of 0.
    if (given == nullptr || given->size < before_float_scale)
        return wave_detail::refusal_of_struct(given, given != nullptr ? given->size : 0,
                                              before_float_scale);
    // Read only where the caller's struct reaches its full present size; a shorter one ends before
    // this field and gets the symmetric default.
    const int float_scale = given->size >= sizeof *given ? given->float_scale : WT_FLOAT_SYMMETRIC;
    const wt_writer_options& c = *given;
    wavetools::error e;
    // Checked before the narrowing to 16 bits below, where 65536 channels would turn into 0. The
    // tests are chained, so only the first bad field is reported.
    if (c.channels < 1 || c.channels > 0xFFFF) {
        e = wave_detail::fault_of(errc::bad_argument, fault::bad_channels);
        e.found = c.channels;
    } else if (c.format < WT_WRITE_PCM_U8 || c.format > WT_WRITE_GSM610) {
        e = wave_detail::fault_of(errc::bad_argument, fault::bad_format);
        e.found = std::uint64_t(std::int64_t(c.format));
    } else if (float_scale != WT_FLOAT_SYMMETRIC && float_scale != WT_FLOAT_FULL_SCALE) {
        e = wave_detail::fault_of(errc::bad_argument, fault::bad_float_scale);
        // A negative value widens with its sign: -1 turns into 2^64 - 1.
        e.found = std::uint64_t(std::int64_t(float_scale));
    }
    // On refusal o has not been touched yet.
    if (e)
        return wave_detail::with_words(std::move(e));
    o.channels = static_cast<std::uint16_t>(c.channels);
    o.rate = c.rate;
    // A plain cast, so the WT_WRITE_ constants and sample_format must keep the same numbering.
    o.format = static_cast<wavetools::sample_format>(c.format);
    // The has_ flags let a caller give an explicit 0 for the mask or the frames; block_align has
    // no flag, and 0 there means not given.
    if (c.has_channel_mask != 0)
        o.channel_mask = c.channel_mask;
    if (c.has_frames != 0)
        o.frames = c.frames;
    if (c.block_align != 0)
        o.block_align = c.block_align;
    if (c.metadata != nullptr) {
        o.metadata = c.metadata->m;
        o.chunks = c.metadata->chunks;
    }
    // Only the address of the reader inside that handle is stored, so the handle must outlive the
    // use of these options.
    if (c.chunks_of != nullptr)
        o.chunks_of = &c.chunks_of->reader;
    o.floats = float_scale == WT_FLOAT_FULL_SCALE ? wavetools::float_scaling::full_scale
                                                  : wavetools::float_scaling::symmetric;
    return {};
}

// Null comes back only where the handle cannot be allocated or something throws. Refused options
// still give a handle, which carries the error and has to be closed or abandoned like any other.
template <typename Create> wt_writer* create_with(const wt_writer_options* given, Create create)
{
    auto* h = new (std::nothrow) wt_writer;
    if (h == nullptr)
        return nullptr;
    try {
        wavetools::writer_options o;
        h->refused = options_of(given, o);
        // Refused options stop here, before create can touch the path, descriptor or stream.
        if (!h->refused)
            h->writer = create(o);
    } catch (...) {
        delete h;
        return nullptr;
    }
    return h;
}

// The refusal goes first, since the C++ writer never saw those options and cannot know of it. The
// reference lives no longer than the handle.
const wavetools::error& error_of(const wt_writer* writer)
{
    return writer->refused ? writer->refused : writer->writer.error();
}

// T selects the overload of write. The result is the handle's error code after the call, not a
// count of frames; a refused handle skips the write and gives its refusal again.
template <typename T> int write_with(wt_writer* writer, const T* frames, size_t n)
{
    if (writer == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    if (!writer->refused)
        writer->writer.write(frames, n);
    return static_cast<int>(error_of(writer).code);
}

} // namespace

extern "C" {

wt_writer* wt_writer_open(const char* path, const wt_writer_options* options)
{
    return create_with(options, [path](const wavetools::writer_options& o) {
        return wavetools::writer::create(path, o);
    });
}

wt_writer* wt_writer_open_fd(int fd, const wt_writer_options* options)
{
    return create_with(options, [fd](const wavetools::writer_options& o) {
        return wavetools::writer::create_fd(fd, o);
    });
}

wt_writer* wt_writer_open_file(FILE* file, const wt_writer_options* options)
{
    return create_with(options, [file](const wavetools::writer_options& o) {
        return wavetools::writer::create_file(file, o);
    });
}

wt_writer* wt_writer_open_io(const wt_write_io* io, const wt_writer_options* options)
{
    wt_writer* h = create_with(options, [io](const wavetools::writer_options& o) {
        wavetools::write_functions f;
        // The function fields are read only from a struct large enough to hold them; otherwise
        // create_io gets default-constructed functions.
        if (io != nullptr && io->size >= sizeof(wt_write_io)) {
            f.write = io->write;
            f.seek = io->seek;
            f.user = io->user;
        }
        return wavetools::writer::create_io(f, o);
    });
    // Replaces whatever create_io said of the empty functions with the two sizes that disagree. An
    // earlier refusal of the options is kept, and a null io is left with create_io's own error.
    if (h != nullptr && !h->refused && io != nullptr && io->size < sizeof *io)
        h->refused = wave_detail::refusal_of_struct(io, io->size, sizeof *io);
    return h;
}

int wt_writer_error(const wt_writer* writer)
{
    return writer == nullptr ? WT_ERROR_BAD_ARGUMENT : static_cast<int>(error_of(writer).code);
}

const char* wt_writer_error_message(const wt_writer* writer)
{
    if (writer == nullptr)
        return "a null argument";
    // The text belongs to the handle's error, so a caller who needs it after closing must copy it
    // first.
    return error_of(writer) ? error_of(writer).message.c_str() : "ok";
}

int wt_writer_error_facts_of(const wt_writer* writer, wt_error_facts* facts)
{
    if (writer == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    return wave_detail::facts_into(error_of(writer), facts);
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

int wt_writer_add_metadata(wt_writer* writer, const wt_metadata* metadata)
{
    if (writer == nullptr || metadata == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    if (!writer->refused) {
        try {
            writer->writer.add_metadata(metadata->m, metadata->chunks);
        } catch (...) {
            // Exceptions must not cross into C. This code is only returned, not stored in the
            // handle here.
            return WT_ERROR_NO_MEMORY;
        }
    }
    return static_cast<int>(error_of(writer).code);
}

int wt_writer_close(wt_writer* writer)
{
    if (writer == nullptr)
        return WT_ERROR_BAD_ARGUMENT;
    // Finishing can itself fail, so the error is read after it, and before the delete that
    // destroys it. On a refused handle the code is still the refusal.
    writer->writer.finish();
    const int code = wt_writer_error(writer);
    delete writer;
    return code;
}

// Frees the handle without finish and reports nothing. A handle goes either here or to
// wt_writer_close, once.
void wt_writer_abandon(wt_writer* writer)
{
    if (writer == nullptr)
        return;
    writer->writer.abandon();
    delete writer;
}

} // extern "C"
