// Header fields written in place and checked, and the one repair that needs a rewrite: a copy
// beside the file, holes and all, renamed over it.
#include "header_fields.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Fields are built as small byte arrays by number_field and tag_field, then go one of two ways.
// write_fields puts them into an open file, after saving the old bytes so that a failed step can
// be undone. rewrite_beside is for bytes that have to be inserted: it builds a whole new file and
// lets rename switch the path over, so until then the original is only read. Both rest on
// pwrite_all and pread_all, which take explicit offsets and so neither use nor move the
// descriptor's file position.
bool pwrite_all(int fd, const unsigned char* p, std::size_t n, std::uint64_t at)
{
    while (n > 0) {
        const ssize_t w = pwrite(fd, p, n, off_t(at));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= std::size_t(w);
        at += std::uint64_t(w);
    }
    return true;
}

bool pread_all(int fd, unsigned char* to, std::size_t n, std::uint64_t at)
{
    while (n > 0) {
        const ssize_t r = pread(fd, to, n, off_t(at));
        if (r < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file: a range that runs past it fails as a whole, though `to` may
        // already hold its first bytes.
        if (r <= 0)
            return false;
        to += r;
        n -= std::size_t(r);
        at += std::uint64_t(r);
    }
    return true;
}

descriptor::~descriptor()
{
    if (fd >= 0)
        close(fd);
}

namespace
{

// Reads errno, so it has to run before any other call that could change it.
std::string os_reason(const char* step)
{
    return std::string(step) + ": " + std::strerror(errno);
}

// The bytes of `in` from `from` to `end` into `out` at `shift` bytes further on, each run of
// data alone: a hole of the input stays a hole of the copy.
bool copy_shifted(int in, int out, std::uint64_t from, std::uint64_t end, std::uint64_t shift)
{
    // One megabyte at a time, on the heap, so that memory use does not grow with the file.
    std::vector<unsigned char> buffer(1 << 20);
    std::uint64_t at = from;
    while (at < end) {
        off_t data = lseek(in, off_t(at), SEEK_DATA);
        // ENXIO means no data at or after `at`. The caller has already set the output to its full
        // size, so the trailing hole needs no writing.
        if (data < 0)
            return errno == ENXIO; // nothing but a hole to the end
        off_t hole = lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            hole = off_t(end);
        // The run is cut at `end`, so data appended to the input after its size was taken is left
        // out.
        const std::uint64_t run_end = std::min<std::uint64_t>(std::uint64_t(hole), end);
        for (std::uint64_t p = std::uint64_t(data); p < run_end;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(buffer.size(), run_end - p));
            const ssize_t r = pread(in, buffer.data(), n, off_t(p));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            if (!pwrite_all(out, buffer.data(), std::size_t(r), p + shift))
                return false;
            p += std::uint64_t(r);
        }
        // Starting again at the hole lets the next SEEK_DATA jump over it.
        at = run_end;
    }
    return true;
}

} // namespace

// Takes `value` apart from its low byte up. With width 2, 0x0102 becomes 02 01, or 01 02 when
// big_endian is set. Higher bytes that do not fit the width are dropped, and width must be at most
// the 8 bytes a field_write holds.
field_write number_field(std::uint64_t offset, std::uint64_t value, std::size_t width,
                         bool big_endian)
{
    field_write w{offset, {}, width};
    for (std::size_t i = 0; i < width; ++i)
        w.bytes[big_endian ? width - 1 - i : i] = static_cast<unsigned char>(value >> (8 * i));
    return w;
}

// Copies exactly four characters and no terminator, so `tag` must have at least four.
field_write tag_field(std::uint64_t offset, const char* tag)
{
    field_write w{offset, {}, 4};
    std::memcpy(w.bytes, tag, 4);
    return w;
}

bool read_number(int fd, std::uint64_t offset, std::size_t width, bool big_endian,
                 std::uint64_t& value)
{
    unsigned char b[8];
    // The width is checked first, since `b` holds eight bytes; on failure `value` is left
    // untouched.
    if (width > sizeof b || !pread_all(fd, b, width, offset))
        return false;
    value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= std::uint64_t(b[big_endian ? width - 1 - i : i]) << (8 * i);
    return true;
}

