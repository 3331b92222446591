// generateur run as a user runs it: real files in a scratch folder, exit statuses, messages.
#include "generateur.h"
#include "output_replacement.h"
#include "test_support.h"
#include "wavetools/reader.hpp"
#include "wavetools/writer.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace testing_support;

namespace
{

// The executable under test, started as a separate process. Its path is apart from the argv[0]
// that a run passes, so the tests can choose the name the program sees: the usage text repeats
// that name, while error messages begin with a fixed "generateur:".
const std::string program = GENERATEUR_PATH;

// What one run of the program left behind: its status and messages, the raw bytes of the output
// for header and size checks, and the decoded samples. Samples are kept as float because
// expected_tone gives float; a 16-bit value converts exactly, so == is a valid comparison.
struct render_result {
    run_result run;
    std::vector<unsigned char> file;
    std::vector<float> samples; // the file's samples, as values
};

// Gives a test its own scratch folder and one score and one output path inside it. A test either
// calls render, or writes the score and calls run itself when it needs other options, a limit or a
// file that is already there.
class Generateur : public ::testing::Test
{
  protected:
    // Must stay declared before score and wav: members are initialised in declaration order, and
    // both paths are made from dir.
    scratch_dir dir;
    std::string score = dir.path("score.txt").string();
    std::string wav = dir.path("out.wav").string();

    // Writes the score, runs the program with its arguments in the order score, output, bpm,
    // silence, then reads the output back. It does not check the status. Calls in one test share
    // the same two paths, so after a failed run the bytes of an earlier render may be what is
    // read; callers that care check run.status.
    render_result render(const std::string& text, const std::string& bpm,
                         const std::string& silence = "0")
    {
        write_text(score, text);
        render_result r;
        r.run = run(program, {"generateur", score, wav, bpm, silence});
        r.file = read_bytes(wav);
        for (std::int16_t s : pcm16_samples(r.file))
            r.samples.push_back(s);
        return r;
    }
};

// The values a tone of this frequency takes at indexes [from, from + n).
std::vector<float> expected_tone(std::int32_t frequency, std::size_t from, std::size_t n)
{
    // The buffer starts at index 0 of the piece, not at the note, because generer_note is given an
    // offset into it and the phase follows that offset. A note that starts at 44100 is thus
    // compared with the wave as it stands at 44100. Both from and n must fit in 32 bits.
    std::vector<float> v(from + n, 0.0f);
    generer_note(44100, frequency, std::int32_t(n), v.data(), std::int32_t(from));
    return {v.begin() + std::ptrdiff_t(from), v.end()};
}

std::vector<float> zeros(std::size_t n)
{
    return std::vector<float>(n, 0.0f);
}

} // namespace

namespace
{

// The usage text as the program names itself.
std::string usage(const std::string& name)
{
    // Compared to the byte with what the program prints, so a change to its usage text has to be
    // made here too. The seven blanks that open the second line put the second form of the command
    // under the first.
    return "Usage: " + name + " partition output.wav bpm silence\n       " + name +
           " -h | --help | --version\n"
           "Options, before partition: --rate HZ (44100), --bits 8|16|24|32 (16), --float "
           "(32-bit float),\n"
           "  --level DBFS (0: full scale), --fade MS (0), --strict (a score with mistakes "
           "fails, status 65),\n"
           "  --encoding mu-law|a-law|ima-adpcm|ms-adpcm|gsm (of 16-bit values; gsm: mono), "
           "--tag ID=TEXT (an INFO tag,\n"
           "  repeatable: --tag INAM=title --tag IART=artist --tag ICMT=comment).\n"
           "A partition - is read from standard input, an output.wav - is written on standard "
           "output;\n"
           "-- ends the options, before a score whose name begins with -. silence 1 leaves a "
           "gap after each note.\n"
           "See generateur(1).\n";
}

} // namespace

// Covers no argument at all, one argument too few, and "--" with nothing after it. Status 64 is
// EX_USAGE of sysexits.h; it is kept apart from the statuses for a bad score, tempo or write.
TEST_F(Generateur, UsageGoesToStandardErrorAsAUsageError)
{
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{"./gen"}, {"./gen", score, wav, "120"}, {"./gen", "--"}}) {
        const run_result r = run(program, argv);
        EXPECT_EQ(r.status, 64);
        EXPECT_EQ(r.err, usage("./gen"));
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(wav));
}

