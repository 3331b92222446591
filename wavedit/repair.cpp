// Repairing a WAV file's header in place: the data size set to the whole frames (or blocks)
// the file holds, the RIFF size to the chunks that follow, a missing pad byte added, the fact
// chunk's frames and the fmt's block align and byte rate set to what the format says. Only
// header fields change, each written where it stands and read back; the samples are never
// rewritten.
#include "repair.h"

#include "wavetools/description.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace
{

std::uint64_t little_endian(const unsigned char* p, std::size_t width)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v |= std::uint64_t(p[i]) << (8 * i);
    return v;
}

// Why a data size disagrees with the file: the marks that writers leave.
std::string why(std::uint64_t size, std::uint64_t held)
{
    switch (size) {
    case 0:
        return "left at 0 by a writer that stopped";
    case 0xFFFFFFFFu:
        return "the placeholder ffmpeg and sox leave in a pipe";
    case 0x7FFFFFFFu:
        return "the placeholder lame leaves in a pipe";
    case 0x7FFFF000u:
        return "the placeholder sox and espeak-ng leave in a pipe";
    case 0x80000000u:
        return "the placeholder arecord leaves";
    case 0x7FFF0000u:
        return "the placeholder GStreamer leaves in a pipe";
    default:
        return size > held ? "the data was cut short" : "more data than the size said";
    }
}

struct field_write {
    std::uint64_t offset;
    unsigned char bytes[8];
    std::size_t width;
};

field_write le_field(std::uint64_t offset, std::uint64_t value, std::size_t width)
{
    field_write w{offset, {}, width};
    for (std::size_t i = 0; i < width; ++i)
        w.bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    return w;
}

bool read_at(int fd, std::uint64_t offset, unsigned char* to, std::size_t n)
{
    return pread(fd, to, n, off_t(offset)) == ssize_t(n);
}

field_write tag_field(std::uint64_t offset, const char* tag)
{
    field_write w{offset, {}, 4};
    std::memcpy(w.bytes, tag, 4);
    return w;
}

// Each field written where it stands, the pad byte appended (at `file`, the end), all flushed,
// then read back; the descriptor closed.
repair_status write_fields(int fd, const std::vector<field_write>& writes, bool add_pad,
                           std::uint64_t file, std::string& problem)
{
    bool ok = true;
    for (const field_write& w : writes)
        ok = ok && pwrite(fd, w.bytes, w.width, off_t(w.offset)) == ssize_t(w.width);
    const unsigned char zero = 0;
    if (ok && add_pad)
        ok = pwrite(fd, &zero, 1, off_t(file)) == 1;
    ok = ok && fsync(fd) == 0;
    for (const field_write& w : writes) {
        unsigned char back[8];
        ok = ok && read_at(fd, w.offset, back, w.width) && std::memcmp(back, w.bytes, w.width) == 0;
    }
    if (!ok)
        problem = std::string("cannot write the header: ") + std::strerror(errno);
    close(fd);
    return ok ? repair_status::mended : repair_status::cannot;
}

} // namespace

