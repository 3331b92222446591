// wavedit convert, tag and md5: a file written again through the library's writer (every
// chunk it does not replace kept), and its audio's digest.
#include "command_line.h"
#include "commands.h"
#include "md5.h"
#include "positions.h"
#include "tags_in_place.h"
#include "wavetools/description.hpp"
#include "wavetools/reader.hpp"
#include "wavetools/writer.hpp"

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

using wavetools::sample_format;

// Returns false so that a bool function can return it directly; the commands write `fail(...),
// status_failed`, where the comma drops the false and returns the status.
bool fail(const char* path, const std::string& why)
{
    std::fprintf(stderr, "wavedit: %s: %s\n", path, why.c_str());
    return false;
}

// The frames of `r` into `w`, in the type that keeps them: doubles for float files, int32
// for integers (left-justified, so that every width passes whole).
bool copy_frames(wavetools::reader& r, wavetools::writer& w, const char* in, const char* out,
                 std::uint64_t most = UINT64_MAX)
{
    // The buffers below hold 4096 frames of this many interleaved samples, so the reader and the
    // writer must have the same channel count.
    const std::size_t channels = r.format().channels;
    constexpr std::size_t block = 4096;
    // Generic over the sample type, so that one loop serves both buffers and the matching
    // overloads of read and write are picked. `most` counts down to the slice's end.
    const auto copy = [&](auto* frames) {
        while (most > 0) {
            const std::size_t n = r.read(frames, std::size_t(std::min<std::uint64_t>(block, most)));
            // Zero frames mean the end of the input or a read error; r.error(), looked at after
            // the loop, tells them apart.
            if (n == 0)
                return true;
            if (!w.write(frames, n))
                return fail(out, w.error().message);
            most -= n;
        }
        return true;
    };
    if (r.format().values == wavetools::value_type::float32 ||
        r.format().values == wavetools::value_type::float64) {
        std::vector<double> frames(block * channels);
        if (!copy(frames.data()))
            return false;
    } else {
        // Left-justified, a 16-bit sample of 1 arrives as 65536, and a 24-bit one as 256.
        std::vector<std::int32_t> frames(block * channels);
        if (!copy(frames.data()))
            return false;
    }
    if (r.error())
        return fail(in, r.error().message);
    return true;
}

// The writer's format of the reader's, where no option asks another.
sample_format same_format(const wavetools::format_info& f)
{
    using wavetools::encoding;
    // Widths the writer has no format for go up to the next that holds them: 12-bit PCM becomes
    // pcm_16 and 20-bit becomes pcm_24. The default case takes signed PCM and encodings not named
    // above it.
    switch (f.encoding) {
    case encoding::pcm_unsigned:
        return sample_format::pcm_u8;
    case encoding::ieee_float:
        return f.bits > 32 ? sample_format::float64 : sample_format::float32;
    case encoding::mu_law:
        return sample_format::mu_law;
    case encoding::a_law:
        return sample_format::a_law;
    case encoding::ima_adpcm:
        return sample_format::ima_adpcm;
    case encoding::ms_adpcm:
        return sample_format::ms_adpcm;
    case encoding::gsm610:
        return sample_format::gsm610;
    default:
        return f.bits <= 16   ? sample_format::pcm_16
               : f.bits <= 24 ? sample_format::pcm_24
                              : sample_format::pcm_32;
    }
}

// Whether the writer writes the file's samples again to the byte: PCM of 8, 16, 24 and 32
// bits and float, little-endian.
bool rewrites_exactly(const wavetools::format_info& f)
{
    using wavetools::encoding;
    const bool pcm = f.encoding == encoding::pcm_unsigned || f.encoding == encoding::pcm_signed ||
                     f.encoding == encoding::ieee_float;
    // The block_align test refuses samples held in wider containers: 24-bit stereo must take 2 * 3
    // = 6 bytes a frame, not 8. 12-bit samples in two bytes would pass it, so the list of widths
    // is needed too.
    return pcm && !f.big_endian && f.block_align == f.channels * ((f.bits + 7) / 8) &&
           (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32 || f.bits == 64);
}

