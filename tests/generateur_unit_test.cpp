/*
 * Checks the sound generator's building blocks against hand-listed values, and its windowed
 * renderer against simple reference renderers. For the renderer, a score goes through place_note
 * into a note list, plan_piece turns that list into a plan, and render_piece writes it through a
 * writer into memory. The references add the same notes into one array as long as the piece, in
 * score order, and the two results must agree exactly. Tone tests come first because the
 * comparison rests on a sample depending only on its absolute index, which lets a note be cut
 * anywhere without changing its phase.
 */
#include "classic/wave_stuff.h"
#include "generateur.h"
#include "mix.h"
#include "render.h"
#include "score_check.h"
#include "settings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using testing_support::slice;

namespace
{

// Returns `size` samples preset to `initial`, with `count` samples of the tone added from index
// `start`. Only a bare pointer reaches generer_note, so start + count must not exceed size.
std::vector<float> tone(std::int32_t frequency, std::int32_t count, std::int32_t start,
                        std::size_t size, float initial = 0.0f)
{
    std::vector<float> samples(size, initial);
    generer_note(44100, frequency, count, samples.data(), start);
    return samples;
}

} // namespace

// The size of `first` also sets how many samples are rendered, and `name` becomes part of the
// test's name, so it must be unique and hold only characters GoogleTest accepts.
struct tone_case {
    const char* name;
    std::int32_t frequency;
    std::int32_t start;
    std::vector<float> first; // values from index start on
};

// Instantiated tests register with a prefix, as Values/ToneGenerator, so the plain TESTs of the
// same suite name do not clash with this fixture.
class ToneGenerator : public ::testing::TestWithParam<tone_case>
{
};

TEST_P(ToneGenerator, PhaseComesFromTheAbsoluteIndex)
{
    const tone_case c = GetParam();
    const auto samples = tone(c.frequency, std::int32_t(c.first.size()), c.start,
                              std::size_t(c.start) + c.first.size());
    EXPECT_EQ(slice(samples, std::size_t(c.start), c.first.size()), c.first);
}

// Values are truncated toward zero: sample 1 of 440 Hz is 32767 * sin(2 pi * 440 / 44100), about
// 2052.8, giving 2052, and -2052 when inverted. Index 22050 lies exactly 220 periods in, so the
// values repeat those from 0. At 11025 Hz a period is four samples and hits the peaks; at 22050 Hz
// each sample falls on a zero crossing.
INSTANTIATE_TEST_SUITE_P(
    Values, ToneGenerator,
    ::testing::Values(
        tone_case{"A440", 440, 0, {0, 2052, 4097, 6126, 8130, 10103, 12036, 13921}},
        tone_case{"A440WholePeriodsIn", 440, 22050, {0, 2052, 4097, 6126}},
        tone_case{"Hz100MidPeriod", 100, 110, {32766, 32765, 32756, 32741}},
        tone_case{"QuarterRateFullScale", 11025, 0, {0, 32767, 0, -32767, 0, 32767, 0, -32767}},
        tone_case{"HalfRateSilent", 22050, 0, {0, 0, 0, 0, 0, 0}},
        tone_case{"NegativeInverts", -440, 0, {0, -2052, -4097, -6126}},
        tone_case{"A660", 660, 0, {0, 3076, 6126, 9121, 12036, 14844}}),
    [](const auto& info) { return std::string(info.param.name); });

// The wave repeats every 2205 samples, an odd number, so no sample lands exactly on a quarter
// period. The nearest gives about 32766.99, which truncates to 32766.
TEST(ToneGenerator, OneSecondOf440StaysWithin32766)
{
    const auto samples = tone(440, 44100, 0, 44100);
    EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 32766.0f);
    EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), -32766.0f);
}

