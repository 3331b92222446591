// The header fields a repair writes: numbers of either byte order written where they stand and
// read back, and a copy of a file beside it with bytes put in, renamed over it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Exactly `n` bytes at `at`, written again where the OS takes fewer (or read); false on an
// error, errno saying why.
bool pwrite_all(int fd, const unsigned char* p, std::size_t n, std::uint64_t at);
bool pread_all(int fd, unsigned char* to, std::size_t n, std::uint64_t at);

// A file descriptor, closed when it goes (fd < 0: none was opened).
struct descriptor {
    int fd;
    explicit descriptor(int opened) : fd(opened) {}
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor();
};

// One field's bytes and where they go.
struct field_write {
    std::uint64_t offset;
    unsigned char bytes[8];
    std::size_t width;
};

field_write number_field(std::uint64_t offset, std::uint64_t value, std::size_t width,
                         bool big_endian = false);
field_write tag_field(std::uint64_t offset, const char* tag);

// The number of `width` bytes at `offset`; false where the file ends before them.
bool read_number(int fd, std::uint64_t offset, std::size_t width, bool big_endian,
                 std::uint64_t& value);

// Each field written where it stands, a pad byte appended at `pad_at` where it is set, all
// flushed, then read back; `problem` says the OS's reason where a step fails.
bool write_fields(int fd, const std::vector<field_write>& writes, std::uint64_t pad_at,
                  bool add_pad, std::string& problem);

// `path` rewritten beside itself: `head` first, then the file's bytes from `from` on (holes
// kept as holes), the fields of `writes` at their offsets in the new file, a pad byte at its
// end where `add_pad` is set; flushed, given the file's mode and renamed over it. On failure
// the file is as it was and the copy gone.
bool rewrite_beside(const char* path, const std::vector<unsigned char>& head, std::uint64_t from,
                    const std::vector<field_write>& writes, bool add_pad, std::string& problem);
