// The sources a reader opens, each made a stream: a path, a descriptor, memory and the caller's
// read and seek functions (through fopencookie, so that the header walk and the frame reader
// read every source alike).
#pragma once

#include "file_ptr.h"
#include "wavetools/reader.hpp"

#include <cstdio>
#include <memory>
#include <string>

namespace wave_detail
{

struct memory_source;

struct source_stream {
    file_ptr owned;                        // opened here, closed with the reader
    std::FILE* file = nullptr;             // null when opening failed
    std::unique_ptr<memory_source> memory; // what a stream of memory reads
    std::unique_ptr<wavetools::io_functions> io;
    source_stream();
    source_stream(source_stream&&) noexcept;
    source_stream& operator=(source_stream&&) noexcept;
    ~source_stream();
};

// Each sets `message` where the source cannot be opened.
source_stream open_path_source(const char* path, std::string& message);
source_stream open_fd_source(int fd, std::string& message);
source_stream open_memory_source(const void* data, std::size_t size, std::string& message);
source_stream open_io_source(const wavetools::io_functions& io, std::string& message);

} // namespace wave_detail
