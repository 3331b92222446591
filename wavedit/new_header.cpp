// A header written anew over a lost one: RIFF, the fmt chunk given, a fact chunk for an
// encoding other than PCM and float, a JUNK chunk where the data stands further on, and the
// data chunk's header with the size of the whole frames (blocks) the file holds after it. Only
// the header's bytes are written.
#include "new_header.h"

#include "wavetools/description.hpp"
#include "wavetools/reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace
{

// Appends the low `width` bytes of `v`, lowest first, as RIFF stores its numbers: 44100 (0xAC44)
// in 4 bytes is 44 AC 00 00. Higher bytes are dropped, so the caller sees that the value fits.
void put(std::vector<unsigned char>& b, std::uint64_t v, int width)
{
    for (int i = 0; i < width; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Appends four characters without a NUL; `tag` must hold at least four.
void put_tag(std::vector<unsigned char>& b, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(tag[i]));
}

// The whole text must be the number: "44100Hz" fails because parsing stops at the H, and "70000"
// fails for a 16-bit T as out of range.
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
    const wavetools::chunk* fmt = nullptr;
    for (const wavetools::chunk& c : d.chunks)
        if (std::strcmp(c.tag, "fmt ") == 0 && fmt == nullptr)
            fmt = &c;
    // These containers share 8-byte chunk headers and little-endian fields, which the read at
    // offset + 8 below and give_header's field reader both count on.
    const bool riff = d.container == wavetools::container::riff ||
                      d.container == wavetools::container::rf64 ||
                      d.container == wavetools::container::bw64;
    // give_header reads the fmt bytes up to the 16th without a check, so a shorter chunk must not
    // get through. The upper bound keeps the new header well inside that function's 4096-byte
    // buffers.
    if (fmt == nullptr || !riff || fmt->size < 16 || fmt->size > 1024 || d.refusal) {
        problem = "a new header takes the fmt chunk of a RIFF file whose samples are read, not " +
                  std::string(other) + "'s";
        return std::nullopt;
    }
    header_format f;
    f.fmt.resize(std::size_t(fmt->size));
    const int fd = open(other, O_RDONLY);
    // A short read counts as a failure, so a partly filled fmt is never returned.
    const bool read = fd >= 0 && pread(fd, f.fmt.data(), f.fmt.size(), off_t(fmt->offset + 8)) ==
                                     ssize_t(f.fmt.size());
    if (fd >= 0)
        close(fd);
    if (!read) {
        problem = std::string("cannot read the fmt chunk of ") + other;
        return std::nullopt;
    }
    f.frames_per_block = wavetools::reader::open(other).format().frames_per_block;
    // The fact count is blocks times this number; a 0 would make it 0, so it falls back to one
    // frame a block.
    if (f.frames_per_block == 0)
        f.frames_per_block = 1;
    return f;
}

std::optional<header_format> format_given(const char* text, std::string& problem)
{
    std::string_view rest(text);
    std::string_view parts[4];
    int n = 0;
    // Splits off four parts at most. A fifth leaves `rest` unempty, which the test below refuses.
    for (; n < 4 && !rest.empty(); ++n) {
        const std::size_t comma = rest.find(',');
        parts[n] = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    if (n < 3 || !rest.empty() || !number(parts[0], rate) || rate == 0 ||
        !number(parts[1], channels) || channels == 0 || !number(parts[2], bits) || bits == 0 ||
        bits % 8 != 0 || bits > 64) {
        problem = "--format is RATE,CHANNELS,BITS[,ENCODING], not " + std::string(text);
        return std::nullopt;
    }
    const std::string_view encoding = n == 4 ? parts[3] : "pcm";
    // The tags are the fmt chunk's format codes; 0 marks a name that is not known.
    const std::uint16_t tag = encoding == "pcm"      ? 1
                              : encoding == "float"  ? 3
                              : encoding == "a-law"  ? 6
                              : encoding == "mu-law" ? 7
                                                     : 0;
    if (tag == 0) {
        problem = "--format's encoding is pcm, float, mu-law or a-law (--like another file for "
                  "the rest), not " +
                  std::string(encoding);
        return std::nullopt;
    }
    // Bytes in one frame over all channels: 48000,2,24 gives 2 x 3 = 6, and a byte rate of 288000.
    const std::uint32_t block = std::uint32_t(channels) * (bits / 8);
    header_format f;
    // The 16 bytes of a plain fmt chunk. give_header finds the fields by offset (tag 0, channels
    // 2, rate 4, block 12, bits 14), so the order and widths are fixed.
    put(f.fmt, tag, 2);
    put(f.fmt, channels, 2);
    put(f.fmt, rate, 4);
    put(f.fmt, std::uint64_t(rate) * block, 4);
    put(f.fmt, block, 2);
    put(f.fmt, bits, 2);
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
    const auto field = [&](std::size_t at, int width) {
        std::uint32_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= std::uint32_t(f.fmt[at + std::size_t(i)]) << (8 * i);
        return v;
    };
    const std::uint16_t tag = std::uint16_t(field(0, 2));
    // 0xFFFE is WAVE_FORMAT_EXTENSIBLE, whose real format code is the first two bytes of the
    // sub-format GUID at offset 24. It decides whether a fact chunk is needed.
    const std::uint16_t sub_tag = tag == 0xFFFE && f.fmt.size() >= 26 ? field(24, 2) : tag;
    const bool pcm = sub_tag == 1 || sub_tag == 3;
    // RIFF, fmt (padded), fact where the encoding is not PCM or float, then data.
    const std::uint64_t fmt_bytes = 8 + f.fmt.size() + (f.fmt.size() & 1);
    // With 16 bytes of fmt this is 12 + 24 = 36 for PCM, so samples start at 44; a fact chunk
    // moves the tag to 48.
    const std::uint64_t least = 12 + fmt_bytes + (pcm ? 0 : 12); // where a data tag may stand
    // The data where a data tag still stands in the first 4 KiB, after a JUNK chunk's room
    // past the fmt chunk; else right after the header.
    unsigned char head[4096];
    const ssize_t got = pread(fd, head, sizeof head, 0);
    std::uint64_t data_at = least;
    // A tag is taken right at `least`, or 8 bytes or more past it: a gap of 1 to 7 could not hold
    // the JUNK chunk's own header. A failed read gives a negative `got`, and the loop does not
    // run.
    for (ssize_t at = ssize_t(least); at + 8 <= got; ++at)
        if (std::memcmp(head + at, "data", 4) == 0 &&
            (std::uint64_t(at) == least || std::uint64_t(at) >= least + 8)) {
            data_at = std::uint64_t(at);
            break;
        }
    const std::uint64_t block = field(12, 2);
    // Makes sure the subtraction and the remainder below can neither wrap nor divide by zero.
    if (file < data_at + 8 || block == 0) {
        close(fd);
        problem = "too short to hold a header and its data";
        return repair_status::cannot;
    }
    // A file of 1000 bytes with its data tag at 36 holds 956 bytes after the data header; with
    // 6-byte frames, 954 are counted. The 2 left over stay in the file, outside the data chunk.
    std::uint64_t data = file - data_at - 8;
    data -= data % block;
    if (data + data_at > 0xFFFFFFFFu) {
        close(fd);
        problem = "its data needs RF64's 64-bit sizes";
        return repair_status::cannot;
    }
    std::vector<unsigned char> h;
    put_tag(h, "RIFF");
    // The file up to the end of the padded data, less the 8 bytes of the RIFF tag and this size:
    // 36 + 954 = 990 in the example above.
    put(h, data_at + 8 + data + (data & 1) - 8, 4);
    put_tag(h, "WAVE");
    put_tag(h, "fmt ");
    put(h, f.fmt.size(), 4);
    h.insert(h.end(), f.fmt.begin(), f.fmt.end());
    // The pad byte is not part of the size written before it, but `fmt_bytes` counts it.
    if (f.fmt.size() % 2 != 0)
        h.push_back(0);
    const std::uint64_t frames = data / block * f.frames_per_block;
    if (!pcm) {
        put_tag(h, "fact");
        put(h, 4, 4);
        put(h, std::min<std::uint64_t>(frames, 0xFFFFFFFFu), 4);
    }
    // JUNK fills the gap so that the data tag lands where the old one stood and no sample moves:
    // from 36 to a tag at 100, its payload is 56 zero bytes.
    if (data_at > least) {
        put_tag(h, "JUNK");
        put(h, data_at - least - 8, 4);
        h.resize(std::size_t(data_at), 0);
    }
    put_tag(h, "data");
    put(h, data, 4);
    // Listed before anything is written, so a dry run reports the same line.
    mends.push_back({"a new header: " + std::to_string(field(2, 2)) + " channels, " +
                     std::to_string(field(4, 4)) + " Hz, " + std::to_string(field(14, 2)) +
                     " bits (format " + std::to_string(sub_tag) + "), " + std::to_string(data) +
                     " bytes of data from byte " + std::to_string(data_at + 8)});
    if (!write) {
        close(fd);
        return repair_status::mended;
    }
    unsigned char back[4096];
    // The header is at most 4096 bytes, since a data tag is only accepted where its 8 bytes lie
    // inside `head`; so it fits `back`. It must be written whole, synced and read back equal to
    // count as done.
    bool ok = pwrite(fd, h.data(), h.size(), 0) == ssize_t(h.size()) && fsync(fd) == 0 &&
              pread(fd, back, h.size(), 0) == ssize_t(h.size()) &&
              std::memcmp(back, h.data(), h.size()) == 0;
    // Odd data that ends exactly at the end of the file lacks its pad byte, which the RIFF size
    // already counts. Where bytes follow the data, one of them stands in that place and is left
    // alone.
    if (ok && (data & 1) != 0 && data_at + 8 + data == file) {
        const unsigned char zero = 0;
        ok = pwrite(fd, &zero, 1, off_t(file)) == 1 && fsync(fd) == 0;
    }
    if (!ok)
        problem = std::string("cannot write the header: ") + std::strerror(errno);
    close(fd);
    return ok ? repair_status::mended : repair_status::cannot;
}
