// Positions in a WAV file's data as read_wav's slices give them: a frame number, or a time.
#pragma once

#include "wavetools/description.hpp"

#include <cstdint>
#include <optional>
#include <string>

struct frame_position {
    bool is_time = false;
    std::uint64_t frame = 0; // a frame number
    double seconds = 0;      // a time
};

// "1000" (a frame), "12.5s", "250ms", "2:03" (minutes and seconds), "1:02:03.5" (hours,
// minutes and seconds; the seconds may have a fraction). False for anything else: a
// negative or fractional frame number, a number without unit that is not whole, minutes or
// seconds of 60 or more after a colon, a time that would pass 2^64 frames at some rate a header
// can hold (2^32 - 1), as a frame number past 2^64 does.
bool read_position(const char* text, frame_position& p);

// A slice of positions as the library's span: times stay times, resolved at each file's rate
// by wavetools::frames_of.
wavetools::frame_span span_of(const std::optional<frame_position>& start,
                              const std::optional<frame_position>& end,
                              std::optional<std::uint64_t> count);

// What is wrong with a slice [first, end) of data of `frames` frames: its message and line
// break, or nothing. A slice may not end before it starts, nor start past the frames (a
// stream's, once they are known: none is given there before).
std::string slice_order_problem(std::uint64_t first, std::uint64_t end);
std::string slice_start_problem(std::uint64_t first, std::uint64_t frames);
// The same refusal of a start past the frames, without the program's name and line break.
std::string slice_start_refusal(std::uint64_t first, std::uint64_t frames);
