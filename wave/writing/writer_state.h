// The state behind a public writer, and how its failures are kept: the first one sticks.
#pragma once

#include "wavetools/writer.hpp"

#include "base/error_text.h"
#include "base/file_ptr.h"
#include "base/reader_voice.h"
#include "codecs/encoders.h"
#include "io/byte_sink.h"
#include "io/output_file.h"
#include "writing/wave_header.h"

#include <cstdint>
#include <vector>

namespace wavetools
{

struct writer::state {
    file_ptr owned;
    pending_output pending; // a file created by path, put in place once whole
    wave_detail::byte_sink out;
    bool has_out = false;
    writer_options options;
    wavetools::error err;
    bool seeks = false;
    bool finished = false;
    std::uint64_t start = 0;   // where the file starts in the output
    std::uint64_t data_at = 0; // where the data chunk's header starts, from the file's start
    std::uint64_t fact_at = 0; // the fact chunk's frame count, 0 where there is none
    std::uint64_t frames = 0;
    std::uint64_t data_bytes = 0;
    std::vector<unsigned char> bytes;
    // The encodings of 16-bit values: the frames as those values, and the block codecs' block
    // being filled (`block_frames` of its frames so far), its bytes (G.711's: the code of each
    // 16-bit value), and IMA's state.
    wave_detail::data_layout layout;
    std::vector<std::int16_t> values;
    std::vector<std::int16_t> block;
    std::size_t block_frames = 0;
    std::vector<unsigned char> block_bytes;
    wave_detail::ima_encoder ima;
    wave_detail::gsm_encoder gsm;
    // The chunks written before the data (metadata, the caller's), and those to follow it.
    std::vector<unsigned char> before;
    std::vector<unsigned char> after;
};

} // namespace wavetools

namespace wave_detail
{

inline void fail(wavetools::writer::state& s, wavetools::error e) noexcept
{
    if (s.err)
        return;
    try {
        keep_first_error(s.err, with_words(std::move(e)));
    } catch (...) {
        keep_first_error(s.err, e);
    }
}

inline void fail(wavetools::writer::state& s, wavetools::errc code, wavetools::fault what,
                 std::uint64_t found = 0, std::uint64_t expected = 0) noexcept
{
    wavetools::error e = fault_of(code, what);
    e.found = found;
    e.expected = expected;
    fail(s, std::move(e));
}

// The output failed: its errno, or what the sink kept of it, and the byte of the file where
// it stopped taking bytes.
inline void fail_output(wavetools::writer::state& s, wavetools::fault what, int error) noexcept
{
    wavetools::error e = fault_of(wavetools::errc::write_failed, what);
    e.os_error = error != 0 ? error : EIO;
    e.offset = s.out.at > s.start ? s.out.at - s.start : 0;
    fail(s, std::move(e));
}

// Bytes to the output; false, with the writer's error, where it fails.
inline bool put_bytes(wavetools::writer::state& s, const void* bytes, std::size_t n) noexcept
{
    if (!sink_write(s.out, bytes, n)) {
        fail_output(s, wavetools::fault::write_error, s.out.error);
        return false;
    }
    return true;
}

// The chunks a writer writes besides the samples (writer_chunks.cpp): the metadata's and the
// caller's, appended to `out` (false, with the writer's error, where a field cannot be
// written); and those it keeps of options.chunks_of, into `before` and `after`.
bool append_chunks(wavetools::writer::state& s, const wavetools::metadata& m,
                   const std::vector<wavetools::chunk_bytes>& chunks,
                   std::vector<unsigned char>& out) noexcept;
bool keep_chunks(wavetools::writer::state& s) noexcept;

// The encodings of 16-bit values (coded_frames.cpp): their buffers and encoders set up; `n`
// frames of values encoded (G.711 at once, the block codecs a block at a time as it fills) and
// written; and the last block, filled with silence, at the end. Each false on a failure.
bool start_coding(wavetools::writer::state& s) noexcept;
bool code_frames(wavetools::writer::state& s, const std::int16_t* values, std::size_t n) noexcept;
bool finish_coding(wavetools::writer::state& s) noexcept;

} // namespace wave_detail
