// The state behind a public writer, and how its failures are kept: the first one sticks.
#pragma once

#include "wavetools/writer.hpp"

#include "base/error_text.h"
#include "base/file_ptr.h"
#include "base/reader_voice.h"
#include "io/byte_sink.h"
#include "io/output_file.h"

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

} // namespace wave_detail
