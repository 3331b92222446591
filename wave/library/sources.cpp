/*
 * Turns a path, a descriptor, a block of memory or a set of caller's functions into a stdio
 * stream, so that the header walk and the reads deal with a FILE whatever the source. Memory is
 * served through the same fopencookie route as the caller's functions, with read_memory and
 * seek_memory standing in for them. The returned source_stream holds what its stream depends on;
 * where its file is null, message says why.
 */
#include "sources.h"

#include "wave_file.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace wave_detail
{

// A cursor over bytes it does not own. Reads and seeks keep at within size, so size - at cannot
// wrap.
struct memory_source {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
};

// Defined here because destroying the stream's memory_source needs the complete type.
source_stream::source_stream() = default;
source_stream::source_stream(source_stream&&) noexcept = default;
source_stream& source_stream::operator=(source_stream&&) noexcept = default;
source_stream::~source_stream() = default;

namespace
{

// The stream of the caller's functions: fopencookie's read and seek over them.
ssize_t read_io(void* cookie, char* buffer, std::size_t n)
{
    const auto* io = static_cast<const wavetools::io_functions*>(cookie);
    const long long got = io->read(io->user, buffer, n);
    // Any negative result becomes the -1 that stdio takes as an error; 0 passes through as the end
    // of the data.
    return got < 0 ? -1 : ssize_t(got);
}

int seek_io(void* cookie, off64_t* offset, int whence)
{
    const auto* io = static_cast<const wavetools::io_functions*>(cookie);
    const long long at = io->seek(io->user, *offset, whence);
    if (at < 0)
        return -1;
    *offset = at;
    // fopencookie expects 0 for success, with the new position from the start stored in offset.
    return 0;
}

long long read_memory(void* user, void* buffer, std::size_t n)
{
    auto* m = static_cast<memory_source*>(user);
    // With size 10 and at 8, a request for 4 gives 2 and the next gives 0, the end. Skipping an
    // empty copy keeps a null data pointer away from memcpy.
    const std::size_t k = n < m->size - m->at ? n : m->size - m->at;
    if (k > 0)
        std::memcpy(buffer, m->data + m->at, k);
    m->at += k;
    return static_cast<long long>(k);
}

long long seek_memory(void* user, long long offset, int whence)
{
    auto* m = static_cast<memory_source*>(user);
    const long long base = whence == SEEK_SET   ? 0
                           : whence == SEEK_CUR ? static_cast<long long>(m->at)
                                                : static_cast<long long>(m->size);
    const long long to = base + offset;
    // The end itself is a valid position: in 100 bytes, 100 is accepted and 101 refused, and -10
    // from SEEK_END gives 90.
    if (to < 0 || static_cast<unsigned long long>(to) > m->size)
        return -1;
    m->at = std::size_t(to);
    return to;
}

source_stream stream_of_io(const wavetools::io_functions& io, std::string& message)
{
    source_stream s;
    // The copy is the stream's cookie, so it needs an address that holds when the source_stream is
    // moved.
    s.io.reset(new (std::nothrow) wavetools::io_functions(io));
    if (!s.io || io.read == nullptr) {
        message = io.read == nullptr ? "no read function" : "could not create float array";
        return s;
    }
    // Without a seek function the stream cannot seek. The null close means that closing it calls
    // nothing of the caller's.
    cookie_io_functions_t functions{read_io, nullptr, io.seek != nullptr ? seek_io : nullptr,
                                    nullptr};
    s.owned.reset(fopencookie(s.io.get(), "rb", functions));
    s.file = s.owned.get();
    if (s.file == nullptr)
        message = "could not open the source";
    return s;
}

} // namespace

source_stream open_path_source(const char* path, std::string& message)
{
    source_stream s;
    s.owned = open_for_reading(path);
    if (!s.owned) {
        message = std::string("could not open file ") + (path != nullptr ? path : "(null)") +
                  " to read wav";
        return s;
    }
    s.file = s.owned.get();
    return s;
}

source_stream open_fd_source(int fd, std::string& message)
{
    source_stream s;
    s.owned = duplicate_descriptor(fd, "rb");
    if (!s.owned) {
        message = "could not open file descriptor " + std::to_string(fd) + " to read wav";
        return s;
    }
    s.file = s.owned.get();
    return s;
}

source_stream open_memory_source(const void* data, std::size_t size, std::string& message)
{
    auto memory = std::unique_ptr<memory_source>(new (std::nothrow) memory_source);
    if (!memory) {
        message = "could not create float array";
        return {};
    }
    memory->data = static_cast<const unsigned char*>(data);
    // Null data counts as empty, whatever size was given.
    memory->size = data != nullptr ? size : 0;
    source_stream s = stream_of_io({read_memory, seek_memory, memory.get()}, message);
    // The cookie's user pointer refers to this object, so it must live on with the stream; the
    // move keeps its address.
    s.memory = std::move(memory);
    return s;
}

source_stream open_io_source(const wavetools::io_functions& io, std::string& message)
{
    return stream_of_io(io, message);
}

} // namespace wave_detail