TEST(ToneGenerator, AddsOntoWhatTheArrayHolds)
{
    auto samples = tone(440, 2, 0, 2, 1000.0f);
    EXPECT_EQ(samples[1], 3052.0f);

    // Each tone is truncated before it is added: 2052 + 3076 = 5128, whereas truncating the exact
    // sum, about 5129.5, would give 5129.
    samples = tone(440, 6, 0, 6);
    generer_note(44100, 660, 6, samples.data(), 0);
    EXPECT_EQ(samples, (std::vector<float>{0, 5128, 10223, 15247, 20166, 24947}));
}

TEST(ToneGenerator, RendersNothingOutsideItsRun)
{
    const std::vector<float> before{5, -3, 7, 1000};
    for (const auto& [frequency, count] : {std::pair{440, 0}, {440, -3}, {0, 4}}) {
        auto samples = before;
        generer_note(44100, frequency, count, samples.data(), 0);
        EXPECT_EQ(samples, before) << frequency << " Hz, count " << count;
    }
    // Two samples from index 1 fill indices 1 and 2, so the neighbours on both sides must keep
    // their preset value.
    auto samples = tone(440, 2, 1, 4, 0.5f);
    EXPECT_EQ(samples[0], 0.5f);
    EXPECT_EQ(samples[3], 0.5f);
}

struct size_case {
    double bpm;
    float beat_length;
    // Samples per beat before truncation. The totals derive from this product, not from the whole
    // number: at 110 bpm, 24054.546875 * 16 truncates to 384872, while 24054 * 16 would be 384864.
    float per_beat;
    std::int32_t samples_per_beat;
    std::int32_t total; // 16 beats
    std::int32_t total_silence;
};

class PieceSizes : public ::testing::TestWithParam<size_case>
{
};

// The float comparisons are exact on purpose: computing in double would shift results such as
// 26460.001953125 at 100 bpm, which is 26460 in exact arithmetic.
TEST_P(PieceSizes, FollowTheSinglePrecisionSteps)
{
    const size_case c = GetParam();
    const float beat = beat_length(c.bpm);
    EXPECT_EQ(beat, c.beat_length);
    const piece_sizes plain = size_piece(beat, 16, false);
    EXPECT_EQ(plain.per_beat_product, c.per_beat);
    EXPECT_EQ(plain.samples_per_beat, c.samples_per_beat);
    ASSERT_TRUE(plain.fits);
    EXPECT_EQ(plain.total_length, c.total);
    // Silence mode allocates one extra beat for every eight, so 16 beats become 18 and the total
    // grows with them.
    const piece_sizes silent = size_piece(beat, 16, true);
    EXPECT_EQ(silent.beats_to_allocate, 18);
    EXPECT_EQ(silent.total_length, c.total_silence);
}

INSTANTIATE_TEST_SUITE_P(
    Tempos, PieceSizes,
    ::testing::Values(
        size_case{60, 1.0f, 44100.0f, 44100, 705600, 793800},
        size_case{96, 0.625f, 27562.5f, 27562, 441000, 496125},
        size_case{98, 0.612244904041290283203125f, 27000.0f, 27000, 432000, 486000},
        size_case{100, 0.60000002384185791015625f, 26460.001953125f, 26460, 423360, 476280},
        size_case{110, 0.545454561710357666015625f, 24054.546875f, 24054, 384872, 432981},
        size_case{120, 0.5f, 22050.0f, 22050, 352800, 396900}),
    [](const auto& info) { return "Bpm" + std::to_string(int(info.param.bpm)); });

TEST(PieceSizes, SilenceModeRoundsTheGapsUp)
{
    // A started group of eight counts as a whole one: 15 beats need 15 + 2 = 17, 7 need 8, and 0
    // need none.
    for (const auto& [beats, allocated] : {std::pair{16, 18}, {15, 17}, {7, 8}, {8, 9}, {0, 0}})
        EXPECT_EQ(size_piece(0.5f, beats, true).beats_to_allocate, allocated) << beats;
    EXPECT_EQ(size_piece(beat_length(90.5), 1, false).samples_per_beat, 29237);
}

