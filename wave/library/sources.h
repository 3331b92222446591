// The sources a reader opens, each made a byte stream: a path, a descriptor and a FILE* through
// stdio, memory, and the caller's read and seek functions as they are.
#pragma once

#include "base/file_ptr.h"
#include "io/byte_stream.h"
#include "wavetools/reader.hpp"

#include <cstdio>
#include <memory>
#include <string>

namespace wave_detail
{

struct source_stream {
    file_ptr owned;                       // opened here, closed with the reader
    std::unique_ptr<memory_bytes> memory; // what a stream of memory reads
    byte_stream input;
    bool opened = false; // false when opening failed
};

// Each sets `failure` where the source cannot be opened.
source_stream open_path_source(const char* path, wavetools::error& failure);
source_stream open_fd_source(int fd, wavetools::error& failure);
source_stream open_file_source(std::FILE* file, wavetools::error& failure);
source_stream open_memory_source(const void* data, std::size_t size, wavetools::error& failure);
source_stream open_io_source(const wavetools::io_functions& io, wavetools::error& failure);

} // namespace wave_detail
