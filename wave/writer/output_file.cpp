#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace
{

// Where the output really goes: through a symbolic link to a regular file, its target, so that
// the link stays a link.
std::string final_name(const char* path)
{
    struct stat link;
    if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    char resolved[PATH_MAX];
    return realpath(path, resolved) != nullptr ? std::string(resolved) : std::string(path);
}

// The folder part of a path, with its slash ("" for a name alone).
std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

pending_output::~pending_output()
{
    discard_output(*this);
}

std::FILE* open_output(const char* path, pending_output& p)
{
    struct stat st;
    const bool exists = stat(path, &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return std::fopen(path, "wb");
    p.final_path = final_name(path);
    const std::string folder = folder_of(p.final_path);
    const std::string base = p.final_path.substr(folder.size());
    // A name of its own beside the output: O_EXCL makes sure no other file is taken.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder + "." + base + "." + std::to_string(getpid()) + "." +
                           std::to_string(attempt) + ".tmp";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        std::FILE* f = fdopen(fd, "wb");
        if (f == nullptr) {
            ::close(fd);
            ::unlink(name.c_str());
            return nullptr;
        }
        p.temporary = std::move(name);
        return f;
    }
    // No file can be made in the folder (one the user may not write, while the output itself
    // may be written): the output is written through, as it was.
    p.final_path.clear();
    return std::fopen(path, "wb");
}

bool put_output_in_place(pending_output& p)
{
    if (p.temporary.empty())
        return true;
    const bool moved = std::rename(p.temporary.c_str(), p.final_path.c_str()) == 0;
    if (moved)
        p.temporary.clear();
    else
        discard_output(p);
    return moved;
}

void discard_output(pending_output& p)
{
    if (!p.temporary.empty())
        ::unlink(p.temporary.c_str());
    p.temporary.clear();
}
