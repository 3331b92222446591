// The description's options the tests ask for most (the peaks, or the levels with them, over a
// span), and a description of bytes in memory, read as a file or as a pipe is.
#pragma once

#include "wavetools/description.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

inline wavetools::describe_options measuring(bool levels = false, wavetools::frame_span span = {})
{
    wavetools::describe_options o;
    o.peaks = true;
    o.levels = levels;
    o.span = span;
    return o;
}

// Bytes read through a read function alone, as a pipe is.
struct memory_pipe {
    const std::vector<unsigned char>& bytes;
    std::size_t at = 0;

    static long long read(void* me, void* buffer, std::size_t n)
    {
        auto* p = static_cast<memory_pipe*>(me);
        const std::size_t k = std::min(n, p->bytes.size() - p->at);
        if (k > 0)
            std::memcpy(buffer, p->bytes.data() + p->at, k);
        p->at += k;
        return static_cast<long long>(k);
    }
    wavetools::io_functions functions() { return {read, nullptr, this}; }
};

// The description of `file`, read as a file that seeks or, with `stream`, as a pipe.
inline wavetools::error describe_bytes(const std::vector<unsigned char>& file,
                                       wavetools::description& d,
                                       const wavetools::describe_options& o = {},
                                       bool stream = false)
{
    if (!stream)
        return wavetools::describe_memory(file.data(), file.size(), d, o);
    memory_pipe pipe{file};
    return wavetools::describe_io(pipe.functions(), d, o);
}