TEST(PieceSizes, TellsWhenThePieceDoesNotFit)
{
    EXPECT_FALSE(size_piece(0.5f, -1, false).fits);
    EXPECT_FALSE(size_piece(0.5f, 2147483647, false).fits);
    // 60 / 1e-30 is still finite as a float, but the sample count is far beyond 32 bits.
    EXPECT_FALSE(size_piece(beat_length(1e-30), 1, false).fits);
    // Here the beat overflows to infinity. Infinity times zero beats would be NaN, so an empty
    // piece has to come out as length 0 and still fit.
    const piece_sizes empty = size_piece(beat_length(1e-300), 0, true);
    EXPECT_TRUE(empty.fits);
    EXPECT_EQ(empty.total_length, 0);
    EXPECT_EQ(empty.samples_per_beat, 2147483647); // infinite beat, saturated
    // The opposite extreme: a beat so short that even 1000 of them truncate to zero samples, which
    // counts as fitting.
    EXPECT_TRUE(size_piece(beat_length(1e30), 1000, false).fits);
    EXPECT_EQ(size_piece(beat_length(1e30), 1000, false).total_length, 0);
}

// `capacity` counts list slots including the closing null, and doubles from 2: three fields fit in
// 4 slots, but four fields need 8.
struct split_case {
    std::string text;
    std::vector<std::string> fields;
    std::size_t capacity;
};

class FieldSplitter : public ::testing::TestWithParam<split_case>
{
};

TEST_P(FieldSplitter, DropsEmptyFieldsAndDoublesItsList)
{
    const split_case c = GetParam();
    // str_split takes writable text, and the fields point into it, so this copy has to outlive
    // every use of the result.
    std::string text = c.text;
    const split_fields result = str_split(text.data(), ":");
    // Text without any non-empty field yields a null list, not a list holding only the closing
    // null.
    if (c.fields.empty()) {
        EXPECT_EQ(result.list, nullptr);
        return;
    }
    ASSERT_NE(result.list, nullptr);
    EXPECT_EQ(result.capacity, c.capacity);
    std::vector<std::string> got;
    for (std::size_t i = 0; result.list[i] != nullptr; ++i) {
        got.emplace_back(result.list[i]);
        // Fields point into the caller's text.
        EXPECT_GE(result.list[i], text.data());
        // The bound is strict because a field is never empty, so its first character lies before
        // the end of the text.
        EXPECT_LT(result.list[i], text.data() + text.size());
    }
    EXPECT_EQ(got, c.fields);
}

INSTANTIATE_TEST_SUITE_P(Cases, FieldSplitter,
                         ::testing::Values(split_case{"a::b:", {"a", "b"}, 4},
                                           split_case{"abc", {"abc"}, 2}, split_case{"::", {}, 0},
                                           split_case{"", {}, 0},
                                           split_case{":440:2", {"440", "2"}, 4},
                                           split_case{"1:2:3:4", {"1", "2", "3", "4"}, 8},
                                           split_case{"1:2:3", {"1", "2", "3"}, 4}),
                         [](const auto& info) {
                             // The text with each colon as x: "a::b:" is Text_axxbx.
                             std::string name = "Text_";
                             // GoogleTest names may not contain colons, and the empty text needs a
                             // suffix of its own.
                             for (const char c : info.param.text)
                                 name += c == ':' ? 'x' : c;
                             return name + (info.param.text.empty() ? "empty" : "");
                         });

// The second argument is a set of separators, not one separator string: ",;" splits at either
// character.
TEST(FieldSplitter, SplitsAtEveryCharacterOfTheSetAndRejectsNull)
{
    std::string text = "a,b;c";
    const split_fields result = str_split(text.data(), ",;");
    ASSERT_NE(result.list, nullptr);
    EXPECT_STREQ(result.list[0], "a");
    EXPECT_STREQ(result.list[1], "b");
    EXPECT_STREQ(result.list[2], "c");
    EXPECT_EQ(result.list[3], nullptr);
    EXPECT_EQ(str_split(nullptr, ":").list, nullptr);
    EXPECT_EQ(str_split(text.data(), nullptr).list, nullptr);
}

