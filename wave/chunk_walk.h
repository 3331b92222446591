// The walk through a WAV file's chunks, from the RIFF tag to the size of the sample data.
#pragma once

#include "codecs.h"

#include <cstdint>
#include <cstdio>

struct wave_header {
    std::uint32_t file_size = 0;
    std::uint32_t offset = 0; // the fmt chunk's size
    std::int16_t audio_format = 0;
    std::int16_t channels = 0;
    std::int32_t rate = 0;
    std::int32_t byte_rate = 0;
    std::int16_t block = 0;
    std::int16_t bits = 0;
    const codec* encoding = nullptr; // set once the fmt chunk has passed its checks
    bool rf64 = false;               // an RF64 or BW64 file: its ds64 chunk holds the sizes
    bool has_ds64_size = false;
    std::uint64_t ds64_data_size = 0;
    std::uint64_t data_size = 0;
    bool data_to_end = false; // DataSize 0xFFFFFFFF with nothing to replace it: read to the end
};

// Reads the header from the RIFF tag to DataSize, skipping metadata chunks, and checks the
// fmt chunk as soon as it is read (format, block size, width, channel). On any failure it
// writes its message on standard error and returns false.
bool walk_to_data(std::FILE* in, std::FILE* answers, std::int32_t canal, std::int32_t verbose,
                  wave_header& h);

// Reads one integer from the answers: only 1 goes on. No answers, or none left, stops.
bool user_goes_on(std::FILE* answers);
