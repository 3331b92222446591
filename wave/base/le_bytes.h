// Little- and big-endian field encoding, byte by byte, whatever the host's byte order.
#pragma once

#include <cstdint>

namespace wave_detail
{

inline void put_le16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v & 0xFFu);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFFu);
}

inline void put_le32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v & 0xFFu);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFFu);
    p[2] = static_cast<unsigned char>((v >> 16) & 0xFFu);
    p[3] = static_cast<unsigned char>((v >> 24) & 0xFFu);
}

inline void put_le64(unsigned char* p, std::uint64_t v)
{
    put_le32(p, static_cast<std::uint32_t>(v));
    put_le32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

inline std::uint16_t get_le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t get_le32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t get_le64(const unsigned char* p)
{
    return std::uint64_t{get_le32(p)} | (std::uint64_t{get_le32(p + 4)} << 32);
}

inline std::uint16_t get_be16(const unsigned char* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

inline std::uint32_t get_be32(const unsigned char* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

inline std::uint64_t get_be64(const unsigned char* p)
{
    return (std::uint64_t{get_be32(p)} << 32) | std::uint64_t{get_be32(p + 4)};
}

// Two's-complement reinterpretation of the low bits (well defined since C++20).
inline std::int16_t as_signed16(std::uint16_t v)
{
    return static_cast<std::int16_t>(v);
}
inline std::int32_t as_signed32(std::uint32_t v)
{
    return static_cast<std::int32_t>(v);
}

// The low 32 bits of a sum or product, as a signed 32-bit header field keeps them.
inline std::int32_t wrap32(std::int64_t v)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

} // namespace wave_detail
