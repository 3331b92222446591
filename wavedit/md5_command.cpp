// wavedit md5: the MD5 of the audio data, printed, embedded in an "MD5 " chunk, or verified.
#include "command_line.h"
#include "commands.h"
#include "md5.h"
#include "rewrite.h"
#include "wavetools/description.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{

// The bytes of the data chunk of `path`, as the description places it; false, said, where
// they cannot be read.
template <typename Take>
bool data_bytes(const char* path, const wavetools::description& d, Take take)
{
    // The first chunk tagged "data" is the one read, even where the list holds several. Its bytes
    // go to `take` in pieces of at most 64 KiB, in file order, so memory use does not grow with
    // the file.
    const wavetools::chunk* data = nullptr;
    for (const wavetools::chunk& c : d.chunks)
        if (std::strcmp(c.tag, "data") == 0 && data == nullptr)
            data = &c;
    if (data == nullptr)
        return fail(path, "no data chunk");
    const int fd = open(path, O_RDONLY);
    if (fd < 0)
        return fail(path, std::strerror(errno));
    std::vector<unsigned char> buffer(1 << 16);
    std::uint64_t at = data->offset + 8;
    // A placeholder size, or a file whose length is not known, gives no usable bound, so the count
    // starts at its largest value and the end of the file stops the loop instead.
    std::uint64_t left = data->placeholder || !d.file_size ? UINT64_MAX : data->size;
    while (left > 0) {
        const ssize_t n =
            pread(fd, buffer.data(), std::size_t(std::min<std::uint64_t>(left, buffer.size())),
                  off_t(at));
        if (n < 0) {
            close(fd);
            return fail(path, std::strerror(errno));
        }
        // Data cut short of its declared size is no failure here: the bytes that are there have
        // been taken, and the digest covers just those.
        if (n == 0)
            break;
        take(buffer.data(), std::size_t(n));
        // pread may return less than was asked, so both counters move by what came, not by the
        // buffer's size.
        at += std::uint64_t(n);
        left -= std::uint64_t(n);
    }
    close(fd);
    return true;
}

std::string hex(const std::array<unsigned char, 16>& digest)
{
    std::string text;
    for (const unsigned char b : digest) {
        // Two digits and the NUL. The width of 2 keeps a leading zero, so byte 10 gives "0a" and
        // 16 bytes give 32 digits.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", unsigned{b});
        text += two;
    }
    return text;
}

} // namespace

int md5_command(int argc, char** argv)
{
    // The enumerators index `words`, so the two lists must keep the same order.
    enum { embed, verify };
    constexpr option_word words[] = {{"embed", 0}, {"verify", 0}};
    const scanned_options options = scan_options(argc, argv, words, 2, "wavedit md5");
    if (!options.ok || options.first_argument >= argc ||
        (given(options, embed) && given(options, verify)))
        return status_usage;
    int status = status_ok;
    for (int i = options.first_argument; i < argc; ++i) {
        const char* path = argv[i];
        wavetools::description d;
        if (const wavetools::error e = wavetools::describe(path, d)) {
            fail(path, e.message);
            status = status_failed;
            continue;
        }
        // A new object for each file, since the running state starts from the class's initial
        // values.
        md5 sum;
        if (!data_bytes(path, d, [&](const unsigned char* b, std::size_t n) { sum.add(b, n); })) {
            status = status_failed;
            continue;
        }
        const std::array<unsigned char, 16> digest = sum.digest();
        // The MD5 chunk the file holds, where it has one.
        std::vector<wavetools::chunk_bytes> chunks;
        wavetools::reader r = wavetools::reader::open(path);
        std::optional<std::vector<unsigned char>> held;
        // `chunks` returns an error that tests false on success. Where several "MD5 " chunks
        // stand, the last one is kept in `held`.
        if (r.is_open() && !r.chunks(chunks))
            for (const wavetools::chunk_bytes& c : chunks)
                if (std::memcmp(c.tag, "MD5 ", 4) == 0)
                    held = c.bytes;
        if (given(options, verify)) {
            // The four-iterator form of std::equal compares lengths too, so a held chunk that is
            // not 16 bytes long is a mismatch and is not read past its end.
            const char* verdict =
                !held                                                                  ? "absent"
                : std::equal(digest.begin(), digest.end(), held->begin(), held->end()) ? "match"
                                                                                       : "mismatch";
            std::printf("%s: %s\n", path, verdict);
            // std::max keeps the larger of the status so far and this file's, so the outcome over
            // several files rests on the numeric order of the status values.
            if (!held)
                status = std::max(status, status_failed);
            else if (std::strcmp(verdict, "mismatch") == 0)
                status = std::max(status, status_found);
            continue;
        }
        if (given(options, embed)) {
            // The file written again with its MD5 chunk after the data, every other chunk kept.
            if (!r.is_open() || d.container != wavetools::container::riff) {
                fail(path, "an MD5 chunk is embedded in a RIFF file that can be read again");
                status = status_failed;
                continue;
            }
            // The digest was taken from the data as it stood before the rewrite, so it describes
            // the new file only if the samples come out byte for byte the same.
            if (!rewrites_exactly(r.format())) {
                fail(path, "an MD5 chunk is embedded in PCM and float files, whose samples are "
                           "written again to the byte");
                status = status_failed;
                continue;
            }
            wavetools::writer_options o = options_like(r);
            std::vector<wavetools::chunk_bytes> after;
            // Chunks keep their side of the data: those after it are gathered in `after`, the
            // others go to the writer's options. An old "MD5 " chunk is dropped, so the new one,
            // added last, is the only one.
            for (const wavetools::chunk_bytes& c : chunks)
                if (std::memcmp(c.tag, "MD5 ", 4) != 0)
                    (c.after_data ? after : o.chunks).push_back(c);
            wavetools::chunk_bytes mine;
            std::memcpy(mine.tag, "MD5 ", 4);
            mine.bytes.assign(digest.begin(), digest.end());
            after.push_back(std::move(mine));
            wavetools::writer w = wavetools::writer::create(path, o);
            // The steps run in this order and stop at the first that fails; the writer is then
            // abandoned, not finished.
            if (!w.is_open() || !copy_frames(r, w, path, path) || !w.add_metadata({}, after) ||
                !w.finish()) {
                if (w.error())
                    fail(path, w.error().message);
                w.abandon();
                status = status_failed;
                continue;
            }
        }
        // Reached without options and after a successful embed, which prints the digest it stored.
        std::printf("%s  %s\n", hex(digest).c_str(), path);
    }
    // Output is buffered, so a failed write may show only at the flush; it then overrides the
    // status of the files.
    return std::fflush(stdout) == 0 ? status : status_failed;
}
