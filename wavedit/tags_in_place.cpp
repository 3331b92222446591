// Tags written in place. The chunks are the writer's own bytes: the metadata is written into
// memory ahead of an empty data chunk, and its chunks of the kinds edited taken from there.
// The room they may take is the old chunks of those kinds and the JUNK and PAD chunks after
// fmt, runs of them that touch taken as one; each new chunk goes where it fills a run or
// leaves 8 bytes or more, which become a JUNK chunk of zeros.
#include "tags_in_place.h"

#include "header_fields.h"
#include "wavetools/writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{

struct piece {
    std::string key;                  // the tag, and a LIST's type after it
    std::vector<unsigned char> bytes; // the whole chunk: header, payload and pad byte
};

struct room {
    std::uint64_t offset;
    std::uint64_t size;
    bool touched = false; // it held a chunk edited, or takes one: written whole
};

std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

long long into_memory(void* user, const void* bytes, std::size_t n)
{
    auto* out = static_cast<std::vector<unsigned char>*>(user);
    const auto* p = static_cast<const unsigned char*>(bytes);
    out->insert(out->end(), p, p + n);
    return static_cast<long long>(n);
}

bool edited(const std::string& key, const tag_kinds& k)
{
    if (key == "LISTINFO")
        return k.info;
    if (key == "bext")
        return k.bext;
    if (key == "cue " || key == "LISTadtl")
        return k.cues;
    return std::find(k.tags.begin(), k.tags.end(), key) != k.tags.end();
}

// The chunks the writer writes for `m` and `given`, of the kinds edited.
bool rendered(const wavetools::description& d, const wavetools::metadata& m,
              const std::vector<wavetools::chunk_bytes>& given, const tag_kinds& k,
              std::vector<piece>& pieces, std::string& problem)
{
    std::vector<unsigned char> file;
    wavetools::writer_options o;
    o.channels = d.channels;
    o.rate = d.rate;
    o.frames = 0;
    o.metadata = m;
    o.chunks = given;
    wavetools::write_functions io;
    io.write = into_memory;
    io.user = &file;
    wavetools::writer w = wavetools::writer::create_io(io, o);
    if (!w.is_open() || !w.finish()) {
        problem = w.error().message;
        return false;
    }
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t size = le32(file.data() + at + 4);
        const std::size_t whole = std::min<std::size_t>(8 + size + (size & 1), file.size() - at);
        std::string key(reinterpret_cast<const char*>(file.data() + at), 4);
        if (key == "LIST" && size >= 4)
            key.append(reinterpret_cast<const char*>(file.data() + at + 8), 4);
        if (edited(key, k))
            pieces.push_back(
                {key, std::vector<unsigned char>(file.begin() + std::ptrdiff_t(at),
                                                 file.begin() + std::ptrdiff_t(at + whole))});
        at += whole;
    }
    return true;
}

std::vector<unsigned char> junk(std::uint64_t size)
{
    std::vector<unsigned char> b(std::size_t(size), 0);
    std::memcpy(b.data(), "JUNK", 4);
    const std::uint64_t payload = size - 8;
    for (std::size_t i = 0; i < 4; ++i)
        b[4 + i] = static_cast<unsigned char>(payload >> (8 * i));
    return b;
}

} // namespace

