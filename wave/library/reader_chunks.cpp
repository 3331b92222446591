// A reader's file's chunks as their bytes, for a writer that keeps them: the chunk map of the
// description's walk, then each body read where it stands, the source put back where the
// reads left it.
#include "library/reader_state.h"

#include "description/wave_description.h"

#include <cstring>
#include <new>

using namespace wave_detail;

namespace wavetools
{

namespace
{

// The container's own chunks, which a writer writes itself.
bool containers_own(const char* tag)
{
    for (const char* own : {"fmt ", "fact", "data", "ds64"})
        if (std::strncmp(tag, own, 4) == 0)
            return true;
    return false;
}

} // namespace

// The result is all or nothing: `out` is emptied first and again on a failure, so no partial list
// reaches the caller. Failures here are returned but not put in the reader's `err`, so they do not
// stop later reads.
wavetools::error reader::chunks(std::vector<chunk_bytes>& out) noexcept
{
    out.clear();
    if (!is_open())
        return error();
    state& s = *s_;
    const container c = s.info.container;
    if (s.file_start < 0 ||
        (c != container::riff && c != container::rf64 && c != container::bw64)) {
        refuse(s, fault::chunks_unreadable);
        return s.refused;
    }
    byte_stream& in = s.r.input;
    const std::optional<std::uint64_t> back = stream_tell(in);
    const auto restore = [&] { return back && stream_seek(in, *back); };
    wavetools::error e;
    try {
        description d;
        if (!back || !stream_seek(in, std::uint64_t(s.file_start)) ||
            !describe_wave(in, wave_input::regular_file, d, {}, &e)) {
            if (!e)
                e = fault_of(errc::read_failed, fault::read_error);
        } else {
            bool past_data = false;
            // A list known to be incomplete fails the call, as a writer would otherwise lose
            // chunks unnoticed.
            if (d.chunks_unlisted > 0)
                e = fault_of(errc::bad_argument, fault::chunks_unreadable);
            for (const chunk& k : d.chunks) {
                if (e)
                    break;
                // Tested before the container's own tags are passed over, as `data` is one of
                // them: after that skip the flag would never be set.
                if (std::strncmp(k.tag, "data", 4) == 0)
                    past_data = true;
                if (containers_own(k.tag))
                    continue;
                chunk_bytes b;
                std::memcpy(b.tag, k.tag, 4);
                b.after_data = past_data;
                b.bytes.resize(std::size_t(k.size));
                // Offsets count from the start of the file, which may stand later in the source,
                // and point at the chunk's 8-byte header of tag and size. A chunk at 36 in a file
                // that starts at 100 has its body at 144.
                if (!stream_seek(in, std::uint64_t(s.file_start) + k.offset + 8) ||
                    stream_read(in, b.bytes.data(), b.bytes.size()) != b.bytes.size()) {
                    e = fault_of(errc::read_failed, fault::read_error);
                    e.offset = k.offset;
                    break;
                }
                out.push_back(std::move(b));
            }
        }
    } catch (const std::bad_alloc&) {
        e = fault_of(errc::no_memory, fault::no_memory);
    }
    // The seek back is the left operand, so it runs after a failure too; its own failure is
    // reported only where nothing failed earlier.
    if (!restore() && !e)
        e = fault_of(errc::read_failed, fault::read_error);
    if (e)
        out.clear();
    return e ? with_words(std::move(e)) : wavetools::error{};
}

} // namespace wavetools