// A writer's options for the file a reader reads, as it is.
wavetools::writer_options options_like(const wavetools::reader& r)
{
    // Used by the md5 and tag commands to write a file again. The frame count is announced, so
    // finish fails, and the old file stays, if the reader gives fewer frames than it said. Chunks
    // and metadata are left for the caller to add.
    wavetools::writer_options o;
    o.channels = r.format().channels;
    o.rate = r.format().rate;
    o.format = same_format(r.format());
    o.frames = r.frames();
    o.channel_mask = r.format().channel_mask;
    o.floats = wavetools::float_scaling::full_scale;
    return o;
}

wavetools::reader open_input(const char* path, bool partial)
{
    // A path of "-" reads standard input, which may not seek; that matters for slices and for the
    // chunks convert keeps.
    wavetools::reader_options o;
    o.partial = partial;
    if (std::strcmp(path, "-") == 0)
        return wavetools::reader::open_file(stdin, o);
    return wavetools::reader::open(path, o);
}

} // namespace

// Settles the options first, then the slice, then the chunks to keep, and only then creates the
// output, so that a usage error leaves no file behind. The frames are copied, the chunks after the
// data added, and the writer finished.
int convert_command(int argc, char** argv)
{
    // The values index `words`, so both must keep the same order; `count` stands for --frames.
    enum { bits, floats, encoding, partial, start, end, count };
    constexpr option_word words[] = {{"bits", 0, true},  {"float", 0},       {"encoding", 0, true},
                                     {"partial", 0},     {"start", 0, true}, {"end", 0, true},
                                     {"frames", 0, true}};
    const scanned_options options = scan_options(argc, argv, words, 7, "wavedit convert");
    if (!options.ok || argc - options.first_argument != 2)
        return status_usage;
    // The slice: positions as read_wav takes them, frames or times.
    std::optional<frame_position> first;
    std::optional<frame_position> last;
    std::optional<std::uint64_t> frames;
    // Both positions are parsed alike, into `first` or `last`. One that is not given stays empty,
    // which is not the same as frame 0.
    for (const auto& [word, into] : {std::pair{start, &first}, std::pair{end, &last}})
        if (const char* text = value_of(options, word)) {
            frame_position p;
            if (!read_position(text, p)) {
                std::fprintf(stderr,
                             "wavedit: cannot use --%s %s (a frame, or a time as 12.5s, "
                             "250ms or 2:03)\n",
                             word == start ? "start" : "end", text);
                return status_usage;
            }
            *into = p;
        }
    if (const char* text = value_of(options, count)) {
        frame_position p;
        // A count must be plain frames, so a time such as 2s is refused here though --start takes
        // it.
        if (!read_position(text, p) || p.is_time) {
            std::fprintf(stderr, "wavedit: cannot use --frames %s (a number of frames)\n", text);
            return status_usage;
        }
        frames = p.frame;
    }
    const char* in = argv[options.first_argument];
    const char* out = argv[options.first_argument + 1];
    wavetools::reader r = open_input(in, given(options, partial));
    if (!r.is_open())
        return fail(in, r.error().message), status_failed;
    // Floats into integers at the reader's scale: a file converted to float and back is the
    // file again.
    wavetools::writer_options o;
    // Starts from the input's own format, which the options below may replace. The frame count is
    // left out until the slice is known.
    o.channels = r.format().channels;
    o.rate = r.format().rate;
    o.format = same_format(r.format());
    o.floats = wavetools::float_scaling::full_scale;
    if (const char* b = value_of(options, bits)) {
        // Compared as text, so "016" or "16 " is refused.
        const std::string w = b;
        if (w != "8" && w != "16" && w != "24" && w != "32") {
            std::fprintf(stderr, "wavedit: cannot use --bits %s (8, 16, 24 or 32)\n", b);
            return status_usage;
        }
        o.format = w == "8"    ? sample_format::pcm_u8
                   : w == "16" ? sample_format::pcm_16
                   : w == "24" ? sample_format::pcm_24
                               : sample_format::pcm_32;
    }
    // Later options win: --float replaces --bits, and --encoding below replaces both.
    if (given(options, floats))
        o.format = sample_format::float32;
    if (const char* e = value_of(options, encoding)) {
        const std::pair<const char*, sample_format> names[] = {
            {"mu-law", sample_format::mu_law},
            {"a-law", sample_format::a_law},
            {"ima-adpcm", sample_format::ima_adpcm},
            {"ms-adpcm", sample_format::ms_adpcm},
            {"gsm", sample_format::gsm610}};
        bool known = false;
        for (const auto& [name, format] : names)
            if (std::strcmp(e, name) == 0) {
                o.format = format;
                known = true;
            }
        if (!known) {
            std::fprintf(stderr,
                         "wavedit: cannot use --encoding %s (mu-law, a-law, ima-adpcm, "
                         "ms-adpcm or gsm)\n",
                         e);
            return status_usage;
        }
    }
    // The slice's frames: the reader moved to its first, as many as it holds read.
    const bool sliced = first || last || frames;
    // Times become frames at the input's rate: 12.5s at 48000 Hz is frame 600000.
    const wavetools::frame_range range =
        wavetools::frames_of(span_of(first, last, frames), r.format().rate);
    // Stands for no limit: copy_frames then runs until the reader ends.
    std::uint64_t wanted = UINT64_MAX;
    if (sliced) {
        if (range.end < range.first) {
            std::fprintf(stderr, "wavedit: the slice ends at frame %llu, before it starts\n",
                         static_cast<unsigned long long>(range.end));
            return status_usage;
        }
        // No seek for a slice from frame 0, so an input that cannot seek can still be cut at its
        // end.
        if (range.first > 0 && !r.seek(range.first))
            return fail(in, r.error().message), status_failed;
        wanted = range.end - range.first;
        // Cut to what the file holds: frames 800 to 1200 of a 1000-frame file want 400, and 1000 -
        // 800 = 200 are left. The inner min keeps the subtraction from wrapping where the start is
        // past the end.
        if (r.frames())
            wanted = std::min(wanted, *r.frames() - std::min(*r.frames(), range.first));
    }
    // Announcing the count puts final sizes into the first header, which a pipe needs as it cannot
    // be gone back to. Not with --partial: fewer frames might come than the file claims, and
    // finish would fail with frames_under.
    if (r.frames() && !given(options, partial))
        o.frames = sliced ? wanted : *r.frames();
    // A source that seeks gives its chunks to the copy (a stream's were read past), but an MD5
    // chunk, whose digest is of the old data: those before the data before it, those after it
    // after it where the output seeks (into a pipe, before it too).
    std::vector<wavetools::chunk_bytes> kept;
    std::vector<wavetools::chunk_bytes> after;
    // The writer refuses chunks after the data where the output does not seek, so with "-" they
    // are moved to the front.
    const bool into_pipe = std::strcmp(out, "-") == 0;
    // chunks() returns an error, so the loop runs where there is none. A failure is passed over
    // and the copy goes on without those chunks.
    if (!r.chunks(kept))
        for (wavetools::chunk_bytes& c : kept)
            if (std::memcmp(c.tag, "MD5 ", 4) != 0)
                (c.after_data && !into_pipe ? after : o.chunks).push_back(std::move(c));
    // The input's channel mask is passed on for PCM and float output; G.711, ADPCM and GSM are
    // written without it.
    const bool pcm = o.format == sample_format::pcm_u8 || o.format == sample_format::pcm_16 ||
                     o.format == sample_format::pcm_24 || o.format == sample_format::pcm_32 ||
                     o.format == sample_format::float32 || o.format == sample_format::float64;
    if (r.format().channel_mask && pcm)
        o.channel_mask = r.format().channel_mask;
    wavetools::writer w = std::strcmp(out, "-") == 0 ? wavetools::writer::create_file(stdout, o)
                                                     : wavetools::writer::create(out, o);
    if (!w.is_open())
        return fail(out, w.error().message), status_failed;
    // add_metadata only stores the chunks; finish writes them behind the samples and then corrects
    // the header's sizes. The empty metadata means that nothing but `after` is added.
    if (!copy_frames(r, w, in, out, wanted) || (!after.empty() && !w.add_metadata({}, after))) {
        if (w.error())
            fail(out, w.error().message);
        // Drops the unfinished output, so that a file already at that path stays as it was;
        // otherwise the destructor would finish it.
        w.abandon();
        return status_failed;
    }
    // Can fail even after all writes went well: on the flush, the close, or putting the file in
    // place.
    if (!w.finish())
        return fail(out, w.error().message), status_failed;
    return status_ok;
}