// Help that was asked for is a result, so it goes to standard output with status 0, whereas the
// same text after a mistake goes to standard error with 64.
TEST_F(Generateur, HelpAndVersionGoToStandardOutput)
{
    for (const char* flag : {"-h", "--help"}) {
        const run_result r = run(program, {"gen", flag});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, usage("gen"));
        EXPECT_EQ(r.err, "");
    }
    const run_result r = run(program, {"gen", "--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "generateur " WAVETOOLS_VERSION "\n");
}

TEST_F(Generateur, OptionsComeFirstAndDashDashEndsThem)
{
    write_text(score, "1\n440\n");
    // An unknown option is refused before anything is read or written.
    for (const char* option : {"-x", "--silence", "-hx"}) {
        const run_result r = run(program, {"gen", option, score, wav, "120", "1"});
        EXPECT_EQ(r.status, 64) << option;
        // Letters after one dash are read one by one: in "-hx" the h is known, so the complaint
        // names "-x", and the help is not printed. The other two words are reported whole.
        const std::string word = option[1] == 'h' ? "-x" : option;
        EXPECT_EQ(r.err, "generateur: unknown option " + word + "\n" + usage("gen")) << option;
        EXPECT_FALSE(std::filesystem::exists(wav)) << option;
    }
    // "--" reaches a score whose name begins with "-"; after the first argument every word is
    // one, "-1" included (a silence flag that is not 1: no gaps).
    const std::string dashed = dir.path("-s.txt").string();
    write_text(dir.path("-s.txt"), "1\n440\n");
    // The program runs from inside the scratch folder so that the score's name really begins with
    // a dash; a full path would begin with a slash and prove nothing. out.wav in that folder is
    // the same file as wav.
    const std::string in_folder =
        "cd '" + dir.path("").string() + "' && '" + program + "' -- -s.txt out.wav 120 -1";
    ASSERT_EQ(std::system(in_folder.c_str()), 0);
    const std::vector<unsigned char> from_dashed = read_bytes(wav);
    ASSERT_EQ(run(program, {"gen", score, wav, "120", "0"}).status, 0);
    // The two scores have the same text, so equal bytes show both that "--" reached the right file
    // and that a silence argument of -1 behaves as 0.
    EXPECT_EQ(from_dashed, read_bytes(wav));
}

TEST_F(Generateur, DashReadsTheScoreFromStandardInput)
{
    const std::string text = "4\n440\n0\n660:2\n";
    write_text(score, text);
    ASSERT_EQ(run(program, {"gen", score, wav, "120", "1"}).status, 0);
    const std::vector<unsigned char> from_file = read_bytes(wav);
    // Run with stdin_pipe off and on, since a pipe cannot be rewound: the check for a WAV file at
    // the start must not cost the score its first bytes.
    for (const bool through_pipe : {false, true}) {
        run_options in;
        in.stdin_text = text;
        in.stdin_pipe = through_pipe;
        const std::string out = dir.path("stdin.wav").string();
        const run_result r = run(program, {"gen", "-", out, "120", "1"}, in);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_bytes(out), from_file);
    }
    // A WAV file on standard input is refused as from a file.
    run_options wav_in;
    const std::vector<unsigned char> tune = from_file;
    wav_in.stdin_text = std::string(tune.begin(), tune.end());
    const run_result r = run(program, {"gen", "-", dir.path("x.wav").string(), "120", "1"}, wav_in);
    EXPECT_EQ(r.status, 2);
    // The message names the score as it was given, here "-", and the status is the 2 of an
    // unreadable score.
    EXPECT_EQ(r.err, "partition file - is a WAV file, not a score\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path("x.wav")));
}

TEST_F(Generateur, RendersNotesAndRestsOneAfterAnother)
{
    const render_result r = render("3\n440\n\n660\n", "120");
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.err, "");
    // At 120 bpm a beat is 44100 * 60 / 120 = 22050 samples. Three beats, with the empty line
    // counting as a one-beat rest, are 66150 samples of two bytes after a 44-byte header.
    ASSERT_EQ(r.file.size(), 44u + 2 * 66150);
    // The RIFF size field, low byte first: 0x000204F0 is 132336, the data plus the 36 header bytes
    // that follow this field.
    EXPECT_EQ(std::vector<unsigned char>(r.file.begin() + 4, r.file.begin() + 8),
              (std::vector<unsigned char>{0xF0, 0x04, 0x02, 0x00})); // 132300 + 36
    EXPECT_EQ(slice(r.samples, 0, 22050), expected_tone(440, 0, 22050));
    EXPECT_EQ(slice(r.samples, 22050, 22050), zeros(22050));
    EXPECT_EQ(slice(r.samples, 44100, 22050), expected_tone(660, 44100, 22050));
}

TEST_F(Generateur, SilenceModeLeavesAnEighthOfEachNoteSilent)
{
    // The gap is added after the note and does not shorten it: 22050 / 8 is cut to 2756, so notes
    // start 24806 samples apart. The eight beats become nine, 198450 samples; the notes and gaps
    // fill 8 * 24806 = 198448 of them, which leaves the two zeros checked at the end.
    const render_result r = render("8\n440\n441\n442\n443\n444\n445\n446\n447\n", "120", "1");
    EXPECT_EQ(r.run.status, 0);
    ASSERT_EQ(r.samples.size(), 198450u);
    for (std::int32_t k = 0; k < 8; ++k) {
        const std::size_t start = std::size_t(k) * 24806;
        EXPECT_EQ(slice(r.samples, start, 22050), expected_tone(440 + k, start, 22050)) << k;
        EXPECT_EQ(slice(r.samples, start + 22050, 2756), zeros(2756)) << k;
    }
    EXPECT_EQ(slice(r.samples, 198448, 2), zeros(2));
}

TEST_F(Generateur, SilenceModeHasRoomForEveryGap)
{
    // Seven one-beat notes need 7 x 24806 = 173642 samples; the piece holds 8 beats.
    const render_result r = render("7\n440\n440\n440\n440\n440\n440\n440\n", "120", "1");
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.err, "");
    // With gaps the piece grows by one beat for each eight beats begun: 7 becomes 8, as 8 becomes
    // 9 in the test before. Exactly 7 * 22050 = 154350 samples would cut the last note short.
    EXPECT_EQ(r.samples.size(), 176400u);
    EXPECT_EQ(slice(r.samples, 6 * 24806, 22050), expected_tone(440, 6 * 24806, 22050));
}

TEST_F(Generateur, TotalLengthComesFromThePerBeatProduct)
{
    std::string text = "16\n";
    for (int i = 0; i < 16; ++i)
        text += "440\n";
    // A beat at 96 bpm is 27562.5 samples. The total is taken from the unrounded product, 16 *
    // 27562.5 = 441000, but a note is cut to 27562, so the sixteen notes end at 440992 and eight
    // zeros remain.
    const render_result r = render(text, "96");
    ASSERT_EQ(r.samples.size(), 441000u);
    // Sixteen separate notes equal one long tone only because the phase comes from the index in
    // the piece and does not restart at a note.
    EXPECT_EQ(slice(r.samples, 0, 440992), expected_tone(440, 0, 440992));
    EXPECT_EQ(slice(r.samples, 440992, 8), zeros(8));

    // 44100 * 60 / 90.5 is 29237.57, cut and not rounded up. The score has a beat count and no
    // notes, which is allowed without --strict and gives silence.
    EXPECT_EQ(render("1\n", "90.5").samples.size(), 29237u);
}

TEST_F(Generateur, NegativeDurationsLayVoicesOverEachOther)
{
    // The voices add up, and the sum clips at the 16-bit range.
    std::vector<float> both = expected_tone(440, 0, 44100);
    const std::vector<float> upper = expected_tone(660, 0, 44100);
    for (std::size_t i = 0; i < both.size(); ++i)
        both[i] = std::clamp(both[i] + upper[i], -32768.0f, 32767.0f);
    // Pins the start of the expected mix in plain numbers, so that the test does not rest on
    // generer_note alone. At index 7 the two tones add up to about 33966, which is past 32767 and
    // clips.
    ASSERT_EQ(slice(both, 0, 8),
              (std::vector<float>{0, 5128, 10223, 15247, 20166, 24947, 29557, 32767}));

    // The 440 moves the position on by two beats and the rest of -2 moves it back, so the 660
    // starts at index 0 on top of the 440. Both fill the two-beat piece exactly, hence no warning.
    const render_result plain = render("2\n440:2\n0:-2\n660:2\n", "120");
    EXPECT_EQ(plain.run.status, 0);
    EXPECT_EQ(plain.run.err, "");
    EXPECT_EQ(plain.samples, both);

    // With gaps on, the negative rest has to step back over the gap after the 440 as well as over
    // its 44100 samples; otherwise the 660 would start late and the mix would differ from the
    // first index on.
    const render_result silent = render("8\n440:2\n0:-2\n660:2\n", "120", "1");
    EXPECT_EQ(silent.run.err, "");
    ASSERT_EQ(silent.samples.size(), 198450u);
    EXPECT_EQ(slice(silent.samples, 0, 44100), both);
    EXPECT_EQ(slice(silent.samples, 44100, 198450 - 44100), zeros(198450 - 44100));
}

