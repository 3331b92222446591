/*
 * Turns each kind of source into a source_stream, whose byte_stream the reader then reads through.
 * A path and a descriptor end in a file the result owns, while a FILE*, memory and the caller's
 * functions stay the caller's and must outlive it. On a failure `opened` stays false and `failure`
 * is set; on success `failure` is left as it came, so `opened` is the thing to test.
 */
#include "library/sources.h"

#include "base/reader_voice.h"
#include "io/wave_file.h"

#include <cerrno>
#include <new>

using wavetools::errc;
using wavetools::fault;

namespace wave_detail
{

namespace
{

source_stream stream_of_owned(file_ptr owned)
{
    source_stream s;
    s.owned = std::move(owned);
    if (s.owned) {
        s.input = stream_of_file(s.owned.get());
        s.opened = true;
    }
    return s;
}

wavetools::error null_argument()
{
    return with_words(fault_of(errc::bad_argument, fault::null_argument));
}

} // namespace

source_stream open_path_source(const char* path, wavetools::error& failure)
{
    if (path == nullptr) {
        failure = null_argument();
        return {};
    }
    // Cleared so that an error number left by an earlier call is not reported as this one's; where
    // the open sets none, EIO is given.
    errno = 0;
    source_stream s = stream_of_owned(open_for_reading(path));
    if (!s.opened) {
        failure = fault_of(errc::open_failed, fault::cannot_open);
        failure.os_error = errno != 0 ? errno : EIO;
        failure.path = path;
        failure = with_words(std::move(failure));
    }
    return s;
}

source_stream open_fd_source(int fd, wavetools::error& failure)
{
    errno = 0;
    source_stream s = stream_of_owned(duplicate_descriptor(fd, "rb"));
    if (!s.opened) {
        failure = fault_of(errc::open_failed, fault::cannot_duplicate);
        failure.os_error = errno != 0 ? errno : EBADF;
        // Widened with its sign, so -1 is kept as the largest 64-bit value.
        failure.found = std::uint64_t(std::int64_t(fd));
        failure = with_words(std::move(failure));
    }
    return s;
}

source_stream open_file_source(std::FILE* file, wavetools::error& failure)
{
    source_stream s;
    if (file == nullptr) {
        failure = null_argument();
        return s;
    }
    s.input = stream_of_file(file);
    s.opened = true;
    return s;
}

source_stream open_memory_source(const void* data, std::size_t size, wavetools::error& failure)
{
    source_stream s;
    // Null with a size of 0 is accepted, as an empty source.
    if (data == nullptr && size > 0) {
        failure = null_argument();
        return s;
    }
    // On the heap, so its address holds when the source_stream is moved; the bytes themselves are
    // not copied.
    s.memory.reset(new (std::nothrow) memory_bytes);
    if (!s.memory) {
        failure = with_words(fault_of(errc::no_memory, fault::no_memory));
        return s;
    }
    s.memory->data = static_cast<const unsigned char*>(data);
    s.memory->size = size;
    s.input = stream_of_memory(*s.memory);
    s.opened = true;
    return s;
}

source_stream open_io_source(const wavetools::io_functions& io, wavetools::error& failure)
{
    source_stream s;
    // Only `read` is required; `seek` is handed on as given, null included.
    if (io.read == nullptr) {
        failure = null_argument();
        return s;
    }
    s.input.read = io.read;
    s.input.seek = io.seek;
    s.input.user = io.user;
    s.opened = true;
    return s;
}

} // namespace wave_detail
