// Rendering a piece window by window: the notes of the score first, then the samples of each
// stretch of the piece, written as they are made.
#pragma once

#include "wavetools/writer.hpp"

#include <optional>

#include <cstdlib>
#include <memory>

#include <cstddef>
#include <cstdint>
#include <limits>

// a + b, saturated at the ends of the signed 64-bit range: positions in the score are sums of
// durations of any size.
inline std::int64_t saturating_add(std::int64_t a, std::int64_t b)
{
    constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    if (b > 0 && a > highest - b)
        return highest;
    if (b < 0 && a < lowest - b)
        return lowest;
    return a + b;
}

// Arrays that grow by realloc, freed with free.
struct array_free {
    void operator()(void* p) const { std::free(p); }
};

// A note's run inside the piece. Rests take no room: they add nothing.
struct placed_note {
    std::int32_t start;
    std::int32_t count;
    std::int32_t frequency;
};

// The notes in score order, and the samples that fell outside the piece.
struct note_list {
    std::unique_ptr<placed_note[], array_free> notes;
    std::size_t count = 0;
    std::size_t capacity = 0;
    std::int32_t piece_length = 0;
    std::int64_t dropped = 0;
};

// A tone of `length` samples from `start` (both as the score's sums give them, any value):
// keeps the part inside the piece and counts the rest. False when the list cannot grow.
bool place_note(note_list& list, std::int32_t frequency, std::int64_t start, std::int64_t length);

using note_indices = std::unique_ptr<std::uint32_t[], array_free>;

// What the rendering needs besides the notes, allocated before anything is written: the notes
// by start, each start's in score order.
struct render_plan {
    note_indices by_start;
};

// False when memory runs out.
bool plan_piece(const note_list& list, render_plan& plan);

// How the samples of a piece are made, and the format they are written in.
struct sample_settings {
    double rate = 44100; // a whole number of Hz
    wavetools::sample_format format = wavetools::sample_format::pcm_16;
    // The encoding the file is written in, where it is not `format`: one of the 16-bit
    // values, which are made as format's (16-bit PCM) and encoded by the writer.
    std::optional<wavetools::sample_format> encoding;
    wavetools::metadata metadata; // the INFO tags
    double amplitude = 32767;     // a note's peak in the format's steps; 1.0 is full scale in float
    std::int32_t fade = 0;        // samples of each note's fade-in, and of its fade-out
};

// Renders the piece a window at a time: each window's samples are the sums, in score order, of
// every note that overlaps it, exactly as one array of the whole piece would hold them. The
// windows are rendered in stretches of 256 Ki samples on `threads` threads (1: on this one)
// and go to the writer in order, whose error tells whether the writing went well; after a
// failed write, nothing more is written. The writer is made for settings.format. False when
// memory ran out for the notes sounding in a stretch, which stops the writing too.
bool render_piece(const note_list& list, render_plan& plan, const sample_settings& settings,
                  wavetools::writer& out, std::size_t threads = 1);

// The 16-bit value of each sample: truncated toward zero, saturated at -32768 and 32767; not a
// number gives 0.
void to_pcm16(const float* samples, std::size_t n, std::int16_t* values);
