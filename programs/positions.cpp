#include "positions.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace
{

// A decimal number of seconds, minutes or hours: digits with an optional fraction, nothing else.
bool read_decimal(std::string_view text, double& value)
{
    if (text.empty() || !(text[0] >= '0' && text[0] <= '9'))
        return false;
    const auto r =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(value);
}

bool read_whole(std::string_view text, std::uint64_t& value)
{
    if (text.empty())
        return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool ends_with(std::string_view text, std::string_view end)
{
    return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

// A position as its text gives it, a time that may not fit as a frame among them.
bool parse_position(const char* text, frame_position& p)
{
    p = frame_position{};
    const std::string_view t = text;
    if (read_whole(t, p.frame))
        return true;
    p.is_time = true;
    if (ends_with(t, "ms")) {
        if (!read_decimal(t.substr(0, t.size() - 2), p.seconds))
            return false;
        p.seconds /= 1000.0;
        return true;
    }
    if (ends_with(t, "s"))
        return read_decimal(t.substr(0, t.size() - 1), p.seconds);
    // [[hours:]minutes:]seconds, each field after the first below 60.
    const std::size_t last = t.rfind(':');
    if (last == std::string_view::npos)
        return false;
    double seconds = 0;
    if (!read_decimal(t.substr(last + 1), seconds) || seconds >= 60)
        return false;
    const std::string_view before = t.substr(0, last);
    const std::size_t first = before.rfind(':');
    std::uint64_t minutes = 0;
    std::uint64_t hours = 0;
    if (first == std::string_view::npos) {
        if (!read_whole(before, minutes))
            return false;
    } else if (!read_whole(before.substr(first + 1), minutes) || minutes >= 60 ||
               !read_whole(before.substr(0, first), hours)) {
        return false;
    }
    p.seconds = (double(hours) * 60.0 + double(minutes)) * 60.0 + seconds;
    return std::isfinite(p.seconds);
}

} // namespace

bool read_position(const char* text, frame_position& p)
{
    // A time is a frame at every rate a header can hold (up to 2^32 - 1): one that would pass
    // 2^64 frames at some rate cannot be used, as a frame number past 2^64 cannot.
    if (!parse_position(text, p))
        return false;
    return !p.is_time || p.seconds * 4294967295.0 < 18446744073709551616.0;
}

wavetools::frame_span span_of(const std::optional<frame_position>& start,
                              const std::optional<frame_position>& end,
                              std::optional<std::uint64_t> count)
{
    wavetools::frame_span span;
    if (start && start->is_time)
        span.first_seconds = start->seconds;
    else if (start)
        span.first = start->frame;
    if (end && end->is_time)
        span.end_seconds = end->seconds;
    else if (end)
        span.end = end->frame;
    span.count = count;
    return span;
}

std::string slice_order_problem(std::uint64_t first, std::uint64_t end)
{
    if (end >= first)
        return {};
    return "read_wav: the slice ends at frame " + std::to_string(end) +
           ", before it starts at frame " + std::to_string(first) + "\n";
}

std::string slice_start_refusal(std::uint64_t first, std::uint64_t frames)
{
    if (first <= frames)
        return {};
    return "the slice starts at frame " + std::to_string(first) + ", past the end of the data (" +
           std::to_string(frames) + " frames)";
}

std::string slice_start_problem(std::uint64_t first, std::uint64_t frames)
{
    const std::string refusal = slice_start_refusal(first, frames);
    return refusal.empty() ? refusal : "read_wav: " + refusal + "\n";
}
