// wavedit repair and check: what a file's header says against what the file holds.
#include "command_line.h"
#include "commands.h"
#include "new_header.h"
#include "repair.h"
#include "wavetools/description.hpp"
#include "wavetools/reader.hpp"

#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>

int repair_command(int argc, char** argv)
{
    // These index `words` and must stay in its order. `like` and `format` carry a value, fetched
    // with value_of below.
    enum { dry_run, keep_partial_block, like, format };
    constexpr option_word words[] = {
        {"dry-run", 0}, {"keep-partial-block", 0}, {"like", 0, true}, {"format", 0, true}};
    const scanned_options options = scan_options(argc, argv, words, 4, "wavedit repair");
    if (!options.ok || options.first_argument >= argc ||
        (given(options, like) && given(options, format)))
        return status_usage;
    // A dry run goes through the same calls with `write` false, so it lists the mends a real run
    // would attempt.
    const bool write = !given(options, dry_run);
    // A header given anew (--like another file, --format), for files whose own is gone.
    std::optional<header_format> anew;
    // The format is settled once, before the loop, so a bad --like or --format ends the command
    // with no file touched.
    if (given(options, like) || given(options, format)) {
        std::string problem;
        anew = given(options, like) ? format_like(value_of(options, like), problem)
                                    : format_given(value_of(options, format), problem);
        if (!anew) {
            std::fprintf(stderr, "wavedit: %s\n", problem.c_str());
            return status_usage;
        }
    }
    int status = status_ok;
    for (int i = options.first_argument; i < argc; ++i) {
        std::vector<mend> mends;
        std::string problem;
        // --keep-partial-block reaches repair_file only; give_header always cuts the data to whole
        // blocks.
        const repair_status r =
            anew ? give_header(argv[i], *anew, write, mends, problem)
                 : repair_file(argv[i], write, mends, problem, given(options, keep_partial_block));
        // Both functions list their mends before they write, so these lines can appear for a file
        // whose write then fails; the error below tells the two apart.
        for (const mend& m : mends)
            std::printf("%s: %s\n", argv[i], m.text.c_str());
        // Comes from repair_file only: give_header answers mended or cannot, since it lays down a
        // header whatever stands there.
        if (r == repair_status::valid)
            std::printf("%s: valid\n", argv[i]);
        if (r == repair_status::cannot) {
            std::fprintf(stderr, "wavedit: %s: %s\n", argv[i], problem.c_str());
            status = status_failed;
        }
    }
    return std::fflush(stdout) == 0 ? status : status_failed;
}

