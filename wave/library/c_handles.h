// The handles of the C interface, each holding its C++ object: what the C calls of one kind
// need of another's (a writer keeps the chunks of a reader's file, metadata comes from a
// description).
#pragma once

#include "wavetools/description.h"
#include "wavetools/description.hpp"
#include "wavetools/reader.hpp"
#include "wavetools/wavetools.h"
#include "wavetools/writer.hpp"

#include <string>
#include <vector>

struct wt_reader {
    wavetools::reader reader;
    wt_reader_options options{};
    wavetools::error refused; // a call the C interface refused before the reader saw it
};

struct wt_description {
    wavetools::description d;
    wavetools::error failure;
    std::string encoding_name;
};

struct wt_metadata {
    wavetools::metadata m;
    std::vector<wavetools::chunk_bytes> chunks;
};
