// The chunks a writer writes besides its samples: the metadata's, the caller's, and those it
// keeps of another file; before the data, or after it when the file is finished.
#include "metadata/metadata_writing.h"
#include "writing/writer_state.h"

#include <cstring>
#include <new>

namespace wave_detail
{

using wavetools::chunk_bytes;
using wavetools::errc;
using wavetools::fault;
using state = wavetools::writer::state;

namespace
{

// Whether the options' metadata writes a chunk of its own in place of the kept one `c`.
bool replaced(const wavetools::metadata& m, const chunk_bytes& c)
{
    const auto is = [&](const char* tag) { return std::memcmp(c.tag, tag, 4) == 0; };
    const auto list_of = [&](const char* type) {
        return is("LIST") && c.bytes.size() >= 4 && std::memcmp(c.bytes.data(), type, 4) == 0;
    };
    const bool cues = !m.cues.empty() || !m.regions.empty();
    return (list_of("INFO") && !m.info.empty()) || (is("bext") && m.bext) ||
           ((is("cue ") || list_of("adtl")) && cues) || (is("smpl") && m.sampler) ||
           (is("inst") && m.instrument) || (is("acid") && m.acid) || (is("PEAK") && m.peak);
}

} // namespace

bool append_chunks(state& s, const wavetools::metadata& m, const std::vector<chunk_bytes>& chunks,
                   std::vector<unsigned char>& out) noexcept
{
    try {
        const char* what = nullptr;
        if (!append_metadata(m, out, what)) {
            wavetools::error e = fault_of(errc::bad_argument, fault::bad_metadata);
            e.path = what;
            fail(s, std::move(e));
            return false;
        }
        for (const chunk_bytes& c : chunks)
            append_chunk(c.tag, c.bytes.data(), c.bytes.size(), out);
    } catch (const std::bad_alloc&) {
        fail(s, errc::no_memory, fault::no_memory);
        return false;
    }
    return true;
}

bool keep_chunks(state& s) noexcept
{
    try {
        std::vector<chunk_bytes> kept;
        const wavetools::error e = s.options.chunks_of->chunks(kept);
        if (e) {
            fail(s, e);
            return false;
        }
        // The caller's chunks take the place of the kept ones of their tag.
        const auto given = [&](const chunk_bytes& c) {
            for (const chunk_bytes& mine : s.options.chunks)
                if (std::memcmp(mine.tag, c.tag, 4) == 0)
                    return true;
            return false;
        };
        for (const chunk_bytes& c : kept)
            if (!replaced(s.options.metadata, c) && !given(c))
                append_chunk(c.tag, c.bytes.data(), c.bytes.size(),
                             c.after_data ? s.after : s.before);
    } catch (const std::bad_alloc&) {
        fail(s, errc::no_memory, fault::no_memory);
        return false;
    }
    return true;
}

} // namespace wave_detail

namespace wavetools
{

bool writer::add_metadata(const metadata& m, const std::vector<chunk_bytes>& chunks) noexcept
{
    if (!s_ || s_->finished || s_->err)
        return false;
    if (!s_->seeks) {
        wave_detail::fail(*s_, errc::bad_argument, fault::chunks_after_stream);
        return false;
    }
    return wave_detail::append_chunks(*s_, m, chunks, s_->after);
}

} // namespace wavetools
