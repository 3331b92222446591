// Holding a stream's bytes until its end: memory up to a bound, then an unlinked temporary
// file.
#pragma once

#include "base/file_ptr.h"
#include "base/reader_voice.h"

#include <cstddef>
#include <memory>
#include <string>

// A stream's bytes, held until its end when their count is known: in memory up to a bound,
// past it in a temporary file in the folder given (/tmp where none is), unlinked as soon as it is
// made so that nothing is left behind, even when the process is killed.
struct byte_spill {
    static constexpr std::size_t default_memory_bytes = std::size_t{4} << 20;
    std::size_t memory_bytes = default_memory_bytes; // held in memory before the file is made
    std::unique_ptr<unsigned char[]> memory;
    std::size_t memory_used = 0;
    file_ptr file;
    std::size_t read_at = 0; // reading back: the next byte in memory
    reader_voice voice;      // where its messages go
    std::string folder;      // of the temporary file; empty: /tmp
};

// Adds bytes at the end. On failure (no memory, no temporary file, a full disk) says the
// module's message and returns false.
bool spill_bytes(byte_spill& s, const unsigned char* bytes, std::size_t n);

// Ends the writing: everything is on its way back, or the message is written and false
// returned (a full disk shows here at the latest).
bool end_spill(byte_spill& s);

// After end_spill, reads back from the first byte on, n bytes a call, fewer only at the end;
// returns how many came, 0 at the end. Sets failed, with a message, and returns 0 when the
// temporary file cannot be read.
std::size_t read_spill(byte_spill& s, unsigned char* to, std::size_t n, bool& failed);