namespace
{

// The bytes of the data chunk of `path`, as the description places it; false, said, where
// they cannot be read.
template <typename Take>
bool data_bytes(const char* path, const wavetools::description& d, Take take)
{
    // The first data chunk is taken where there are several.
    const wavetools::chunk* data = nullptr;
    for (const wavetools::chunk& c : d.chunks)
        if (std::strcmp(c.tag, "data") == 0 && data == nullptr)
            data = &c;
    if (data == nullptr)
        return fail(path, "no data chunk");
    // Read straight from the file, not through the reader, so that the digest covers the bytes as
    // stored, before any decoding.
    const int fd = open(path, O_RDONLY);
    if (fd < 0)
        return fail(path, std::strerror(errno));
    std::vector<unsigned char> buffer(1 << 16);
    // Past the chunk's tag and size, four bytes each: a chunk at offset 36 has its data at 44.
    std::uint64_t at = data->offset + 8;
    // Where the size is a placeholder or the file's size is not known, the header cannot be relied
    // on, so reading goes on to the end of the file.
    std::uint64_t left = data->placeholder || !d.file_size ? UINT64_MAX : data->size;
    while (left > 0) {
        const ssize_t n =
            pread(fd, buffer.data(), std::size_t(std::min<std::uint64_t>(left, buffer.size())),
                  off_t(at));
        if (n < 0) {
            close(fd);
            return fail(path, std::strerror(errno));
        }
        // The file may end before the size its header gives; the digest is then of the bytes that
        // are there.
        if (n == 0)
            break;
        take(buffer.data(), std::size_t(n));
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
        // Two digits and the terminating zero. The %02x keeps a leading zero, so that 10 gives
        // "0a" and 16 bytes give 32 characters.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", unsigned{b});
        text += two;
    }
    return text;
}

} // namespace

