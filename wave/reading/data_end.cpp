// The end of data that runs to the end of its input: whole chunks there are told from samples,
// in a regular file by reading its last bytes at open, in a stream by holding its last bytes
// back until it ends.
#include "container/end_chunks.h"
#include "reading/reader_setup.h"

#include <algorithm>
#include <cstring>

namespace wave_detail
{

namespace
{

// Of `last`, the last bytes of data that end at offset `end` of the input: the whole chunks
// at their end, kept in r; returns their bytes (0 for none).
std::size_t keep_end_chunks(wave_reader& r, const std::vector<unsigned char>& last,
                            std::uint64_t end)
{
    const std::size_t span = end_chunks_span(last.data(), last.size(), r.container_kind);
    if (span > 0) {
        r.end_chunks.assign(last.end() - std::ptrdiff_t(span), last.end());
        r.end_chunks_at = end - span;
    }
    return span;
}

} // namespace

std::uint64_t take_file_end_chunks(wave_reader& r, std::uint64_t available)
{
    if (r.held || available == 0)
        return 0;
    const std::size_t n = std::size_t(std::min<std::uint64_t>(available, end_chunk_window));
    std::vector<unsigned char> last(n);
    const std::optional<std::uint64_t> here = stream_tell(r.input);
    if (!here || !stream_seek(r.input, *here + (available - n)))
        return 0;
    const bool read = stream_read(r.input, last.data(), n) == n;
    // Back where the data starts; a file that cannot go back fails at its first read.
    if (!stream_seek(r.input, *here) || !read)
        return 0;
    return keep_end_chunks(r, last, r.offset + available);
}

std::size_t read_data_bytes(wave_reader& r, unsigned char* to, std::size_t n, bool& failed)
{
    if (!r.watch_end && r.held_back.empty())
        return read_input(r.input, r.held, to, n, failed);
    // The data is what was held back, then the input.
    const std::size_t early = std::min(n, r.held_back.size());
    if (early > 0) {
        std::memcpy(to, r.held_back.data(), early);
        r.held_back.erase(r.held_back.begin(), r.held_back.begin() + std::ptrdiff_t(early));
    }
    std::size_t got = early;
    if (!r.input_ended && got < n) {
        got += read_input(r.input, r.held, to + got, n - got, failed);
        r.input_ended = got < n;
    }
    if (!r.watch_end)
        return got; // the end is known: what is still held back is data
    // Then as many bytes held back again, where the input goes on.
    if (!r.input_ended && !failed && r.held_back.size() < end_chunk_window) {
        const std::size_t had = r.held_back.size();
        r.held_back.resize(end_chunk_window);
        const std::size_t more =
            read_input(r.input, r.held, r.held_back.data() + had, end_chunk_window - had, failed);
        r.held_back.resize(had + more);
        r.input_ended = had + more < end_chunk_window;
    }
    if (failed)
        return 0;
    if (!r.input_ended)
        return got;
    // The input has ended: the data's last bytes, those given now and those held, may be
    // chunks. Looked at once, at the end.
    const std::size_t total = got + r.held_back.size();
    const std::size_t n_last = std::min(total, end_chunk_window);
    std::vector<unsigned char> last(n_last);
    const std::size_t from_to = n_last > r.held_back.size() ? n_last - r.held_back.size() : 0;
    if (from_to > 0)
        std::memcpy(last.data(), to + got - from_to, from_to);
    if (n_last > from_to)
        std::memcpy(last.data() + from_to,
                    r.held_back.data() + (r.held_back.size() - (n_last - from_to)),
                    n_last - from_to);
    const std::size_t span = keep_end_chunks(r, last, r.offset + total);
    r.watch_end = false; // what is left is given as it is
    if (span == 0)
        return got;
    const std::size_t data = total - span;
    if (data <= got) {
        r.held_back.clear();
        return data;
    }
    r.held_back.resize(data - got);
    return got;
}

} // namespace wave_detail