bool write_fields(int fd, const std::vector<field_write>& writes, std::uint64_t pad_at,
                  bool add_pad, std::string& problem)
{
    // The fields' bytes as they stand, put back where a write fails: the file as it was.
    std::vector<field_write> before = writes;
    // The copies already have the right offsets and widths, so only their bytes are replaced.
    // Nothing has been written yet, so a failure here needs no undoing.
    for (field_write& w : before)
        if (!pread_all(fd, w.bytes, w.width, w.offset)) {
            problem = os_reason("cannot read the header");
            return false;
        }
    const auto put_back = [&](const char* step) {
        // The reason is taken first, because the writes below may change errno.
        problem = os_reason(step);
        for (const field_write& w : before)
            pwrite_all(fd, w.bytes, w.width, w.offset);
        // Cuts the pad byte off again, which relies on `pad_at` being the file's old end.
        if (add_pad)
            (void)ftruncate(fd, off_t(pad_at));
        fsync(fd);
        return false;
    };
    for (const field_write& w : writes)
        if (!pwrite_all(fd, w.bytes, w.width, w.offset))
            return put_back("cannot write the header");
    const unsigned char zero = 0;
    if (add_pad && !pwrite_all(fd, &zero, 1, pad_at))
        return put_back("cannot write the pad byte");
    if (fsync(fd) != 0)
        return put_back("cannot flush the header");
    for (const field_write& w : writes) {
        unsigned char back[8];
        if (!pread_all(fd, back, w.width, w.offset) || std::memcmp(back, w.bytes, w.width) != 0) {
            put_back("cannot read the header back");
            // Replaces the text from put_back: a mismatch sets no errno, so the OS's reason would
            // mislead.
            problem = "the header read back is not the header written";
            return false;
        }
    }
    return true;
}

bool rewrite_beside(const char* path, const std::vector<unsigned char>& head, std::uint64_t from,
                    const std::vector<field_write>& writes, bool add_pad, std::string& problem)
{
    const int in = open(path, O_RDONLY);
    struct stat s {
    };
    if (in < 0 || fstat(in, &s) != 0) {
        problem = os_reason("cannot open");
        if (in >= 0)
            close(in);
        return false;
    }
    // ".NAME.wavedit-XXXXXX" in the file's folder.
    const std::string whole = path;
    const std::size_t slash = whole.rfind('/');
    const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    std::string temporary =
        whole.substr(0, name_at) + "." + whole.substr(name_at) + ".wavedit-XXXXXX";
    // The name is in the same folder because rename cannot cross file systems. mkstemp fills in
    // the X's in place, so `temporary` then holds the real name.
    const int out = mkstemp(temporary.data());
    if (out < 0) {
        problem = os_reason("cannot create the copy beside it");
        close(in);
        return false;
    }
    const std::uint64_t end = std::uint64_t(s.st_size);
    // How far the kept bytes move. With a head of 80 bytes and `from` at 12, the shift is 68 and
    // the byte at 12 lands at 80, right after the head.
    const std::uint64_t shift = head.size() - from;
    const std::uint64_t size = end + shift + (add_pad ? 1 : 0);
    // Setting the full size first leaves the new file one large hole, into which only the head and
    // the runs of data are written.
    bool ok = ftruncate(out, off_t(size)) == 0 && pwrite_all(out, head.data(), head.size(), 0) &&
              copy_shifted(in, out, from, end, shift);
    const unsigned char zero = 0;
    if (ok && add_pad)
        ok = pwrite_all(out, &zero, 1, size - 1);
    // These come after the copy, since their offsets are in the new file and they may overwrite
    // copied bytes.
    for (const field_write& w : writes)
        ok = ok && pwrite_all(out, w.bytes, w.width, w.offset);
    // The copy takes the file's mode (and its owner, where this process may give it).
    ok = ok && fchmod(out, s.st_mode & 07777) == 0;
    // EPERM is let through: an ordinary user usually cannot give files away, and the copy then
    // keeps this process's owner.
    if (ok && fchown(out, s.st_uid, s.st_gid) != 0 && errno != EPERM)
        ok = false;
    // Flushed before the rename, so that the path does not come to name a file whose data has not
    // reached the disk.
    ok = ok && fsync(out) == 0;
    if (!ok)
        problem = os_reason("cannot write the copy beside it");
    close(in);
    // close runs whether or not `ok` is set, but its error is reported only when no earlier step
    // has failed.
    if (close(out) != 0 && ok) {
        problem = os_reason("cannot write the copy beside it");
        ok = false;
    }
    if (ok && rename(temporary.c_str(), path) != 0) {
        problem = os_reason("cannot rename the copy over it");
        ok = false;
    }
    if (!ok)
        unlink(temporary.c_str());
    return ok;
}
