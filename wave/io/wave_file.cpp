// Opening a path or a descriptor for reading.
#include "io/wave_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{

bool is_directory(std::FILE* file)
{
    struct stat st {
    };
    return fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

file_ptr open_for_reading(const char* path)
{
    file_ptr f(path != nullptr ? std::fopen(path, "rb") : nullptr);
    // On some systems fopen opens a directory for reading, and only the reads then fail.
    if (f && is_directory(f.get())) {
        // Closed before errno is set, since closing may change errno.
        f.reset();
        errno = EISDIR;
    }
    return f;
}

file_ptr duplicate_descriptor(int fd, const char* mode)
{
    if (fd < 0)
        errno = EBADF;
    const int mine = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    file_ptr f(mine >= 0 ? fdopen(mine, mode) : nullptr);
    // Once fdopen succeeds the stream owns the duplicate; only when it fails must it be closed
    // here.
    if (!f && mine >= 0)
        close(mine);
    return f;
}
