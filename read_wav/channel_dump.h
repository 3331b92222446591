// Dumping a WAV input as it is read: a header line, then one line a frame.
#pragma once

#include "answer_policy.h"
#include "positions.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

// bad_slice: a slice that starts past the end of the data, or ends before it starts; its
// message has been said.
enum class dump_status { ok, unreadable, output_failed, bad_slice };

struct dump_request {
    const char* path = nullptr; // as given, printed in the header line
    std::int32_t canal = 0;
    bool every_channel = false; // "all": every channel of each frame on its line
    std::int32_t verbose = 0;
    // Data cut short (before a real size): dumped as far as it goes, and said, instead of
    // refused.
    bool partial = false;
    // Who answers the questions of a damaged file.
    answer_policy answers = answer_policy::ask;
    // A slice of the frames: from `start` (else the first) up to `end` (the first frame not
    // dumped) or `count` frames (else the last). A regular file's frames before it are not
    // read (but GSM 6.10's, whose blocks depend on those before), a stream's are read and
    // dropped.
    std::optional<frame_position> start;
    std::optional<frame_position> end;
    std::optional<std::uint64_t> count;
    // Not every frame but, for each run of this many frames of the slice (the last one may be
    // shorter), one line of each channel's smallest then largest value; 0 for every frame.
    std::uint64_t envelope = 0;
    // A regular file read as a pipe is (held until its end), and how much of a stream is held
    // in memory before the rest goes to a temporary file.
    bool as_stream = false;
    std::size_t spill_memory_bytes = std::size_t{4} << 20;
    // About how many values a block that a thread decodes and formats holds.
    std::size_t block_values = std::size_t{1} << 16;
};

// Reads `in` (answers to the questions from `answers`) and writes its dump on `out`. A
// regular file is dumped block by block as it is read, its sizes checked first against its
// length; a stream's frames are held until its end gives their count. Messages go to standard
// error. Nothing is written on `out` when the input is refused, except that a regular file that
// changes while it is read fails after its output has begun.
dump_status dump_wave(std::FILE* in, std::FILE* answers, const dump_request& request,
                      std::FILE* out);

// The same of the input at request.path, "-" being standard input; the answers come from
// standard input where it does not carry the file.
dump_status dump_path(const dump_request& request, std::FILE* out);