TEST_F(Generateur, ReadsScoreLinesLeniently)
{
    // Each score is 2 beats at 120 bpm; the second beat holds 660 Hz when the lines before it
    // made exactly one beat.
    struct score_case {
        const char* text;
        bool second_beat_sounds;
    };
    // The rules behind these: a line without a colon lasts one beat, a colon with no readable
    // number after it gives zero beats, and empty fields are skipped. So ":2" has 2 as its
    // frequency and no duration, which leaves the position at 0 for the 660.
    const score_case cases[] = {
        {"2\n440:\n440:0\n440:abc\n:\n440\n660\n", true}, // notes of no length
        {" +2 beats\n440 2\n660\n", true},                // a space separates nothing
        {"2\n440::1\n660", true},                         // empty fields, no final line break
        {"2\r\n440:1\r\n660\r\n", true},                  // CRLF line ends
        {"2\n:2\n660\n", false},                          // 2 Hz for 0 beats: 660 Hz first
        {"2\nnote\n660\n", true},                         // a word is a 1-beat rest
    };
    for (const score_case& c : cases) {
        const render_result r = render(c.text, "120");
        EXPECT_EQ(r.run.status, 0) << c.text;
        EXPECT_EQ(r.run.err, "") << c.text;
        ASSERT_EQ(r.samples.size(), 44100u) << c.text;
        // The 660 is looked for in the beat where it should be. Had an earlier line been given the
        // wrong length, the tone would stand elsewhere or be dropped, and a dropped note would
        // also show in the empty-message check.
        const std::size_t at = c.second_beat_sounds ? 22050 : 0;
        EXPECT_EQ(slice(r.samples, at, 22050), expected_tone(660, at, 22050)) << c.text;
    }
}

TEST_F(Generateur, LongLinesAreReadWhole)
{
    // 150 characters, of which the last 145 are blanks. If a line were cut at a fixed length, the
    // remainder would count as a line of its own, a one-beat rest, and push the 660 out of the
    // piece.
    const std::string long_note = "440:1" + std::string(145, ' ');
    const render_result r = render("2\n" + long_note + "\n660\n", "120");
    EXPECT_EQ(r.run.err, "");
    EXPECT_EQ(slice(r.samples, 0, 22050), expected_tone(440, 0, 22050));
    EXPECT_EQ(slice(r.samples, 22050, 22050), expected_tone(660, 22050, 22050));

    // More than three million digits in one number: the line is held whole and the value
    // saturates. The duration of 0 keeps the note from dropping samples, so no warning is
    // expected.
    const render_result huge = render("1\n" + std::string(3 << 20, '7') + ":0\n", "120");
    EXPECT_EQ(huge.run.status, 0);
    EXPECT_EQ(huge.run.err, "");
}

TEST_F(Generateur, SilenceArgumentMustBeExactlyOne)
{
    // The argument is read as a number and compared with 1, so "01" and " 1x" turn the gaps on
    // while "yes" and "2" do not. Eight beats grow to nine with gaps, which is how the size tells
    // the two apart. The first pair fixes the element type for the braced ones.
    for (const auto& [arg, on] : {std::pair{"1", true},
                                  {"01", true},
                                  {" 1x", true},
                                  {"0", false},
                                  {"2", false},
                                  {"yes", false}}) {
        const render_result r = render("8\n", "120", arg);
        EXPECT_EQ(r.samples.size(), on ? 198450u : 176400u) << arg;
    }
}

TEST_F(Generateur, EmptyScoreGivesAnEmptyWaveFile)
{
    // An empty text and an empty first line both read as a beat count of 0. Even with gaps on,
    // nothing is added to zero beats, so the file is the 44-byte header alone.
    for (const char* text : {"", "0\n", "\n"}) {
        const render_result r = render(text, "120", "1");
        EXPECT_EQ(r.run.status, 0);
        EXPECT_EQ(r.file.size(), 44u) << '"' << text << '"';
    }
}

TEST_F(Generateur, SamplesOutsideThePieceAreDroppedWithAWarning)
{
    struct overflow_case {
        const char* text;
        std::int64_t dropped;
    };
    // A duration too large for 32 bits saturates at 2147483647 beats. Times 22050 samples this is
    // about 4.7e13, so positions and the dropped count need 64 bits.
    const std::int64_t huge = std::int64_t{2147483647} * 22050;
    // In the third case the rest moves the position to -22050, so the first beat of the note is
    // lost and the second fills the piece. In the last, the saturated rest and note leave the
    // position one beat before the start, and the final note again loses its first beat only.
    const overflow_case cases[] = {
        {"1\n440:2\n", 22050},
        {"1\n440:1\n0:3\n", 66150}, // a rest past the end drops its samples too
        {"1\n0:-1\n440:2\n", 22050},
        {"1\n440:99999999999\n", huge - 22050},
        // -99999999999 saturates at -2147483648, one beat further than 2147483647 goes
        {"1\n0:-99999999999\n440:99999999999\n440:2\n", huge + 22050},
    };
    for (const overflow_case& c : cases) {
        const render_result r = render(c.text, "120");
        EXPECT_EQ(r.run.status, 0) << c.text;
        EXPECT_EQ(r.run.err, "warning: " + std::to_string(c.dropped) +
                                 " samples fell outside the piece and were dropped\n")
            << c.text;
        ASSERT_EQ(r.samples.size(), 22050u) << c.text;
        // Whatever is dropped before or after it, the one beat inside the piece must hold the 440
        // exactly as if it had been played alone from index 0.
        EXPECT_EQ(r.samples, expected_tone(440, 0, 22050)) << c.text;
    }
}

