// Holding a stream's bytes until its end: a bounded buffer, then an unlinked temporary file.
#include "io/byte_spill.h"

#include "io/wave_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace
{

std::string temporary_folder(const byte_spill& s)
{
    return s.folder.empty() ? "/tmp" : s.folder;
}

void raise_spill(const byte_spill& s, wavetools::fault what, int error)
{
    wavetools::error e = wave_detail::fault_of(wavetools::errc::temporary_file, what);
    e.path = temporary_folder(s);
    e.os_error = error;
    wave_detail::raise(s.voice, std::move(e));
}

void say_cannot_write(const byte_spill& s, int error)
{
    raise_spill(s, wavetools::fault::spill_write, error);
}

// A new file in the temporary folder, already unlinked: only this process can reach it.
file_ptr make_temporary(const byte_spill& s)
{
    std::string name = temporary_folder(s) + "/read_wav-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return nullptr;
    unlink(name.c_str());
    file_ptr file(fdopen(fd, "w+b"));
    if (!file)
        close(fd);
    return file;
}

} // namespace

bool spill_bytes(byte_spill& s, const unsigned char* bytes, std::size_t n)
{
    if (!s.memory && s.memory_bytes > 0) {
        s.memory.reset(new (std::nothrow) unsigned char[s.memory_bytes]);
        if (!s.memory) {
            wave_detail::raise_no_memory(s.voice);
            return false;
        }
    }
    const std::size_t room = s.memory_bytes - s.memory_used;
    const std::size_t here = n < room ? n : room;
    if (here > 0)
        std::memcpy(s.memory.get() + s.memory_used, bytes, here);
    s.memory_used += here;
    if (here == n)
        return true;
    if (!s.file) {
        errno = 0;
        s.file = make_temporary(s);
        if (!s.file) {
            say_cannot_write(s, errno != 0 ? errno : EIO);
            return false;
        }
    }
    errno = 0;
    if (std::fwrite(bytes + here, 1, n - here, s.file.get()) != n - here) {
        say_cannot_write(s, errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

bool end_spill(byte_spill& s)
{
    errno = 0;
    if (s.file && (std::fflush(s.file.get()) != 0 || std::fseek(s.file.get(), 0, SEEK_SET) != 0)) {
        say_cannot_write(s, errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

std::size_t read_spill(byte_spill& s, unsigned char* to, std::size_t n, bool& failed)
{
    // The memory's end and the file's start are one run of bytes: a read that crosses from one
    // to the other is filled from both, so that a unit split between them comes back whole.
    std::size_t k = 0;
    if (n == 0)
        return 0;
    if (s.read_at < s.memory_used) {
        const std::size_t left = s.memory_used - s.read_at;
        k = n < left ? n : left;
        std::memcpy(to, s.memory.get() + s.read_at, k);
        s.read_at += k;
    }
    if (k == n || !s.file)
        return k;
    errno = 0;
    const std::size_t got = std::fread(to + k, 1, n - k, s.file.get());
    if (got < n - k && std::ferror(s.file.get())) {
        raise_spill(s, wavetools::fault::spill_read, errno != 0 ? errno : EIO);
        failed = true;
        return 0;
    }
    return k + got;
}