namespace
{

// Start and length are in samples. Start may be negative and the end may pass the piece; frequency
// 0 is a rest and a negative one inverts the wave.
struct score_note {
    std::int32_t frequency;
    std::int64_t start;
    std::int64_t length;
};

// Runs `write` on an in-memory stream and returns the bytes. `write` must leave the stream open,
// since it is closed here.
std::string captured(const std::function<bool(std::FILE*)>& write)
{
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    EXPECT_TRUE(write(out));
    // open_memstream guarantees `data` and `size` only after a flush or close, so closing comes
    // before the copy. The buffer then belongs to the caller and is released with free.
    std::fclose(out);
    std::string bytes(data, size);
    std::free(data);
    return bytes;
}

// The piece as one array of its whole length, every note added in score order, then written.
std::string whole_array_render(const std::vector<score_note>& score, std::int32_t length)
{
    // At least one element, so that data() points at real storage even for a piece of length 0.
    std::vector<float> samples(std::size_t(std::max(length, 1)), 0.0f);
    for (const score_note& n : score) {
        // Cuts the note to the piece: start -5000 with length 7000 becomes indices 0 to 1999. The
        // phase follows the absolute index, so the remaining samples are unchanged.
        const std::int64_t lo = std::max<std::int64_t>(n.start, 0);
        const std::int64_t hi = std::min<std::int64_t>(n.start + n.length, length);
        if (lo < hi)
            generer_note(44100, n.frequency, std::int32_t(hi - lo), samples.data(),
                         std::int32_t(lo));
    }
    return captured([&](std::FILE* out) {
        return write_wave_stream(out, samples.data(), length, 44100, 16) == wave_write_ok;
    });
}

// Takes the notes in score order and reports through `dropped` how many note samples fell outside
// the piece.
std::string windowed_render(const std::vector<score_note>& score, std::int32_t length,
                            std::int64_t& dropped)
{
    note_list list;
    list.piece_length = length;
    for (const score_note& n : score)
        EXPECT_TRUE(place_note(list, n.frequency, n.start, n.length));
    dropped = list.dropped;
    render_plan plan;
    EXPECT_TRUE(plan_piece(list, plan));
    return captured([&](std::FILE* out) {
        wavetools::writer_options format;
        format.frames = std::uint64_t(length);
        wavetools::writer w = wavetools::writer::create_file(out, format);
        return render_piece(list, plan, sample_settings{}, w) && w.finish();
    });
}

struct window_case {
    const char* name;
    std::int32_t length;
    std::vector<score_note> score;
    std::int64_t dropped;
};

// Both parameterised tests of this fixture run on every case, once as 16-bit tones and once as
// faded 24-bit sines.
class WindowedRenderer : public ::testing::TestWithParam<window_case>
{
};

} // namespace

TEST_P(WindowedRenderer, WritesWhatTheWholeArrayWould)
{
    const window_case& c = GetParam();
    // Starts at a value no case expects, so a count that was never stored would show.
    std::int64_t dropped = -1;
    const std::string windowed = windowed_render(c.score, c.length, dropped);
    EXPECT_TRUE(windowed == whole_array_render(c.score, c.length));
    // A 44-byte header, then two bytes for each mono sample.
    EXPECT_EQ(windowed.size(), 44u + 2u * std::size_t(c.length));
    EXPECT_EQ(dropped, c.dropped);
}

