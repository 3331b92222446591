// Writing and seeking a byte sink, and the sink of a FILE*.
#include "io/byte_sink.h"

#include <cerrno>
#include <limits>

namespace wave_detail
{

namespace
{

// Keeps only the first errno, so a later failure cannot hide the cause. The result is false in
// every case, which lets callers end a condition with `|| failed(s)`.
bool failed(byte_sink& s)
{
    if (s.error == 0)
        s.error = errno != 0 ? errno : EIO;
    return false;
}

long long seek_to(byte_sink& s, long long offset, int whence)
{
    errno = 0;
    return s.seek != nullptr ? s.seek(s.user, offset, whence) : -1;
}

long long write_file(void* user, const void* bytes, std::size_t n)
{
    return static_cast<long long>(std::fwrite(bytes, 1, n, static_cast<std::FILE*>(user)));
}

long long seek_file(void* user, long long offset, int whence)
{
    auto* f = static_cast<std::FILE*>(user);
    // Offset 0 from SEEK_CUR only asks for the position, so ftello alone answers it.
    if (!(offset == 0 && whence == SEEK_CUR) && fseeko(f, off_t(offset), whence) != 0)
        return -1;
    return ftello(f);
}

int flush_file(void* user)
{
    auto* f = static_cast<std::FILE*>(user);
    // The stream's error mark stays set after a failed fwrite, so an earlier loss shows here even
    // when this fflush succeeds.
    return std::fflush(f) != 0 || std::ferror(f) ? -1 : 0;
}

} // namespace

bool sink_write(byte_sink& s, const void* bytes, std::size_t n)
{
    if (n == 0)
        return true;
    errno = 0;
    const long long k = s.write(s.user, bytes, n);
    // A short write still moves `at`: with n 10 and k 4 it goes up by 4 and the call fails. A
    // count above n adds only n, and fails too.
    if (k > 0)
        s.at += std::uint64_t(k) < n ? std::uint64_t(k) : n;
    return (k >= 0 && std::uint64_t(k) == n) || failed(s);
}

bool sink_seek(byte_sink& s, std::uint64_t offset)
{
    if (offset > std::uint64_t(std::numeric_limits<long long>::max()) ||
        seek_to(s, static_cast<long long>(offset), SEEK_SET) < 0)
        return failed(s);
    s.at = offset;
    return true;
}

bool sink_seek_end(byte_sink& s)
{
    const long long end = seek_to(s, 0, SEEK_END);
    if (end < 0)
        return failed(s);
    s.at = std::uint64_t(end);
    return true;
}

bool sink_flush(byte_sink& s)
{
    errno = 0;
    return s.flush == nullptr || s.flush(s.user) == 0 || failed(s);
}

std::optional<std::uint64_t> sink_start(byte_sink& s)
{
    const long long at = seek_to(s, 0, SEEK_CUR);
    // A position alone does not prove that the output seeks, so the same offset is also set. A
    // failure here leaves `error` and `at` as they were.
    if (at < 0 || seek_to(s, at, SEEK_SET) != at)
        return std::nullopt;
    s.at = std::uint64_t(at);
    return std::uint64_t(at);
}

byte_sink sink_of_file(std::FILE* file)
{
    byte_sink s;
    s.write = write_file;
    s.seek = seek_file;
    s.flush = flush_file;
    s.user = file;
    return s;
}

} // namespace wave_detail
