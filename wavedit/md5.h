// MD5 (RFC 1321), for the digest of a file's audio data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class md5
{
  public:
    void add(const void* bytes, std::size_t n);
    std::array<unsigned char, 16> digest();

  private:
    void block(const unsigned char* p);
    std::uint32_t state_[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    unsigned char buffer_[64] = {};
    std::size_t held_ = 0;
    std::uint64_t length_ = 0;
};
