#include "base/printable_text.h"

#include <cstdint>
#include <cstdio>

namespace
{

// The length of the UTF-8 character at p (of n bytes left), 0 where it is none.
std::size_t utf8_length(const unsigned char* p, std::size_t n)
{
    const unsigned c = p[0];
    std::size_t len = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 0;
    if (len == 0 || len > n)
        return 0;
    std::uint32_t cp = len == 1 ? c : c & (0x7Fu >> len);
    for (std::size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (p[i] & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past Unicode are no characters.
    constexpr std::uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 0;
    // Control characters, C0, DEL and C1, are not printable.
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
        return 0;
    return len;
}

} // namespace

namespace wave_detail
{

std::string printable(std::string_view raw)
{
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    for (std::size_t i = 0; i < raw.size();) {
        const std::size_t len = utf8_length(p + i, raw.size() - i);
        if (len > 0) {
            out.append(raw.substr(i, len));
            i += len;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned{p[i]});
            out += escaped;
            ++i;
        }
    }
    return out;
}

} // namespace wave_detail