namespace
{

// The piece made of plain sines as one array of doubles, each note whole: amplitude x its fade
// x its sines, in score order; then rounded to 24-bit steps.
std::vector<std::int32_t> whole_plain_render(const std::vector<score_note>& score,
                                             std::int32_t length, const sample_settings& settings)
{
    std::vector<double> sum(std::size_t(std::max(length, 1)), 0.0);
    for (const score_note& n : score) {
        const std::int64_t lo = std::max<std::int64_t>(n.start, 0);
        const std::int64_t hi = std::min<std::int64_t>(n.start + n.length, length);
        if (lo >= hi || n.frequency == 0)
            continue;
        // The length after cutting is what fade_gain receives, so a note cut by the piece's edge
        // fades at the cut, not at its original end.
        const auto count = std::int32_t(hi - lo);
        std::vector<double> sines(static_cast<std::size_t>(count));
        note_sines(settings.rate, n.frequency, std::int32_t(lo), count, sines.data());
        for (std::int32_t j = 0; j < count; ++j)
            sum[std::size_t(lo + j)] +=
                settings.amplitude * fade_gain(j, count, settings.fade) * sines[std::size_t(j)];
    }
    std::vector<std::int32_t> steps;
    // Clamping waits until all notes are added. Many voices together go far past the 24-bit range
    // and partly cancel again, so clamping along the way would change the result.
    for (std::int32_t i = 0; i < length; ++i)
        steps.push_back(
            std::int32_t(std::nearbyint(std::clamp(sum[std::size_t(i)], -8388608.0, 8388607.0))));
    return steps;
}

// Renders through the windowed path on `threads` threads and decodes the 24-bit samples back to
// integers for comparison with whole_plain_render.
std::vector<std::int32_t> windowed_plain_render(const std::vector<score_note>& score,
                                                std::int32_t length,
                                                const sample_settings& settings,
                                                std::size_t threads)
{
    note_list list;
    list.piece_length = length;
    for (const score_note& n : score)
        EXPECT_TRUE(place_note(list, n.frequency, n.start, n.length));
    render_plan plan;
    EXPECT_TRUE(plan_piece(list, plan));
    const std::string bytes = captured([&](std::FILE* out) {
        wavetools::writer_options format;
        format.format = settings.format;
        format.frames = std::uint64_t(length);
        wavetools::writer w = wavetools::writer::create_file(out, format);
        return render_piece(list, plan, settings, w, threads) && w.finish();
    });
    std::vector<std::int32_t> steps;
    // Counting back from the end avoids depending on the header's size. It needs the samples to be
    // the last bytes: RIFF pads a chunk of odd size, so the lengths of the cases, all even, matter
    // here.
    const std::size_t data = bytes.size() - 3 * std::size_t(length);
    for (std::size_t i = data; i + 3 <= bytes.size(); i += 3) {
        // Going through uint8_t first keeps a byte of 0x80 or more from being sign-extended into
        // the higher bits.
        const auto b = [&](std::size_t k) { return std::uint32_t(std::uint8_t(bytes[i + k])); };
        const std::uint32_t v = b(0) | b(1) << 8 | b(2) << 16;
        // Moves the sign bit 23 up to bit 31 and shifts back arithmetically: bytes FF FF FF become
        // 0xFFFFFF00, which is -256, and then -1.
        steps.push_back(std::int32_t(v << 8) >> 8);
    }
    return steps;
}

} // namespace

TEST_P(WindowedRenderer, MakesPlainSinesAndFadesAsOneArrayWould)
{
    // 24-bit notes at -3 dBFS with fades of 150 samples: fades that straddle the edges of the
    // windows, notes shorter than two fades, notes cut at the piece's ends; on one thread and
    // on three.
    const window_case& c = GetParam();
    sample_settings settings;
    settings.format = wavetools::sample_format::pcm_24;
    // Decibels to a linear factor: 10^(-3/20) is about 0.708, so the peak is near 5.94 million
    // steps.
    settings.amplitude = 8388607.0 * std::pow(10.0, -3.0 / 20.0);
    settings.fade = 150;
    // One reference serves both thread counts, so splitting the work must not alter even the last
    // step of a sample.
    const std::vector<std::int32_t> whole = whole_plain_render(c.score, c.length, settings);
    EXPECT_EQ(windowed_plain_render(c.score, c.length, settings, 1), whole);
    EXPECT_EQ(windowed_plain_render(c.score, c.length, settings, 3), whole);
}

