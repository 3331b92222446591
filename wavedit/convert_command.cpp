// wavedit convert: any file the reader reads written in any encoding the writer writes, its
// chunks kept, a slice of it, from and to pipes.
#include "command_line.h"
#include "commands.h"
#include "encoding_names.h"
#include "positions.h"
#include "rewrite.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using wavetools::sample_format;

int convert_command(int argc, char** argv)
{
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
    o.channels = r.format().channels;
    o.rate = r.format().rate;
    o.format = same_format(r.format());
    o.floats = wavetools::float_scaling::full_scale;
    if (const char* b = value_of(options, bits)) {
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
    if (given(options, floats))
        o.format = sample_format::float32;
    if (const char* e = value_of(options, encoding)) {
        const std::optional<sample_format> named = encoding_named(e);
        if (!named) {
            std::fprintf(stderr, "wavedit: cannot use --encoding %s (%s)\n", e, encoding_choices);
            return status_usage;
        }
        o.format = *named;
    }
    // The slice's frames: the reader moved to its first, as many as it holds read.
    const bool sliced = first || last || frames;
    const wavetools::frame_range range =
        wavetools::frames_of(span_of(first, last, frames), r.format().rate);
    std::uint64_t wanted = UINT64_MAX;
    if (sliced) {
        if (range.end < range.first) {
            std::fprintf(stderr, "wavedit: the slice ends at frame %llu, before it starts\n",
                         static_cast<unsigned long long>(range.end));
            return status_usage;
        }
        if (range.first > 0 && !r.seek(range.first))
            return fail(in, r.error().message), status_failed;
        wanted = range.end - range.first;
        if (r.frames())
            wanted = std::min(wanted, *r.frames() - std::min(*r.frames(), range.first));
    }
    if (r.frames() && !given(options, partial))
        o.frames = sliced ? wanted : *r.frames();
    // A source that seeks gives its chunks to the copy (a stream's were read past), but an MD5
    // chunk, whose digest is of the old data: those before the data before it, those after it
    // after it where the output seeks (into a pipe, before it too).
    std::vector<wavetools::chunk_bytes> kept;
    std::vector<wavetools::chunk_bytes> after;
    const bool into_pipe = std::strcmp(out, "-") == 0;
    if (!r.chunks(kept))
        for (wavetools::chunk_bytes& c : kept)
            if (std::memcmp(c.tag, "MD5 ", 4) != 0)
                (c.after_data && !into_pipe ? after : o.chunks).push_back(std::move(c));
    const bool pcm = o.format == sample_format::pcm_u8 || o.format == sample_format::pcm_16 ||
                     o.format == sample_format::pcm_24 || o.format == sample_format::pcm_32 ||
                     o.format == sample_format::float32 || o.format == sample_format::float64;
    if (r.format().channel_mask && pcm)
        o.channel_mask = r.format().channel_mask;
    wavetools::writer w = std::strcmp(out, "-") == 0 ? wavetools::writer::create_file(stdout, o)
                                                     : wavetools::writer::create(out, o);
    if (!w.is_open())
        return fail(out, w.error().message), status_failed;
    if (!copy_frames(r, w, in, out, wanted) || (!after.empty() && !w.add_metadata({}, after))) {
        if (w.error())
            fail(out, w.error().message);
        w.abandon();
        return status_failed;
    }
    if (!w.finish())
        return fail(out, w.error().message), status_failed;
    return status_ok;
}
