// The header report: the whole input walked without a question, its chunks listed, its
// frames counted as a dump would count them.
#include "wave_description.h"

#include "reader_setup.h"
#include "wave_file.h"

#include <limits>
#include <memory>
#include <new>

using namespace wave_detail;

bool describe_wave(std::FILE* in, wave_input input, wave_description& d)
{
    d = wave_description{};
    byte_source source = source_of(in, input);
    wave_header h;
    walk_report inventory;
    if (!walk_to_data(source, nullptr, channel_choice{0, true}, 0, h, &inventory))
        return false;
    d.container = container_name(h.kind);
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
    const bool data_ends = !inventory.no_data && !h.data_to_end && data_span >= h.data_size &&
                           data_span <= std::numeric_limits<std::uint64_t>::max() - source.offset;
    const std::uint64_t data_end = data_ends ? source.offset + data_span : 0;
    if (inventory.refusal.empty()) {
        // The frames a dump would give: a regular file's from its sizes and length, a
        // stream's by reading it to its end.
        wave_reader r;
        set_up_reader(r, in, source, h, input, 0);
        d.frames_known = true;
        if (r.count_known) {
            d.frames = wave_frame_count(r);
            d.frames_held = frames_of(r, r.bytes_held / r.unit_bytes, tail_of(r, r.bytes_held));
        } else {
            const std::size_t most = units_per_read(r);
            std::unique_ptr<unsigned char[]> block(
                new (std::nothrow) unsigned char[most * r.unit_bytes]);
            if (!block) {
                report_no_memory();
                return false;
            }
            while (read_wave_units(r, block.get(), most) > 0)
                ;
            if (r.failed)
                return false;
            d.frames = d.frames_held = wave_frame_count(r);
        }
        source.offset = r.offset;
        source.held = std::move(r.held);
    }
    // The chunks after the data, where the sizes say where it ends.
    if (data_ends) {
        if (data_end > source.offset)
            skip_forward(source, data_end - source.offset);
        list_chunks_after_data(source, h.kind, inventory);
    }
    d.chunks = std::move(inventory.chunks);
    d.chunks_unlisted = inventory.unlisted;
    return true;
}
