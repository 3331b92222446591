// Fuzz target of the header report's writers: the input is a WAV file, described with its
// peaks as a regular file and as a stream, and written as text and as JSON. Neither may carry
// a control byte of the file to the terminal, and the JSON must parse.
#include "../describe_options.h"
#include "header_report.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// A JSON text checked by recursive descent, as RFC 8259 gives it.
struct json_check {
    // A reference, not a copy: the text must outlive the check.
    const std::string& s;
    // The next byte to look at. A failed check may leave it anywhere, even past the end, so it
    // means something only after success.
    std::size_t at = 0;
    int depth = 0;

    void space()
    {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r'))
            ++at;
    }
    bool literal(const char* word)
    {
        // On a mismatch the position stays put, so value() can try the next word from the same
        // place.
        const std::size_t n = std::strlen(word);
        if (s.compare(at, n, word) != 0)
            return false;
        at += n;
        return true;
    }
    bool digits()
    {
        const std::size_t from = at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9')
            ++at;
        return at > from;
    }
    bool number()
    {
        if (at < s.size() && s[at] == '-')
            ++at;
        // A leading zero stands alone: for "01" this takes the "0" and succeeds, and the "1" left
        // over makes the caller fail.
        if (at < s.size() && s[at] == '0')
            ++at;
        else if (!digits())
            return false;
        // The comma operator steps over the point before asking for digits, so "1." is refused.
        if (at < s.size() && s[at] == '.' && (++at, !digits()))
            return false;
        if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
            ++at;
            if (at < s.size() && (s[at] == '+' || s[at] == '-'))
                ++at;
            if (!digits())
                return false;
        }
        return true;
    }
    bool string()
    {
        if (s[at] != '"')
            return false;
        for (++at; at < s.size(); ++at) {
            // Unsigned, because where char is signed a UTF-8 byte such as 0xC3 would be negative
            // and be taken for a control byte below.
            const auto c = static_cast<unsigned char>(s[at]);
            if (c == '"') {
                ++at;
                return true;
            }
            if (c < 0x20)
                return false;
            // The escaped character is consumed here together with its backslash, so an escaped
            // quote does not end the string.
            if (c == '\\') {
                if (++at >= s.size() || std::strchr("\"\\/bfnrtu", s[at]) == nullptr)
                    return false;
                if (s[at] == 'u')
                    at += 4;
            }
        }
        return false;
    }
    bool value()
    {
        space();
        // The limit of 64 nested values bounds the recursion. Returning here leaves depth raised,
        // which does no harm, since a failure ends the whole check.
        if (at >= s.size() || ++depth > 64)
            return false;
        bool ok = false;
        const char c = s[at];
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++at;
            space();
            // An empty object or array closes at once and skips the loop, which expects at least
            // one member.
            ok = at < s.size() && s[at] == close;
            if (ok)
                ++at;
            while (!ok) {
                space();
                if (c == '{') {
                    if (at >= s.size() || !string())
                        break;
                    space();
                    if (at >= s.size() || s[at++] != ':')
                        break;
                }
                if (!value())
                    break;
                space();
                // After a comma another member must follow: in "[1,]" the next value() meets the
                // bracket, number() finds no digits, and ok stays false.
                if (at < s.size() && s[at] == ',') {
                    ++at;
                    continue;
                }
                ok = at < s.size() && s[at] == close;
                ++at;
                break;
            }
        } else if (c == '"') {
            ok = string();
        } else if (c == 't' || c == 'f' || c == 'n') {
            ok = literal("true") || literal("false") || literal("null");
        } else {
            ok = number();
        }
        --depth;
        return ok;
    }
};

bool parses(const std::string& text)
{
    json_check j{text};
    if (!j.value())
        return false;
    // Only whitespace may follow the outermost value; anything else leaves the position short of
    // the end.
    j.space();
    return j.at == text.size();
}

std::string written(void (*print)(std::FILE*, const char*, const wavetools::description&),
                    const wavetools::description& d)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    if (out == nullptr)
        std::abort();
    print(out, "fuzz.wav", d);
    // Closing flushes the stream and settles buffer and size, so both are read only afterwards;
    // the buffer is then this function's to free.
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<unsigned char> file(data, data + size);
    for (const bool stream : {false, true}) {
        wavetools::description d;
        // An error means there is no description to print, so this way of reading is passed over.
        if (describe_bytes(file, d, measuring(true), stream))
            continue;
        const std::string text =
            written([](std::FILE* out, const char* path,
                       const wavetools::description& w) { print_header_report(out, path, w); },
                    d);
        for (const char c : text)
            if (c != '\n' && static_cast<unsigned char>(c) < 0x20)
                std::abort(); // a control byte of the file reached the report
        const std::string json =
            written([](std::FILE* out, const char* path,
                       const wavetools::description& w) { print_header_json(out, path, w); },
                    d);
        // The report must be a single line: its first line break is also its last byte, and that
        // byte is cut off before parsing.
        if (json.empty() || json.back() != '\n' || json.find('\n') != json.size() - 1 ||
            !parses(json.substr(0, json.size() - 1)))
            std::abort();
    }
    return 0;
}
