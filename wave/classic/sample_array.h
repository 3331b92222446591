// The values of one channel, held in a type that keeps every one of them exact.
#pragma once

#include "wavetools/values.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

// A sample array: one value per frame of one channel, in the units of the file's samples,
// held in a type that keeps every value exact: integer samples of 8 to 32 bits as int32 (8-bit
// ones unsigned, 0 to 255; mu-law and A-law as their 16-bit linear values), 64-bit ones as
// int64, 32-bit float samples as float, 64-bit ones as double.
using sample_type = wavetools::value_type;

struct sample_array_free {
    void operator()(void* p) const { std::free(p); }
};

struct sample_array {
    sample_type type = sample_type::int32;
    std::unique_ptr<void, sample_array_free> values;

    explicit operator bool() const { return values != nullptr; }
    const std::int32_t* ints() const { return static_cast<const std::int32_t*>(values.get()); }
    const float* floats() const { return static_cast<const float*>(values.get()); }
    const double* doubles() const { return static_cast<const double*>(values.get()); }
    const std::int64_t* longs() const { return static_cast<const std::int64_t*>(values.get()); }
    // Value i whatever the type; a double holds each of them exactly, but for 64-bit integers
    // beyond 2^53 (longs() has those).
    double at(std::size_t i) const
    {
        switch (type) {
        case sample_type::float32:
            return floats()[i];
        case sample_type::float64:
            return doubles()[i];
        case sample_type::int64:
            return static_cast<double>(longs()[i]);
        default:
            return ints()[i];
        }
    }
};
