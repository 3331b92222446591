// Opening a WAV input for reading in blocks of frames: the header walk, the questions, and how
// much data the sizes really promise.
#include "reading/frame_reader.h"

#include "io/wave_file.h"
#include "reading/reader_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <optional>

namespace wave_detail
{

std::uint32_t expected_byte_rate(const wave_header& h)
{
    return std::uint32_t(std::uint64_t{h.block} * h.rate);
}

namespace
{

constexpr std::uint64_t no_limit = std::numeric_limits<std::uint64_t>::max();

// A DataSize this large, in a regular file too short for it, was written before the length was
// known: 0x7FFFFFFF (lame, opusdec), 0x7FFFF000 (sox), 0x80000000 (arecord), 0x7FFF0000
// (gstreamer), 0xFFFFFFD8 (dcadec) and the like.
constexpr std::uint32_t least_placeholder = 0x7FFF0000u;

// The data's size, and what the reader makes of it where it is not the size alone.
void report_data(const wave_reader& r, std::int32_t verbose, const wave_header& h,
                 std::optional<wavetools::note_kind> ending, std::uint64_t frames)
{
    if (verbose == 0)
        return;
    wavetools::header_note size;
    size.kind = wavetools::note_kind::data_size;
    size.value = h.data_size;
    size.frames = h.data_size / h.block;
    size.sample_bytes = std::uint16_t(h.encoding->container);
    note(r.voice, std::move(size));
    if (ending) {
        wavetools::header_note n;
        n.kind = *ending;
        n.frames = frames;
        note(r.voice, std::move(n));
    }
}

// How much there is to read: for a regular file, what its sizes and its length say together;
// for a stream, the most its sizes allow.
// A data size of the range that writers leave before the length is known: DataSize itself, or
// the size in an RF64 writer's ds64 chunk (GStreamer's 0x7FFF0000 into a pipe, beside a RIFF
// size of 0x7FFF0048).
bool placeholder_sized(const wave_header& h)
{
    const bool own = h.data_size == h.data_size_field;
    const bool ds64 =
        h.has_ds64_size && h.data_size_field == 0xFFFFFFFFu && h.data_size <= 0xFFFFFFFFu;
    return (own || ds64) && h.data_size >= least_placeholder;
}

void size_the_data(wave_reader& r, const wave_header& h, std::optional<std::uint64_t> left,
                   std::int32_t verbose)
{
    r.placeholder_size = placeholder_sized(h);
    r.to_the_end = h.data_to_end;
    // A stream's data that may run to its end: whole chunks at its end are told at the end.
    r.watch_end = !left && (h.data_to_end || r.placeholder_size) && h.kind != container_kind::w64;
    if (!left) {
        r.units = h.data_to_end ? no_limit : h.data_size / h.block;
        r.tail_bytes = h.data_to_end ? 0 : tail_of(r, h.data_size);
        report_data(r, verbose, h,
                    h.data_to_end ? std::optional(wavetools::note_kind::data_to_end) : std::nullopt,
                    0);
        return;
    }
    r.count_known = true;
    std::uint64_t available = *left;
    const bool placeholder = !h.data_to_end && h.data_size > available && r.placeholder_size;
    if (h.data_to_end || placeholder)
        available -= take_file_end_chunks(r, available);
    const std::uint64_t data = h.data_to_end || placeholder ? available : h.data_size;
    r.to_the_end = h.data_to_end || placeholder;
    r.units = data / h.block;
    r.tail_bytes = tail_of(r, data);
    const std::uint64_t needed = r.units * h.block + r.tail_bytes;
    r.bytes_held = needed < available ? needed : available;
    if (h.data_to_end || placeholder)
        report_data(r, verbose, h,
                    placeholder ? wavetools::note_kind::data_placeholder
                                : wavetools::note_kind::data_read_to_end,
                    wave_frame_count(r));
    else
        report_data(r, verbose, h,
                    needed > available ? std::optional(wavetools::note_kind::data_past_end)
                                       : std::nullopt,
                    0);
}

} // namespace

// A reader for the data of a header that has passed the checks.
void set_up_reader(wave_reader& r, byte_source& source, const wave_header& h, wave_input input,
                   std::int32_t verbose)
{
    r = wave_reader{};
    r.voice = source.voice;
    r.input = source.input;
    r.held = std::move(source.held);
    r.offset = source.offset;
    r.encoding = h.encoding;
    r.channels = h.channels;
    r.rate = h.rate;
    // The checks leave at least one channel and one byte a sample: the block align is positive.
    r.unit_bytes = h.block;
    r.container = std::size_t(h.encoding->container);
    r.type = h.encoding->type;
    r.layout = h.layout;
    r.frames_per_unit = h.encoding->decode_block != nullptr ? h.layout.frames_per_block : 1;
    r.state = new_codec_state(*h.encoding);
    r.container_kind = h.kind;
    r.bits = h.bits;
    r.extensible_fields = h.extensible_fields;
    r.valid_bits = h.valid_bits;
    r.channel_mask = h.channel_mask;
    size_the_data(r, h,
                  input == wave_input::regular_file ? stream_bytes_left(r.input) : std::nullopt,
                  verbose);
    if (r.count_known && !r.held && r.input.descriptor >= 0) {
        const std::optional<std::uint64_t> at = stream_tell(r.input);
        if (at && *at <= std::uint64_t(INT64_MAX))
            r.data_at = std::int64_t(*at);
    }
}

std::optional<std::uint64_t> file_length(byte_stream& in)
{
    const std::optional<std::uint64_t> here = stream_tell(in);
    const std::optional<std::uint64_t> left = stream_bytes_left(in);
    if (!left || !here)
        return std::nullopt;
    return *left + *here;
}

byte_source source_of(const byte_stream& in, wave_input input)
{
    byte_source source;
    source.input = in;
    source.seekable =
        input == wave_input::regular_file && stream_bytes_left(source.input).has_value();
    return source;
}

} // namespace wave_detail