std::vector<score_note> many_voices()
{
    // 600 voices of the same tone and its inverse, their notes cut at different places: sums
    // past 2^24, whose rounding depends on the order of the additions.
    std::vector<score_note> score;
    for (std::int32_t v = 0; v < 600; ++v) {
        // The cut runs from 1000 to 23163, so both notes of a voice have a positive length and
        // together cover all 30000 samples without a gap.
        const std::int64_t cut = 1000 + 37 * v;
        const std::int32_t f = v < 300 ? 440 : -440;
        score.push_back({f, 0, cut});
        score.push_back({f, cut, 30000 - cut});
    }
    score.push_back({660, 0, 30000});
    return score;
}

// The last number of each case is the samples lost outside the piece. In past_both_ends the first
// note loses 5000 before the start, the second 4000 after the end, and the third 100 + 9900.
// Positions such as 4095, 4096 and 8191 put notes right beside or across multiples of 4096.
INSTANTIATE_TEST_SUITE_P(
    Pieces, WindowedRenderer,
    ::testing::Values(
        window_case{"empty", 0, {{440, 0, 100}}, 100},
        window_case{"shorter_than_a_window", 100, {{440, 0, 60}, {660, 50, 80}}, 30},
        window_case{"boundary_inside_a_note", 9000, {{440, 4000, 200}, {550, 8191, 2}}, 0},
        window_case{
            "notes_shorter_than_a_window", 5000, {{440, 3, 1}, {880, 4095, 1}, {330, 4096, 7}}, 0},
        window_case{"later_notes_first_in_time",
                    12000,
                    {{440, 6000, 6000}, {660, 0, 9000}, {880, 100, 50}, {0, 0, 12000}},
                    0},
        window_case{"past_both_ends",
                    10000,
                    {{440, -5000, 7000}, {660, 9000, 5000}, {880, -100, 20000}},
                    5000 + 4000 + 10000},
        window_case{"hundreds_of_voices", 30000, many_voices(), 0}),
    [](const ::testing::TestParamInfo<window_case>& info) { return std::string(info.param.name); });

TEST(SampleOptions, AFadeIsTheNearestWholeNumberOfSamples)
{
    // 5 ms at 44.1 kHz are 220.5 samples: 221, rounded half away from zero, not truncated.
    struct fade_case {
        // A null rate leaves the option unset, and the expected values then follow from 44100 Hz.
        const char* rate;
        const char* ms;
        std::int32_t samples;
    };
    // The cases sit on both sides of a half: 0.011 ms is 0.485 samples and gives 0, 0.0114 ms is
    // 0.503 and gives 1. A huge time saturates at the largest 32-bit value instead of overflowing.
    for (const fade_case c :
         {fade_case{nullptr, "5", 221}, fade_case{"8000", "5", 40}, fade_case{"22051", "2.5", 55},
          fade_case{nullptr, "0.011", 0}, fade_case{nullptr, "0.0114", 1},
          fade_case{nullptr, "1e300", 2147483647}}) {
        sample_options given;
        given.rate = c.rate;
        given.fade = c.ms;
        sample_settings settings;
        ASSERT_TRUE(read_sample_options(given, settings)) << c.ms;
        EXPECT_EQ(settings.fade, c.samples) << c.ms << " ms at " << (c.rate ? c.rate : "44100");
    }
}

TEST(ScoreCheck, NumbersAreInRangeUpTo32BitsWhateverTheirLeadingZeros)
{
    // Looks for the one message, so other complaints about the same line do not count.
    const auto out_of_range = [](const std::string& line) {
        for (const std::string& p : note_problems(line))
            if (p.find("out of range") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_FALSE(out_of_range("0:2147483647"));
    EXPECT_FALSE(out_of_range("0:-2147483648"));
    // Thirteen digits but a value in range, so counting digits is not enough to decide.
    EXPECT_FALSE(out_of_range("0:0002147483647"));
    EXPECT_TRUE(out_of_range("0:2147483648"));
    EXPECT_TRUE(out_of_range("0:-2147483649"));
    // Without a colon the number stands in the frequency field, which has the same limit as the
    // field after the colon.
    EXPECT_TRUE(out_of_range("2147483648"));
    EXPECT_TRUE(beat_count_problems("2147483647").empty());
    EXPECT_FALSE(beat_count_problems("2147483648").empty());
}
