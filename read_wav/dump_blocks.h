// The blocks of a dump on their way from the reader's planes to text: read (where the file
// allows) and formatted on the threads, written in order.
#pragma once

#include "channel_dump.h"
#include "dump_format.h"
#include "wavetools/reader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// What a dump prints of each frame: the channels from first_channel on, `channels` of them.
struct dump_layout {
    std::size_t first_channel;
    std::size_t channels;
    std::size_t frames;     // the most a block holds
    std::size_t value_text; // the most characters a value and its separator take
    std::size_t threads;    // the most that work on the blocks: their room stays in blocks_room
    // The frames dumped, [first_frame, end_frame) of the data.
    std::uint64_t first_frame = 0;
    std::uint64_t end_frame = UINT64_MAX;
    std::uint64_t run = 0; // frames of a run of the envelope, or 0 for the dump of every frame
};

// Where the blocks come from: the reader in order (a regular file, or what a stream held), or,
// read_there, a regular file read by the threads from where its frames stand.
struct block_source {
    wavetools::reader& r;
    wavetools::format_info format;
    bool failed = false;
    bool read_there = false;
    std::uint64_t next_frame = 0; // the first frame not yet handed out
    std::uint64_t end_frame = 0;  // and the first not to hand out
};

// The bytes a value of this type takes.
std::size_t bytes_of_value(wavetools::value_type t);

// Every block through decoding and formatting (or, with d.run, the envelope's runs) on
// `threads` threads, written in order on out.
dump_status dump_blocks(block_source& source, const dump_layout& d, const dump_tables& tables,
                        std::FILE* out, std::size_t threads);