namespace
{

// The departures of one file, a line each.
std::vector<std::string> departures(const char* path, std::string& problem)
{
    std::vector<std::string> found;
    std::vector<mend> mends;
    // `write` is false, so checking changes nothing. A refusal with no mends listed is forgotten
    // here, and describe below sets the problem again if the file cannot be read at all. A refusal
    // that came after some mends, such as a RIFF size that cannot be read, keeps its problem.
    if (repair_file(path, false, mends, problem) == repair_status::cannot && mends.empty() &&
        !problem.empty()) {
        // A file repair does not take (RF64, RIFX) is still checked for what follows.
        problem.clear();
    }
    found.reserve(mends.size());
    for (const mend& m : mends)
        found.push_back(m.text);
    wavetools::description d;
    // The mends found so far are still returned, beside the problem.
    if (const wavetools::error e = wavetools::describe(path, d)) {
        problem = e.message;
        return found;
    }
    if (d.refusal)
        found.push_back("its samples cannot be decoded: " + d.refusal.message);
    if (d.valid_bits && *d.valid_bits > d.bits)
        found.push_back("valid bits " + std::to_string(*d.valid_bits) + " past the " +
                        std::to_string(d.bits) + " bits of a sample");
    if (d.channel_mask) {
        // Each set bit of the mask names one speaker. A mask of 0x3F has 6, so it is reported on a
        // stereo file; a mask with fewer speakers than channels is let pass.
        const int speakers = __builtin_popcount(*d.channel_mask);
        if (speakers > d.channels)
            found.push_back("channel mask of " + std::to_string(speakers) + " speakers for " +
                            std::to_string(d.channels) + " channels");
    }
    // INFO texts with their terminating NUL.
    wavetools::reader r = wavetools::reader::open(path);
    std::vector<wavetools::chunk_bytes> chunks;
    if (r.is_open() && !r.chunks(chunks))
        for (const wavetools::chunk_bytes& c : chunks) {
            if (std::memcmp(c.tag, "LIST", 4) != 0 || c.bytes.size() < 4 ||
                std::memcmp(c.bytes.data(), "INFO", 4) != 0)
                continue;
            // After the 4 bytes of "INFO", each entry is a 4-byte tag, a 32-bit little-endian
            // length and the text. The loop condition assures the 8 header bytes are there, which
            // also keeps the subtraction below from wrapping.
            for (std::size_t at = 4; at + 8 <= c.bytes.size();) {
                const std::size_t n =
                    std::size_t(c.bytes[at + 4]) | std::size_t(c.bytes[at + 5]) << 8 |
                    std::size_t(c.bytes[at + 6]) << 16 | std::size_t(c.bytes[at + 7]) << 24;
                // A length past the chunk's end leaves no way to find the next entry, so the walk
                // of this list ends.
                if (n > c.bytes.size() - at - 8)
                    break;
                // An empty text is reported too, as it has no room for a NUL.
                if (n == 0 || c.bytes[at + 8 + n - 1] != 0)
                    found.push_back(
                        "INFO " +
                        std::string(reinterpret_cast<const char*>(c.bytes.data() + at), 4) +
                        " text without its terminating NUL");
                // Texts are padded to an even length that the count leaves out: an entry at 4 with
                // 5 bytes of text is followed by one at 4 + 8 + 5 + 1 = 18.
                at += 8 + n + (n & 1);
            }
        }
    // A chunk that runs past the end of the file: what followed a cut (the data's own cut is
    // its size, above).
    const std::uint64_t header = d.container == wavetools::container::w64 ? 24 : 8;
    // A chunk at byte 1000 with 100 bytes of payload, in a RIFF file of 1050 bytes, is reported as
    // 50 of its 108 bytes. The tag must be printable, since stray bytes after the data can be
    // listed as if they were a chunk.
    if (d.file_size)
        for (const wavetools::chunk& c : d.chunks)
            if (std::strcmp(c.tag, "data") != 0 && c.offset + header + c.size > *d.file_size &&
                is_printable_tag(c.tag))
                found.push_back("the chunk \"" + std::string(c.tag) + "\" at byte " +
                                std::to_string(c.offset) +
                                " is cut short: " + std::to_string(*d.file_size - c.offset) +
                                " of its " + std::to_string(header + c.size) + " bytes");
    std::multiset<std::string> seen;
    for (const wavetools::chunk& c : d.chunks)
        seen.insert(c.tag);
    // One line a tag, however many times it repeats. Tags not in this list, LIST among them, may
    // repeat without a report.
    for (const char* once : {"fmt ", "data", "fact", "bext", "cue ", "smpl", "inst", "acid"})
        if (seen.count(once) > 1)
            found.push_back(std::string("the chunk \"") + once + "\" more than once");
    if (d.metadata.bext) {
        const std::string& date = d.metadata.bext->origination_date;
        const std::string& time = d.metadata.bext->origination_time;
        // In a shape, '9' stands for a digit; elsewhere the shape's own character or any of '-',
        // ':' and '.' will do. So "2024:01:02" passes and "2024/01/02" does not. Only the form is
        // tested, not the range of month or hour. The length is compared first, so that both
        // strings can be indexed together.
        const auto shaped = [](const std::string& t, const char* shape) {
            if (t.size() != std::strlen(shape))
                return false;
            for (std::size_t i = 0; i < t.size(); ++i)
                if (shape[i] == '9' ? (t[i] < '0' || t[i] > '9')
                                    : t[i] != shape[i] && t[i] != '-' && t[i] != ':' && t[i] != '.')
                    return false;
            return true;
        };
        // An empty date or time counts as not given and is no departure.
        if (!date.empty() && !shaped(date, "9999-99-99"))
            found.push_back("bext origination date \"" + date + "\" is no yyyy-mm-dd date");
        if (!time.empty() && !shaped(time, "99:99:99"))
            found.push_back("bext origination time \"" + time + "\" is no hh:mm:ss time");
    }
    return found;
}

} // namespace

namespace
{

// A text as a JSON string: quotes, backslashes and control bytes escaped.
std::string quoted_json(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x",
                          unsigned(static_cast<unsigned char>(c)));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

int check_command(int argc, char** argv)
{
    enum { json };
    constexpr option_word words[] = {{"json", 0}};
    const scanned_options options = scan_options(argc, argv, words, 1, "wavedit check");
    if (!options.ok || options.first_argument >= argc)
        return status_usage;
    int status = status_ok;
    for (int i = options.first_argument; i < argc; ++i) {
        std::string problem;
        const std::vector<std::string> found = departures(argv[i], problem);
        if (given(options, json)) {
            // One object a file, on a line: its name, its departures, and why it could not be
            // read where it could not.
            std::string line = "{\"file\": " + quoted_json(argv[i]) + ", \"departures\": [";
            // The separator goes before every item but the first, so no comma trails.
            for (std::size_t k = 0; k < found.size(); ++k)
                line += (k > 0 ? ", " : "") + quoted_json(found[k]);
            line += "]";
            if (!problem.empty())
                line += ", \"error\": " + quoted_json(problem);
            std::printf("%s}\n", line.c_str());
        } else {
            for (const std::string& line : found)
                std::printf("%s: %s\n", argv[i], line.c_str());
        }
        // In JSON mode the problem is in the object and goes to stderr as well. A failure
        // overrides whatever status stood, while departures only replace an ok one, so one
        // unreadable file decides the result for all.
        if (!problem.empty()) {
            std::fprintf(stderr, "wavedit: %s: %s\n", argv[i], problem.c_str());
            status = status_failed;
        } else if (!found.empty() && status == status_ok) {
            status = status_found;
        }
    }
    return std::fflush(stdout) == 0 ? status : status_failed;
}
