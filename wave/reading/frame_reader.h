// Reading a WAV input in units (frames, or blocks of a block codec) as they come: the header
// walked and checked once at open, then the data handed out block by block and decoded.
#pragma once

#include "base/reader_voice.h"
#include "base/sample_type.h"
#include "base/wave_input.h"
#include "codecs/block_layout.h"
#include "io/byte_spill.h"
#include "io/byte_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

// An input whose header has been walked and checked, handing out its data in units: a frame,
// or a block of a block codec. The whole file is never held, whatever its length.
struct wave_reader {
    wave_detail::byte_stream input;
    std::unique_ptr<byte_spill> held; // bytes the header walk read ahead, read before the file's
    std::uint64_t offset = 0;         // bytes read from the input so far
    const wave_detail::codec* encoding = nullptr;
    // The codec's state from block to block, where it has one: the blocks are decoded in order.
    std::unique_ptr<wave_detail::codec_state, wave_detail::codec_state_free> state;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::size_t unit_bytes = 0;        // the block align: a frame, or a block
    std::uint32_t frames_per_unit = 1; // 1, or the frames of a whole block
    std::size_t container = 0;         // bytes a sample takes (codecs that are not block codecs)
    sample_type type = sample_type::int32;
    block_layout layout;
    // A regular file's count is known before its data is read: `units`, then `tail_bytes` of
    // a last block cut short (block codecs), of which the file holds `bytes_held` bytes. A
    // stream's is known at its end: `units` is then only the most the sizes allow.
    bool count_known = false;
    std::uint64_t units = 0;
    std::size_t tail_bytes = 0;
    std::uint64_t bytes_held = 0;
    std::uint64_t units_read = 0;
    std::vector<unsigned char> tail; // the last block cut short, once read
    // The sizes were written before the length was known and the data is read to the end of
    // the input: DataSize 0xFFFFFFFF and its kin, a placeholder in a file too short for it, or
    // in a stream that ended before it.
    bool to_the_end = false;
    bool placeholder_size = false; // a DataSize of the placeholders' range
    bool failed = false;           // a read failed: its message has been written
    // Data that ends before a real size says (the placeholders read to the end, as above):
    // refused with the short-read message of the frame where it ends, or, with `partial`, read
    // as far as it goes, `promised_frames` then keeping the frames the sizes promised (a
    // regular file's at open, a stream's at its end). Set `partial` before the data is read.
    bool partial = false;
    bool cut = false;
    std::uint64_t promised_frames = 0;
    // Data that runs to the end of the input may end with whole chunks that are no samples (a
    // pipe writer's LIST after data of placeholder size: end_chunks.h). A regular file's are
    // found at open and taken off the data; a stream's last bytes of data are held back in
    // `held_back` (`watch_end`) until its end shows what they are. The chunks' bytes, and the
    // offset of the first in the input, once known.
    bool watch_end = false;
    bool input_ended = false;
    std::vector<unsigned char> held_back;
    std::vector<unsigned char> end_chunks;
    std::uint64_t end_chunks_at = 0;
    // Where a regular file's data starts in its file descriptor, for reads from any thread;
    // -1 where the data cannot be read so (a stream, a stream in memory).
    std::int64_t data_at = -1;
    reader_voice voice; // where its messages go
    // What the header says besides: the container (chunk_header.h's container_kind), the
    // width, and EXTENSIBLE's valid bits and channel mask where its extension holds them.
    wavetools::container container_kind = wavetools::container::riff;
    std::uint16_t bits = 0;
    bool extensible_fields = false;
    std::uint16_t valid_bits = 0;
    std::uint32_t channel_mask = 0;
};

// Whether the reader's units are blocks of a block codec (ADPCM), whose channels cannot be
// taken apart before they are decoded.
inline bool reads_blocks(const wave_reader& r)
{
    return r.container == 0;
}

// Whether the samples are 8-bit unsigned PCM, whose silence is 128.
bool holds_unsigned_bytes(const wave_reader& r);

// The units a read takes: about 64 KiB of them, small enough to stay in cache (reads into
// larger blocks cost more than they save), and one at least.
inline std::size_t units_per_read(const wave_reader& r)
{
    constexpr std::size_t read_bytes = std::size_t{1} << 16;
    return r.unit_bytes < read_bytes ? read_bytes / r.unit_bytes : 1;
}

// Walks the header of `in` up to its sample data, checks it, asks its questions (of `voice`,
// which answers them), and sets up `r`, which then speaks with that voice. `canal` is the
// channel the caller will take, or, with every_channel, none in particular. Says the reader's
// message and returns false when the file cannot be read.
bool open_wave_reader(wave_reader& r, std::FILE* in, const reader_voice& voice, std::int32_t canal,
                      bool every_channel, std::int32_t verbose, wave_input input);

// How a stream's bytes are held while its header is looked ahead over.
struct spill_settings {
    std::size_t memory_bytes = byte_spill::default_memory_bytes;
    std::string folder; // empty: /tmp
};
bool open_wave_reader(wave_reader& r, const wave_detail::byte_stream& in, const reader_voice& voice,
                      const spill_settings& spill, std::int32_t canal, bool every_channel,
                      std::int32_t verbose);

// The frames of the data: known at once for a regular file, at the end for a stream.
std::uint64_t wave_frame_count(const wave_reader& r);

// For a regular file that holds fewer frames than its sizes promise: false, with the
// short-read message of the frame where the data ends; with r.partial, true, the reader then
// reading the frames held (r.cut). True for a stream, whose end is met as it is read.
bool wave_data_held(wave_reader& r);

// Reads up to `most` whole units of raw bytes into `buffer` (room for most x unit_bytes);
// returns how many came, 0 at the end of the data. A partial last unit is dropped, but for a
// block codec, whose last block cut short goes to r.tail. A read that fails, or a regular file
// that ends early, writes the short-read message with the channel and frame where the data
// ran out, sets r.failed and returns 0.
std::size_t read_wave_units(wave_reader& r, unsigned char* buffer, std::size_t most);

// For a regular file whose data_at is known: reads units [first, first + most) of the data
// straight from where they stand, from any thread, without changing r; returns how many bytes
// came (fewer only where the file was cut short while it was read, or a read failed).
std::size_t read_wave_units_at(const wave_reader& r, std::uint64_t first, unsigned char* buffer,
                               std::size_t most);
// The same of `n` bytes from `offset` bytes into the data.
std::size_t read_wave_bytes_at(const wave_reader& r, std::uint64_t offset, unsigned char* buffer,
                               std::size_t n);

// Decodes channel `channel` of `units` units into values of r.type, frames_per_unit of them a
// unit: unit u starts at first + u x stride (unit_bytes for the raw units; for one channel of
// a codec that is not a block codec, held sample after sample, container and channel 0).
// A codec whose blocks depend on the blocks before them (GSM 6.10) carries its state on in r,
// so that its blocks are decoded in order, by one thread; for every other codec r is left as
// it is, and threads may decode units of one reader together.
void decode_wave_units(wave_reader& r, const unsigned char* first, std::size_t units,
                       std::size_t stride, std::uint32_t channel, void* values);

// Decodes channel `channel` of r.tail; returns how many frames it gave.
std::size_t decode_wave_tail(wave_reader& r, std::uint32_t channel, void* values);
