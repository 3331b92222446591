// The blocks of a dump on their way from raw units to text: decoded and formatted on the
// threads, written in order, a block codec's last block cut short after them.
#pragma once

#include "channel_dump.h"
#include "dump_format.h"
#include "wavetools/reader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// What a dump prints of each raw unit: the channels from first_channel on, `channels` of them.
struct dump_layout {
    std::size_t first_channel;
    std::size_t channels;
    std::size_t units;      // the most a block of raw data holds
    std::size_t value_text; // the most characters a value and its separator take
    std::size_t threads;    // the most that work on the blocks: their room stays in blocks_room
    // The frames dumped, [first_frame, end_frame) of the data.
    std::uint64_t first_frame = 0;
    std::uint64_t end_frame = UINT64_MAX;
    std::uint64_t run = 0; // frames of a run of the envelope, or 0 for the dump of every frame
};

// Where the raw blocks come from: the reader in order (a regular file, or what a stream's
// reading held), or, read_there, a regular file read by the threads from where its blocks
// stand.
struct block_source {
    wavetools::reader& r;
    wavetools::unit_layout layout; // the units as they come: those held, for a stream
    bool failed = false;
    bool read_there = false;
    std::uint64_t next_unit = 0;  // the first unit not yet handed out, counted from the data's
    std::uint64_t end_unit = 0;   // start; and the first not to hand out
    std::uint64_t tail_frame = 0; // the first frame of a block codec's last block cut short
    bool to_data_end = false;     // the units end where the data's do: the reader reads the last
                                  // block cut short, read in order, once they are read
};

// The bytes a value of this type takes.
std::size_t bytes_of_value(wavetools::value_type t);

// Every block through decoding and formatting (or, with d.run, the envelope's runs) on
// `threads` threads, written in order on out.
dump_status dump_blocks(block_source& source, const dump_layout& d, const dump_tables& tables,
                        std::FILE* out, std::size_t threads);