using namespace wave_detail;

namespace
{

bool open_reader(wave_reader& r, const byte_stream& in, const reader_voice& voice,
                 const spill_settings& spill, std::int32_t canal, bool every_channel,
                 std::int32_t verbose, wave_input input)
{
    byte_source source = source_of(in, input);
    source.voice = voice;
    source.spill_memory_bytes = spill.memory_bytes;
    source.spill_folder = spill.folder;
    wave_header h;
    if (!walk_to_data(source, channel_choice{canal, every_channel}, verbose, h))
        return false;
    set_up_reader(r, source, h, input, verbose);
    if (h.encoding->has_state && !r.state) {
        raise_no_memory(r.voice);
        return false;
    }
    // An ADPCM byte rate is an average over blocks, not rate x block.
    if (!reads_blocks(r) && expected_byte_rate(h) != h.byte_rate) {
        wavetools::question q;
        q.kind = wavetools::question_kind::byte_rate;
        q.byte_rate = h.byte_rate;
        q.rate = h.rate;
        q.block_align = h.block;
        if (!ask(r.voice, std::move(q))) {
            wavetools::error e =
                fault_of(wavetools::errc::question_declined, wavetools::fault::byte_rate);
            e.found = h.byte_rate;
            e.expected = expected_byte_rate(h);
            e.fmt.rate = h.rate;
            e.fmt.block_align = h.block;
            e.fmt.byte_rate = h.byte_rate;
            e.fmt.channels = h.channels;
            e.fmt.bits = h.bits;
            e.fmt.size = h.offset;
            e.fmt.audio_format = h.audio_format;
            raise(r.voice, std::move(e));
            return false;
        }
    }
    return true;
}

} // namespace

bool open_wave_reader(wave_reader& r, std::FILE* in, const reader_voice& voice, std::int32_t canal,
                      bool every_channel, std::int32_t verbose, wave_input input)
{
    return open_reader(r, stream_of_file(in), voice, spill_settings{}, canal, every_channel,
                       verbose, input);
}

bool open_wave_reader(wave_reader& r, const byte_stream& in, const reader_voice& voice,
                      const spill_settings& spill, std::int32_t canal, bool every_channel,
                      std::int32_t verbose)
{
    return open_reader(r, in, voice, spill, canal, every_channel, verbose,
                       wave_input::regular_file);
}
