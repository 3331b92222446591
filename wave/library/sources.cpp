#include "sources.h"

#include "wave_file.h"

#include <new>

namespace wave_detail
{

namespace
{

source_stream stream_of_owned(file_ptr owned)
{
    source_stream s;
    s.owned = std::move(owned);
    if (s.owned) {
        s.input = stream_of_file(s.owned.get());
        s.opened = true;
    }
    return s;
}

} // namespace

source_stream open_path_source(const char* path, std::string& message)
{
    source_stream s = stream_of_owned(open_for_reading(path));
    if (!s.opened)
        message = std::string("could not open file ") + (path != nullptr ? path : "(null)") +
                  " to read wav";
    return s;
}

source_stream open_fd_source(int fd, std::string& message)
{
    source_stream s = stream_of_owned(duplicate_descriptor(fd, "rb"));
    if (!s.opened)
        message = "could not open file descriptor " + std::to_string(fd) + " to read wav";
    return s;
}

source_stream open_file_source(std::FILE* file, std::string& message)
{
    source_stream s;
    if (file == nullptr) {
        message = "no FILE to read";
        return s;
    }
    s.input = stream_of_file(file);
    s.opened = true;
    return s;
}

source_stream open_memory_source(const void* data, std::size_t size, std::string& message)
{
    source_stream s;
    s.memory.reset(new (std::nothrow) memory_bytes);
    if (!s.memory) {
        message = "could not create float array";
        return s;
    }
    s.memory->data = static_cast<const unsigned char*>(data);
    s.memory->size = data != nullptr ? size : 0;
    s.input = stream_of_memory(*s.memory);
    s.opened = true;
    return s;
}

source_stream open_io_source(const wavetools::io_functions& io, std::string& message)
{
    source_stream s;
    if (io.read == nullptr) {
        message = "no read function";
        return s;
    }
    s.input.read = io.read;
    s.input.seek = io.seek;
    s.input.user = io.user;
    s.opened = true;
    return s;
}

} // namespace wave_detail