// Takes the files in turn: digests the data chunk's bytes, looks for a held MD5 chunk, then
// verifies, embeds or just prints. A file that fails is reported and the next one still gets its
// turn; the failure shows in the exit status.
int md5_command(int argc, char** argv)
{
    enum { embed, verify };
    constexpr option_word words[] = {{"embed", 0}, {"verify", 0}};
    const scanned_options options = scan_options(argc, argv, words, 2, "wavedit md5");
    // At least one path is needed, and --embed and --verify exclude each other.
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
        md5 sum;
        if (!data_bytes(path, d, [&](const unsigned char* b, std::size_t n) { sum.add(b, n); })) {
            status = status_failed;
            continue;
        }
        const std::array<unsigned char, 16> digest = sum.digest();
        // The MD5 chunk the file holds, where it has one.
        std::vector<wavetools::chunk_bytes> chunks;
        wavetools::reader r = wavetools::reader::open(path);
        // Empty means no MD5 chunk; a chunk without bytes is held and compares as a mismatch.
        // Where there are several, the last one counts.
        std::optional<std::vector<unsigned char>> held;
        if (r.is_open() && !r.chunks(chunks))
            for (const wavetools::chunk_bytes& c : chunks)
                if (std::memcmp(c.tag, "MD5 ", 4) == 0)
                    held = c.bytes;
        if (given(options, verify)) {
            // Both ends are given to std::equal, so a held digest of another length is a mismatch
            // and is not read past its end.
            const char* verdict =
                !held                                                                  ? "absent"
                : std::equal(digest.begin(), digest.end(), held->begin(), held->end()) ? "match"
                                                                                       : "mismatch";
            std::printf("%s: %s\n", path, verdict);
            // max keeps the highest status so far, so a match in a later file does not hide an
            // earlier mismatch.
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
            // The digest was taken from the old data, so it is right for the new file only if the
            // samples come out byte for byte the same.
            if (!rewrites_exactly(r.format())) {
                fail(path, "an MD5 chunk is embedded in PCM and float files, whose samples are "
                           "written again to the byte");
                status = status_failed;
                continue;
            }
            wavetools::writer_options o = options_like(r);
            std::vector<wavetools::chunk_bytes> after;
            // An old MD5 chunk is left out, so that embedding again replaces it. The other chunks
            // stay on their side of the data.
            for (const wavetools::chunk_bytes& c : chunks)
                if (std::memcmp(c.tag, "MD5 ", 4) != 0)
                    (c.after_data ? after : o.chunks).push_back(c);
            wavetools::chunk_bytes mine;
            // The tag is four bytes with a blank at its end, and the chunk holds the 16 raw digest
            // bytes, not their hex text.
            std::memcpy(mine.tag, "MD5 ", 4);
            mine.bytes.assign(digest.begin(), digest.end());
            after.push_back(std::move(mine));
            // The output has the path that `r` is still reading. This works because the writer
            // fills a file beside it and puts that in place in finish.
            wavetools::writer w = wavetools::writer::create(path, o);
            // The order matters: the samples, then the chunks to follow them, then finish, which
            // writes those chunks and the sizes that count them. The first failure stops the rest.
            if (!w.is_open() || !copy_frames(r, w, path, path) || !w.add_metadata({}, after) ||
                !w.finish()) {
                if (w.error())
                    fail(path, w.error().message);
                // Does nothing where finish has already run, as finish discards its own failed
                // output.
                w.abandon();
                status = status_failed;
                continue;
            }
        }
        // Digest, two blanks, path: the form md5sum prints. An embedded file gets this line too,
        // once it is in place.
        std::printf("%s  %s\n", hex(digest).c_str(), path);
    }
    // printf buffers, so a full disk or a closed pipe may show only at this flush.
    return std::fflush(stdout) == 0 ? status : status_failed;
}

