// MD5 as RFC 1321 gives it: 64-byte blocks through four rounds of sixteen steps, the message
// padded with a one bit, zeros and its length in bits.
#include "md5.h"

#include <cstring>

namespace
{

// Input of any length is gathered in buffer_ by add, and each time 64 bytes are held, block mixes
// them into the four words of state_. digest pads through add as well, so the last blocks take the
// same path, and then reads the result out of state_. That changes the state, so digest is called
// once, after the last add.
constexpr std::uint32_t constants[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// `n` must be from 1 to 31, as a shift by 32 is undefined; the table's amounts run from 4 to 23.
std::uint32_t rotate(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

} // namespace

void md5::block(const unsigned char* p)
{
    std::uint32_t m[16];
    // Words are put together low byte first, whatever the machine's own byte order.
    for (int i = 0; i < 16; ++i)
        m[i] = std::uint32_t(p[4 * i]) | std::uint32_t(p[4 * i + 1]) << 8 |
               std::uint32_t(p[4 * i + 2]) << 16 | std::uint32_t(p[4 * i + 3]) << 24;
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f = 0;
        int g = 0;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each round visits all sixteen words in its own order: here step 16 takes word 1 (81
            // % 16) and step 17 word 6 (86 % 16).
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The old `d` is saved because it becomes the next `a` after the other words have moved
        // along.
        const std::uint32_t next = d;
        d = c;
        c = b;
        b = b + rotate(a + f + constants[i] + m[g], shifts[i]);
        a = next;
    }
    // The block's result is added to the state it started from, modulo 2^32, which chains each
    // block to those before it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void md5::add(const void* bytes, std::size_t n)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    length_ += n;
    while (n > 0) {
        // Takes what is left or what the buffer has room for, whichever is less. With 60 bytes
        // held and 10 given, 4 complete the block and 6 start the next.
        const std::size_t k = std::min(n, sizeof buffer_ - held_);
        std::memcpy(buffer_ + held_, p, k);
        held_ += k;
        p += k;
        n -= k;
        if (held_ == sizeof buffer_) {
            block(buffer_);
            held_ = 0;
        }
    }
}

std::array<unsigned char, 16> md5::digest()
{
    // Taken before the padding, since add counts those bytes in length_ too.
    const std::uint64_t bits = length_ * 8;
    const unsigned char one = 0x80;
    add(&one, 1);
    const unsigned char zero = 0;
    // Stops with eight bytes free for the length. A 3-byte message gets 52 zeros after the 0x80; a
    // 60-byte one fills its block with 3 and puts 56 in another.
    while (held_ != 56)
        add(&zero, 1);
    unsigned char length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<unsigned char>(bits >> (8 * i));
    // Brings held_ from 56 to 64, so the last block is mixed in before state_ is read.
    add(length, 8);
    std::array<unsigned char, 16> out{};
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<unsigned char>(state_[i] >> (8 * j));
    return out;
}
