// Bytes appended to a buffer as a file holds them: little-endian fields and four-letter tags,
// for the headers and chunks a writer builds.
#pragma once

#include "base/le_bytes.h"

#include <cstdint>
#include <vector>

namespace wave_detail
{

inline void append_le16(std::vector<unsigned char>& b, std::uint32_t v)
{
    unsigned char x[2];
    put_le16(x, std::uint16_t(v));
    b.insert(b.end(), x, x + 2);
}

inline void append_le32(std::vector<unsigned char>& b, std::uint32_t v)
{
    unsigned char x[4];
    put_le32(x, v);
    b.insert(b.end(), x, x + 4);
}

inline void append_le64(std::vector<unsigned char>& b, std::uint64_t v)
{
    append_le32(b, std::uint32_t(v));
    append_le32(b, std::uint32_t(v >> 32));
}

// A tag's four letters; a shorter one ends in spaces, as tags are padded.
inline void append_tag(std::vector<unsigned char>& b, const char* tag)
{
    bool ended = false;
    for (int i = 0; i < 4; ++i) {
        ended = ended || tag[i] == '\0';
        b.push_back(static_cast<unsigned char>(ended ? ' ' : tag[i]));
    }
}

} // namespace wave_detail