TEST_F(Generateur, UnusableTempoOrLengthLeavesTheOutputAlone)
{
    // Text that no run would write: finding it afterwards shows that the refusal came before the
    // output was opened or replaced.
    write_text(wav, "keep");
    struct refusal {
        const char* score_text;
        const char* bpm;
        std::string message;
    };
    // The tempo must be a finite decimal number above 0, so hexadecimal and a value that overflows
    // to infinity are refused. "1e-30" is a valid tempo, but sixteen beats at it are too long, so
    // the beat count is blamed. The last message shows the count after it has saturated.
    const refusal cases[] = {
        {"4\n", "0", "cannot use bpm value 0\n"},
        {"4\n", "-1", "cannot use bpm value -1\n"},
        {"4\n", "abc", "cannot use bpm value abc\n"},
        {"4\n", "nan", "cannot use bpm value nan\n"},
        {"4\n", "inf", "cannot use bpm value inf\n"},
        {"4\n", "1e400", "cannot use bpm value 1e400\n"},
        {"4\n", "0x10", "cannot use bpm value 0x10\n"},
        {"-1\n", "120", "cannot use beat count -1\n"},
        {"16\n", "1e-30", "cannot use beat count 16\n"},
        {"99999999999\n", "120", "cannot use beat count 2147483647\n"},
    };
    for (const refusal& c : cases) {
        write_text(score, c.score_text);
        const run_result r = run(program, {"generateur", score, wav, c.bpm, "0"});
        EXPECT_EQ(r.status, 3) << c.bpm;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(read_text(wav), "keep");
    }
    // The other extreme is accepted: at 1e30 bpm a thousand beats come to less than one sample,
    // and the result is an empty piece, not an error.
    const render_result fast = render("1000\n440\n", "1e30");
    EXPECT_EQ(fast.run.status, 0);
    EXPECT_EQ(fast.file.size(), 44u);
}

