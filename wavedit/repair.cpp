// Repairing a WAV file's header in place: the data size set to the whole frames (or blocks)
// the file holds, the RIFF size to the chunks that follow, a missing pad byte added, the fact
// chunk's frames and the fmt's byte rate set to what the format says. Only header fields
// change, each written where it stands and read back; the samples are never rewritten. The
// one exception is a RIFF file whose data passed 4 GiB with no JUNK chunk to hold RF64's ds64:
// it is copied beside itself with a ds64 chunk put in, and renamed over.
#include "repair.h"

#include "header_fields.h"
#include "wavetools/description.hpp"
#include "wavetools/reader.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace
{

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

// Where a container keeps its sizes. RIFF and RIFX: 8-byte chunk headers, a 32-bit RIFF size
// that leaves out its own 8 bytes, chunks padded to 2 bytes. Wave64: 24-byte headers (a GUID
// and a 64-bit size that counts the header), a RIFF size that counts the whole file, chunks
// padded to 8. RF64 and BW64: RIFF's chunks, their sizes in ds64's 64-bit fields.
struct layout {
    bool big_endian = false;
    std::uint64_t header = 8;
    std::uint64_t align = 2;
    std::uint64_t riff_at = 4;
    std::size_t riff_width = 4;
    std::uint64_t riff_counts = 8; // bytes at the start the RIFF size leaves out
    std::size_t size_width = 4;
    std::uint64_t size_counts = 0; // bytes of its header a chunk's size counts
};

std::uint64_t padded(std::uint64_t n, std::uint64_t align)
{
    return n + (align - n % align) % align;
}

const wavetools::chunk* first(const wavetools::description& d, const char* tag,
                              const wavetools::chunk* before = nullptr)
{
    for (const wavetools::chunk& c : d.chunks)
        if (std::strcmp(c.tag, tag) == 0 && (before == nullptr || c.offset < before->offset))
            return &c;
    return nullptr;
}

bool is_block_codec(const wavetools::description& d)
{
    return d.encoding && (*d.encoding == wavetools::encoding::ima_adpcm ||
                          *d.encoding == wavetools::encoding::ms_adpcm ||
                          *d.encoding == wavetools::encoding::gsm610);
}

// The bytes of the data chunk that are whole frames (whole blocks of a block codec; with
// `keep_partial_block`, a last block cut short up to its whole channel groups: IMA's 4 bytes
// a channel, Microsoft's byte a channel; GSM's blocks stand whole or not at all).
std::uint64_t whole_units(const wavetools::description& d, std::uint64_t held,
                          bool keep_partial_block)
{
    const bool blocks = is_block_codec(d);
    const std::uint64_t unit = !blocks || !keep_partial_block || d.channels == 0 ? d.block
                               : *d.encoding == wavetools::encoding::ima_adpcm   ? 4u * d.channels
                               : *d.encoding == wavetools::encoding::ms_adpcm    ? d.channels
                                                                                 : d.block;
    const std::uint64_t whole_blocks = held - held % d.block;
    return whole_blocks + (held - whole_blocks) - (held - whole_blocks) % unit;
}

// A RIFF file as RF64: its first 12 bytes and a ds64 chunk, the 36 bytes that go before the
// rest of the file when no JUNK chunk holds the ds64 in place.
std::vector<unsigned char> rf64_head(std::uint64_t riff, std::uint64_t data, std::uint64_t frames)
{
    std::vector<unsigned char> head{'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A',
                                    'V', 'E', 'd', 's', '6',  '4',  28,   0,    0,   0};
    for (const std::uint64_t v : {riff, data, frames})
        for (int i = 0; i < 8; ++i)
            head.push_back(static_cast<unsigned char>(v >> (8 * i)));
    head.insert(head.end(), 4, 0); // no table of other chunks' sizes
    return head;
}

} // namespace

