// Reading and seeking a byte stream, and the streams of a FILE* and of memory.
#include "io/byte_stream.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace wave_detail
{

// Asks again after each short read, so 10 bytes may come as 4 and then 6. Only a 0 or a failure
// stops it early, and the bytes that came before are still counted. Both marks last, so later
// calls return 0 without calling the source until a seek clears them.
std::size_t stream_read(byte_stream& s, void* to, std::size_t n)
{
    auto* bytes = static_cast<unsigned char*>(to);
    std::size_t got = 0;
    while (got < n && !s.ended && !s.failed) {
        errno = 0;
        const long long k = s.read(s.user, bytes + got, n - got);
        // A count above what was asked for is taken as a failure: adding it would push `got` past
        // n and make n - got wrap.
        if (k < 0 || std::uint64_t(k) > n - got) {
            s.failed = true;
            s.error = errno != 0 ? errno : EIO;
        } else if (k == 0) {
            s.ended = true;
        } else {
            got += std::size_t(k);
        }
    }
    return got;
}

bool stream_seek(byte_stream& s, std::uint64_t offset)
{
    errno = 0;
    // The range is checked before the cast, since an offset above the long long maximum would turn
    // negative. With no seek function errno is still 0, and ESPIPE is kept.
    if (s.seek == nullptr || offset > std::uint64_t(std::numeric_limits<long long>::max()) ||
        s.seek(s.user, static_cast<long long>(offset), SEEK_SET) < 0) {
        s.error = errno != 0 ? errno : ESPIPE;
        return false;
    }
    s.ended = s.failed = false;
    return true;
}

bool stream_skip(byte_stream& s, std::uint64_t n)
{
    const std::optional<std::uint64_t> here = stream_tell(s);
    // Compared by subtraction, because *here + n could wrap round to a small offset and seek
    // backwards.
    return here && n <= std::numeric_limits<std::uint64_t>::max() - *here &&
           stream_seek(s, *here + n);
}

std::optional<std::uint64_t> stream_tell(byte_stream& s)
{
    const long long at = s.seek != nullptr ? s.seek(s.user, 0, SEEK_CUR) : -1;
    return at >= 0 ? std::optional<std::uint64_t>(std::uint64_t(at)) : std::nullopt;
}

std::optional<std::uint64_t> stream_bytes_left(byte_stream& s)
{
    const std::optional<std::uint64_t> here = stream_tell(s);
    if (!here)
        return std::nullopt;
    // The size comes from fstat, so the stream does not move. A position past the end gives 0
    // bytes left, not a wrapped difference.
    if (s.descriptor >= 0) {
        struct stat st {
        };
        if (fstat(s.descriptor, &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        const auto size = static_cast<std::uint64_t>(st.st_size);
        return size > *here ? size - *here : 0;
    }
    // Memory, or the caller's functions: an end found by seeking is as final as a file's.
    const long long end = s.seek(s.user, 0, SEEK_END);
    // Finding the end moved the stream, so it must go back to where it stood before the count is
    // returned.
    if (end < 0 || !stream_seek(s, *here) || std::uint64_t(end) < *here)
        return std::nullopt;
    return std::uint64_t(end) - *here;
}

namespace
{

long long read_file(void* user, void* to, std::size_t n)
{
    auto* f = static_cast<std::FILE*>(user);
    const std::size_t got = std::fread(to, 1, n, f);
    // Bytes that came before an error are returned first; -1 is given only when none came.
    return got == 0 && std::ferror(f) ? -1 : static_cast<long long>(got);
}

long long seek_file(void* user, long long offset, int whence)
{
    auto* f = static_cast<std::FILE*>(user);
    if (offset == 0 && whence == SEEK_CUR)
        return ftello(f);
    if (fseeko(f, off_t(offset), whence) != 0)
        return -1;
    // A look ahead may have met the end, or a failure: the stream reads again from here.
    std::clearerr(f);
    return ftello(f);
}

long long read_memory(void* user, void* to, std::size_t n)
{
    auto* m = static_cast<memory_bytes*>(user);
    // `at` never passes `size` through these functions, so the subtraction cannot wrap; at the end
    // k is 0, which the caller reads as the end.
    const std::size_t k = n < m->size - m->at ? n : m->size - m->at;
    if (k > 0)
        std::memcpy(to, m->data + m->at, k);
    m->at += k;
    return static_cast<long long>(k);
}

long long seek_memory(void* user, long long offset, int whence)
{
    auto* m = static_cast<memory_bytes*>(user);
    const long long base = whence == SEEK_SET   ? 0
                           : whence == SEEK_CUR ? static_cast<long long>(m->at)
                                                : static_cast<long long>(m->size);
    // Both bounds are tested before base + offset is formed, so the sum cannot overflow. With size
    // 100 and `at` 40, SEEK_CUR takes offsets from -40 to 60; landing on 100 itself is allowed.
    if (offset < -base || offset > static_cast<long long>(m->size) - base)
        return -1;
    m->at = std::size_t(base + offset);
    return static_cast<long long>(m->at);
}

} // namespace

byte_stream stream_of_file(std::FILE* file)
{
    byte_stream s;
    s.read = read_file;
    s.user = file;
    const int fd = fileno(file);
    struct stat st {
    };
    // Without a descriptor there is nothing to fstat, so seeking is left to the stdio stream. A
    // pipe or device matches neither branch and keeps a null seek.
    if (fd < 0) {
        s.seek = seek_file;
    } else if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        s.seek = seek_file;
        s.descriptor = fd;
    }
    return s;
}

byte_stream stream_of_memory(memory_bytes& m)
{
    byte_stream s;
    s.read = read_memory;
    s.seek = seek_memory;
    // The stream keeps a pointer to m, which must outlive it and whose `at` moves with each read.
    s.user = &m;
    return s;
}

} // namespace wave_detail
