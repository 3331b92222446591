#include "channel_dump.h"

#include "dump_format.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{

// Decodes units of raw data into one array of values a channel, and dumps them.
struct block_dumper {
    const wave_reader& reader;
    std::size_t first_channel; // of the channels in each raw unit
    std::size_t channels;      // how many, from first_channel on
    std::size_t units;         // the most a block of raw data holds
    std::unique_ptr<unsigned char[]> values;
    std::vector<void*> planes;      // decoded into
    std::vector<const void*> views; // the same, dumped from
};

bool make_dumper(block_dumper& d)
{
    const std::size_t plane_bytes = d.units * d.reader.frames_per_unit * value_bytes(d.reader.type);
    d.values.reset(new (std::nothrow) unsigned char[plane_bytes * d.channels]);
    if (!d.values)
        return false;
    for (std::size_t c = 0; c < d.channels; ++c) {
        d.planes.push_back(d.values.get() + c * plane_bytes);
        d.views.push_back(d.planes.back());
    }
    return true;
}

bool dump_planes(block_dumper& d, dump_output& out, std::size_t frames)
{
    return dump_frames(out, d.reader.type, d.views.data(), d.channels, frames);
}

// n units, `stride` bytes apart from raw on.
bool dump_units(block_dumper& d, dump_output& out, const unsigned char* raw, std::size_t n,
                std::size_t stride)
{
    for (std::size_t c = 0; c < d.channels; ++c)
        decode_wave_units(d.reader, raw, n, stride, std::uint32_t(d.first_channel + c),
                          d.planes[c]);
    return dump_planes(d, out, n * d.reader.frames_per_unit);
}

// A block codec's last block, cut short.
bool dump_tail(block_dumper& d, dump_output& out)
{
    std::size_t frames = 0;
    for (std::size_t c = 0; c < d.channels; ++c)
        frames = decode_wave_tail(d.reader, std::uint32_t(d.first_channel + c), d.planes[c]);
    return frames == 0 || dump_planes(d, out, frames);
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

// A regular file: its count is known, its units are dumped as they are read.
dump_status dump_file(wave_reader& r, const dump_request& request, block_dumper& d, std::FILE* out)
{
    std::unique_ptr<unsigned char[]> raw(new (std::nothrow) unsigned char[d.units * r.unit_bytes]);
    if (!raw || !make_dumper(d)) {
        report_no_memory();
        return dump_status::unreadable;
    }
    if (!wave_data_held(r))
        return dump_status::unreadable;
    const std::uint64_t frames = wave_frame_count(r);
    print_header(out, request, r.rate, frames);
    dump_output dump = start_dump(out, frames * d.channels);
    while (const std::size_t n = read_wave_units(r, raw.get(), d.units))
        if (!dump_units(d, dump, raw.get(), n, r.unit_bytes))
            return dump_status::output_failed;
    if (!r.failed && !dump_tail(d, dump))
        return dump_status::output_failed;
    if (!finish_dump(dump))
        return dump_status::output_failed;
    return r.failed ? dump_status::unreadable : dump_status::ok;
}

// A stream: the bytes of the channels dumped are held until its end gives the count. A block
// codec's blocks are held whole, the channels of a frame-by-frame codec alone.
dump_status dump_stream(wave_reader& r, const dump_request& request, block_dumper& d,
                        std::FILE* out)
{
    const bool whole_units = reads_blocks(r) || d.channels == r.channels;
    const std::size_t kept_bytes = whole_units ? r.unit_bytes : d.channels * r.container;
    std::unique_ptr<unsigned char[]> raw(new (std::nothrow) unsigned char[d.units * r.unit_bytes]);
    std::unique_ptr<unsigned char[]> kept(new (std::nothrow) unsigned char[d.units * kept_bytes]);
    if (!raw || !kept || !make_dumper(d)) {
        report_no_memory();
        return dump_status::unreadable;
    }
    byte_spill spill;
    spill.memory_bytes = request.spill_memory_bytes;
    const std::size_t offset = d.first_channel * r.container;
    while (const std::size_t n = read_wave_units(r, raw.get(), d.units)) {
        const unsigned char* from = raw.get();
        if (!whole_units) {
            for (std::size_t f = 0; f < n; ++f)
                std::memcpy(kept.get() + f * kept_bytes, raw.get() + f * r.unit_bytes + offset,
                            kept_bytes);
            from = kept.get();
        }
        if (!spill_bytes(spill, from, n * kept_bytes))
            return dump_status::unreadable;
    }
    if (r.failed || !end_spill(spill))
        return dump_status::unreadable;

    const std::uint64_t frames = wave_frame_count(r);
    print_header(out, request, r.rate, frames);
    dump_output dump = start_dump(out, frames * d.channels);
    if (!whole_units)
        d.first_channel = 0; // the samples held are those channels alone
    bool failed = false;
    std::size_t got = 0;
    while ((got = read_spill(spill, kept.get(), d.units * kept_bytes, failed)) > 0)
        if (!dump_units(d, dump, kept.get(), got / kept_bytes, kept_bytes))
            return dump_status::output_failed;
    if (!failed && !dump_tail(d, dump))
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
                          request.input))
        return dump_status::unreadable;
    block_dumper d{r,
                   request.every_channel ? 0 : std::size_t(request.canal),
                   request.every_channel ? std::size_t{r.channels} : std::size_t{1},
                   units_per_read(r),
                   nullptr,
                   {},
                   {}};
    return r.count_known ? dump_file(r, request, d, out) : dump_stream(r, request, d, out);
}
