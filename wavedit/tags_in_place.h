// wavedit tag in place: the chunks that hold the tags written where the file has room for
// them (the old chunks' own bytes, JUNK and PAD chunks), nothing else of the file touched.
#pragma once

#include "wavetools/description.hpp"
#include "wavetools/metadata.hpp"
#include "wavetools/reader.hpp"

#include <string>
#include <vector>

// The kinds of chunk an edit changes: LIST INFO, bext, cue with LIST adtl, and chunks given
// whole (by tag).
struct tag_kinds {
    bool info = false;
    bool bext = false;
    bool cues = false;
    std::vector<std::string> tags;
};

enum class in_place { written, no_room, failed };

// The chunks of the kinds in `kinds`, as the writer writes `m` and `given`, put in place of
// the file's own of those kinds; what is left of their room becomes JUNK. no_room where they
// do not fit (nothing written then); failed, with `problem`, where a write fails.
in_place write_tags_in_place(const char* path, const wavetools::description& d,
                             const wavetools::metadata& m,
                             const std::vector<wavetools::chunk_bytes>& given,
                             const tag_kinds& kinds, std::string& problem);
