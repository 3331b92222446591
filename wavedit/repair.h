// wavedit repair: the sizes, fact and fmt fields of a WAV file set to what the file holds,
// written in place.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// One mend, as it is printed: "data size 0 -> 4410000 (left by a writer that stopped)".
struct mend {
    std::string text;
};

enum class repair_status { valid, mended, cannot };

// What `path` needs, into `mends`; with `write` set, those mends written in place and checked.
// `problem` says why, where the file cannot be mended here. With `keep_partial_block`, a block
// codec's last block cut short stays inside the data (its whole frames, for a peer that
// decodes them), not left outside it.
repair_status repair_file(const char* path, bool write, std::vector<mend>& mends,
                          std::string& problem, bool keep_partial_block = false);

// A chunk's tag of four printable ASCII characters: bytes that may be a chunk, not samples.
bool is_printable_tag(const char* tag);
