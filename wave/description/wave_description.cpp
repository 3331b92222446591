// The header report: the whole input walked without a question, its chunks listed, its
// frames counted as a dump would count them.
#include "description/wave_description.h"

#include "analysis/signal_peaks.h"
#include "description/report_walk.h"
#include "io/wave_file.h"
#include "reading/reader_setup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

using namespace wave_detail;

namespace
{

// The data chunk's size as the report gives it: RF64's from ds64.
std::uint64_t listed_data_size(const wave_header& h)
{
    if (h.kind == container_kind::w64)
        return h.data_size;
    return has_ds64(h) && h.data_size_field == 0xFFFFFFFFu && !h.data_to_end
               ? h.data_size
               : std::uint64_t{h.data_size_field};
}

// The chunks that ended data read to the end of the input, from their bytes, listed (and their
// metadata read) as chunks after the data are.
void list_end_chunks(std::vector<unsigned char>& bytes, std::uint64_t at, bool big_endian,
                     container_kind k, walk_report& inventory)
{
    memory_bytes m{bytes.data(), bytes.size()};
    byte_source tail;
    tail.input = stream_of_memory(m);
    tail.offset = at;
    tail.big_endian = big_endian;
    walk_chunks_after_data(tail, k, visitor_of(inventory));
}

void mark_data_chunk(std::vector<wave_chunk>& chunks, const wave_header& h, bool placeholder)
{
    for (wave_chunk& c : chunks)
        if (std::strcmp(c.tag, "data") == 0) {
            c.size = listed_data_size(h);
            c.placeholder = placeholder;
            return;
        }
}

// Reads a stream's data to its end, for its count.
bool read_to_end(wave_reader& r)
{
    const std::size_t most = units_per_read(r);
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[most * r.unit_bytes]);
    if (!block) {
        raise_no_memory(r.voice);
        return false;
    }
    while (read_wave_units(r, block.get(), most) > 0)
        ;
    return !r.failed;
}

} // namespace

namespace
{

} // namespace

bool describe_wave(std::FILE* in, wave_input input, wave_description& d,
                   const wavetools::describe_options& options, wavetools::error* error)
{
    return describe_wave(stream_of_file(in), input, d, options, error);
}

bool describe_wave(const byte_stream& in, wave_input input, wave_description& d,
                   const wavetools::describe_options& options, wavetools::error* error)
{
    d = wave_description{};
    const bool levels = options.levels;
    const bool peaks = options.peaks || levels;
    byte_source source = source_of(in, input);
    source.spill_memory_bytes = options.spill_memory_bytes;
    source.spill_folder = options.spill_folder;
    // The failure goes to *error where it is given, else nowhere; no question is asked.
    source.voice = error != nullptr ? voice_into(error) : reader_voice{};
    if (source.seekable)
        d.file_size = file_length(source.input);
    wave_header h;
    walk_report inventory;
    if (!walk_to_data(source, channel_choice{0, true}, 0, h, visitor_of(inventory)))
        return false;
    if (h.encoding != nullptr) {
        d.encoding = h.encoding->encoding;
        d.big_endian = h.encoding->big_endian;
    }
    if (h.extensible_fields) {
        d.channel_mask = h.channel_mask;
        d.valid_bits = h.valid_bits;
    }
    d.container = h.kind;
    d.audio_format = h.audio_format;
    d.extensible = h.audio_format == format_extensible;
    d.sub_format = inventory.format;
    d.channels = h.channels;
    d.rate = h.rate;
    d.bits = h.bits;
    d.block = h.block;
    d.byte_rate = h.byte_rate;
    d.expected_byte_rate = expected_byte_rate(h);
    d.byte_rate_fixed = has_codec(d.sub_format) && !is_block_format(d.sub_format);
    d.refusal = inventory.refusal;
    // Where the data and its pad byte end; a size that runs past 2^64 runs past any input.
    const std::uint64_t data_span = chunk_span(h.kind, h.data_size);
    const bool data_ends = !inventory.no_data && !h.data_to_end &&
                           data_span <= std::numeric_limits<std::uint64_t>::max() - source.offset;
    const std::uint64_t data_end = data_ends ? source.offset + data_span : 0;
    bool placeholder = h.data_to_end;
    std::vector<unsigned char> end_chunks; // whole chunks that end data read to the end
    std::uint64_t end_chunks_at = 0;
    if (!inventory.refusal) {
        // The frames a dump would give: a regular file's from its sizes and length, a
        // stream's by reading it to its end.
        wave_reader r;
        set_up_reader(r, source, h, input, 0);
        // Data cut short is described, frames promised and frames held, not refused.
        r.partial = true;
        d.frames_known = true;
        if (r.count_known) {
            d.frames = wave_frame_count(r);
            d.frames_held = frames_of(r, r.bytes_held / r.unit_bytes, tail_of(r, r.bytes_held));
            // Only what the file holds is read, for the peaks.
            r.units = r.bytes_held / r.unit_bytes;
            r.tail_bytes = tail_of(r, r.bytes_held);
        }
        const wavetools::frame_range frames = wavetools::frames_of(options.span, h.rate);
        if (peaks ? !find_signal_peaks(r, d.peaks, frames.first, frames.end, levels ? &d : nullptr,
                                       options.threads)
                  : !r.count_known && !read_to_end(r))
            return false;
        if (!r.count_known) {
            d.frames_held = wave_frame_count(r);
            d.frames = r.cut ? r.promised_frames : d.frames_held;
        }
        placeholder = r.to_the_end;
        end_chunks = std::move(r.end_chunks);
        end_chunks_at = r.end_chunks_at;
        d.peak_span.first = std::min(frames.first, d.frames_held);
        d.peak_span.end = std::max(d.peak_span.first, std::min(frames.end, d.frames_held));
        source.offset = r.offset;
        source.held = std::move(r.held);
        source.input = r.input;
    }
    // The chunks after the data, where the sizes say where it ends.
    if (data_ends) {
        if (data_end > source.offset)
            skip_forward(source, data_end - source.offset);
        walk_chunks_after_data(source, h.kind, visitor_of(inventory));
    }
    if (!end_chunks.empty())
        list_end_chunks(end_chunks, end_chunks_at, source.big_endian, h.kind, inventory);
    d.chunks = std::move(inventory.chunks);
    if (!inventory.no_data)
        mark_data_chunk(d.chunks, h, placeholder);
    d.chunks_unlisted = inventory.unlisted;
    d.metadata = finish_metadata(inventory.metadata);
    return true;
}
