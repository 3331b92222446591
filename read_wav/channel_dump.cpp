#include "channel_dump.h"

#include "dump_format.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{

// Raw blocks small enough to stay in cache: reads into larger ones cost more than they save.
constexpr std::size_t block_bytes = std::size_t{1} << 16;

// Decodes blocks of raw frames into one array of values a channel, and dumps them.
struct block_dumper {
    const wave_reader& reader;
    std::size_t first_channel; // of the channels in each raw frame
    std::size_t channels;      // how many, from first_channel on
    std::size_t frames;        // the most a block holds
    std::unique_ptr<unsigned char[]> values;
    std::vector<const void*> planes;
};

bool make_dumper(block_dumper& d)
{
    const std::size_t plane_bytes = d.frames * value_bytes(d.reader.type);
    d.values.reset(new (std::nothrow) unsigned char[plane_bytes * d.channels]);
    if (!d.values)
        return false;
    for (std::size_t c = 0; c < d.channels; ++c)
        d.planes.push_back(d.values.get() + c * plane_bytes);
    return true;
}

// n frames, `stride` bytes apart from raw on.
bool dump_block(block_dumper& d, dump_output& out, const unsigned char* raw, std::size_t n,
                std::size_t stride)
{
    for (std::size_t c = 0; c < d.channels; ++c)
        decode_wave_samples(d.reader, raw + (d.first_channel + c) * d.reader.container, n, stride,
                            const_cast<void*>(d.planes[c]));
    return dump_frames(out, d.reader.type, d.planes.data(), d.channels, n);
}

void print_header(std::FILE* out, const dump_request& request, std::uint32_t rate,
                  std::uint64_t frames)
{
    std::fprintf(out, "%% %s wave file, canal ", request.path);
    if (request.every_channel)
        std::fputs("all", out);
    else
        std::fprintf(out, "%d", request.canal);
    std::fprintf(out, ", frequence %u, nb. of sample %llu\n", rate,
                 static_cast<unsigned long long>(frames));
}

void say_no_memory()
{
    std::fputs("could not create float array", stderr);
}

// A regular file: its count is known, its frames are dumped as they are read.
dump_status dump_file(wave_reader& r, const dump_request& request, block_dumper& d, std::FILE* out)
{
    std::unique_ptr<unsigned char[]> raw(
        new (std::nothrow) unsigned char[d.frames * r.frame_bytes]);
    if (!raw || !make_dumper(d)) {
        say_no_memory();
        return dump_status::unreadable;
    }
    if (!wave_data_held(r))
        return dump_status::unreadable;
    print_header(out, request, r.rate, r.frames);
    dump_output dump = start_dump(out, r.frames * d.channels);
    while (const std::size_t n = read_wave_frames(r, raw.get(), d.frames))
        if (!dump_block(d, dump, raw.get(), n, r.frame_bytes))
            return dump_status::output_failed;
    if (!finish_dump(dump))
        return dump_status::output_failed;
    return r.failed ? dump_status::unreadable : dump_status::ok;
}

// A stream: the bytes of the channels dumped are held until its end gives the count.
dump_status dump_stream(wave_reader& r, const dump_request& request, block_dumper& d,
                        std::FILE* out)
{
    const std::size_t kept_bytes = d.channels * r.container; // of each frame
    std::unique_ptr<unsigned char[]> raw(
        new (std::nothrow) unsigned char[d.frames * r.frame_bytes]);
    std::unique_ptr<unsigned char[]> kept(new (std::nothrow) unsigned char[d.frames * kept_bytes]);
    if (!raw || !kept || !make_dumper(d)) {
        say_no_memory();
        return dump_status::unreadable;
    }
    byte_spill spill;
    const std::size_t offset = d.first_channel * r.container;
    while (const std::size_t n = read_wave_frames(r, raw.get(), d.frames)) {
        const unsigned char* from = raw.get() + offset;
        if (kept_bytes == r.frame_bytes) {
            from = raw.get();
        } else {
            for (std::size_t f = 0; f < n; ++f)
                std::memcpy(kept.get() + f * kept_bytes, raw.get() + f * r.frame_bytes + offset,
                            kept_bytes);
            from = kept.get();
        }
        if (!spill_bytes(spill, from, n * kept_bytes))
            return dump_status::unreadable;
    }
    if (r.failed || !end_spill(spill))
        return dump_status::unreadable;

    print_header(out, request, r.rate, r.frames_read);
    dump_output dump = start_dump(out, r.frames_read * d.channels);
    d.first_channel = 0; // the frames held are those channels alone
    bool failed = false;
    std::size_t got = 0;
    while ((got = read_spill(spill, kept.get(), d.frames * kept_bytes, failed)) > 0)
        if (!dump_block(d, dump, kept.get(), got / kept_bytes, kept_bytes))
            return dump_status::output_failed;
    if (!finish_dump(dump))
        return dump_status::output_failed;
    return failed ? dump_status::unreadable : dump_status::ok;
}

} // namespace

dump_status dump_wave(std::FILE* in, std::FILE* answers, const dump_request& request,
                      std::FILE* out)
{
    wave_reader r;
    if (!open_wave_reader(r, in, answers, request.canal, request.every_channel, request.verbose,
                          wave_input::regular_file))
        return dump_status::unreadable;
    block_dumper d{r,
                   request.every_channel ? 0 : std::size_t(request.canal),
                   request.every_channel ? std::size_t{r.channels} : std::size_t{1},
                   block_bytes / r.frame_bytes > 0 ? block_bytes / r.frame_bytes : 1,
                   nullptr,
                   {}};
    return r.count_known ? dump_file(r, request, d, out) : dump_stream(r, request, d, out);
}
