// A header written anew over a lost one: RIFF, a 16-byte fmt chunk of the format given, a JUNK
// chunk where the data stands further on, and the data chunk's header with the size of the
// whole frames the file holds after it. Only the header's bytes are written.
#include "new_header.h"

#include "wavetools/description.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace
{

void put(std::vector<unsigned char>& b, std::uint64_t v, int width)
{
    for (int i = 0; i < width; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void put_tag(std::vector<unsigned char>& b, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(tag[i]));
}

template <typename T> bool number(std::string_view text, T& value)
{
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && !text.empty();
}

} // namespace

std::optional<header_format> format_like(const char* other, std::string& problem)
{
    wavetools::description d;
    if (const wavetools::error e = wavetools::describe(other, d)) {
        problem = e.message;
        return std::nullopt;
    }
    header_format f;
    f.tag = d.extensible ? d.sub_format : d.audio_format;
    f.channels = d.channels;
    f.rate = d.rate;
    f.bits = d.bits;
    if (f.tag != 1 && f.tag != 3 && f.tag != 6 && f.tag != 7) {
        problem = "a new header takes PCM, float or G.711, not the format of " + std::string(other);
        return std::nullopt;
    }
    return f;
}

std::optional<header_format> format_given(const char* text, std::string& problem)
{
    std::string_view rest(text);
    std::string_view parts[4];
    int n = 0;
    for (; n < 4 && !rest.empty(); ++n) {
        const std::size_t comma = rest.find(',');
        parts[n] = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    header_format f;
    if (n < 3 || !rest.empty() || !number(parts[0], f.rate) || f.rate == 0 ||
        !number(parts[1], f.channels) || f.channels == 0 || !number(parts[2], f.bits) ||
        f.bits == 0 || f.bits % 8 != 0 || f.bits > 64) {
        problem = "--format is RATE,CHANNELS,BITS[,ENCODING], not " + std::string(text);
        return std::nullopt;
    }
    const std::string_view encoding = n == 4 ? parts[3] : "pcm";
    f.tag = encoding == "pcm"      ? 1
            : encoding == "float"  ? 3
            : encoding == "a-law"  ? 6
            : encoding == "mu-law" ? 7
                                   : 0;
    if (f.tag == 0) {
        problem =
            "--format's encoding is pcm, float, mu-law or a-law, not " + std::string(encoding);
        return std::nullopt;
    }
    return f;
}

repair_status give_header(const char* path, const header_format& f, bool write,
                          std::vector<mend>& mends, std::string& problem)
{
    const int fd = open(path, write ? O_RDWR : O_RDONLY);
    struct stat s {
    };
    if (fd < 0 || fstat(fd, &s) != 0) {
        problem = std::string("cannot open: ") + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return repair_status::cannot;
    }
    const std::uint64_t file = std::uint64_t(s.st_size);
    // The data where a data tag still stands in the first 4 KiB, after a JUNK chunk's room
    // past the fmt chunk; else after a plain 44-byte header.
    unsigned char head[4096];
    const ssize_t got = pread(fd, head, sizeof head, 0);
    std::uint64_t data_at = 36;
    for (ssize_t at = 36; at + 8 <= got; ++at)
        if (std::memcmp(head + at, "data", 4) == 0 && (at == 36 || at >= 44)) {
            data_at = std::uint64_t(at);
            break;
        }
    const std::uint64_t block = std::uint64_t(f.channels) * (f.bits / 8);
    if (file < data_at + 8 || block == 0 || block > 0xFFFF) {
        close(fd);
        problem = "too short to hold a header and its data";
        return repair_status::cannot;
    }
    std::uint64_t data = file - data_at - 8;
    data -= data % block;
    if (data + data_at > 0xFFFFFFFFu) {
        close(fd);
        problem = "its data needs RF64's 64-bit sizes";
        return repair_status::cannot;
    }
    std::vector<unsigned char> h;
    put_tag(h, "RIFF");
    put(h, 0, 4); // the RIFF size, set below
    put_tag(h, "WAVE");
    put_tag(h, "fmt ");
    put(h, 16, 4);
    put(h, f.tag, 2);
    put(h, f.channels, 2);
    put(h, f.rate, 4);
    put(h, f.rate * block, 4);
    put(h, block, 2);
    put(h, f.bits, 2);
    if (data_at > 36) {
        put_tag(h, "JUNK");
        put(h, data_at - 44, 4);
        h.resize(std::size_t(data_at), 0);
    }
    put_tag(h, "data");
    put(h, data, 4);
    const std::uint64_t riff = data_at + 8 + data + (data & 1) - 8;
    for (int i = 0; i < 4; ++i)
        h[4 + std::size_t(i)] = static_cast<unsigned char>(riff >> (8 * i));
    mends.push_back({"a new header: " + std::to_string(f.channels) + " channels, " +
                     std::to_string(f.rate) + " Hz, " + std::to_string(f.bits) + " bits (format " +
                     std::to_string(f.tag) + "), " + std::to_string(data) +
                     " bytes of data from byte " + std::to_string(data_at + 8)});
    if (!write) {
        close(fd);
        return repair_status::mended;
    }
    unsigned char back[4096];
    bool ok = pwrite(fd, h.data(), h.size(), 0) == ssize_t(h.size()) && fsync(fd) == 0 &&
              pread(fd, back, h.size(), 0) == ssize_t(h.size()) &&
              std::memcmp(back, h.data(), h.size()) == 0;
    if (ok && (data & 1) != 0 && data_at + 8 + data == file) {
        const unsigned char zero = 0;
        ok = pwrite(fd, &zero, 1, off_t(file)) == 1 && fsync(fd) == 0;
    }
    if (!ok)
        problem = std::string("cannot write the header: ") + std::strerror(errno);
    close(fd);
    return ok ? repair_status::mended : repair_status::cannot;
}
