// What a WAV file's metadata chunks say: LIST/INFO text, Broadcast Wave's bext, cue points and
// their adtl labels, notes and regions, the sampler's smpl, inst, acid, PEAK and fact. Text is
// held as the chunk holds it, up to its first zero byte; a field that a chunk is too short to
// hold is left out, and a count that the chunk cannot hold is cut to what it holds. Of each
// kind of entry the first 4096 are kept, of each chunk its first MiB, 2 MiB in all.
//
// Example (a complete program):
//
//     #include <wavetools/description.hpp>
//
//     #include <cstdio>
//
//     // The cue points of a file, with their labels.
//     int main(int argc, char** argv)
//     {
//         wavetools::description d;
//         if (wavetools::describe(argc > 1 ? argv[1] : "take.wav", d))
//             return 2;
//         for (const wavetools::cue_point& cue : d.metadata.cues)
//             std::printf("%u at frame %u: %s\n", unsigned(cue.id), unsigned(cue.frame),
//                         cue.label ? cue.label->c_str() : "");
//         if (d.metadata.bext)
//             std::printf("originator: %s\n", d.metadata.bext->originator.c_str());
//         return 0;
//     }
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wavetools
{

struct info_entry {
    char id[5];
    std::string text;
};

struct bext_fields {
    std::string description;
    std::string originator;
    std::string originator_reference;
    std::string origination_date;
    std::string origination_time;
    std::optional<std::uint64_t> time_reference; // in samples
    std::optional<std::uint16_t> version;
    std::string umid; // lower-case hex, empty where all zero
    // Version 2 on, in hundredths; unset where the field holds 0x7FFF, not measured.
    std::optional<std::int16_t> loudness_value;
    std::optional<std::int16_t> loudness_range;
    std::optional<std::int16_t> max_true_peak_level;
    std::optional<std::int16_t> max_momentary_loudness;
    std::optional<std::int16_t> max_short_term_loudness;
    std::vector<std::string> coding_history; // a line each
};

struct cue_point {
    std::uint32_t id = 0;
    std::uint32_t frame = 0;
    std::optional<std::string> label; // adtl labl
    std::optional<std::string> note;  // adtl note
};

struct cue_region { // adtl ltxt
    std::uint32_t id = 0;
    std::optional<std::uint32_t> frame; // of the cue point it names, where there is one
    std::uint32_t length = 0;
    char purpose[5] = {};
    std::string text;
};

struct sampler_loop {
    std::uint32_t id = 0;
    std::uint32_t type = 0; // 0 forward, 1 alternating, 2 backward
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t fraction = 0;
    std::uint32_t play_count = 0; // 0: for ever
};

struct sampler_fields {
    std::uint32_t unity_note = 0;
    std::uint32_t pitch_fraction = 0;
    std::uint32_t period_ns = 0;
    std::uint32_t loops_declared = 0;
    std::vector<sampler_loop> loops; // those the chunk holds
};

struct instrument_fields {
    std::uint8_t unshifted_note = 0;
    std::int8_t fine_tune_cents = 0;
    std::int8_t gain_db = 0;
    std::uint8_t low_note = 0;
    std::uint8_t high_note = 0;
    std::uint8_t low_velocity = 0;
    std::uint8_t high_velocity = 0;
};

struct acid_fields {
    bool one_shot = false;
    std::optional<std::uint16_t> root_note; // where its flag says it is set
    std::uint32_t beats = 0;
    std::uint16_t meter_denominator = 0;
    std::uint16_t meter_numerator = 0;
    float tempo = 0;
};

struct peak_entry {
    std::uint32_t channel = 0;
    float value = 0;
    std::uint32_t frame = 0;
};

struct peak_fields {
    std::uint32_t version = 0;
    std::vector<peak_entry> peaks; // a channel each, those the chunk holds
};

struct metadata {
    std::optional<std::uint32_t> fact_frames;
    std::vector<info_entry> info; // in file order
    std::optional<bext_fields> bext;
    std::vector<cue_point> cues;
    std::vector<cue_region> regions;
    std::optional<sampler_fields> sampler;
    std::optional<instrument_fields> instrument;
    std::optional<acid_fields> acid;
    std::optional<peak_fields> peak;
};

} // namespace wavetools
