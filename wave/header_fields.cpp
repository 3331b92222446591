#include "header_fields.h"

#include "le_bytes.h"

void say(const char* text)
{
    std::fputs(text, stderr);
}

bool read_field(std::FILE* in, unsigned char* bytes, std::size_t n, const char* message)
{
    if (std::fread(bytes, 1, n, in) == n)
        return true;
    say(message);
    return false;
}

bool read_u32(std::FILE* in, std::uint32_t& value, const char* message)
{
    unsigned char b[4];
    if (!read_field(in, b, 4, message))
        return false;
    value = get_le32(b);
    return true;
}

bool read_i32(std::FILE* in, std::int32_t& value, const char* message)
{
    std::uint32_t u = 0;
    if (!read_u32(in, u, message))
        return false;
    value = as_signed32(u);
    return true;
}

bool read_i16(std::FILE* in, std::int16_t& value, const char* message)
{
    unsigned char b[2];
    if (!read_field(in, b, 2, message))
        return false;
    value = as_signed16(get_le16(b));
    return true;
}

bool skip_bytes(std::FILE* in, std::uint64_t n)
{
    unsigned char buffer[4096];
    while (n > 0) {
        const std::size_t k = n < sizeof buffer ? std::size_t(n) : sizeof buffer;
        if (std::fread(buffer, 1, k, in) != k)
            return false;
        n -= k;
    }
    return true;
}

void report(std::int32_t verbose, const char* format, std::uint32_t value)
{
    if (verbose != 0)
        std::fprintf(stderr, format, value);
}

void report_signed(std::int32_t verbose, const char* format, std::int32_t value)
{
    if (verbose != 0)
        std::fprintf(stderr, format, value);
}
