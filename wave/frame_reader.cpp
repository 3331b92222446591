// Opening a WAV input for reading in blocks of frames: the header walk, the questions, and how
// much data the sizes really promise.
#include "chunk_walk.h"
#include "wave_stuff.h"

#include <sys/stat.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <optional>

namespace
{

constexpr std::uint64_t no_limit = std::numeric_limits<std::uint64_t>::max();

// A DataSize this large, in a regular file too short for it, was written before the length was
// known: 0x7FFFFFFF (lame, opusdec), 0x7FFFF000 (sox), 0x80000000 (arecord), 0x7FFF0000
// (gstreamer), 0xFFFFFFD8 (dcadec) and the like.
constexpr std::uint32_t least_placeholder = 0x7FFF0000u;

// The bytes a regular file holds from its current position on; none for anything else.
std::optional<std::uint64_t> regular_bytes_left(std::FILE* in)
{
    const int fd = fileno(in);
    const long here = std::ftell(in);
    if (here < 0)
        return std::nullopt;
    if (fd >= 0) {
        struct stat st {
        };
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        const auto size = static_cast<std::uint64_t>(st.st_size);
        return size > std::uint64_t(here) ? size - std::uint64_t(here) : 0;
    }
    // A stream in memory: its end is as final as a file's.
    if (std::fseek(in, 0, SEEK_END) != 0)
        return std::nullopt;
    const long end = std::ftell(in);
    if (std::fseek(in, here, SEEK_SET) != 0 || end < here)
        return std::nullopt;
    return std::uint64_t(end - here);
}

void say_short_read(const wave_reader& r, std::uint64_t bytes)
{
    const auto channel = unsigned((bytes % r.frame_bytes) / r.container);
    std::fprintf(stderr, r.encoding->short_read, channel,
                 static_cast<unsigned long long>(bytes / r.frame_bytes));
}

void report_data(std::int32_t verbose, const wave_header& h, const char* note, std::uint64_t frames)
{
    if (verbose == 0)
        return;
    std::fprintf(stderr, "DataSize %llu nx %llu noctets %d",
                 static_cast<unsigned long long>(h.data_size),
                 static_cast<unsigned long long>(h.data_size / h.block), h.encoding->container);
    if (note != nullptr)
        std::fprintf(stderr, note, static_cast<unsigned long long>(frames));
}

// How many frames there are to read: for a regular file, what its sizes and its length say
// together; for a stream, the most its sizes allow.
void size_the_data(wave_reader& r, const wave_header& h, std::optional<std::uint64_t> left,
                   std::int32_t verbose)
{
    const std::uint64_t declared = h.data_size / h.block;
    if (!left) {
        r.frames = h.data_to_end ? no_limit : declared;
        report_data(verbose, h, h.data_to_end ? " read to the end of the input" : nullptr, 0);
        return;
    }
    r.count_known = true;
    const std::uint64_t available = *left;
    const bool placeholder = !h.data_to_end && h.data_size > available &&
                             h.data_size == h.data_size_field &&
                             h.data_size_field >= least_placeholder;
    if (h.data_to_end || placeholder) {
        r.frames = available / h.block;
        r.bytes_held = r.frames * h.block;
        report_data(verbose, h,
                    placeholder ? " placeholder DataSize: reading the %llu frames the file holds"
                                : " read to the end: %llu frames",
                    r.frames);
        return;
    }
    r.frames = declared;
    const std::uint64_t needed = declared * h.block;
    r.bytes_held = needed < available ? needed : available;
    report_data(verbose, h,
                needed > available ? " DataSize runs past the end of the file" : nullptr, 0);
}

// A reader for the data of a header that has passed the checks.
void set_up_reader(wave_reader& r, std::FILE* in, const byte_source& source, const wave_header& h,
                   wave_input input, std::int32_t verbose)
{
    r = wave_reader{};
    r.file = in;
    r.offset = source.offset;
    r.encoding = h.encoding;
    r.channels = h.channels;
    r.rate = h.rate;
    // The checks leave at least one channel and one byte a sample: BytePerBloc is positive.
    r.frame_bytes = h.block;
    r.container = std::size_t(h.encoding->container);
    r.type = h.encoding->type;
    size_the_data(r, h, input == wave_input::regular_file ? regular_bytes_left(in) : std::nullopt,
                  verbose);
}

std::uint32_t expected_byte_rate(const wave_header& h)
{
    return std::uint32_t(std::uint64_t{h.block} * h.rate);
}

} // namespace

