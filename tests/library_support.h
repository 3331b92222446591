// What the library's tests share: the fixtures, a reader's values as exact text, and a view of
// bytes in memory read through the caller's functions.
#pragma once

#include "wavetools/reader.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support
{

inline const std::string fixtures = FIXTURES_PATH;

inline std::vector<std::string> fixture_files()
{
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(fixtures))
        if (e.path().extension() == ".wav")
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// A frame's values as exact text: integers in decimal, floats as their bits.
struct values {
    std::vector<std::string> text;
    bool operator==(const values&) const = default;
};

// Everything a reader gives natively, as text.
inline values natives(wavetools::reader& r)
{
    values v;
    const std::size_t channels = r.format().channels;
    constexpr std::size_t chunk = 997; // not a power of two: reads end inside blocks
    if (r.format().native_float) {
        std::vector<float> buffer(chunk * channels);
        while (const std::size_t n = r.read_native(buffer.data(), chunk))
            for (std::size_t i = 0; i < n * channels; ++i)
                v.text.push_back(std::to_string(std::bit_cast<std::uint32_t>(buffer[i])));
    } else if (r.format().native_double) {
        std::vector<double> buffer(chunk * channels);
        while (const std::size_t n = r.read_native(buffer.data(), chunk))
            for (std::size_t i = 0; i < n * channels; ++i)
                v.text.push_back(std::to_string(std::bit_cast<std::uint64_t>(buffer[i])));
    } else {
        std::vector<std::int64_t> buffer(chunk * channels);
        while (const std::size_t n = r.read_native(buffer.data(), chunk))
            for (std::size_t i = 0; i < n * channels; ++i)
                v.text.push_back(std::to_string(buffer[i]));
    }
    return v;
}

struct memory_view {
    std::vector<unsigned char> bytes;
    std::size_t at = 0;
};

inline long long read_view(void* user, void* buffer, std::size_t n)
{
    auto* m = static_cast<memory_view*>(user);
    const std::size_t k = std::min(n, m->bytes.size() - m->at);
    std::memcpy(buffer, m->bytes.data() + m->at, k);
    m->at += k;
    return static_cast<long long>(k);
}

inline long long seek_view(void* user, long long offset, int whence)
{
    auto* m = static_cast<memory_view*>(user);
    const long long base = whence == SEEK_SET   ? 0
                           : whence == SEEK_CUR ? (long long)m->at
                                                : (long long)m->bytes.size();
    if (base + offset < 0 || base + offset > (long long)m->bytes.size())
        return -1;
    m->at = std::size_t(base + offset);
    return base + offset;
}

} // namespace testing_support