TEST_F(Generateur, UnreadableScoreIsAnError)
{
    const std::string missing = dir.path("missing.txt").string();
    run_result r = run(program, {"generateur", missing, wav, "120", "0"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "cannot open partition file " + missing + "\n");
    EXPECT_FALSE(std::filesystem::exists(wav));

    const std::string folder = dir.path("folder").string();
    std::filesystem::create_directory(folder);
    // A folder can be opened for reading on Linux and fails only at the first read, so it gets
    // "cannot read" where a missing file gets "cannot open".
    r = run(program, {"generateur", folder, wav, "120", "0"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "cannot read partition file " + folder + "\n");
    EXPECT_FALSE(std::filesystem::exists(wav));
}

TEST_F(Generateur, AWaveFileGivenAsTheScoreIsRefusedBeforeTheOutputIsTouched)
{
    // The arguments swapped: a rendered tune as the score, the score as the output.
    write_text(score, "2\n440\n660\n");
    ASSERT_EQ(run(program, {"generateur", score, wav, "120", "0"}).status, 0);
    const std::vector<unsigned char> tune = read_bytes(wav);
    // Without the check the tune's bytes would be read as a score and the real score overwritten
    // by the result, so both files are compared after the refusal.
    const run_result r = run(program, {"generateur", wav, score, "120", "1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "partition file " + wav + " is a WAV file, not a score\n");
    EXPECT_EQ(read_text(score), "2\n440\n660\n");
    EXPECT_EQ(read_bytes(wav), tune);

    // Only the four bytes count: a score that begins with R, RI or RIF is still a score.
    // The bytes read to check are kept: "R8" reads as no number, not as 8.
    for (const char* start : {"R", "RI", "RIF", "RIFX", "R8"}) {
        const render_result other = render(std::string(start) + "\n440\n", "120");
        EXPECT_EQ(other.run.status, 0) << start;
        // For "R8" this shows that the bytes looked at were put back: were the R lost, the line
        // would read as 8 beats and the file would hold 176400 samples.
        EXPECT_EQ(other.samples.size(), 0u) << start; // the beat count reads as 0
    }
}

TEST_F(Generateur, DashWritesTheFileOnStandardOutput)
{
    write_text(score, "3\n440\n0\n660\n");
    ASSERT_EQ(run(program, {"generateur", score, wav, "120", "1"}).status, 0);
    const run_result r = run(program, {"generateur", score, "-", "120", "1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<unsigned char> file = read_bytes(wav);
    EXPECT_EQ(r.out, std::string(file.begin(), file.end()));
    EXPECT_FALSE(std::filesystem::exists(dir.path("-")));

    // Straight into read_wav through a pipe.
    const std::string dump = dir.path("dump").string();
    // The literal pieces and READ_WAV_PATH join into one shell command, with single quotes around
    // the paths. The status that system returns is that of read_wav, the last command of the pipe.
    const std::string command =
        "'" + program + "' '" + score + "' - 120 1 | '" READ_WAV_PATH "' - 0 >'" + dump + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Gives read_wav the same bytes without the shell, as a reference for the dump. The lambda is
    // called on the spot, only to fill in the options within the argument list.
    const run_result direct = run(READ_WAV_PATH, {"read_wav", "-", "0"}, [&] {
        run_options o;
        o.stdin_text = r.out;
        return o;
    }());
    EXPECT_EQ(read_text(dump), direct.out);
    // The 88200 samples are four beats: three in the score and one added to make room for the
    // gaps.
    EXPECT_EQ(direct.out.substr(0, direct.out.find('\n')),
              "% - wave file, canal 0, frequence 44100, nb. of sample 88200");

    // Only "-" itself is standard output: "-x.wav" is a file like any other.
    const std::string in_folder = "cd '" + dir.path("").string() + "' && '" + program + "' '" +
                                  score + "' -x.wav 120 1 >'" + dump + "'";
    ASSERT_EQ(std::system(in_folder.c_str()), 0);
    EXPECT_EQ(read_bytes(dir.path("-x.wav")), file);
    // An empty dump shows that nothing went to standard output, so the name "-x.wav" was neither
    // taken for "-" nor refused as an option after the score.
    EXPECT_EQ(read_text(dump), "");

    run_options full;
    // Opening /dev/full works and writing to it fails for lack of space. Because output may wait
    // in a buffer, the program can notice this only if it checks the flush at the end as well.
    full.stdout_path = "/dev/full";
    const run_result failed = run(program, {"generateur", score, "-", "120", "1"}, full);
    EXPECT_EQ(failed.status, 4);
    EXPECT_EQ(failed.err, "cannot write wave file -\n");
    // The usage text and the version are output like the file: a write that fails fails.
    for (const char* word : {"-h", "--help", "--version"}) {
        const run_result r = run(program, {"generateur", word}, full);
        EXPECT_EQ(r.status, 4) << word;
        EXPECT_EQ(r.err, "cannot write standard output\n") << word;
    }
}

TEST_F(Generateur, WriterFailureIsReported)
{
    write_text(score, "1\n440\n");
    const std::string nowhere = dir.path("no dir/out.wav").string();
    run_result r = run(program, {"generateur", score, nowhere, "120", "0"});
    EXPECT_EQ(r.status, 4);
    // The message from opening the file has no line break, so the program's own message follows on
    // the same line. With /dev/full below, the open succeeds and only the second message appears.
    EXPECT_EQ(r.err, "could not open file " + nowhere + " to save wavcannot write wave file " +
                         nowhere + "\n");

    r = run(program, {"generateur", score, "/dev/full", "120", "0"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "cannot write wave file /dev/full\n");

    // A disk that fills up in the middle of the samples, and at their last bytes: 10 seconds
    // are 882044 bytes.
    write_text(score, "20\n440\n660:19\n");
    // 20 beats at 120 bpm are 441000 samples, 882000 bytes and the header. The second limit is ten
    // bytes short of that, so only the last of the data fails; a program that ignored its final
    // write would report success there.
    for (const std::uint64_t room : {std::uint64_t{100000}, std::uint64_t{882044 - 10}}) {
        run_options full;
        full.file_size_limit = room;
        r = run(program, {"generateur", score, wav, "120", "0"}, full);
        EXPECT_EQ(r.status, 4) << room;
        EXPECT_EQ(r.err, "cannot write wave file " + wav + "\n");
        full.stdout_path = wav;
        r = run(program, {"generateur", score, "-", "120", "0"}, full);
        EXPECT_EQ(r.status, 4) << room;
        EXPECT_EQ(r.err, "cannot write wave file -\n");
    }

    // A pipe closed by its reader: with SIGPIPE ignored the write fails, and says so. The
    // piece (2 minutes, 10 MB) is far more than the pipe's 1 MiB buffer holds, so that a write
    // surely comes after the reader has gone.
    write_text(score, "240\n440:240\n");
    const std::string err = dir.path("err").string();
    // bash is needed for PIPESTATUS, which gives the program's status where a plain pipe would
    // give that of head. The ignored signal is inherited by the program, so its write returns an
    // error instead of killing it. "bash" becomes $0, and the three paths $1 to $3.
    r = run("/bin/bash", {"bash", "-c",
                          "trap '' PIPE; \"$1\" \"$2\" - 120 0 2>\"$3\" | head -c 100 >/dev/null; "
                          "exit \"${PIPESTATUS[0]}\"",
                          "bash", program, score, err});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(read_text(err), "cannot write wave file -\n");
}

namespace
{

// The names in a folder, but for the ones given.
std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // directory_iterator promises no order, so the names are sorted to let two listings of the
    // same folder compare equal.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(Generateur, AFailureLeavesTheOldOutputWhereItWas)
{
    const std::string round = std::string(EXAMPLES_PATH) + "/frere_jacques_round.txt";
    write_text(score, "20\n440\n660:19\n");
    struct failing_run {
        const char* what;
        std::string score;
        run_options options;
        int status;
        std::string err;
    };
    std::vector<failing_run> runs;
    run_options full;
    full.file_size_limit = 100000; // a disk that fills in the middle of the samples
    runs.push_back({"disk full", score, full, 4, "cannot write wave file " + wav + "\n"});
    full.file_size_limit = 882044 - 10; // ... at the last bytes
    runs.push_back(
        {"disk full at the end", score, full, 4, "cannot write wave file " + wav + "\n"});
#if !WAVETOOLS_SANITIZED
    // Not built with sanitizers, which can reserve far more address space than such a limit
    // allows.
    run_options small;
    // Memory runs out for the stretches in flight, after the header is written.
    small.address_space_limit = std::uint64_t{12000} << 10;
    // Fixes the number of threads so that the memory asked for, and with it the failure, does not
    // depend on the machine's processors.
    small.environment = {"WAVETOOLS_THREADS=8"};
    runs.push_back({"memory", round, small, 1, "Memoire insuffisante\n"});
#endif
    for (const failing_run& f : runs) {
        write_text(wav, "KEEPME\n");
        // Taken after wav is written, so the listing holds both the score and the old output.
        // Comparing it after the failure also catches a temporary file left behind.
        const std::vector<std::string> before = names_in(dir.path("").string());
        const run_result r = run(program, {"generateur", f.score, wav, "30", "1"}, f.options);
        EXPECT_EQ(r.status, f.status) << f.what;
        EXPECT_EQ(r.err, f.err) << f.what;
        EXPECT_EQ(read_text(wav), "KEEPME\n") << f.what;
        EXPECT_EQ(names_in(dir.path("").string()), before) << f.what;
        // A file that did not exist is not made.
        std::filesystem::remove(wav);
        EXPECT_EQ(run(program, {"generateur", f.score, wav, "30", "1"}, f.options).status, f.status)
            << f.what;
        EXPECT_FALSE(std::filesystem::exists(wav)) << f.what;
        // One name fewer than before, since wav was removed: the failed run neither made it nor
        // left another file in its place.
        EXPECT_EQ(names_in(dir.path("").string()).size(), before.size() - 1) << f.what;
    }
}

TEST_F(Generateur, ASuccessReplacesTheOutputFaithfully)
{
    write_text(score, "1\n440\n");
    // The helper is given a function that writes to a path and says whether that worked, and the
    // size to expect: one beat, 44144 bytes. An empty path cannot be opened, and its message
    // therefore has nothing between the blanks.
    expect_outputs_replaced_faithfully(
        [&](const std::string& path) {
            const run_result r = run(program, {"generateur", score, path, "120", "0"});
            if (path.empty()) {
                EXPECT_EQ(r.err, "could not open file  to save wavcannot write wave file \n");
            }
            return r.status == 0;
        },
        44u + 2u * 22050u);
    // A device is written through.
    EXPECT_EQ(run(program, {"generateur", score, "/dev/null", "120", "0"}).status, 0);
}

#if !WAVETOOLS_SANITIZED
TEST_F(Generateur, ANoteListThatCannotGrowIsReported)
{
    // Four million notes of one sample each (a beat of one sample at 2646000 bpm): 48 MB of
    // notes under 32 MiB of address space.
    std::string text = "4000000\n";
    for (int i = 0; i < 4000000; ++i)
        text += "440\n";
    write_text(score, text);
    run_options limited;
    // The list takes 12 bytes a note, so it cannot fit whatever else the program holds. The
    // failure must come while the score is being read, before the output exists, which the last
    // check confirms.
    limited.address_space_limit = std::uint64_t{32} << 20;
    const run_result r = run(program, {"generateur", score, wav, "2646000", "0"}, limited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Memoire insuffisante\n");
    EXPECT_FALSE(std::filesystem::exists(wav));
}

TEST_F(Generateur, AnHourRendersInLessMemoryThanThePiece)
{
    // 158.76 million samples (a 635 MB array, a 318 MB file) under 48 MiB of address space, to
    // a file and to standard output, byte for byte the same.
    std::string text = "7200\n";
    for (int i = 0; i < 7200; ++i)
        text += std::to_string(220 + 10 * (i % 50)) + "\n";
    write_text(score, text);
    run_options limited;
    limited.address_space_limit = std::uint64_t{48} << 20;
    run_result r = run(program, {"generateur", score, wav, "120", "0"}, limited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(std::filesystem::file_size(wav), 44u + 2u * 158760000u);
    const std::string piped = dir.path("piped.wav").string();
    // Standard output goes straight to a file, so the test does not have to hold 318 MB itself;
    // for the same reason cmp compares the two files.
    limited.stdout_path = piped;
    r = run(program, {"generateur", score, "-", "120", "0"}, limited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(std::system(("cmp -s '" + wav + "' '" + piped + "'").c_str()), 0);
}

TEST_F(Generateur, MemoryStaysBoundedAtAnyThreadCount)
{
    // The round at 30 bpm, 7.9 million samples: within 32 MiB with 1 to 64 threads, and the
    // same bytes.
    const std::string round = std::string(EXAMPLES_PATH) + "/frere_jacques_round.txt";
    std::vector<unsigned char> one;
    for (const char* threads : {"1", "5", "8", "64"}) {
        run_options o;
        o.environment = {std::string("WAVETOOLS_THREADS=") + threads};
        o.measure_peak = true;
        const run_result r = run(program, {"generateur", round, wav, "30", "1"}, o);
        EXPECT_EQ(r.status, 0) << threads;
        EXPECT_LE(r.peak_kib, 32u * 1024u) << threads;
        const std::vector<unsigned char> file = read_bytes(wav);
        // The run with one thread comes first and sets the bytes that the runs with more threads
        // must repeat. It is then compared with itself, which passes.
        if (one.empty())
            one = file;
        EXPECT_TRUE(file == one) << threads;
    }
}

TEST_F(Generateur, ALineTooLongForTheMemoryLeftIsReported)
{
    run_options limited;
    limited.address_space_limit = std::uint64_t{64} << 20;
    // An endless first line, and an endless note line after a usable beat count.
    write_text(score, "2\n");
    const std::string endless_note =
        "cat '" + score + "' /dev/zero | '" + program + "' /dev/stdin '" + wav + "' 120 0";
    // /dev/zero holds no line break, so the line grows until an allocation fails. For the second
    // case the program reads a pipe inside a shell, and the limit is set by ulimit: 65536 KiB, the
    // same 64 MiB. The shell's status is the program's, as the last command of the pipe.
    for (const std::string& path : {std::string("/dev/zero"), score}) {
        const run_result r = path == score
                                 ? run("/bin/sh", {"sh", "-c", "ulimit -v 65536; " + endless_note})
                                 : run(program, {"generateur", path, wav, "120", "0"}, limited);
        EXPECT_EQ(r.status, 1) << path;
        EXPECT_EQ(r.err, "Memoire insuffisante\n") << path;
        EXPECT_FALSE(std::filesystem::exists(wav));
    }
}
#endif

TEST_F(Generateur, AThirdFieldIsIgnoredAndOneHertzSoundsLikeAnyOtherNote)
{
    const render_result two_fields = render("3\n440:2\n1\n", "60");
    const render_result three_fields = render("3\n440:2:9\n1\n", "60");
    ASSERT_EQ(two_fields.run.status, 0);
    EXPECT_EQ(three_fields.file, two_fields.file);
    EXPECT_EQ(slice(three_fields.samples, 0, 88200), expected_tone(440, 0, 88200));
    // 1 Hz for one beat at 60 bpm: a quarter of its period reaches full scale.
    const std::vector<float> one_hertz = slice(three_fields.samples, 88200, 44100);
    EXPECT_EQ(one_hertz, expected_tone(1, 88200, 44100));
    // At 44100 samples per period, index 11025 is a quarter of the way round. The note starts at
    // 88200, two whole periods into the piece, so it begins at phase 0.
    EXPECT_EQ(one_hertz[11025], 32767.0f);
    // 32767 * sin(2 * pi / 44100) is 4.67: values are cut towards zero, not rounded.
    EXPECT_EQ(one_hertz[1], 4.0f);
}

TEST_F(Generateur, OptionValuesAreCheckedBeforeAnythingIsRead)
{
    write_text(wav, "keep");
    struct refusal {
        std::vector<std::string> options;
        std::string message;
    };
    // Both ways of giving a value are covered, "--rate 0" and "--rate=4294967296". A word such as
    // -8000 after an option is its value even though it begins with a dash. In the last case the
    // first tag is good, as its text may contain "=", and the five-letter TITLE is the one
    // refused.
    const refusal cases[] = {
        {{"--rate", "0"}, "cannot use --rate 0 (a whole number of Hz from 1 to 4294967295)"},
        {{"--rate=4294967296"},
         "cannot use --rate 4294967296 (a whole number of Hz from 1 to 4294967295)"},
        {{"--rate", "48k"}, "cannot use --rate 48k (a whole number of Hz from 1 to 4294967295)"},
        {{"--rate", "-8000"},
         "cannot use --rate -8000 (a whole number of Hz from 1 to 4294967295)"},
        {{"--bits", "12"}, "cannot use --bits 12 (8, 16, 24 or 32)"},
        {{"--bits="}, "cannot use --bits  (8, 16, 24 or 32)"},
        {{"--bits", "16", "--float"}, "cannot use --bits 16 with --float (32-bit float)"},
        {{"--level", "3"}, "cannot use --level 3 (a number of dBFS, 0 or below)"},
        {{"--level", "-inf"}, "cannot use --level -inf (a number of dBFS, 0 or below)"},
        {{"--level", "-6dB"}, "cannot use --level -6dB (a number of dBFS, 0 or below)"},
        {{"--fade", "-1"}, "cannot use --fade -1 (a number of milliseconds, 0 or more)"},
        {{"--fade", "nan"}, "cannot use --fade nan (a number of milliseconds, 0 or more)"},
        {{"--encoding", "vorbis"},
         "cannot use --encoding vorbis (mu-law, a-law, ima-adpcm, ms-adpcm or gsm)"},
        {{"--encoding", "gsm", "--bits", "24"},
         "cannot use --encoding gsm with --bits (it encodes 16-bit values)"},
        {{"--float", "--encoding", "mu-law"},
         "cannot use --encoding mu-law with --float (it encodes 16-bit values)"},
        {{"--tag", "INAM"},
         "cannot use --tag INAM (ID=TEXT, ID four letters as INAM, IART or ICMT)"},
        {{"--tag", "NAME=x=y", "--tag", "TITLE=x"},
         "cannot use --tag TITLE=x (ID=TEXT, ID four letters as INAM, IART or ICMT)"},
    };
    // The score is not written in this test. Had the program tried to read it before checking the
    // options, it would have ended with 2 and "cannot open" instead of 64.
    for (const refusal& c : cases) {
        std::vector<std::string> argv{"gen"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.insert(argv.end(), {score, wav, "120", "0"});
        const run_result r = run(program, argv);
        EXPECT_EQ(r.status, 64) << c.options[0];
        EXPECT_EQ(r.err, "generateur: " + c.message + "\n");
        EXPECT_EQ(read_text(wav), "keep");
    }
    // An option without its value, and a value given to one that takes none: usage errors.
    for (const auto& [argv, message] :
         {std::pair{std::vector<std::string>{"gen", "--rate"}, "option --rate needs a value"},
          {{"gen", "--float=1", score, wav, "120", "0"}, "option --float takes no value"},
          {{"gen", "--strict=yes", score, wav, "120", "0"}, "option --strict takes no value"}}) {
        const run_result r = run(program, argv);
        EXPECT_EQ(r.status, 64) << message;
        // These mistakes in the form of the command are followed by the usage text; the refused
        // values above get their one line only.
        EXPECT_EQ(r.err, "generateur: " + std::string(message) + "\n" + usage("gen"));
    }
    EXPECT_EQ(read_text(wav), "keep");
}

TEST_F(Generateur, PastFourGibibytesTheFileIsRf64FromItsFirstBytes)
{
    // 5600 beats of 192000 32-bit samples: 4300800000 bytes of data, announced in ds64 before
    // any sample is written, so that a pipe has them too. Only the header is read here.
    write_text(score, "5600\n440:5600\n");
    const std::string header = dir.path("header").string();
    const std::string command = "'" + program + "' --rate 192000 --bits 32 '" + score +
                                "' - 60 0 2>/dev/null | head -c 80 >'" + header + "'";
    // Only the status of head counts here. The program is cut off once head has its 80 bytes, and
    // what it may say about that is discarded.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<unsigned char> h = read_bytes(header);
    ASSERT_EQ(h.size(), 80u);
    // Reads eight bytes stored low byte first, going from the highest address down so that the
    // most significant byte is shifted in first.
    const auto u64 = [&](std::size_t at) {
        std::uint64_t v = 0;
        for (int k = 7; k >= 0; --k)
            v = v << 8 | h[at + std::size_t(k)];
        return v;
    };
    // 4300800000 is more than a 32-bit size field can hold (4294967295). RF64 keeps the real sizes
    // as 64-bit values in its ds64 chunk, which must come straight after the form type at byte 12.
    EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RF64");
    EXPECT_EQ(std::string(h.begin() + 12, h.begin() + 16), "ds64");
    EXPECT_EQ(u64(28), 4300800000u); // the data's size
    EXPECT_EQ(u64(36), 1075200000u); // its frames
}

TEST_F(Generateur, StrictReportsEveryLineThatIsNotAPlainNoteAndWritesNothing)
{
    struct bad_score {
        const char* text;
        const char* silence;
        std::vector<std::string> lines; // after "score.txt", without the closing line
    };
    const bad_score cases[] = {
        {"", "0", {": the score is empty: no beat count"}},
        {"4\n", "0", {": the score has no notes"}},
        {"four\n0:-4\n", "0", {":1: the beat count is not a number: \"four\" is read as 0 beats"}},
        {"16 beats\n440:16\n",
         "0",
         {":1: text after the beat count is ignored: \"16 beats\" is read as 16 beats"}},
        {"3\nA4\nC#5\n440\n",
         "0",
         {":2: the frequency is not a number: \"A4\" is read as 0 Hz for 1 beat",
          ":3: the frequency is not a number: \"C#5\" is read as 0 Hz for 1 beat"}},
        {"2\n440:x\n440:\n440:2\n",
         "0",
         {":2: the duration is not a number: \"440:x\" is read as 440 Hz for 0 beats",
          ":3: no duration: \"440:\" is read as 440 Hz for 0 beats"}},
        {"2\n:2\n440::1\n\n",
         "0",
         {":2: no frequency: \":2\" is read as 2 Hz for 0 beats",
          ":3: an empty field: \"440::1\" is read as 440 Hz for 1 beat",
          ":4: an empty line: \"\" is read as 0 Hz for 1 beat"}},
        {"2\n440 2\n440.5:1.5\n",
         "0",
         {":2: text after the frequency is ignored: \"440 2\" is read as 440 Hz for 1 beat",
          ":3: the fraction of the frequency is dropped: \"440.5:1.5\" is read as 440 Hz for 1 "
          "beat",
          ":3: the fraction of the duration is dropped: \"440.5:1.5\" is read as 440 Hz for 1 "
          "beat"}},
        {"3\n440:2:9\n99999999999\n",
         "0",
         {":2: a third field is ignored: \"440:2:9\" is read as 440 Hz for 2 beats",
          ":3: the frequency is out of range: \"99999999999\" is read as 2147483647 Hz for 1 beat",
          ":3: the frequency is at or above half the rate (22050 Hz): \"99999999999\" is read as "
          "2147483647 Hz for 1 beat"}},
        {"2\n22050\n-30000\n",
         "0",
         {":2: the frequency is at or above half the rate (22050 Hz): \"22050\" is read as 22050 "
          "Hz for 1 beat",
          ":3: the frequency is at or above half the rate (22050 Hz): \"-30000\" is read as "
          "-30000 Hz for 1 beat"}},
        {"2\n440:3\n0:-4\n660\n",
         "0",
         {":2: the note falls outside the piece (22050 of 66150 samples dropped): \"440:3\" is "
          "read as 440 Hz for 3 beats",
          ":4: the note falls outside the piece (22050 of 22050 samples dropped): \"660\" is read "
          "as 660 Hz for 1 beat"}},
        {"1\n440\n440\n",
         "1",
         {":3: the note falls outside the piece (2756 of 22050 samples dropped): \"440\" is read "
          "as 440 Hz for 1 beat",
          ":3: the gap after the note falls outside the piece (2756 samples dropped): \"440\" is "
          "read as 440 Hz for 1 beat"}},
        {"1\n\x1b[31m\n",
         "0",
         {":2: the frequency is not a number: \"\\x1B[31m\" is read as 0 Hz for 1 beat"}},
    };
    for (const bad_score& c : cases) {
        write_text(wav, "keep");
        write_text(score, c.text);
        const run_result r = run(program, {"gen", "--strict", score, wav, "120", c.silence});
        // The report is compared whole: the problems in the order of the lines, then one closing
        // line with their count, in the singular for one.
        std::string expected;
        for (const std::string& line : c.lines)
            expected += score + line + "\n";
        expected += "generateur: " + std::to_string(c.lines.size()) +
                    (c.lines.size() == 1 ? " problem" : " problems") +
                    " in the score: nothing written (--strict)\n";
        // 65 is EX_DATAERR of sysexits.h: the command was right and its input was not.
        EXPECT_EQ(r.status, 65) << c.text;
        EXPECT_EQ(r.err, expected);
        EXPECT_EQ(read_text(wav), "keep") << c.text;
    }
    // From standard input, the lines are those of "standard input"; a long report is cut.
    std::string many = "1\n";
    // 150 words that are no numbers give 150 problems. The piece has one beat, so the 149 lines
    // after the first also fall outside it: 299 in all, of which 100 are printed and 199 counted.
    for (int i = 0; i < 150; ++i)
        many += "x\n";
    run_options from_pipe;
    from_pipe.stdin_text = many;
    const run_result r = run(program, {"gen", "--strict", "-", wav, "120", "0"}, from_pipe);
    EXPECT_EQ(r.status, 65);
    const std::string first =
        "standard input:2: the frequency is not a number: \"x\" is read as 0 Hz for 1 beat\n";
    EXPECT_EQ(r.err.substr(0, first.size()), first);
    EXPECT_NE(r.err.find("\n... and 199 more\ngenerateur: 299 problems in the score"),
              std::string::npos);
    EXPECT_EQ(read_text(wav), "keep");
}

TEST_F(Generateur, StrictPassesGoodScoresSilentlyWithTheSameBytes)
{
    const std::string examples = std::string(EXAMPLES_PATH) + "/";
    struct good_score {
        std::string text;
        const char* bpm;
        const char* silence;
    };
    // These scores fill their pieces exactly, since a note past the end would be a problem. In the
    // third, two beats of 440 are overlaid by two of 660, then a beat of -550 and a rest make
    // four; a negative frequency is accepted below half the rate.
    const good_score cases[] = {
        {read_text(examples + "au_clair_de_la_lune.txt"), "120", "1"},
        {read_text(examples + "frere_jacques_round.txt"), "200", "0"},
        // Blanks and carriage returns around the numbers, signs, rests, voices laid over others.
        {"4\r\n 440 : 2 \r\n0:-2\r\n+660:2\n-550\n0\n", "120", "0"},
        {"8\n262\n294\n330\n262\n0:2\n330\n294\n", "96", "1"},
    };
    for (const good_score& c : cases) {
        write_text(score, c.text);
        const run_result strict = run(program, {"gen", "--strict", score, wav, c.bpm, c.silence});
        EXPECT_EQ(strict.status, 0);
        EXPECT_EQ(strict.err, "");
        const std::vector<unsigned char> strict_bytes = read_bytes(wav);
        // --strict may only refuse a score, not change how one is read, so the run without it must
        // give the same bytes.
        const run_result lenient = run(program, {"gen", score, wav, c.bpm, c.silence});
        EXPECT_EQ(lenient.status, 0);
        EXPECT_EQ(read_bytes(wav), strict_bytes);
        // Saved with a UTF-8 byte-order mark, as some editors save text: the same piece.
        write_text(score, "\xEF\xBB\xBF" + c.text);
        const run_result marked = run(program, {"gen", "--strict", score, wav, c.bpm, c.silence});
        EXPECT_EQ(marked.status, 0);
        EXPECT_EQ(marked.err, "");
        EXPECT_EQ(read_bytes(wav), strict_bytes);
    }
    // Bytes that only begin a mark are the first line's: no beat count there.
    const render_result half = render("\xEF\xBB"
                                      "4\n440\n",
                                      "120");
    // The two bytes stay in front of the 4, so the count reads as 0 and the piece is empty. The
    // literal is split because a hexadecimal escape would otherwise take the 4 as one more digit.
    EXPECT_EQ(half.run.status, 0);
    EXPECT_EQ(half.samples.size(), 0u);
}

TEST_F(Generateur, EncodingsAreTheLibrarysOfTheSixteenBitSamples)
{
    // Each encoding of the piece is the library's encoding of the 16-bit samples the plain run
    // writes, to the byte, with its tags as INFO tags in their order.
    write_text(score, "4\n0 440 1\n-1 660 1\n0 0 1\n0 880 2\n");
    ASSERT_EQ(run(program, {"gen", "--rate", "8000", score, wav, "120", "0"}).status, 0);
    wavetools::reader pcm = wavetools::reader::open(wav.c_str());
    ASSERT_TRUE(pcm.is_open());
    // The plain file has one channel, so its frame count is also its number of samples. The read
    // must return them all, as they are the input to the encodings below.
    std::vector<std::int16_t> samples(*pcm.frames());
    ASSERT_EQ(pcm.read(samples.data(), samples.size()), samples.size());
    const std::pair<const char*, wavetools::sample_format> encodings[] = {
        {"mu-law", wavetools::sample_format::mu_law},
        {"a-law", wavetools::sample_format::a_law},
        {"ima-adpcm", wavetools::sample_format::ima_adpcm},
        {"ms-adpcm", wavetools::sample_format::ms_adpcm},
        {"gsm", wavetools::sample_format::gsm610}};
    for (const auto& [name, format] : encodings) {
        const std::string coded = dir.path(std::string(name) + ".wav").string();
        // "ICMT=" has an empty text, which is a valid tag and must appear in the file just as the
        // library writes it.
        const run_result r =
            run(program, {"gen", "--rate", "8000", "--encoding", name, "--tag", "INAM=Au clair",
                          "--tag", "ICMT=", score, coded, "120", "0"});
        ASSERT_EQ(r.status, 0) << name << r.err;
        EXPECT_EQ(r.err, "");
        const std::string expected = dir.path("lib.wav").string();
        wavetools::writer_options o;
        o.rate = 8000;
        o.format = format;
        // The length is given to the writer before any sample, and it must match what is written
        // below.
        o.frames = samples.size();
        for (const auto& [id, text] : {std::pair{"INAM", "Au clair"}, std::pair{"ICMT", ""}}) {
            wavetools::info_entry e{};
            // The id is four bytes without a terminator, so exactly four characters are copied and
            // the literal's closing zero is left out.
            std::copy(id, id + 4, e.id);
            e.text = text;
            o.metadata.info.push_back(e);
        }
        wavetools::writer w = wavetools::writer::create(expected.c_str(), o);
        ASSERT_TRUE(w.write(samples.data(), samples.size()));
        // The file is read back only after finish has succeeded, so that the comparison sees a
        // completed file.
        ASSERT_TRUE(w.finish());
        EXPECT_EQ(read_bytes(coded), read_bytes(expected)) << name;
    }
}
