// Opening a WAV input by path; the module's message when memory runs out.
#include "wave_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace
{

// The same file as standard input (the path /dev/stdin, say): no answer can come from it.
bool is_standard_input(std::FILE* file)
{
    struct stat mine {
    };
    struct stat in {
    };
    return fstat(fileno(file), &mine) == 0 && fstat(fileno(stdin), &in) == 0 &&
           mine.st_dev == in.st_dev && mine.st_ino == in.st_ino;
}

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
    if (f && is_directory(f.get()))
        f.reset();
    return f;
}

file_ptr duplicate_descriptor(int fd, const char* mode)
{
    const int mine = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    file_ptr f(mine >= 0 ? fdopen(mine, mode) : nullptr);
    if (!f && mine >= 0)
        close(mine);
    return f;
}

void report_no_memory(const reader_voice& voice)
{
    wave_detail::tell(voice, "could not create float array");
}

bool open_wave_file(const char* path, wave_file& f, std::string* error)
{
    f = wave_file{};
    // Standard input carries the file, so no answer to a question can come from it.
    if (std::strcmp(path, "-") == 0) {
        f.file = stdin;
        return true;
    }
    f.owned = open_for_reading(path);
    if (!f.owned) {
        const std::string message = std::string("could not open file ") + path + " to read wav";
        if (error != nullptr)
            *error += message;
        else
            std::fputs(message.c_str(), stderr);
        return false;
    }
    f.file = f.owned.get();
    f.answers = is_standard_input(f.file) ? nullptr : stdin;
    return true;
}
