/*
 * Takes a WAV header's little-endian fields from a stream and keeps the byte count in step. The
 * field readers and the reading skip go through read_bytes, which adds what came to offset, while
 * skip_forward adds its own count when it seeks. A short field read writes the caller's message
 * and returns false, with the value left untouched.
 */
#include "header_fields.h"

#include "le_bytes.h"

#include <limits>

namespace wave_detail
{

std::size_t read_bytes(byte_source& in, void* to, std::size_t n)
{
    const std::size_t got = std::fread(to, 1, n, in.file);
    in.offset += got;
    return got;
}

void say(const char* text)
{
    std::fputs(text, stderr);
}

bool read_field(byte_source& in, unsigned char* bytes, std::size_t n, const char* message)
{
    if (read_bytes(in, bytes, n) == n)
        return true;
    say(message);
    return false;
}

bool read_u32(byte_source& in, std::uint32_t& value, const char* message)
{
    unsigned char b[4];
    if (!read_field(in, b, 4, message))
        return false;
    value = get_le32(b);
    return true;
}

bool read_u16(byte_source& in, std::uint16_t& value, const char* message)
{
    unsigned char b[2];
    if (!read_field(in, b, 2, message))
        return false;
    value = get_le16(b);
    return true;
}

bool skip_bytes(byte_source& in, std::uint64_t n)
{
    unsigned char buffer[4096];
    while (n > 0) {
        const std::size_t k = n < sizeof buffer ? std::size_t(n) : sizeof buffer;
        if (read_bytes(in, buffer, k) != k)
            return false;
        n -= k;
    }
    return true;
}

void skip_forward(byte_source& in, std::uint64_t n)
{
    // fseek takes a long, so where that has 32 bits a skip above 2147483647 bytes is read through
    // instead, as on a pipe that cannot seek.
    if (n <= std::uint64_t(std::numeric_limits<long>::max()) &&
        std::fseek(in.file, static_cast<long>(n), SEEK_CUR) == 0) {
        in.offset += n;
        return;
    }
    skip_bytes(in, n);
}

void report(std::int32_t verbose, const char* format, std::uint32_t value)
{
    if (verbose != 0)
        std::fprintf(stderr, format, value);
}

} // namespace wave_detail
