#include "io/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace
{

// The most links followed to find what a dangling symbolic link names (Linux's own limit).
constexpr int most_links = 40;

// The folder part of a path, with its slash ("" for a name alone).
std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a chain of symbolic links ends at, whether or not it exists yet: each link's text
// read in turn, a relative one taken from the folder of the link that holds it. `path` itself
// where it is no link, or where the chain cannot be followed (a loop, a link that cannot be read).
std::string link_target(const char* path)
{
    std::string at = path;
    for (int hop = 0; hop < most_links; ++hop) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return at;
        char text[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), text, sizeof text - 1);
        if (n <= 0)
            return path;
        const std::string next(text, std::size_t(n));
        at = next[0] == '/' ? next : folder_of(at).append(next);
    }
    return path;
}

// Where the output really goes: through a symbolic link, its target (made if it does not exist
// yet, as open(O_CREAT) makes it), so that the link stays a link.
std::string final_name(const char* path)
{
    struct stat link;
    if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (realpath(path, resolved) != nullptr)
        return resolved;
    return link_target(path);
}

// The new file takes the old one's permissions, and its owner and group as far as this process
// may give them (a user may give a file any group of its own). The mode comes last: a change of
// owner clears the set-user-ID and set-group-ID bits.
void take_over(int fd, const struct stat& old)
{
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, uid_t(-1), old.st_gid) != 0) {
        // Left as any new file of this process: its own user and group.
    }
    if (fchmod(fd, old.st_mode & 07777) != 0) {
        // Left with the mode of a new file.
    }
}

} // namespace

pending_output::~pending_output()
{
    discard_output(*this);
}

std::FILE* open_output(const char* path, pending_output& p)
{
    if (path[0] == '\0') {
        errno = ENOENT; // names no file, as open("") says
        return nullptr;
    }
    struct stat st;
    const bool exists = stat(path, &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return std::fopen(path, "wb");
    p.final_path = final_name(path);
    const std::string folder = folder_of(p.final_path);
    const std::string base = p.final_path.substr(folder.size());
    // A name of its own beside the output: O_EXCL makes sure no other file is taken.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder;
        name.append(".").append(base).append(".").append(std::to_string(getpid()));
        name.append(".").append(std::to_string(attempt)).append(".tmp");
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        if (exists)
            take_over(fd, st);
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