bool is_printable_tag(const char* tag)
{
    for (int i = 0; i < 4; ++i)
        if (static_cast<unsigned char>(tag[i]) < 0x20 || static_cast<unsigned char>(tag[i]) > 0x7E)
            return false;
    return true;
}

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
    const wavetools::container kind = d.container;
    const bool wide = kind == wavetools::container::rf64 || kind == wavetools::container::bw64;
    layout l;
    if (kind == wavetools::container::rifx) {
        l.big_endian = true;
    } else if (kind == wavetools::container::w64) {
        l = layout{false, 24, 8, 16, 8, 0, 8, 24};
    } else if (kind != wavetools::container::riff && !wide) {
        problem = std::string("the sizes of ") + wavetools::to_string(kind) +
                  " files are not mended here";
        return repair_status::cannot;
    }
    const wavetools::chunk* data = first(d, "data");
    const wavetools::chunk* fmt = first(d, "fmt ");
    const wavetools::chunk* fact = data != nullptr ? first(d, "fact", data) : nullptr;
    const wavetools::chunk* ds64 = first(d, "ds64");
    if (data == nullptr || fmt == nullptr || !d.file_size || d.block == 0 ||
        (wide && (ds64 == nullptr || ds64->size < 24))) {
        problem = wide ? "no fmt, ds64 and data chunks to mend from"
                       : "no fmt and data chunks to mend from";
        return repair_status::cannot;
    }
    // Where the sizes stand: the header's fields, or ds64's 64-bit ones (its RIFF size, data
    // size, then sample count).
    if (wide) {
        l.riff_at = ds64->offset + 8;
        l.riff_width = 8;
        l.size_width = 8;
    }
    const std::uint64_t size_at = wide ? ds64->offset + 16 : data->offset + l.header - l.size_width;
    const descriptor opened(open(path, write ? O_RDWR : O_RDONLY));
    const int fd = opened.fd;
    if (fd < 0) {
        problem = std::string("cannot open: ") + std::strerror(errno);
        return repair_status::cannot;
    }
    const std::uint64_t file = *d.file_size;
    const std::uint64_t start = data->offset + l.header;
    const auto chunk_end = [&](const wavetools::chunk& c) { return c.offset + l.header + c.size; };
    // The data runs to the chunk that follows it, or to the end of the file. A chunk after
    // the data counts where it lies whole inside the file: bytes left after the data (a frame
    // cut short) are no chunk, whatever they look like.
    std::uint64_t end = file;
    std::uint64_t after_end = 0; // where the chunks after the data end
    for (const wavetools::chunk& c : d.chunks)
        if (c.offset > data->offset && chunk_end(c) <= file) {
            end = std::min(end, c.offset);
            after_end = std::max(after_end, std::min(padded(chunk_end(c), l.align), file));
        }
    std::uint64_t declared = 0;
    if (!read_number(fd, size_at, l.size_width, l.big_endian, declared)) {
        problem = "cannot read the data size";
        return repair_status::cannot;
    }
    declared -= std::min(declared, l.size_counts);
    std::uint64_t held = end > start ? end - start : 0;
    // A size inside what the file holds stands, unless the bytes after it form no chunk: a
    // header one write behind its data (Python's wave stopped between writing frames and
    // patching the sizes), whose data runs on.
    const std::uint64_t after_declared = padded(start + declared, l.align);
    const wavetools::chunk* next = nullptr;
    for (const wavetools::chunk& c : d.chunks)
        if (c.offset == after_declared)
            next = &c;
    const bool behind = !data->placeholder && declared < held && after_declared + l.header <= end &&
                        (next == nullptr || !is_printable_tag(next->tag));
    const bool within = declared <= held && !data->placeholder && !behind;
    if (within)
        held = declared;
    held = whole_units(d, held, keep_partial_block);
    std::vector<field_write> writes;
    const std::uint64_t frames = held / d.block;
    // A RIFF file whose data passed 4 GiB becomes RF64: where a JUNK chunk of 28 bytes or more
    // stands before the fmt chunk, as BW64 writers leave one, it becomes the ds64 chunk;
    // otherwise the file is copied with a ds64 chunk put in after its first 12 bytes.
    if (kind == wavetools::container::riff && held > 0xFFFFFFFFu - 36) {
        const wavetools::chunk* junk = nullptr;
        for (const wavetools::chunk& c : d.chunks)
            if (std::strcmp(c.tag, "JUNK") == 0 && c.size >= 28 && c.offset < fmt->offset &&
                junk == nullptr)
                junk = &c;
        const bool add_pad = held % 2 != 0 && start + held == file;
        const std::uint64_t riff_end = std::max(start + held + (held & 1), after_end);
        if (junk != nullptr) {
            mends.push_back({"RIFF -> RF64, its data of " + std::to_string(held) +
                             " bytes past 4 GiB (the JUNK chunk becomes ds64)"});
            writes.push_back(tag_field(0, "RF64"));
            writes.push_back(number_field(4, 0xFFFFFFFFu, 4));
            writes.push_back(tag_field(junk->offset, "ds64"));
            writes.push_back(number_field(junk->offset + 8, riff_end - 8, 8));
            writes.push_back(number_field(junk->offset + 16, held, 8));
            writes.push_back(number_field(junk->offset + 24, frames, 8));
            writes.push_back(number_field(junk->offset + 32, 0, 4)); // no table
            writes.push_back(number_field(data->offset + 4, 0xFFFFFFFFu, 4));
            if (!write)
                return repair_status::mended;
            return write_fields(fd, writes, file, add_pad, problem) ? repair_status::mended
                                                                    : repair_status::cannot;
        }
        mends.push_back({"RIFF -> RF64, its data of " + std::to_string(held) +
                         " bytes past 4 GiB (a ds64 chunk put in: the file is copied beside "
                         "itself and renamed over)"});
        if (!write)
            return repair_status::mended;
        const std::vector<unsigned char> head = rf64_head(riff_end - 8 + 36, held, frames);
        writes.push_back(number_field(data->offset + 4 + 36, 0xFFFFFFFFu, 4));
        return rewrite_beside(path, head, 12, writes, add_pad, problem) ? repair_status::mended
                                                                        : repair_status::cannot;
    }
    if (declared != held) {
        const std::string reason =
            behind ? "the " + std::to_string(end - start - declared) +
                         " bytes after it form no chunk: a header one write behind its data, "
                         "as Python's wave leaves it"
            : within ? std::string("its last frame or block is cut short")
                     : why(declared, held);
        mends.push_back({std::string(wide ? "ds64 data size " : "data size ") +
                         std::to_string(declared) + " -> " + std::to_string(held) + " (" + reason +
                         ")"});
        writes.push_back(number_field(size_at, held + l.size_counts, l.size_width, l.big_endian));
    }
    // A pad byte after odd data, where the file ends there (Wave64's padding to 8 bytes is
    // left to where it stands: readers take a last chunk without it).
    const std::uint64_t data_end = start + held;
    const bool add_pad = l.align == 2 && held % 2 != 0 && data_end == file;
    if (add_pad)
        mends.push_back({"pad byte added after the odd data"});
    const std::uint64_t riff_end =
        std::max(std::min(padded(data_end, l.align), file + (add_pad ? 1 : 0)), after_end);
    std::uint64_t riff = 0;
    if (!read_number(fd, l.riff_at, l.riff_width, l.big_endian, riff)) {
        problem = "cannot read the RIFF size";
        return repair_status::cannot;
    }
    const std::uint64_t riff_wanted = riff_end - l.riff_counts;
    if (riff != riff_wanted) {
        mends.push_back({std::string(wide ? "ds64 RIFF size " : "RIFF size ") +
                         std::to_string(riff) + " -> " + std::to_string(riff_wanted)});
        writes.push_back(number_field(l.riff_at, riff_wanted, l.riff_width, l.big_endian));
    }
    // The fact chunk's frames (a block codec's count its last block's padding, so it stands),
    // ds64's sample count, and the fmt's byte rate, as the format says.
    if (fact != nullptr && fact->size >= 4 && d.frames_known && d.metadata.fact_frames &&
        *d.metadata.fact_frames != frames && !is_block_codec(d)) {
        mends.push_back({"fact frames " + std::to_string(*d.metadata.fact_frames) + " -> " +
                         std::to_string(frames)});
        writes.push_back(
            number_field(fact->offset + l.header, std::uint32_t(frames), 4, l.big_endian));
    }
    // A block codec's fact counts the frames of its blocks, the last one's padding left out
    // (libsndfile's IMA writer leaves a whole block of it): a fact past what the blocks hold,
    // or of 0 before blocks (ffmpeg stopped leaves one), is set to all of them.
    const std::uint32_t per_block =
        is_block_codec(d) ? wavetools::reader::open(path).format().frames_per_block : 0;
    if (fact != nullptr && fact->size >= 4 && d.metadata.fact_frames && per_block > 0) {
        const std::uint64_t blocks = (held + d.block - 1) / d.block;
        const std::uint64_t most = std::min<std::uint64_t>(blocks * per_block, 0xFFFFFFFFu);
        const std::uint64_t has = *d.metadata.fact_frames;
        if (has > most || (has == 0 && blocks > 0)) {
            mends.push_back({"fact frames " + std::to_string(has) + " -> " + std::to_string(most) +
                             " (the frames its blocks hold)"});
            writes.push_back(number_field(fact->offset + l.header, most, 4, l.big_endian));
        }
    }
    std::uint64_t count = 0;
    if (wide && d.byte_rate_fixed && read_number(fd, ds64->offset + 24, 8, false, count) &&
        count != frames) {
        mends.push_back(
            {"ds64 sample count " + std::to_string(count) + " -> " + std::to_string(frames)});
        writes.push_back(number_field(ds64->offset + 24, frames, 8));
    }
    if (d.byte_rate_fixed && d.byte_rate != d.expected_byte_rate) {
        mends.push_back({"byte rate " + std::to_string(d.byte_rate) + " -> " +
                         std::to_string(d.expected_byte_rate) + " (rate x block align)"});
        writes.push_back(
            number_field(fmt->offset + l.header + 8, d.expected_byte_rate, 4, l.big_endian));
    }
    if (mends.empty())
        return repair_status::valid;
    if (!write)
        return repair_status::mended;
    return write_fields(fd, writes, file, add_pad, problem) ? repair_status::mended
                                                            : repair_status::cannot;
}