// Edits a copy of the file's metadata, reads the chunks to import, writes out those to export, and
// then stores the changes: in place where they fit, else by writing the file again. The audio file
// is not touched until the options have been parsed, so a usage error leaves it as it was.
int tag_command(int argc, char** argv)
{
    enum { set, remove, bext, bext_loudness, cue, import_chunk, export_chunk };
    constexpr option_word words[] = {{"set", 0, true},     {"remove", 0, true}, {"bext", 0, true},
                                     {"bext-loudness", 0}, {"cue", 0, true},    {"import", 0, true},
                                     {"export", 0, true}};
    const scanned_options options = scan_options(argc, argv, words, 7, "wavedit tag");
    if (!options.ok || argc - options.first_argument != 1)
        return status_usage;
    const char* path = argv[options.first_argument];
    wavetools::describe_options measure;
    // The loudness is asked for only when --bext-loudness will use it.
    measure.levels = given(options, bext_loudness);
    wavetools::description d;
    if (const wavetools::error e = wavetools::describe(path, d, measure))
        return fail(path, e.message), status_failed;
    // The edits go into this copy; `d` keeps the file as it is now, and the in-place writing gets
    // both.
    wavetools::metadata m = d.metadata;
    // Removals come before --set wherever they stand on the command line, so removing INAM and
    // setting INAM=New leaves the new text.
    for (const char* id : values_of(options, remove)) {
        if (std::strlen(id) != 4) {
            std::fprintf(stderr, "wavedit: cannot use --remove %s (an INFO id of four letters)\n",
                         id);
            return status_usage;
        }
        std::erase_if(
            m.info, [&](const wavetools::info_entry& e) { return std::memcmp(e.id, id, 4) == 0; });
    }
    for (const char* tag : values_of(options, set)) {
        const char* equals = std::strchr(tag, '=');
        // The first '=' must follow exactly four characters; later ones belong to the text, so
        // INAM=a=b sets "a=b".
        if (equals == nullptr || equals - tag != 4) {
            std::fprintf(stderr, "wavedit: cannot use --set %s (ID=TEXT, ID four letters)\n", tag);
            return status_usage;
        }
        wavetools::info_entry e{};
        std::memcpy(e.id, tag, 4);
        e.text = equals + 1;
        // The first entry with the id takes the new text and keeps its place; further ones with
        // that id are left alone. An id the file lacks is added at the end.
        bool replaced = false;
        for (wavetools::info_entry& old : m.info)
            if (std::memcmp(old.id, e.id, 4) == 0 && !replaced) {
                old.text = e.text;
                replaced = true;
            }
        if (!replaced)
            m.info.push_back(std::move(e));
    }
    for (const char* field : values_of(options, bext)) {
        const char* equals = std::strchr(field, '=');
        const std::string name = equals != nullptr ? std::string(field, equals) : field;
        // Made before the name is checked, so that the pointer below has fields to point to. With
        // an unknown name the command returns and the copy is dropped, so the file gets no empty
        // bext chunk.
        if (!m.bext)
            m.bext.emplace();
        std::string* text = name == "description"            ? &m.bext->description
                            : name == "originator"           ? &m.bext->originator
                            : name == "originator_reference" ? &m.bext->originator_reference
                            : name == "origination_date"     ? &m.bext->origination_date
                            : name == "origination_time"     ? &m.bext->origination_time
                                                             : nullptr;
        // One message covers a missing '=' and an unknown name. An empty text after the '=' is
        // accepted and clears the field.
        if (equals == nullptr || text == nullptr) {
            std::fprintf(stderr,
                         "wavedit: cannot use --bext %s (description, originator, "
                         "originator_reference, origination_date or origination_time "
                         "=TEXT)\n",
                         field);
            return status_usage;
        }
        *text = equals + 1;
    }
    if (given(options, bext_loudness)) {
        if (!d.loudness || d.loudness->too_short)
            return fail(path, "too short to measure its loudness"), status_failed;
        // A file without a bext chunk gets one here, its text fields left at their defaults;
        // fields set by --bext above are kept.
        if (!m.bext)
            m.bext.emplace();
        wavetools::set_bext_loudness(*m.bext, *d.loudness);
    }
    // Cue points at a frame or a time, each labelled, numbered after the file's own.
    for (const char* marker : values_of(options, cue)) {
        const char* equals = std::strchr(marker, '=');
        frame_position p;
        if (equals == nullptr || !read_position(std::string(marker, equals).c_str(), p)) {
            std::fprintf(stderr,
                         "wavedit: cannot use --cue %s (POS=LABEL, POS a frame or a time "
                         "as 1:02.5)\n",
                         marker);
            return status_usage;
        }
        // One above the highest id in use: 1 and 5 give 6, and no cues give 1. Worked out again
        // for each marker, so a second new one gets 7.
        std::uint32_t id = 1;
        for (const wavetools::cue_point& c : m.cues)
            id = std::max(id, c.id + 1);
        const wavetools::frame_range at =
            wavetools::frames_of(span_of(p, std::nullopt, std::nullopt), d.rate);
        // Positions are held in 32 bits, so a frame beyond 4294967295 is set to that value and
        // does not wrap to an early one.
        m.cues.push_back({id, std::uint32_t(std::min<std::uint64_t>(at.first, UINT32_MAX)),
                          std::string(equals + 1), std::nullopt});
    }
    // Chunks written as a file's bytes (iXML, axml, XMP's _PMX), and read out into files.
    std::vector<wavetools::chunk_bytes> imported;
    // Splits TAG=FILE at the first '='. Tags of one to four characters are taken, and short ones
    // are padded with blanks as chunk tags are: MD5=sum.bin gives "MD5 ".
    const auto tag_and_file = [](const char* given, std::string& tag, std::string& file) {
        const char* equals = std::strchr(given, '=');
        if (equals == nullptr || equals - given < 1 || equals - given > 4)
            return false;
        tag.assign(given, equals);
        tag.resize(4, ' ');
        file = equals + 1;
        return true;
    };
    for (const char* given : values_of(options, import_chunk)) {
        std::string tag;
        std::string file;
        // The file is opened only if the argument splits, so a null `in` means a malformed
        // argument or a file that cannot be read; both get the same message.
        std::FILE* in = tag_and_file(given, tag, file) ? std::fopen(file.c_str(), "rb") : nullptr;
        if (in == nullptr) {
            std::fprintf(stderr, "wavedit: cannot use --import %s (TAG=FILE, a file to read)\n",
                         given);
            return status_usage;
        }
        wavetools::chunk_bytes c;
        std::memcpy(c.tag, tag.data(), 4);
        unsigned char buffer[65536];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, in))
            c.bytes.insert(c.bytes.end(), buffer, buffer + n);
        std::fclose(in);
        imported.push_back(std::move(c));
    }
    // Serves the exports and then, where the file is written again, gives the samples and the kept
    // chunks. It must stay open until the writer has finished with it.
    wavetools::reader r = wavetools::reader::open(path);
    if (!r.is_open())
        return fail(path, r.error().message), status_failed;
    for (const char* given : values_of(options, export_chunk)) {
        std::string tag;
        std::string file;
        std::vector<wavetools::chunk_bytes> chunks;
        if (!tag_and_file(given, tag, file) || r.chunks(chunks)) {
            std::fprintf(stderr, "wavedit: cannot use --export %s (TAG=FILE)\n", given);
            return status_usage;
        }
        // The first chunk with the tag is exported, its bytes without the chunk header or pad
        // byte.
        const wavetools::chunk_bytes* found = nullptr;
        for (const wavetools::chunk_bytes& c : chunks)
            if (std::memcmp(c.tag, tag.data(), 4) == 0 && found == nullptr)
                found = &c;
        if (found == nullptr)
            return fail(path, "no " + tag + " chunk"), status_failed;
        std::FILE* out = std::fopen(file.c_str(), "wb");
        // The result of fclose counts too, since buffered bytes may fail to reach the disk only
        // then.
        if (out == nullptr ||
            std::fwrite(found->bytes.data(), 1, found->bytes.size(), out) != found->bytes.size() ||
            std::fclose(out) != 0)
            return fail(file.c_str(), std::strerror(errno)), status_failed;
    }
    const bool changes = given(options, set) || given(options, remove) || given(options, bext) ||
                         given(options, bext_loudness) || given(options, cue) ||
                         given(options, import_chunk);
    // Exports alone end here, without writing to the audio file.
    if (!changes)
        return status_ok;
    // In place where the file has room for them; else the file written again.
    tag_kinds kinds;
    // Tells the in-place writing which kinds of tags were asked to change. --remove counts as INFO
    // just as --set does.
    kinds.info = given(options, set) || given(options, remove);
    kinds.bext = given(options, bext) || given(options, bext_loudness);
    kinds.cues = given(options, cue);
    for (const wavetools::chunk_bytes& c : imported)
        kinds.tags.emplace_back(c.tag, 4);
    std::string problem;
    switch (write_tags_in_place(path, d, m, imported, kinds, problem)) {
    case in_place::written:
        return status_ok;
    case in_place::failed:
        return fail(path, problem), status_failed;
    // Leaves the switch for the full rewrite below; the other two outcomes have already returned.
    case in_place::no_room:
        break;
    }
    if (!rewrites_exactly(r.format()))
        return fail(path, "no room for the tags in place, and its samples are written again to "
                          "the byte in PCM and float files alone"),
               status_failed;
    // Written again beside the file, its samples and every chunk the tags do not replace kept,
    // and put in place whole.
    wavetools::writer_options o = options_like(r);
    o.metadata = m;
    o.chunks = imported;
    // The writer takes the file's other chunks from `r` as it opens, on the side of the data they
    // stood on. It skips those that `m` writes anew and those whose tag is among the imported
    // ones, so these are not doubled.
    o.chunks_of = &r;
    wavetools::writer w = wavetools::writer::create(path, o);
    // The new file takes the old one's place in finish, so a failure before that leaves the tagged
    // file unchanged.
    if (!w.is_open() || !copy_frames(r, w, path, path) || !w.finish()) {
        if (w.error())
            fail(path, w.error().message);
        w.abandon();
        return status_failed;
    }
    return status_ok;
}
