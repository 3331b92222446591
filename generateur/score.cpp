/*
 * Turns the bytes of a score stream into lines, and lines into notes. The two checks at the
 * stream's start consume the bytes they match and leave them in a string, which the line reader
 * takes as the beginning of the first line, so a partial match loses nothing. A line with a colon
 * is then cut in place into fields, each read as a number.
 */
#include "score.h"

#include "terminal/leading_number.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

void say_no_memory()
{
    std::fputs("Memoire insuffisante\n", stderr);
}

std::int32_t score_number(const char* text)
{
    return read_leading_int(text).value;
}

line_read read_line(std::FILE* in, std::string& line, const char* start)
{
    try {
        line = start;
        int c;
        while ((c = std::getc(in)) != EOF) {
            if (c == '\n')
                return line_read::line;
            line.push_back(static_cast<char>(c));
        }
    } catch (const std::bad_alloc&) {
        line.clear();
        line.shrink_to_fit();
        return line_read::no_memory;
    }
    // A last line without a line break still counts as a line; the call after it finds nothing and
    // ends. After a read error the partial text is reported as the end.
    return !line.empty() && !std::ferror(in) ? line_read::line : line_read::end;
}

bool begins_with_riff(std::FILE* in, std::string& start)
{
    static constexpr char riff[] = "RIFF";
    for (const char expected : std::string_view(riff)) {
        const int c = std::getc(in);
        if (c != static_cast<unsigned char>(expected)) {
            // The standard guarantees only one byte of push-back, hence the bytes already matched
            // stay in `start`.
            if (c != EOF)
                std::ungetc(c, in);
            return false;
        }
        start.push_back(expected);
    }
    return true;
}

note parse_note(std::string& line)
{
    note n;
    char* text = line.data();
    if (std::strchr(text, ':') == nullptr) {
        n.frequency = score_number(text);
        return n;
    }
    // The split writes terminators into `line` itself, and the fields point into it. "440:" gives
    // a single field, so the duration stays 0.
    const split_fields fields = str_split(text, ":");
    n.frequency = 0;
    n.duration = 0;
    if (fields.list && fields.list[0] != nullptr) {
        n.frequency = score_number(fields.list[0]);
        if (fields.list[1] != nullptr)
            n.duration = score_number(fields.list[1]);
    }
    return n;
}

split_fields str_split(char* text, const char* delims)
{
    split_fields result;
    if (text == nullptr || delims == nullptr)
        return result;
    result.capacity = 1;
    std::size_t count = 0;
    char* p = text;
    for (;;) {
        p += std::strspn(p, delims);
        if (*p == '\0')
            break;
        char* field = p;
        p += std::strcspn(p, delims);
        const bool last = *p == '\0';
        if (!last)
            *p++ = '\0';
        // Keeps a slot free for the closing null: the first field grows the array from 1 to 2, the
        // second to 4, the fourth to 8.
        if (count + 1 >= result.capacity) {
            const std::size_t grown = result.capacity * 2;
            std::unique_ptr<char*[]> list(new (std::nothrow) char*[grown]);
            if (!list) {
                result.list.reset();
                say_no_memory();
                std::exit(status_no_memory);
            }
            for (std::size_t i = 0; i < count; ++i)
                list[i] = result.list[i];
            result.list = std::move(list);
            result.capacity = grown;
        }
        result.list[count++] = field;
        if (last)
            break;
    }
    if (count == 0) {
        result.capacity = 0;
        return result;
    }
    result.list[count] = nullptr;
    return result;
}

void skip_byte_order_mark(std::FILE* in, std::string& start)
{
    static constexpr unsigned char mark[] = {0xEF, 0xBB, 0xBF};
    for (const unsigned char expected : mark) {
        const int c = std::getc(in);
        if (c != expected) {
            if (c != EOF)
                std::ungetc(c, in);
            return;
        }
        start.push_back(static_cast<char>(expected));
    }
    start.clear();
}
