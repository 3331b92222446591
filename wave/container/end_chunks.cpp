#include "container/end_chunks.h"

#include "base/le_bytes.h"

#include <cstring>

namespace wave_detail
{

namespace
{

bool is_letters(const unsigned char* p)
{
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7E)
            return false;
    return true;
}

// Whether a chunk of this tag and body can end the input: a LIST of a list type of letters
// (INFO, adtl), or an id3 chunk that holds an ID3v2 tag.
bool ends_input(const unsigned char* tag, const unsigned char* body, std::uint64_t size)
{
    if (std::memcmp(tag, "LIST", 4) == 0)
        return size >= 4 && is_letters(body);
    if (std::memcmp(tag, "id3 ", 4) == 0 || std::memcmp(tag, "ID3 ", 4) == 0)
        return size >= 3 && std::memcmp(body, "ID3", 3) == 0;
    return false;
}

// Where, in bytes[0..end), the one chunk that ends exactly at `end` starts (its pad byte
// counted, where its size is odd); `end` where none does. The earliest such start is taken.
std::size_t chunk_ending_at(const unsigned char* bytes, std::size_t end, bool big_endian)
{
    for (std::size_t at = 0; at + 8 <= end; ++at) {
        const unsigned char* p = bytes + at;
        const std::uint64_t size = big_endian ? get_be32(p + 4) : get_le32(p + 4);
        const std::uint64_t body = end - at - 8;
        const bool fits = size == body || (size % 2 == 1 && size + 1 == body);
        if (fits && ends_input(p, p + 8, size))
            return at;
    }
    return end;
}

} // namespace

std::size_t end_chunks_span(const unsigned char* bytes, std::size_t n, container_kind k)
{
    if (k == container_kind::w64)
        return 0;
    std::size_t end = n;
    for (;;) {
        const std::size_t start = chunk_ending_at(bytes, end, k == container_kind::rifx);
        if (start == end)
            return n - end;
        end = start;
    }
}

} // namespace wave_detail