bool open_wave_reader(wave_reader& r, std::FILE* in, std::FILE* answers, std::int32_t canal,
                      bool every_channel, std::int32_t verbose, wave_input input)
{
    byte_source source{in, 0};
    wave_header h;
    if (!walk_to_data(source, answers, channel_choice{canal, every_channel}, verbose, h))
        return false;
    set_up_reader(r, in, source, h, input, verbose);
    if (expected_byte_rate(h) != h.byte_rate) {
        std::fprintf(stderr,
                     "Byte count pb!\nByte per sec %u != Frequence %u x Byte per bloc %u\ntype 1 "
                     "to continue anything else to stop",
                     h.byte_rate, h.rate, unsigned{h.block});
        if (!user_goes_on(answers))
            return false;
    }
    return true;
}

bool wave_data_held(const wave_reader& r)
{
    if (!r.count_known || r.bytes_held >= r.frames * r.frame_bytes)
        return true;
    say_short_read(r, r.bytes_held);
    return false;
}

std::size_t read_wave_frames(wave_reader& r, unsigned char* buffer, std::size_t most)
{
    if (r.failed || r.frames_read >= r.frames)
        return 0;
    const std::uint64_t left = r.frames - r.frames_read;
    const std::size_t want = left < most ? std::size_t(left) : most;
    const std::size_t wanted_bytes = want * r.frame_bytes;
    const std::size_t got = std::fread(buffer, 1, wanted_bytes, r.file);
    r.offset += got;
    const std::size_t whole = got / r.frame_bytes;
    if (got < wanted_bytes && (r.count_known || std::ferror(r.file))) {
        // A regular file holds what its sizes said when it was opened, unless it was cut
        // short; a stream ends where it ends, but an error is no end.
        say_short_read(r, r.frames_read * r.frame_bytes + got);
        r.failed = true;
        return 0;
    }
    if (got < wanted_bytes)
        r.frames = r.frames_read + whole; // the end of a stream
    r.frames_read += whole;
    return whole;
}

void decode_wave_samples(const wave_reader& r, const unsigned char* first, std::size_t frames,
                         std::size_t stride, void* values)
{
    r.encoding->decode(first, frames, stride, values);
}

bool describe_wave(std::FILE* in, wave_input input, wave_description& d)
{
    d = wave_description{};
    byte_source source{in, 0};
    wave_header h;
    walk_report inventory;
    if (!walk_to_data(source, nullptr, channel_choice{0, true}, 0, h, &inventory))
        return false;
    d.container = h.bw64 ? "BW64" : h.rf64 ? "RF64" : "RIFF";
    d.audio_format = h.audio_format;
    d.sub_format = inventory.format;
    d.channels = h.channels;
    d.rate = h.rate;
    d.bits = h.bits;
    d.block = h.block;
    d.byte_rate = h.byte_rate;
    d.expected_byte_rate = expected_byte_rate(h);
    d.refusal = inventory.refusal;
    const std::uint64_t data_end = source.offset + h.data_size + (h.data_size & 1u);
    if (inventory.refusal.empty()) {
        // The frames a dump would give: a regular file's from its sizes and length, a
        // stream's by reading it to its end.
        wave_reader r;
        set_up_reader(r, in, source, h, input, 0);
        d.frames_known = true;
        if (r.count_known) {
            d.frames = r.frames;
            d.frames_held = r.bytes_held / r.frame_bytes;
        } else {
            std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[1 << 16]);
            const std::size_t most = (std::size_t{1} << 16) / r.frame_bytes;
            if (!block || most == 0)
                return false;
            while (read_wave_frames(r, block.get(), most) > 0)
                ;
            if (r.failed)
                return false;
            d.frames = d.frames_held = r.frames_read;
            source.offset = r.offset;
        }
    }
    // The chunks after the data, where the sizes say where it ends.
    if (!h.data_to_end) {
        if (data_end > source.offset)
            skip_forward(source, data_end - source.offset);
        list_chunks_after_data(source, inventory);
    }
    d.chunks = std::move(inventory.chunks);
    return true;
}