repair_status repair_file(const char* path, bool write, std::vector<mend>& mends,
                          std::string& problem, bool keep_partial_block)
{
    mends.clear();
    wavetools::description d;
    wavetools::describe_options o;
    if (const wavetools::error e = wavetools::describe(path, d, o)) {
        problem = e.message;
        return repair_status::cannot;
    }
    // RF64 and BW64 keep their sizes in the ds64 chunk, 64 bits each (the 32-bit fields hold
    // 0xFFFFFFFF); RIFX and Wave64 are not mended here.
    const bool wide =
        d.container == wavetools::container::rf64 || d.container == wavetools::container::bw64;
    if (d.container != wavetools::container::riff && !wide) {
        problem = std::string("RIFF, RF64 and BW64 files are mended in place, not ") +
                  wavetools::to_string(d.container);
        return repair_status::cannot;
    }
    const wavetools::chunk* data = nullptr;
    const wavetools::chunk* fmt = nullptr;
    const wavetools::chunk* fact = nullptr;
    const wavetools::chunk* ds64 = nullptr;
    for (const wavetools::chunk& c : d.chunks) {
        if (std::strcmp(c.tag, "data") == 0 && data == nullptr)
            data = &c;
        else if (std::strcmp(c.tag, "fmt ") == 0 && fmt == nullptr)
            fmt = &c;
        else if (std::strcmp(c.tag, "fact") == 0 && data == nullptr)
            fact = &c;
        else if (std::strcmp(c.tag, "ds64") == 0 && ds64 == nullptr)
            ds64 = &c;
    }
    if (data == nullptr || fmt == nullptr || !d.file_size || d.block == 0 ||
        (wide && (ds64 == nullptr || ds64->size < 24))) {
        problem = wide ? "no fmt, ds64 and data chunks to mend from"
                       : "no fmt and data chunks to mend from";
        return repair_status::cannot;
    }
    // Where the sizes stand: the header's 32-bit fields, or ds64's 64-bit ones (its RIFF size,
    // data size, then sample count).
    const std::uint64_t riff_at = wide ? ds64->offset + 8 : 4;
    const std::uint64_t size_at = wide ? ds64->offset + 16 : data->offset + 4;
    const std::size_t width = wide ? 8 : 4;
    const int fd = open(path, write ? O_RDWR : O_RDONLY);
    if (fd < 0) {
        problem = std::string("cannot open: ") + std::strerror(errno);
        return repair_status::cannot;
    }
    std::vector<field_write> writes;
    const std::uint64_t file = *d.file_size;
    const std::uint64_t start = data->offset + 8;
    // The data runs to the chunk that follows it, or to the end of the file; whole frames of
    // it (whole blocks of a block codec), the bytes of a frame cut short left outside.
    std::uint64_t end = file;
    std::uint64_t after_end = 0; // where the chunks after the data end
    // A chunk after the data counts where it lies whole inside the file: bytes left after the
    // data (a frame cut short) are no chunk, whatever they look like.
    for (const wavetools::chunk& c : d.chunks)
        if (c.offset > data->offset && c.offset + 8 + c.size <= file) {
            end = std::min(end, c.offset);
            after_end = std::max(after_end, c.offset + 8 + c.size + (c.size & 1));
        }
    unsigned char size_bytes[8];
    if (!read_at(fd, size_at, size_bytes, width)) {
        close(fd);
        problem = "cannot read the data size";
        return repair_status::cannot;
    }
    const std::uint64_t declared = little_endian(size_bytes, width);
    std::uint64_t held = end > start ? end - start : 0;
    const bool within = declared <= held && !data->placeholder;
    if (within)
        held = declared;
    // Whole frames; whole blocks of a block codec, but with keep_partial_block, its last one's
    // bytes up to its whole channel groups.
    const bool blocks = d.encoding && (*d.encoding == wavetools::encoding::ima_adpcm ||
                                       *d.encoding == wavetools::encoding::ms_adpcm ||
                                       *d.encoding == wavetools::encoding::gsm610);
    // The unit a block cut short is read in: IMA's groups of 4 bytes a channel, Microsoft's
    // byte a channel (two nibbles of each); GSM's blocks stand whole or not at all.
    const std::uint64_t unit = !blocks || !keep_partial_block || d.channels == 0 ? d.block
                               : *d.encoding == wavetools::encoding::ima_adpcm   ? 4u * d.channels
                               : *d.encoding == wavetools::encoding::ms_adpcm    ? d.channels
                                                                                 : d.block;
    const std::uint64_t whole_blocks = held - held % d.block;
    held = whole_blocks + (held - whole_blocks) - (held - whole_blocks) % unit;
    // A RIFF file whose data passed 4 GiB becomes RF64 where a JUNK chunk of 28 bytes or more
    // stands before the fmt chunk, as BW64 writers leave one: it becomes the ds64 chunk.
    const wavetools::chunk* junk = nullptr;
    for (const wavetools::chunk& c : d.chunks)
        if (std::strcmp(c.tag, "JUNK") == 0 && c.size >= 28 && c.offset < fmt->offset &&
            junk == nullptr)
            junk = &c;
    if (!wide && held > 0xFFFFFFFFu - 36) {
        if (junk == nullptr) {
            close(fd);
            problem = "its data needs RF64's 64-bit sizes, and no JUNK chunk before its fmt "
                      "chunk holds a ds64 in place";
            return repair_status::cannot;
        }
        std::uint64_t riff_end = start + held + (held & 1);
        for (const wavetools::chunk& c : d.chunks)
            if (c.offset > data->offset && c.offset + 8 + c.size <= file)
                riff_end = std::max(riff_end, c.offset + 8 + c.size + (c.size & 1));
        mends.push_back({"RIFF -> RF64, its data of " + std::to_string(held) +
                         " bytes past 4 GiB (the JUNK chunk becomes ds64)"});
        writes.push_back(tag_field(0, "RF64"));
        writes.push_back(le_field(4, 0xFFFFFFFFu, 4));
        writes.push_back(tag_field(junk->offset, "ds64"));
        writes.push_back(le_field(junk->offset + 8, riff_end - 8, 8));
        writes.push_back(le_field(junk->offset + 16, held, 8));
        writes.push_back(le_field(junk->offset + 24, held / d.block, 8));
        writes.push_back(le_field(junk->offset + 32, 0, 4)); // no table
        writes.push_back(le_field(data->offset + 4, 0xFFFFFFFFu, 4));
        if (!write) {
            close(fd);
            return repair_status::mended;
        }
        return write_fields(fd, writes, false, file, problem);
    }
    if (declared != held) {
        mends.push_back(
            {std::string(wide ? "ds64 data size " : "data size ") + std::to_string(declared) +
             " -> " + std::to_string(held) + " (" +
             (within ? std::string("its last frame or block is cut short") : why(declared, held)) +
             ")"});
        writes.push_back(le_field(size_at, held, width));
    }
    // A pad byte after odd data, where the file ends there.
    const std::uint64_t data_end = start + held;
    bool add_pad = false;
    if (held % 2 != 0 && data_end == file) {
        add_pad = true;
        mends.push_back({"pad byte added after the odd data"});
    }
    const std::uint64_t riff_end = std::max(data_end + (held & 1), after_end);
    unsigned char riff_bytes[8];
    if (!read_at(fd, riff_at, riff_bytes, width)) {
        close(fd);
        problem = "cannot read the RIFF size";
        return repair_status::cannot;
    }
    const std::uint64_t riff = little_endian(riff_bytes, width);
    if (riff != riff_end - 8) {
        mends.push_back({std::string(wide ? "ds64 RIFF size " : "RIFF size ") +
                         std::to_string(riff) + " -> " + std::to_string(riff_end - 8)});
        writes.push_back(le_field(riff_at, riff_end - 8, width));
    }
    // The fact chunk's frames, and the fmt's block align and byte rate, as the format says.
    const std::uint64_t frames = d.frames_known ? held / d.block : 0;
    if (fact != nullptr && fact->size >= 4 && d.frames_known && d.metadata.fact_frames &&
        *d.metadata.fact_frames != frames && d.encoding &&
        *d.encoding != wavetools::encoding::ima_adpcm &&
        *d.encoding != wavetools::encoding::ms_adpcm &&
        *d.encoding != wavetools::encoding::gsm610) {
        mends.push_back({"fact frames " + std::to_string(*d.metadata.fact_frames) + " -> " +
                         std::to_string(frames)});
        writes.push_back(le_field(fact->offset + 8, std::uint32_t(frames), 4));
    }
    if (wide && d.byte_rate_fixed) {
        unsigned char count_bytes[8];
        if (read_at(fd, ds64->offset + 24, count_bytes, 8) &&
            little_endian(count_bytes, 8) != held / d.block) {
            mends.push_back({"ds64 sample count " + std::to_string(little_endian(count_bytes, 8)) +
                             " -> " + std::to_string(held / d.block)});
            writes.push_back(le_field(ds64->offset + 24, held / d.block, 8));
        }
    }
    if (d.byte_rate_fixed && d.byte_rate != d.expected_byte_rate) {
        mends.push_back({"byte rate " + std::to_string(d.byte_rate) + " -> " +
                         std::to_string(d.expected_byte_rate) + " (rate x block align)"});
        writes.push_back(le_field(fmt->offset + 8 + 8, d.expected_byte_rate, 4));
    }
    if (mends.empty()) {
        close(fd);
        return repair_status::valid;
    }
    if (!write) {
        close(fd);
        return repair_status::mended;
    }
    return write_fields(fd, writes, add_pad, file, problem);
}
