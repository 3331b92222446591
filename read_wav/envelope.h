// An envelope of the frames dumped: for each run of `run` frames (counted from the first frame
// dumped; the last run may be shorter), one line holding each channel's smallest then largest
// value, as the dump prints values. Blocks of frames are worked on by any thread; the runs that
// cross from one block to the next are joined, in order, where the blocks are written.
#pragma once

#include "dump_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct envelope_shape {
    wavetools::value_type type = wavetools::value_type::int32;
    std::size_t channels = 1;
    std::uint64_t run = 1;       // frames a run, 1 or more
    std::size_t value_text = 16; // the most characters a value and its separator take
};

// What a block of frames gives: the lines of the runs that lie whole in it (formatted by
// envelope_lines into the caller's text), and the extremes of the parts of runs at its edges.
struct envelope_part {
    std::vector<unsigned char> room; // extremes of head, tail and the whole runs, 8 bytes each
    std::vector<const void*> planes; // the whole runs' smallest and largest, channel by channel
    std::size_t most_runs = 0;       // whole runs a block holds at most
    std::size_t head_frames = 0;     // frames of a run begun before the block
    std::size_t tail_frames = 0;     // frames of a run that goes on after it
};

// The room a block of at most `frames` frames takes (false when memory runs out), and the most
// characters its lines take.
bool make_envelope_room(envelope_part& part, const envelope_shape& shape, std::size_t frames);
std::size_t envelope_text_room(const envelope_shape& shape, std::size_t frames);

// The block's `frames` frames, planes[c] holding channel c's values, the first being frame
// `position` of the frames dumped: writes the lines of its whole runs at out and returns their
// end; keeps the extremes of the runs at its edges in part. Allocates nothing.
char* envelope_lines(char* out, const dump_tables& tables, const envelope_shape& shape,
                     const void* const* planes, std::size_t frames, std::uint64_t position,
                     envelope_part& part);

// The run that crosses from block to block, and its line's text.
struct envelope_carry {
    std::vector<unsigned char> extremes; // each channel's smallest and largest, 8 bytes each
    std::vector<const void*> planes;
    std::uint64_t frames = 0;
    std::vector<char> text;
};

bool make_envelope_carry(envelope_carry& carry, const envelope_shape& shape);

// Writes, in order, the run that the part's head completes, then the block's lines (text, n
// characters), and keeps the part's tail; false when a write fails.
bool write_envelope_part(envelope_carry& carry, const envelope_shape& shape,
                         const dump_tables& tables, const envelope_part& part, const char* text,
                         std::size_t n, std::FILE* out);

// Writes the last run where it is shorter than the others; false when the write fails.
bool finish_envelope(envelope_carry& carry, const envelope_shape& shape, const dump_tables& tables,
                     std::FILE* out);