in_place write_tags_in_place(const char* path, const wavetools::description& d,
                             const wavetools::metadata& m,
                             const std::vector<wavetools::chunk_bytes>& given,
                             const tag_kinds& kinds, std::string& problem)
{
    if (d.container != wavetools::container::riff && d.container != wavetools::container::rf64 &&
        d.container != wavetools::container::bw64)
        return in_place::no_room;
    std::vector<piece> wanted;
    if (!rendered(d, m, given, kinds, wanted, problem))
        return in_place::failed;
    const descriptor opened(open(path, O_RDWR));
    const int fd = opened.fd;
    if (fd < 0) {
        problem = std::string("cannot open: ") + std::strerror(errno);
        return in_place::failed;
    }
    // The file's chunks of the kinds edited, and its JUNK and PAD chunks after fmt: where a
    // wanted chunk is already there to the byte, both stay as they are.
    std::vector<room> rooms;
    std::uint64_t fmt_at = UINT64_MAX;
    std::vector<std::pair<std::uint64_t, std::vector<unsigned char>>> before; // checked first
    for (const wavetools::chunk& c : d.chunks) {
        if (std::strcmp(c.tag, "fmt ") == 0)
            fmt_at = std::min(fmt_at, c.offset);
        const std::uint64_t whole = 8 + c.size + (c.size & 1);
        if (!d.file_size || c.offset + whole > *d.file_size || std::strcmp(c.tag, "data") == 0)
            continue;
        std::string key = c.tag;
        unsigned char head[12];
        if (!pread_all(fd, head, sizeof head, c.offset))
            continue;
        if (key == "LIST" && c.size >= 4)
            key.append(reinterpret_cast<const char*>(head + 8), 4);
        const bool free =
            (key == "JUNK" || key == "junk" || key == "PAD " || key == "pad ") && c.offset > fmt_at;
        if (!free && !edited(key, kinds))
            continue;
        if (!free) {
            std::vector<unsigned char> old(whole);
            if (!pread_all(fd, old.data(), old.size(), c.offset))
                continue;
            const auto same = std::find_if(wanted.begin(), wanted.end(),
                                           [&](const piece& p) { return p.bytes == old; });
            if (same != wanted.end()) {
                wanted.erase(same);
                continue;
            }
        }
        rooms.push_back({c.offset, whole, !free});
        before.emplace_back(c.offset, std::vector<unsigned char>(head, head + 4));
    }
    if (wanted.empty() &&
        std::none_of(rooms.begin(), rooms.end(), [](const room& r) { return r.touched; }))
        return in_place::written;
    // Runs of room that touch are one.
    std::sort(rooms.begin(), rooms.end(),
              [](const room& a, const room& b) { return a.offset < b.offset; });
    std::vector<room> runs;
    for (const room& r : rooms)
        if (!runs.empty() && runs.back().offset + runs.back().size == r.offset) {
            runs.back().size += r.size;
            runs.back().touched = runs.back().touched || r.touched;
        } else {
            runs.push_back(r);
        }
    // The largest chunks first, each at the start of the first run it fills or leaves 8
    // bytes of.
    std::sort(wanted.begin(), wanted.end(),
              [](const piece& a, const piece& b) { return a.bytes.size() > b.bytes.size(); });
    std::vector<std::pair<std::uint64_t, const std::vector<unsigned char>*>> places;
    for (const piece& p : wanted) {
        const std::uint64_t n = p.bytes.size();
        const auto fits = std::find_if(runs.begin(), runs.end(), [&](const room& r) {
            return r.size == n || r.size >= n + 8;
        });
        if (fits == runs.end())
            return in_place::no_room;
        places.emplace_back(fits->offset, &p.bytes);
        fits->offset += n;
        fits->size -= n;
        fits->touched = true;
    }
    std::vector<std::vector<unsigned char>> fillers;
    fillers.reserve(runs.size());
    for (const room& r : runs)
        if (r.size > 0 && r.touched) {
            fillers.push_back(junk(r.size));
            places.emplace_back(r.offset, &fillers.back());
        }
    // The chunks are still where they were read; then each written, flushed, and read back.
    for (const auto& [offset, tag] : before) {
        unsigned char now[4];
        if (!pread_all(fd, now, 4, offset) || std::memcmp(now, tag.data(), 4) != 0) {
            problem = "the file changed while its tags were edited";
            return in_place::failed;
        }
    }
    // The bytes the chunks overwrite, put back where a write fails: the file as it was.
    std::vector<std::vector<unsigned char>> old;
    old.reserve(places.size());
    for (const auto& [offset, bytes] : places) {
        old.emplace_back(bytes->size());
        if (!pread_all(fd, old.back().data(), old.back().size(), offset)) {
            problem = std::string("cannot read the chunks: ") + std::strerror(errno);
            return in_place::failed;
        }
    }
    const auto put_back = [&](const std::string& why) {
        problem = why;
        for (std::size_t i = 0; i < places.size(); ++i)
            pwrite_all(fd, old[i].data(), old[i].size(), places[i].first);
        fsync(fd);
        return in_place::failed;
    };
    for (const auto& [offset, bytes] : places)
        if (!pwrite_all(fd, bytes->data(), bytes->size(), offset))
            return put_back(std::string("cannot write the tags: ") + std::strerror(errno));
    if (fsync(fd) != 0)
        return put_back(std::string("cannot flush the tags: ") + std::strerror(errno));
    for (const auto& [offset, bytes] : places) {
        std::vector<unsigned char> back(bytes->size());
        if (!pread_all(fd, back.data(), back.size(), offset) || back != *bytes)
            return put_back("the tags read back are not the tags written");
    }
    return in_place::written;
}
