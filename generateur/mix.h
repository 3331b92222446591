// Mixing a window of the piece: the samples of every note that sounds in it, summed in score
// order and converted to the values the writer takes.
#pragma once

#include "render.h"

#include <cstdint>
#include <vector>

// Samples mixed together: 16 KiB of floats, which stay in cache while every note of the window
// is added and the window is converted.
constexpr std::int32_t mix_window = 4096;

// 16-bit notes at full scale without fades are made as they always were, so that their files
// stay the same: each note's tone truncated toward zero, the tones summed in single precision,
// the sum truncated. Every other setting sums amplitude x fade x sine in double precision and
// rounds the sum to the nearest step (integers, saturated at the format's ends) or to float
// (not limited to full scale).
bool truncated_tones(const sample_settings& settings);

// A note's gain at `offset` samples into its `count`: a raised cosine, 0.5 - 0.5 cos(pi j / F),
// over the first and the last F samples (j counted from the note's edge), F being `fade` or
// half the note, whichever is less; 1 between.
double fade_gain(std::int32_t offset, std::int32_t count, std::int32_t fade);

// The window [w0, w1) (at most mix_window samples) of the notes `sounding` (indices into the
// list, in score order), made as truncated tones into 16-bit values.
void mix_truncated(const note_list& list, const std::vector<std::uint32_t>& sounding,
                   const sample_settings& settings, std::int64_t w0, std::int64_t w1,
                   std::int16_t* values);

// The same window made of plain sines: into an integer format's steps, left-justified in 32 bits
// as the writer takes them, or into floats.
void mix_plain(const note_list& list, const std::vector<std::uint32_t>& sounding,
               const sample_settings& settings, std::int64_t w0, std::int64_t w1,
               std::int32_t* values);
void mix_plain(const note_list& list, const std::vector<std::uint32_t>& sounding,
               const sample_settings& settings, std::int64_t w0, std::int64_t w1, float* values);
