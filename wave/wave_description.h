// What a WAV input says about itself, walked whole without a question.
#pragma once

#include "array_reader.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A chunk as its header gives it: the tag, the size it declares, the offset of its tag.
struct wave_chunk {
    char tag[5];
    std::uint64_t size;
    std::uint64_t offset;
};

// What a WAV input holds, as its header says and as a dump would read it.
struct wave_description {
    const char* container = "RIFF"; // or RF64, BW64
    std::uint16_t audio_format = 0;
    bool extensible = false;      // WAVE_FORMAT_EXTENSIBLE, whose GUID names
    std::uint16_t sub_format = 0; // the sub-format; else audio_format
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    std::uint16_t block = 0;
    std::uint32_t byte_rate = 0;
    std::uint32_t expected_byte_rate = 0; // rate x block, in 32 bits
    bool byte_rate_fixed = false;         // the format decoded frame by frame: its byte rate
                                          // must be that product
    std::string refusal;                  // why the samples cannot be decoded; empty if they can
    bool frames_known = false;            // where they can: the frames of a dump
    std::uint64_t frames = 0;
    std::uint64_t frames_held = 0;     // fewer than frames in a regular file cut short
    std::vector<wave_chunk> chunks;    // in file order, those after the data too where it ends:
                                       // a thousand at most, and the data chunk
    std::uint64_t chunks_unlisted = 0; // those past the thousand
};

// Walks the whole input without a question: its header, its data (read to the end in a
// stream, to count the frames), and the chunks after the data. False, with the reader's
// message, when the header cannot be walked.
bool describe_wave(std::FILE* in, wave_input input, wave_description& d);
