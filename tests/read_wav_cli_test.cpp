// read_wav run as a user runs it: real files in a scratch folder, exit statuses, exact output.
#include "test_support.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace testing_support;
using namespace wav_fixture;

namespace
{

// READ_WAV_PATH comes from the build. One test changes into another folder before it starts the
// program, so a relative path would no longer lead to it there.
const std::string program = READ_WAV_PATH;

// GoogleTest builds a new fixture object for each test, so a test may overwrite song or fill the
// scratch folder without touching what the next one sees.
class ReadWav : public ::testing::Test
{
  protected:
    scratch_dir dir;
    // Initialised from dir, so it has to stay declared after it: members are built in the order of
    // their declaration.
    std::string song = dir.path("song.wav").string();

    // Runs before each test body and leaves a mono 16-bit file at 44100 with the samples 0, 812
    // and -37. Tests that need another layout write over the same path, and the expected outputs
    // of the others rest on these three values.
    void SetUp() override { write_bytes(song, wav_file({}, pcm16({0, 812, -37}))); }
};

} // namespace

// The plain dump: a header line that starts with a percent sign, then one decimal value a line.
// Standard error has to stay empty, since it is where the reader's messages and the verbose report
// go.
TEST_F(ReadWav, DumpsTheHeaderLineAndOneValueALine)
{
    // The list is the whole argument vector, its first word included. That word is the name the
    // program prints in its usage text, so it may differ from the file that is run.
    const run_result r = run(program, {"read_wav", song, "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "% " + song +
                         " wave file, canal 0, frequence 44100, nb. of sample 3\n"
                         "0\n812\n-37\n");
    EXPECT_EQ(r.err, "");
}

namespace
{

// The usage text as the program names itself.
std::string usage(const std::string& name)
{
    // The name is put in at six places, as the program takes it from its first argument. The
    // read_wav(1) of the last line is fixed text and does not follow it. The tests compare this
    // text whole, so a change of one character in the program's help has to be made here as well.
    return "Usage: " + name + " wavefile canal [verbose]\n" + "       " + name +
           " wavefile all [verbose]\n" + "       " + name + " [options] wavefile canal|all\n" +
           "       " + name +
           " --info [--json] [--peak] [--levels] [--start POS] [--end POS | --frames N] "
           "wavefile...\n" +
           "       " + name + " -h | --help | --version\n" + "Example " + name +
           " sounds/low.wav 0\n" +
           "canal is a channel counted from 0; all prints every channel of a frame on its line;\n" +
           "verbose is a number: 1 (or -v, --verbose) also reports the header's fields.\n" +
           "Options: --start POS, --end POS (the first frame left out) or --frames N dump a "
           "slice;\n" +
           "  POS is a frame, or a time: 12.5s, 250ms, 1:02:03.5. --partial (-p) dumps data cut "
           "short\n" +
           "  as far as it goes; --yes (-y) or --no (-n) answers the questions of a damaged "
           "file.\n" +
           "  --envelope N prints, for each run of N frames, each channel's smallest then "
           "largest value.\n" +
           "--info (-i) describes each file: its header, its chunks and metadata, whether it is "
           "decoded;\n" +
           "--json prints that as one JSON object a file, --peak adds each channel's peak,\n" +
           "--levels its RMS, DC offset and clipped samples and the loudness (BS.1770, R 128).\n" +
           "A wavefile - is standard input; -- ends the options, before a file whose name begins "
           "with -.\n" +
           "See read_wav(1).\n";
}

} // namespace

// The same usage text has two destinations: standard error with status 64 when the arguments are
// wrong, standard output with status 0 when help was asked for.
TEST_F(ReadWav, UsageGoesToStandardErrorAsAUsageError)
{
    // Each list lacks something: all arguments, the canal, the file of --info, and the canal after
    // a --. The first element spells out its type because the bare brace lists after it have none
    // from which the loop could deduce the element type.
    for (const std::vector<std::string>& argv : {std::vector<std::string>{"./rw"},
                                                 {"./rw", song},
                                                 {"./rw", "--info"},
                                                 {"./rw", "--", song}}) {
        const run_result r = run(program, argv);
        // Status 64 is kept for the command line. The other tests expect 1 for a canal value that
        // cannot be read, 2 for a file that cannot be read and 3 for output that cannot be
        // written.
        EXPECT_EQ(r.status, 64);
        EXPECT_EQ(r.err, usage("./rw"));
        EXPECT_EQ(r.out, "");
    }
    for (const char* flag : {"-h", "--help"}) {
        const run_result r = run(program, {"rw", flag});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, usage("rw"));
        EXPECT_EQ(r.err, "");
    }
    const run_result r = run(program, {"rw", "--version"});
    EXPECT_EQ(r.status, 0);
    // WAVETOOLS_VERSION has to be a string literal: it is joined to its neighbours by the
    // compiler's concatenation of adjacent literals.
    EXPECT_EQ(r.out, "read_wav " WAVETOOLS_VERSION "\n");
}

// Checks both ends of option parsing: an unknown option is refused by name before the file is
// dealt with, and -- or the first plain argument turns the words that follow into arguments.
TEST_F(ReadWav, OptionsComeFirstAndDashDashEndsThem)
{
    for (const char* option : {"-x", "--loud", "-ix"}) {
        const run_result r = run(program, {"rw", option, song, "0"});
        EXPECT_EQ(r.status, 64) << option;
        // In the group -ix the i is a known option, so the message names the x alone, written as
        // -x. The two other words are reported as they were given.
        const std::string word = option[1] == 'i' ? "-x" : option;
        EXPECT_EQ(r.err, "read_wav: unknown option " + word + "\n" + usage("rw")) << option;
        EXPECT_EQ(r.out, "");
    }
    // "--" reaches a file whose name begins with "-"; after the first argument every word is
    // one, so "-1" still turns verbose mode on.
    std::filesystem::copy_file(song, dir.path("-x.wav"));
    // These two files take the output of a shell command, because the test needs a current folder
    // of its own, so that the file name can begin with a dash and have no folder in front.
    const std::string out = dir.path("out").string();
    const std::string err = dir.path("err").string();
    const std::string in_folder = "cd '" + dir.path("").string() + "' && '" + program +
                                  "' -- -x.wav 0 -1 >'" + out + "' 2>'" + err + "'";
    // The && makes a zero status mean that both the cd and read_wav succeeded; a failed cd would
    // otherwise leave the program running in the wrong folder.
    ASSERT_EQ(std::system(in_folder.c_str()), 0);
    EXPECT_EQ(read_text(out), "% -x.wav wave file, canal 0, frequence 44100, nb. of sample 3\n"
                              "0\n812\n-37\n");
    // Nine characters are enough to show that the verbose report was written, which proves that -1
    // was taken as a number and not as an option.
    EXPECT_EQ(read_text(err).substr(0, 9), "file size");
    // Grouped short options, and an option before -- as well.
    EXPECT_EQ(run(program, {"rw", "-i", "--", song}).status, 0);
    // No file is named, which --info alone would refuse with status 64. The h of the group wins,
    // and the help goes to standard output.
    EXPECT_EQ(run(program, {"rw", "-hi"}).out, usage("rw"));
}

// The file named here does not exist. Had the program opened it first, the status would be 2 with
// a message about opening; status 1 with the canal message shows that the value is checked before.
TEST_F(ReadWav, UnreadableCanalStopsBeforeTheFileIsOpened)
{
    const std::string missing = dir.path("missing.wav").string();
    // Three words without a digit, the empty one included, and two numbers that do not fit in 32
    // bits. An overflowing value has to be refused, not wrapped round or clamped to some channel.
    for (const char* canal : {"abc", "", "-", "99999999999", "-99999999999"}) {
        const run_result r = run(program, {"read_wav", missing, canal});
        EXPECT_EQ(r.status, 1) << canal;
        EXPECT_EQ(r.err, std::string("cannot read canal value ") + canal + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// A canal value needs a readable number at its start and no more: leading space, a plus sign,
// leading zeros and trailing letters are all accepted.
TEST_F(ReadWav, CanalIsReadLeniently)
{
    format f;
    f.channels = 3;
    // Six samples in three channels are two frames, (1, 2, 3) and (4, 5, 6), so canal 1 gives 2
    // and 5, canal 2 gives 3 and 6, and canal 0 gives 1 and 4.
    write_bytes(song, wav_file(f, pcm16({1, 2, 3, 4, 5, 6})));
    // The second text of each entry is what the header line shows: the number that was read, not
    // the word that was typed, so 1xyz appears as 1 and 02 as 2.
    for (const auto& [canal, shown, values] :
         {std::tuple{"1xyz", "1", "2\n5\n"}, {"02", "2", "3\n6\n"}, {" +0", "0", "1\n4\n"}}) {
        const run_result r = run(program, {"read_wav", song, canal});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "% " + song + " wave file, canal " + shown +
                             ", frequence 44100, nb. of sample 2\n" + values);
    }
}

TEST_F(ReadWav, ReaderFailureEndsTheReadersLine)
{
    const std::string missing = dir.path("missing.wav").string();
    run_result r = run(program, {"read_wav", missing, "0"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "could not open file " + missing + " to read wavcannot read canal wave file " +
                         missing + "\n");
    EXPECT_EQ(r.out, "");

    r = run(program, {"read_wav", song, "1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "canal 1 not found, NbrCanaux 1cannot read canal wave file " + song + "\n");
    EXPECT_EQ(r.out, "");

    // A negative channel, to the end of the 32-bit range: no channel, as -5 is.
    for (const char* canal : {"-5", "-2147483648"}) {
        r = run(program, {"read_wav", song, canal});
        EXPECT_EQ(r.status, 2) << canal;
        EXPECT_EQ(r.err, std::string("canal ") + canal +
                             " not found, NbrCanaux 1cannot read canal "
                             "wave file " +
                             song + "\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(ReadWav, VerboseTakesAnyNonZeroNumber)
{
    // The fields follow each other without line breaks, and two without a space. The numbers hang
    // together: 44100 x 2 bytes is 88200 bytes a second, and 6 bytes of data at 2 bytes a sample
    // are the 3 frames given as nx.
    const std::string report = "file size 0offset 16NbrCanaux 1Frequence 44100BytePerSec 88200"
                               "BytePerBloc 2BitsPerSamp 16DataSize 6 nx 3 noctets 2";
    // The verbose word is read like a canal value but never refused: 7up counts as 7, while a word
    // without a number, an empty word and a number past 32 bits leave the report off. The dump is
    // the same in each case.
    for (const auto& [flag, reports] : {std::pair{"1", true},
                                        {"-1", true},
                                        {"7up", true},
                                        {"0", false},
                                        {"yes", false},
                                        {"", false},
                                        {"99999999999", false}}) {
        // The two words after the verbose one have no effect on the status or on the output.
        const run_result r = run(program, {"read_wav", song, "0", flag, "extra", "args"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, reports ? report : "") << flag;
        EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "0\n812\n-37\n");
    }
}

// A damaged header makes the reader ask, on standard error, whether to go on. The answer 1 on
// standard input lets the dump proceed; an input that is closed counts as a refusal.
TEST_F(ReadWav, AnswersTheQuestionsFromStandardInput)
{
    bytes file = riff_and_fmt({});
    // The tag differs from data in its last letter and the chunk behind it is whole, so an
    // accepted question gives the samples 4 and 5.
    add(file, chunk("dat4", pcm16({4, 5})));
    write_bytes(song, file);
    const std::string prompt =
        "could not read data tag!\n read dat4 instead \ntype 1 to continue anything else to stop";

    run_options yes;
    yes.stdin_text = "1\n";
    run_result r = run(program, {"read_wav", song, "0"}, yes);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, prompt);
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "4\n5\n");

    run_options closed;
    // With no standard input at all there is no answer to read. The program has to stop with
    // status 2, and neither wait nor take the silence for a yes.
    closed.stdin_closed = true;
    r = run(program, {"read_wav", song, "0"}, closed);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, prompt + "cannot read canal wave file " + song + "\n");
    EXPECT_EQ(r.out, "");
}

// Written into a pipe, a header may carry a size that is no real length. For the two sizes tried
// here the data is taken to the end of the input, and the header line of the dump still gives the
// true count, 5.
TEST_F(ReadWav, ReadsStandardInputAndPipesToTheirEnd)
{
    // Sizes a writer put down before it knew the length: 0xFFFFFFFF, or a large placeholder.
    const bytes samples = pcm16({5, -5, 6, -6, 7});
    // The sizes are spelled as 64-bit values so that both have one type and neither turns negative
    // on its way to the chunk helper, whose last argument sets the size field apart from the bytes
    // that follow.
    for (const std::int64_t size : {std::int64_t{0xFFFFFFFF}, std::int64_t{0x7FFFF000}}) {
        format f;
        f.riff_size = -1;
        bytes file = riff_and_fmt(f);
        add(file, chunk("data", samples, size));
        // That makes 11 bytes of data: five frames of 2 bytes and one byte left over, which must
        // neither become a sixth value nor cause an error.
        file.push_back(0x01); // half a frame: dropped like a remainder
        const std::string text(file.begin(), file.end());

        run_options piped;
        piped.stdin_pipe = true;
        piped.stdin_text = text;
        // The name /dev/stdin has to behave as the dash does. The header line repeats whichever of
        // them was typed.
        for (const char* path : {"-", "/dev/stdin"}) {
            const run_result r = run(program, {"read_wav", path, "0"}, piped);
            EXPECT_EQ(r.status, 0) << path << " " << size;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, std::string("% ") + path +
                                 " wave file, canal 0, frequence 44100, nb. of sample 5\n"
                                 "5\n-5\n6\n-6\n7\n");
        }

        // Saved to a regular file, both are read to its end as well.
        write_bytes(song, file);
        const run_result r = run(program, {"read_wav", song, "0"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "5\n-5\n6\n-6\n7\n");
    }

    // A file on standard input leaves no way to answer a question: it stops.
    bytes asks = riff_and_fmt({});
    add(asks, chunk("dat4", pcm16({4, 5})));
    run_options piped;
    piped.stdin_pipe = true;
    // The 1 follows the file's bytes on the same input. It must not be taken as an answer, so the
    // question ends the read with status 2 although a 1 could still be read.
    piped.stdin_text = std::string(asks.begin(), asks.end()) + "1\n";
    const run_result r = run(program, {"read_wav", "-", "0"}, piped);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "could not read data tag!\n read dat4 instead \ntype 1 to continue anything "
                     "else to stopcannot read canal wave file -\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(ReadWav, AStreamsSliceIsAllItHolds)
{
    // 40 MB of 16-bit stereo through a pipe, 10 frames of it near the end: the frames before
    // and after the slice are read and dropped, not held, so that the temporary file a stream
    // spills to stays empty (its size is limited to 1 MiB here).
    format f;
    f.channels = 2;
    f.riff_size = -1;
    const std::size_t frames = 10000000;
    bytes file = riff_and_fmt(f);
    add(file, chunk("data", {}, 0xFFFFFFFF));
    const std::size_t header = file.size();
    file.resize(header + 4 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        file[header + 4 * i] = static_cast<unsigned char>(i);
        file[header + 4 * i + 1] = static_cast<unsigned char>(i >> 8);
    }
    run_options piped;
    piped.stdin_pipe = true;
    piped.stdin_text = std::string(file.begin(), file.end());
    piped.file_size_limit = std::uint64_t{1} << 20;
    piped.environment = {"TMPDIR=" + dir.path("").string()};
    const run_result r =
        run(program, {"read_wav", "--start", "9000007", "--frames", "10", "-", "0"}, piped);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string expected = "% - wave file, canal 0, frequence 44100, nb. of sample 10\n";
    for (std::size_t i = 9000007; i < 9000017; ++i)
        expected += std::to_string(std::int16_t(i & 0xFFFF)) + "\n";
    EXPECT_EQ(r.out, expected);
}

// Covers the names under which the sample stream can also be the source of answers. Comparing the
// path with a dash would catch one of the three; the other two name the same input.
TEST_F(ReadWav, StandardInputUnderAnyNameGivesNoAnswers)
{
    // A question whose answer would come from the sample stream: a "1" stands in the data.
    format f;
    // The header then contradicts itself: 44100 x 2 bytes a frame is 88200, not 1234, and that
    // raises a question.
    f.byte_rate = 1234;
    // The data starts with the character 1 and a line break, just what a yes looks like. A program
    // that read its answer from standard input could take its own samples for consent and drop
    // them from the dump.
    const bytes file = wav_file(f, {'1', '\n', 2, 0, 3, 0});
    // Standard input is once a pipe and once not, with the same bytes. The refusal must not depend
    // on which of them it is.
    for (const bool through_pipe : {true, false}) {
        run_options in;
        in.stdin_pipe = through_pipe;
        in.stdin_text = std::string(file.begin(), file.end());
        for (const char* path : {"-", "/dev/stdin", "/proc/self/fd/0"}) {
            const run_result r = run(program, {"read_wav", path, "0"}, in);
            EXPECT_EQ(r.status, 2) << path;
            EXPECT_EQ(r.out, "") << path;
            EXPECT_EQ(r.err, std::string("Byte count pb!\nByte per sec 1234 != Frequence 44100 x "
                                         "Byte per bloc 2\ntype 1 to continue anything else to "
                                         "stopcannot read canal wave file ") +
                                 path + "\n");
        }
    }
}

// A stream is read to its end when its data size is a placeholder, as above, but a believable size
// is kept. A regular file redirected to standard input can be measured, so missing bytes there are
// an error.
TEST_F(ReadWav, StreamsStopAtDataSizeAndFilesOnStandardInputAreFinal)
{
    // A stream whose data chunk is followed by a LIST chunk: the chunk is not taken for data.
    bytes file = riff_and_fmt({});
    add(file, chunk("data", pcm16({1, 2})));
    // This chunk takes 12 bytes. Read as samples it would add six more values to the two real
    // ones.
    add(file, chunk("LIST", {'I', 'N', 'F', 'O'}));
    run_options piped;
    piped.stdin_pipe = true;
    piped.stdin_text = std::string(file.begin(), file.end());
    run_result r = run(program, {"read_wav", "-", "0"}, piped);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "% - wave file, canal 0, frequence 44100, nb. of sample 2\n1\n2\n");

    // A regular file on standard input, cut short, is cut short.
    const bytes whole = wav_file({}, pcm16({1, 2, 3}));
    run_options redirected;
    // One byte is left off: three frames need 6 bytes and 5 are there. The message names channel 0
    // and frame 2, the first frame that is not whole, and nothing has been printed by then.
    redirected.stdin_text = std::string(whole.begin(), whole.end() - 1);
    r = run(program, {"read_wav", "-", "0"}, redirected);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "could not read short int data at 0 2cannot read canal wave file -\n");
}

// On Linux a folder can be opened for reading and fails only when it is read. The test expects the
// message of a file that cannot be opened, so the folder has to be recognised as one at that
// stage.
TEST_F(ReadWav, ADirectoryIsNoFileToRead)
{
    const std::string folder = dir.path("folder.wav").string();
    std::filesystem::create_directory(folder);
    const run_result r = run(program, {"read_wav", folder, "0"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "could not open file " + folder + " to read wavcannot read canal wave file " +
                         folder + "\n");
}

// A value is printed with the fewest digits that give back the same number in the file's own
// width. The samples are written as bit patterns so that the test sets each bit, the sign of a NaN
// included.
TEST_F(ReadWav, FloatSamplesPrintAsTheShortestExactDecimal)
{
    format f;
    f.audio_format = 3;
    f.bits = 32;
    bytes data;
    // In order: 0.5, -0.25, 1e-05, negative zero, a NaN of each sign, both infinities and 0.1. The
    // sign is kept for zero and infinity but dropped for NaN, which prints as nan either way.
    for (const std::uint32_t bits :
         {0x3F000000u, 0xBE800000u, 0x3727C5ACu, 0x80000000u, 0x7FC00000u, 0xFFC00000u, 0x7F800000u,
          0xFF800000u, 0x3DCCCCCDu})
        add_le32(data, bits);
    write_bytes(song, wav_file(f, data));
    run_result r = run(program, {"read_wav", song, "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1),
              "0.5\n-0.25\n1e-05\n-0\nnan\nnan\ninf\n-inf\n0.1\n");

    // The same tenth at two precisions. As a double, the widened 32-bit value needs 17 digits, yet
    // the 32-bit file above prints it as 0.1. The samples of a 32-bit file therefore have to be
    // formatted at their own width, not after widening.
    f.bits = 64;
    data.clear();
    add_le64(data, 0x3FB999999999999Aull); // 0.1
    add_le64(data, 0x3FB99999A0000000ull); // 0.1f widened
    write_bytes(song, wav_file(f, data));
    r = run(program, {"read_wav", song, "0"});
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "0.1\n0.10000000149011612\n");

    // Lines of 20 characters across the point where the output buffer is flushed.
    data.clear();
    // 3277 lines of 20 characters, line break included, are 65540 bytes, four past 65536. A line
    // lost, doubled or cut at that point would show in the comparison with the expected text.
    for (int i = 0; i < 3277; ++i)
        add_le64(data, 0x3FBF9ADD3746F65Full); // 0.12345678901234568
    write_bytes(song, wav_file(f, data));
    r = run(program, {"read_wav", song, "0"});
    std::string expected;
    for (int i = 0; i < 3277; ++i)
        expected += "0.12345678901234568\n";
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), expected);
}

// A data chunk of size zero is a valid file of no frames: status 0 and a count of 0, not a failed
// read.
TEST_F(ReadWav, EmptyDataGivesTheHeaderLineAlone)
{
    write_bytes(song, wav_file({}, {}));
    const run_result r = run(program, {"read_wav", song, "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "% " + song + " wave file, canal 0, frequence 44100, nb. of sample 0\n");
}

// The file name holds printf conversions. Used as part of a format string it would come out
// changed or read arguments that are not there; the header line has to show it as it is.
TEST_F(ReadWav, PathIsPrintedVerbatim)
{
    const std::string odd = dir.path("100% %d %s song.wav").string();
    write_bytes(odd, wav_file({}, pcm16({-1})));
    const run_result r = run(program, {"read_wav", odd, "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "% " + odd + " wave file, canal 0, frequence 44100, nb. of sample 1\n-1\n");
}

TEST_F(ReadWav, WidthsAndExtremesAreDumpedExactly)
{
    format f;
    f.bits = 24;
    f.channels = 2;
    // Little-endian triples, two channels a frame: 00 00 80 is -8388608 and FF FF 7F is 8388607,
    // the ends of the 24-bit range. 34 12 FE is 0xFE1234, which lies 126412 below 2^24 and so
    // stands for -126412.
    write_bytes(song, wav_file(f, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x34, 0x12, 0xFE, 0, 0, 0}));
    run_result r = run(program, {"read_wav", song, "0"});
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "-8388608\n-126412\n");
    r = run(program, {"read_wav", song, "1"});
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "8388607\n0\n");

    // 64-bit integers, every digit of them.
    f = {};
    f.bits = 64;
    f.channels = 2;
    bytes longs;
    // The third value is 2^53 + 1, the first whole number that a double cannot hold. A dump that
    // went through floating point would print 9007199254740992 in its place.
    for (const std::uint64_t v : {0x8000000000000000ull, 0x7FFFFFFFFFFFFFFFull,
                                  0x0020000000000001ull, 0xFFFFFFFFFFFFFFFFull})
        add_le64(longs, v);
    write_bytes(song, wav_file(f, longs));
    r = run(program, {"read_wav", song, "all"});
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1),
              "-9223372036854775808 9223372036854775807\n9007199254740993 -1\n");

    f = {};
    f.bits = 8;
    // Samples of 8 bits are unsigned and are printed as stored: the middle value comes out as 128,
    // not as 0.
    write_bytes(song, wav_file(f, {0x00, 0x80, 0xFF}));
    r = run(program, {"read_wav", song, "0"});
    EXPECT_EQ(r.out, "% " + song +
                         " wave file, canal 0, frequence 44100, nb. of sample 3\n"
                         "0\n128\n255\n");
}

// Two ways for output to fail: a device that takes no data is an error with status 3, while a
// reader that has closed the pipe is no reason for a message.
TEST_F(ReadWav, FailedOutputIsNotASuccess)
{
    run_options full;
    // Writing to /dev/full fails as a full disk does. So short a dump may sit in a buffer until
    // the end, so the result of the last flush counts as well as that of each write.
    full.stdout_path = "/dev/full";
    run_result r = run(program, {"read_wav", song, "0"}, full);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "cannot write standard output\n");
    // Help and version text are output too, and a failure to write them is reported in the same
    // way.
    for (const char* word : {"-h", "--help", "--version"}) {
        r = run(program, {"read_wav", word}, full);
        EXPECT_EQ(r.status, 3) << word;
        EXPECT_EQ(r.err, "cannot write standard output\n") << word;
    }

    // A reader that stops early closes the pipe: read_wav ends quietly, as Unix tools do.
    bytes big = riff_and_fmt({});
    // 200000 samples of 257 give 800000 bytes of text, far more than a pipe commonly holds, so
    // read_wav is still writing when head has its one line and leaves.
    add(big, chunk("data", bytes(400000, 0x01)));
    write_bytes(song, big);
    const std::string err = dir.path("err").string();
    const std::string command =
        "'" + program + "' '" + song + "' 0 2>'" + err + "' | head -n 1 >/dev/null";
    // An ignored signal stays ignored in the programs a process starts. If the test runner ignored
    // SIGPIPE, read_wav would inherit that and meet a write error instead of the signal.
    std::signal(SIGPIPE, SIG_DFL); // as in a user's shell, whatever ran the tests
    // A shell pipeline ends with the status of its last command, so this zero speaks for head.
    // What read_wav did is seen in the empty error file checked next.
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_text(err), "");
}

// Couples the two programs of the project: what generateur writes, read_wav has to print sample by
// sample. It needs no song file, hence a plain test with a folder of its own.
TEST(ReadWavRoundTrip, ReadsBackWhatGenerateurWrote)
{
    scratch_dir dir;
    const std::string score = dir.path("score.txt").string();
    const std::string wav = dir.path("tune.wav").string();
    write_text(score, "8\n440\n0:-1\n660:3\n-880:2\n0\n2000:2\n");
    ASSERT_EQ(run(GENERATEUR_PATH, {"generateur", score, wav, "100", "1"}).status, 0);

    const run_result r = run(program, {"read_wav", wav, "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The expected values are taken from the bytes of the written file, not computed from the
    // score, so a change in the sound generateur makes does not break this test.
    const std::vector<std::int16_t> written = pcm16_samples(read_bytes(wav));
    std::string expected = "% " + wav + " wave file, canal 0, frequence 44100, nb. of sample " +
                           std::to_string(written.size()) + "\n";
    for (std::int16_t s : written)
        expected += std::to_string(s) + "\n";
    EXPECT_EQ(r.out, expected);
}

namespace
{

// A 16-bit file of `frames` frames of `channels` channels, every sample a different value.
bytes long_pcm16(std::int32_t channels, std::size_t frames)
{
    // The rest of the format keeps its defaults. Callers rely on 2 bytes a sample, so 2 channels
    // and 1500000 frames give 6000000 bytes of data.
    format f;
    f.channels = channels;
    bytes data;
    data.reserve(frames * std::size_t(channels) * 2);
    // The values start at -32768, -32731, -32694 and so on. As 37 is odd, the sequence runs
    // through all 65536 values before one comes back, so a block that is shifted, swapped or
    // repeated changes the dump.
    for (std::size_t i = 0; i < frames * std::size_t(channels); ++i)
        add_le16(data, std::int32_t(i * 37 % 65536) - 32768);
    return wav_file(f, data);
}

// Drops the header line, which differs between runs that name their input or canal differently.
// Text without a line break comes back whole, because the position of no match plus one wraps
// round to 0.
std::string after_header(const std::string& out)
{
    return out.substr(out.find('\n') + 1);
}

} // namespace

// With the word all, a line holds one frame, its channels in file order with a single space
// between them.
TEST_F(ReadWav, AllPrintsEveryChannelOfEachFrameOnItsLine)
{
    format f;
    f.channels = 3;
    f.bits = 24;
    // 18 bytes at 3 channels of 3 bytes are two frames of 9 bytes each.
    write_bytes(song, wav_file(f, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x34, 0x12, 0xFE, //
                                   1, 0, 0, 2, 0, 0, 3, 0, 0}));
    run_result r = run(program, {"read_wav", song, "all"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "% " + song +
                         " wave file, canal all, frequence 44100, nb. of sample 2\n"
                         "-8388608 8388607 -126412\n1 2 3\n");

    // On a mono file, all is channel 0; "all" is the only word, "1xyz" still channel 1.
    write_bytes(song, wav_file({}, pcm16({0, 812, -37})));
    r = run(program, {"read_wav", song, "all"});
    // Compared without their header lines, since one says canal all and the other canal 0.
    EXPECT_EQ(after_header(r.out), after_header(run(program, {"read_wav", song, "0"}).out));
    // The word is matched exactly, capitals included. A near miss is then tried as a number, has
    // no digit at its start and fails with status 1.
    for (const char* word : {"All", "all1", "alls"}) {
        r = run(program, {"read_wav", song, word});
        EXPECT_EQ(r.status, 1) << word;
        EXPECT_EQ(r.err, std::string("cannot read canal value ") + word + "\n");
    }

    // Floats of both widths, the verbose report, and a stream.
    f = {};
    f.channels = 2;
    f.audio_format = 3;
    f.bits = 32;
    bytes data;
    for (const std::uint32_t bits : {0x3F000000u, 0xBE800000u, 0x7FC00000u, 0x3DCCCCCDu})
        add_le32(data, bits);
    const bytes floats = wav_file(f, data);
    write_bytes(song, floats);
    r = run(program, {"read_wav", song, "all", "1"});
    EXPECT_EQ(after_header(r.out), "0.5 -0.25\nnan 0.1\n");
    // The last 26 characters of the report. Here noctets, 4, is the size of one sample and nx, 2,
    // the number of frames: 16 bytes divided by 2 channels of 4 bytes each.
    EXPECT_EQ(r.err.substr(r.err.size() - 26), "DataSize 16 nx 2 noctets 4");
    run_options piped;
    piped.stdin_pipe = true;
    piped.stdin_text = std::string(floats.begin(), floats.end());
    r = run(program, {"read_wav", "-", "all"}, piped);
    EXPECT_EQ(r.out, "% - wave file, canal all, frequence 44100, nb. of sample 2\n"
                     "0.5 -0.25\nnan 0.1\n");
}

// The file is dumped once by its path and once through a pipe, and the two dumps have to agree
// past the header line, for one channel as for both.
TEST_F(ReadWav, AStreamLongerThanItsBufferIsDumpedAsTheFileIs)
{
    // 1.5 million stereo frames: 6 MB of one channel, 12 MB of both, past the buffer held in
    // memory, so that the rest goes through the temporary file.
    const bytes file = long_pcm16(2, 1500000);
    write_bytes(song, file);
    run_options piped;
    piped.stdin_pipe = true;
    piped.stdin_text = std::string(file.begin(), file.end());
    for (const char* canal : {"1", "all"}) {
        const run_result regular = run(program, {"read_wav", song, canal});
        const run_result stream = run(program, {"read_wav", "-", canal}, piped);
        EXPECT_EQ(stream.status, 0);
        EXPECT_EQ(stream.err, "");
        EXPECT_EQ(stream.out.substr(0, stream.out.find('\n')),
                  std::string("% - wave file, canal ") + canal +
                      ", frequence 44100, nb. of sample 1500000");
        // The strings are compared inside EXPECT_TRUE so that a mismatch does not pour megabytes
        // of samples into the test log.
        EXPECT_TRUE(after_header(stream.out) == after_header(regular.out)) << canal;
    }
    // Nothing is left in the temporary folder.
    const std::string tmp = dir.path("tmp").string();
    std::filesystem::create_directory(tmp);
    // Points the program's temporary files at a folder that starts out empty, so that whatever it
    // left behind would be found there.
    piped.environment = {"TMPDIR=" + tmp};
    EXPECT_EQ(run(program, {"read_wav", "-", "all"}, piped).status, 0);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// Samples that cannot be kept must stop the dump before its header line, so that a user never gets
// a partial dump that looks like a good one.
TEST_F(ReadWav, ATemporaryFileThatCannotBeWrittenFailsBeforeAnyOutput)
{
    const bytes file = long_pcm16(2, 1500000);
    run_options piped;
    piped.stdin_pipe = true;
    piped.stdin_text = std::string(file.begin(), file.end());
    const std::string missing = dir.path("no such folder").string();
    piped.environment = {"TMPDIR=" + missing};
    // The folder in TMPDIR does not exist, so the temporary file cannot be made. The message names
    // that folder and adds the system's reason, again with no line break before the program's own
    // sentence.
    run_result r = run(program, {"read_wav", "-", "all"}, piped);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "could not write temporary file in " + missing +
                         ": No such file or directory"
                         "cannot read canal wave file -\n");

    // A disk that fills up: writes past 1 MiB fail.
    piped.environment = {"TMPDIR=" + dir.path("").string()};
    // The system refuses a write that would take a file past this limit, with the reason File too
    // large. The first megabyte succeeds, so here the failure comes in the middle of the spill and
    // not when the file is made.
    piped.file_size_limit = std::uint64_t{1} << 20;
    r = run(program, {"read_wav", "-", "all"}, piped);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "could not write temporary file in " + dir.path("").string() +
                         ": File too large"
                         "cannot read canal wave file -\n");
}

TEST_F(ReadWav, TheSpillOfALookAheadFailsLoudlyAndAnEmptyTmpdirIsTmp)
{
    // A chunk of unknown name 1000 bytes longer than the spill's 4 MiB of memory, before the
    // data of a stream: the look ahead's last bytes reach the temporary file only when it is
    // flushed, and a disk that is full then (past 200 bytes; the message fits in that) fails
    // the read before any output.
    bytes file = riff_and_fmt({});
    add(file, chunk("ResU", bytes((std::size_t{4} << 20) + 1000, 7)));
    add(file, chunk("data", pcm16({3, -3})));
    run_options piped;
    piped.stdin_pipe = true;
    piped.stdin_text = std::string(file.begin(), file.end());
    piped.environment = {"TMPDIR=" + dir.path("").string()};
    piped.file_size_limit = 200;
    run_result r = run(program, {"read_wav", "-", "0"}, piped);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "could not write temporary file in " + dir.path("").string() +
                         ": File too large"
                         "cannot read canal wave file -\n");
    // TMPDIR set but empty, as for a user who may not write /: the temporary file goes to
    // /tmp.
    piped.file_size_limit = 0;
    piped.environment = {"TMPDIR="};
    r = run(program, {"read_wav", "-", "0"}, piped);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "% - wave file, canal 0, frequence 44100, nb. of sample 2\n3\n-3\n");
}

#if !WAVETOOLS_SANITIZED
TEST_F(ReadWav, MemoryStaysBoundedWhateverTheLength)
{
    // 96 MiB of stereo frames under 16 MiB of address space, from a file and from a pipe, one
    // channel and all of them, at thread counts whose blocks in flight take memory to its limit
    // before the reader's first read (which must find room) and the threads' stacks.
    format f;
    f.channels = 2;
    bytes file = riff_and_fmt(f);
    add(file, chunk("data", pcm16({1, -1}), std::int64_t{96} << 20));
    write_bytes(song, file);
    std::filesystem::resize_file(song, file.size() - 4 + (std::size_t{96} << 20));
    run_options limited;
    limited.address_space_limit = std::uint64_t{16} << 20;
    limited.stdout_path = "/dev/null";
    const std::vector<unsigned char> whole = read_bytes(song);
    for (const char* threads : {"1", "3", "4", "8", "15", "64"}) {
        run_options file = limited;
        file.environment = {std::string("WAVETOOLS_THREADS=") + threads};
        for (const char* canal : {"0", "all"}) {
            const run_result r = run(program, {"read_wav", song, canal}, file);
            EXPECT_EQ(r.status, 0) << canal << " on " << threads;
            EXPECT_EQ(r.err, "") << canal << " on " << threads;
        }
        run_options piped = file;
        piped.stdin_pipe = true;
        piped.stdin_text = std::string(whole.begin(), whole.end());
        piped.environment.push_back("TMPDIR=" + dir.path("").string());
        for (const char* canal : {"1", "all"}) {
            const run_result r = run(program, {"read_wav", "-", canal}, piped);
            EXPECT_EQ(r.status, 0) << canal << " on " << threads;
            EXPECT_EQ(r.err, "") << canal << " on " << threads;
        }
    }
}

// Work is split between threads, which could change the order of the output or multiply the
// buffers. Each run is checked for both: the same text as the first run, and a peak within a fixed
// bound.
TEST_F(ReadWav, MemoryStaysBoundedAtAnyThreadCountAndFrameWidth)
{
    // 64-bit float frames of 2 and of 8191 channels, dumped whole with 1 to 64 threads from a
    // file and a pipe: within 32 MiB, and the same bytes as one thread gives.
    struct wide_case {
        std::int32_t channels;
        std::size_t frames;
    };
    // Both shapes hold a few megabytes. 8191 channels of 8 bytes make a frame of 65528 bytes, the
    // widest that the 16-bit block size of the header can state for this format: one channel more
    // would need 65536.
    for (const wide_case w : {wide_case{2, 300007}, wide_case{8191, 97}}) {
        format f;
        f.audio_format = 3;
        f.bits = 64;
        f.channels = w.channels;
        bytes data;
        // The values run from -0.3333 to about 0.6657 and repeat after 977 samples. Most need many
        // digits, so lines differ in length and the pieces of text made by different threads do
        // too.
        for (std::size_t i = 0; i < w.frames * std::size_t(w.channels); ++i)
            add_le64(data, std::bit_cast<std::uint64_t>(double(i % 977) / 977.0 - 0.3333));
        write_bytes(song, wav_file(f, data));
        const std::vector<unsigned char> whole = read_bytes(song);
        std::string one;
        for (const char* threads : {"1", "3", "8", "64"}) {
            for (const bool piped : {false, true}) {
                run_options o;
                o.environment = {std::string("WAVETOOLS_THREADS=") + threads,
                                 "TMPDIR=" + dir.path("").string()};
                // The dump goes to a file and is read back from there, one run at a time.
                o.stdout_path = dir.path("dump.txt").string();
                o.measure_peak = true;
                o.stdin_pipe = piped;
                if (piped)
                    o.stdin_text = std::string(whole.begin(), whole.end());
                const run_result r =
                    run(program, {"read_wav", piped ? "-" : song.c_str(), "all"}, o);
                const std::string where = std::to_string(w.channels) + " channels, " + threads +
                                          (piped ? " threads, pipe" : " threads, file");
                EXPECT_EQ(r.status, 0) << where;
                EXPECT_LE(r.peak_kib, 32u * 1024u) << where;
                std::string dump = read_text(o.stdout_path);
                // The header names the path or the dash and so differs between the two kinds of
                // run. The line break stays, which keeps the text of a good dump from being empty.
                dump.erase(0, dump.find('\n'));
                // The first run, one thread reading the file, gives the text that all later runs
                // of this shape are held against.
                if (one.empty())
                    one = dump;
                EXPECT_TRUE(dump == one) << where;
            }
        }
    }
}

TEST_F(ReadWav, LevelsStayWithin32MiBAtAnyThreadCount)
{
    // The stretches that --levels measures on its threads, as many in flight as 1, 8 and 64
    // threads take: 30 s of 8-channel float and 10 minutes of 16-bit mono at 48 kHz (silence,
    // in a sparse file), from a file and a pipe.
    struct long_case {
        std::int32_t channels;
        std::int32_t bits;
        std::int32_t audio_format;
        std::uint64_t frames;
    };
    for (const long_case c : {long_case{8, 32, 3, 48000 * 30}, long_case{1, 16, 1, 48000 * 600}}) {
        format f;
        f.channels = c.channels;
        f.bits = c.bits;
        f.audio_format = c.audio_format;
        f.rate = 48000;
        const std::uint64_t data = c.frames * std::uint64_t(c.channels * c.bits / 8);
        bytes file = riff_and_fmt(f);
        add(file, chunk("data", {}, std::int64_t(data)));
        write_bytes(song, file);
        std::filesystem::resize_file(song, file.size() + data);
        const std::vector<unsigned char> whole = read_bytes(song);
        for (const char* threads : {"1", "8", "64"}) {
            for (const bool piped : {false, true}) {
                run_options o;
                o.environment = {std::string("WAVETOOLS_THREADS=") + threads};
                o.measure_peak = true;
                o.stdin_pipe = piped;
                if (piped)
                    o.stdin_text = std::string(whole.begin(), whole.end());
                const run_result r =
                    run(program, {"read_wav", "--info", "--levels", piped ? "-" : song}, o);
                const std::string where = std::to_string(c.channels) + " channels, " + threads +
                                          (piped ? " threads, pipe" : " threads, file");
                EXPECT_EQ(r.status, 0) << where << r.err;
                EXPECT_NE(r.out.find("loudness"), std::string::npos) << where;
                EXPECT_LE(r.peak_kib, 32u * 1024u) << where;
            }
        }
    }
}

namespace
{

// A sparse RF64 file of `frames` 8-bit frames, all 0 but the last three, 1, 2 and 255.
void write_sparse_rf64(const std::string& path, std::uint64_t frames)
{
    // RF64 keeps the true sizes as 64-bit numbers in a ds64 chunk and sets the 32-bit size of the
    // data chunk to 0xFFFFFFFF. With 8-bit mono samples a frame is one byte, so the data size and
    // the frame count are the same number.
    format f;
    f.bits = 8;
    f.riff_tag = "RF64";
    f.riff_size = -1;
    bytes ds64;
    add_le64(ds64, 0);
    add_le64(ds64, frames);
    add_le64(ds64, frames);
    add_le32(ds64, 0);
    bytes file = riff_and_fmt(f, chunk("ds64", ds64));
    add(file, chunk("data", {}, 0xFFFFFFFF));
    const std::size_t header = file.size();
    write_bytes(path, file);
    // Lengthens the file to three bytes short of its end without writing the zeros. The count of
    // frames has to be 3 or more, otherwise this would cut into the header.
    std::filesystem::resize_file(path, header + frames - 3);
    std::FILE* out = std::fopen(path.c_str(), "ab");
    // A failed ASSERT leaves this helper but not the test that called it, and it may be used here
    // because the function returns void.
    ASSERT_NE(out, nullptr);
    std::fwrite("\x01\x02\xff", 1, 3, out);
    std::fclose(out);
}

} // namespace

TEST_F(ReadWav, HeaderLineCountsPast32Bits)
{
    // 2^32 + 5 frames are 4294967301. A count kept in 32 bits would print 5.
    write_sparse_rf64(song, (std::uint64_t{1} << 32) + 5);
    const std::string first = dir.path("first").string();
    // The dump of four billion lines is cut off by head after the header line, so the test waits
    // for little more than that one line.
    const std::string command = "'" + program + "' '" + song + "' all | head -n 1 >'" + first + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_text(first),
              "% " + song + " wave file, canal all, frequence 44100, nb. of sample 4294967301\n");
}

// Goes past the range of a signed 32-bit frame index and checks the first lines, the number of
// lines and the last values, without holding the several gigabytes of text.
TEST_F(ReadWav, DumpsMoreThan2147483647Frames)
{
    // A sparse RF64 file of 2^31 + 3 8-bit frames: about 17 seconds of output.
    const std::uint64_t frames = (std::uint64_t{1} << 31) + 3;
    write_sparse_rf64(song, frames);
    // The dump is read here, line by line, and the file's pages are dropped from the page
    // cache behind the reader: 2 GiB of cached pages, charged to the memory of whoever runs
    // the tests, got the run killed now and then beside other tests.
    const int song_fd = open(song.c_str(), O_RDONLY);
    ASSERT_GE(song_fd, 0);
    // The output is taken from a pipe piece by piece, where the run helper would hand back the
    // whole of it in one string.
    std::FILE* dump = popen(("'" + program + "' '" + song + "' 0").c_str(), "r");
    ASSERT_NE(dump, nullptr);
    std::string first_lines;
    std::string last_lines; // the last 16 bytes at most
    std::uint64_t lines = 0;
    std::uint64_t read_since_drop = 0;
    std::vector<char> buffer(std::size_t{1} << 20);
    // Ends when a read brings nothing, which is the case once the program has closed its side of
    // the pipe.
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), dump)) {
        lines +=
            std::uint64_t(std::count(buffer.begin(), buffer.begin() + std::ptrdiff_t(n), '\n'));
        // Collects the start of the output, at least 200 characters if that many come, even if the
        // first reads are short.
        if (first_lines.size() < 200)
            first_lines.append(buffer.data(), std::min<std::size_t>(n, 200));
        // Adds the tail of this piece and then trims to 16 characters. A last piece shorter than
        // that is thereby joined to the end of the one before it.
        last_lines.append(buffer.data() + (n > 16 ? n - 16 : 0), n > 16 ? 16 : n);
        if (last_lines.size() > 16)
            last_lines.erase(0, last_lines.size() - 16);
        read_since_drop += n;
        // Runs after each 64 MiB of text. Nearly all lines are a zero and a line break, so that
        // stands for about 32 MiB of the song. A length of 0 in the call means to the end of the
        // file.
        if (read_since_drop >= (std::uint64_t{64} << 20)) {
            posix_fadvise(song_fd, 0, 0, POSIX_FADV_DONTNEED);
            read_since_drop = 0;
        }
    }
    ASSERT_EQ(pclose(dump), 0);
    close(song_fd);
    const std::string header =
        "% " + song + " wave file, canal 0, frequence 44100, nb. of sample 2147483651\n";
    // Four characters past the header cover the first two values, both zero.
    EXPECT_EQ(first_lines.substr(0, header.size() + 4), header + "0\n0\n");
    // One line for each frame and one for the header.
    EXPECT_EQ(lines, frames + 1);
    // Eleven characters, beginning with the line break before the last zero: they show that the
    // three marked samples come last and in order, so the dump did not end early or wrap.
    EXPECT_EQ(last_lines.substr(last_lines.size() - 11), "\n0\n1\n2\n255\n");
}
#endif

TEST_F(ReadWav, AFileCutShortUnderAThreadedDumpSaysWhereItsDataEnded)
{
    // 64 MiB of 16-bit frames, sparse: the dump has read a few MiB of them when its header
    // line comes through the pipe (its blocks in flight and the pipe hold no more), and the
    // file is then cut to 16 MiB and 1000 bytes of data. The threads' reads of the later
    // blocks come up short: the dump ends before the block where the data did, with the
    // message of the frame where it ended and status 2.
    const std::size_t data_bytes = std::size_t{64} << 20;
    bytes head = riff_and_fmt({});
    // The chunk states its full 64 MiB, and the file is then lengthened to match, so the header is
    // honest when the program reads it.
    add(head, chunk("data", {}, std::int64_t(data_bytes)));
    write_bytes(song, head);
    std::filesystem::resize_file(song, head.size() + data_bytes);
    const std::string err = dir.path("err").string();
    std::FILE* dump = popen(
        ("WAVETOOLS_THREADS=4 '" + program + "' '" + song + "' 0 2>'" + err + "'").c_str(), "r");
    ASSERT_NE(dump, nullptr);
    char line[256];
    // Waits for the header line. Once it has come, the program has measured the file at its full
    // length and begun the dump, so the cut that follows takes place under a running read.
    ASSERT_NE(std::fgets(line, sizeof line, dump), nullptr);
    EXPECT_EQ(std::string(line),
              "% " + song + " wave file, canal 0, frequence 44100, nb. of sample 33554432\n");
    std::filesystem::resize_file(song, head.size() + (std::size_t{16} << 20) + 1000);
    std::size_t values = 0;
    // Draining the pipe lets the stalled program go on and run into the new end of the file.
    while (std::fgets(line, sizeof line, dump) != nullptr)
        ++values;
    const int status = pclose(dump);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // 16 MiB and 1000 bytes at 2 bytes a frame are 8388608 + 500 = 8389108 frames, the index of
    // the first frame that is gone.
    const std::size_t end = (std::size_t{8} << 20) + 500;
    // The dump may stop early by less than one block, since a block that came up short is not
    // printed. A block under 1 MiB is fewer than 2^19 frames of 2 bytes, which gives the lower
    // bound checked next.
    EXPECT_LE(values, end);
    EXPECT_GT(values, end - (std::size_t{1} << 19)); // a block is less than 1 MiB
    EXPECT_EQ(read_text(err), "could not read short int data at 0 " + std::to_string(end) +
                                  "cannot read canal wave file " + song + "\n");
}

// The report describes a header and asks nothing, even where a dump would. It succeeds for formats
// the program does not decode, and fails when the header itself cannot be read.
TEST_F(ReadWav, InfoReportsWhatTheFileHolds)
{
    // A mu-law stereo file with a byte rate that disagrees, an unknown chunk before the data
    // and a LIST chunk after it: no question is asked, every chunk is listed.
    format f;
    f.audio_format = 7;
    f.bits = 8;
    f.channels = 2;
    f.rate = 8000;
    f.byte_rate = 1234;
    bytes file = riff_and_fmt(f);
    add(file, chunk("abcd", {1, 2, 3}));
    // A chunk of odd length is followed by a pad byte that its size does not count. That puts the
    // data chunk at 48: 36 + 8 + 3 + 1.
    add(file, {0});
    add(file, chunk("data", bytes(10, 0xFF)));
    add(file, chunk("LIST", {'I', 'N', 'F', 'O'}));
    write_bytes(song, file);
    // The figures follow from the header: 10 bytes at 2 a frame are 5 frames, 5 / 8000 is 0.000625
    // seconds, and the duration rounds that up to one millisecond. The byte rate shows the stored
    // 1234 with the 16000 it disagrees with.
    const std::string expected_tail = "encoding: mu-law\nchannels: 2\nrate: 8000\nbits: 8\n"
                                      "block: 2\nbyte rate: 1234 (rate x block is 16000)\n"
                                      "frames: 5\nseconds: 0.000625\n"
                                      "duration: 00:00:00.001\nfile size: 78\n"
                                      "chunk: fmt  16 at 12\nchunk: abcd 3 at 36\n"
                                      "chunk: data 10 at 48\nchunk: LIST 4 at 66\n"
                                      "decoded: yes\n";
    for (const char* option : {"--info", "-i"}) {
        const run_result r = run(program, {"read_wav", option, song});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out,
                  "file: " + song + "\ncontainer: RIFF\nformat: mu-law (7)\n" + expected_tail);
    }

    // Through a pipe with a placeholder size: the stream is read to its end for the count.
    format g;
    g.channels = 1;
    bytes stream = riff_and_fmt(g);
    add(stream, chunk("data", pcm16({1, 2, 3}), 0x7FFFF000));
    run_options piped;
    piped.stdin_pipe = true;
    piped.stdin_text = std::string(stream.begin(), stream.end());
    run_result r = run(program, {"read_wav", "--info", "-"}, piped);
    EXPECT_EQ(r.status, 0);
    // A pipe has no length to report, so there is no file size line. The size in the chunk list is
    // the one the header states, with the real count of 3 frames beside it.
    EXPECT_EQ(r.out, "file: -\ncontainer: RIFF\nformat: integer PCM (1)\n"
                     "encoding: 16-bit signed integer\nchannels: 1\n"
                     "rate: 44100\nbits: 16\nblock: 2\nbyte rate: 88200\nframes: 3\n"
                     "seconds: 6.802721088435374e-05\nduration: 00:00:00.000\n"
                     "chunk: fmt  16 at 12\n"
                     "chunk: data 2147479552 at 36 (placeholder: 3 frames to the end of the "
                     "input)\ndecoded: yes\n");

    // An RF64 file of 64-bit floats in an EXTENSIBLE header, cut short.
    format h;
    h.riff_tag = "BW64";
    h.riff_size = -1;
    // -2 in 16 bits is 65534, the code of an EXTENSIBLE header. The real format then stands in the
    // extension as a sub-format, here 3 for floats.
    h.audio_format = -2;
    h.bits = 64;
    h.fmt_size = 40;
    h.fmt_extension = extensible(3, 64);
    bytes ds64;
    add_le64(ds64, 0);
    // 32 bytes of data for 4 frames of 8 bytes, while the chunk below brings 24. The report gives
    // both counts, and reckons the seconds from the 4 that were promised.
    add_le64(ds64, 32);
    add_le64(ds64, 4);
    add_le32(ds64, 0);
    bytes rf64 = riff_and_fmt(h, chunk("ds64", ds64));
    add(rf64, chunk("data", bytes(24, 0), 0xFFFFFFFF));
    write_bytes(song, rf64);
    r = run(program, {"read_wav", "-i", song});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        r.out,
        "file: " + song +
            "\ncontainer: BW64\nformat: IEEE float (65534, sub-format 3)\n"
            "encoding: 64-bit float\nchannels: 1\nchannel mask: 0x0 (none)\n"
            "valid bits: 64\nrate: 44100\nbits: 64\nblock: 8\nbyte rate: 352800\n"
            "frames: 4 (the file holds 3)\nseconds: 9.070294784580499e-05\n"
            "duration: 00:00:00.000\nfile size: 128\n"
            "chunk: ds64 28 at 12\nchunk: fmt  40 at 48\n"
            "chunk: data 32 at 96\ndecoded: no (the data is cut short: 3 of 4 frames; --partial "
            "reads them)\n");

    // IMA ADPCM: a block of 12 bytes gives 17 frames, the 5 bytes of a last block 1; its byte
    // rate is an average, not rate x block.
    format ima;
    // The first 4 bytes of a mono block hold one whole sample, and each byte after them gives two:
    // 1 + 8 x 2 = 17. In the short last block of 5 bytes the single byte past those 4 gives
    // nothing, hence 18 frames in all.
    ima.audio_format = 17;
    ima.bits = 4;
    ima.block = 12;
    ima.byte_rate = 4055;
    ima.fmt_size = 20;
    ima.fmt_extension = {2, 0, 17, 0};
    write_bytes(song, wav_file(ima, bytes(17, 0)));
    r = run(program, {"read_wav", "-i", song});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "file: " + song +
                         "\ncontainer: RIFF\nformat: IMA ADPCM (17)\nencoding: IMA ADPCM\n"
                         "channels: 1\nrate: 44100\n"
                         "bits: 4\nblock: 12\nbyte rate: 4055\nframes: 18\n"
                         "seconds: 0.00040816326530612246\nduration: 00:00:00.000\n"
                         "file size: 65\nchunk: fmt  20 at 12\n"
                         "chunk: data 17 at 40\ndecoded: yes\n");

    // GSM 6.10: its frames from its blocks. A format that is not decoded is still described;
    // a header that cannot be walked is not.
    format gsm;
    gsm.audio_format = 49;
    gsm.rate = 8000;
    gsm.bits = 0;
    gsm.block = 65;
    gsm.byte_rate = 1625;
    gsm.fmt_size = 20;
    // The last two bytes are 0x0140, 320 frames in a block. Two blocks give 640 frames, and 640 /
    // 8000 is 0.08 seconds.
    gsm.fmt_extension = {2, 0, 0x40, 0x01};
    write_bytes(song, wav_file(gsm, bytes(65 * 2, 0)));
    r = run(program, {"read_wav", "--info", song});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "file: " + song +
                         "\ncontainer: RIFF\nformat: GSM 6.10 (49)\nencoding: GSM 6.10\n"
                         "channels: 1\nrate: 8000\n"
                         "bits: 0\nblock: 65\nbyte rate: 1625\nframes: 640\nseconds: 0.08\n"
                         "duration: 00:00:00.080\nfile size: 178\nchunk: fmt  20 at 12\nchunk: "
                         "data 130 at 40\ndecoded: yes\n");
    format mpeg;
    mpeg.audio_format = 85;
    mpeg.bits = 0;
    mpeg.block = 1;
    mpeg.byte_rate = 16000;
    // For this format neither a frame count nor a length in seconds can be given, so the report
    // says unknown. It still ends with status 0, and names the format as the reason it is not
    // decoded.
    write_bytes(song, wav_file(mpeg, bytes(65, 0)));
    r = run(program, {"read_wav", "--info", song});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "file: " + song +
                         "\ncontainer: RIFF\nformat: MPEG layer 3 (85)\nchannels: 1\nrate: 44100\n"
                         "bits: 0\nblock: 1\nbyte rate: 16000\nframes: unknown\n"
                         "seconds: unknown\nfile size: 109\nchunk: fmt  16 at 12\n"
                         "chunk: data 65 at 36\n"
                         "decoded: no (unsupported Audio format 85)\n");
    // Thirty bytes end in the middle of the byte rate, which stands at offset 28. The walk through
    // the header fails there, so nothing goes to standard output and the status is 2.
    write_bytes(song, cut(file, 30));
    r = run(program, {"read_wav", "--info", song});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "could not read BytePerSeccannot read wave file " + song + "\n");
}

// The report from a pipe has to match the one from a file except for the name and the file size
// line, although a pipe cannot jump over the data to reach the chunk behind it.
TEST_F(ReadWav, InfoListsTheChunksAfterOddDataFromAFileAndAPipe)
{
    // Three 8-bit samples and their pad byte, then a LIST chunk at 48; a rate past 2^31, and a
    // rate of 0 whose seconds are unknown.
    for (const std::uint32_t rate : {3000000000u, 0u}) {
        format f;
        f.bits = 8;
        // The conversion keeps the 32 bits of 3000000000 in a signed field, where they mean a
        // negative number. The report has to read them as unsigned to show the rate as it was
        // meant.
        f.rate = std::int32_t(rate);
        f.byte_rate = std::int32_t(rate);
        bytes file = riff_and_fmt(f);
        add(file, chunk("data", {1, 2, 3}));
        add(file, {0});
        add(file, chunk("LIST", {'I', 'N', 'F', 'O'}));
        write_bytes(song, file);
        // With a rate of 0 there is nothing to divide by: the seconds are unknown and the duration
        // line is left out. At the other rate, 3 frames last 3 / 3000000000 = 1e-09 seconds.
        const std::string seconds = rate == 0 ? "unknown" : "1e-09\nduration: 00:00:00.000";
        const std::string head = "format: integer PCM (1)\nencoding: 8-bit unsigned integer\n"
                                 "channels: 1\nrate: " +
                                 std::to_string(rate) +
                                 "\nbits: 8\nblock: 1\nbyte rate: " + std::to_string(rate) +
                                 "\nframes: 3\nseconds: " + seconds + "\n";
        const std::string tail = "chunk: fmt  16 at 12\nchunk: data 3 at 36\n"
                                 "chunk: LIST 4 at 48\ndecoded: yes\n";
        const run_result r = run(program, {"read_wav", "--info", song});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "file: " + song + "\ncontainer: RIFF\n" + head + "file size: 60\n" + tail);
        run_options piped;
        piped.stdin_pipe = true;
        piped.stdin_text = std::string(file.begin(), file.end());
        const run_result p = run(program, {"read_wav", "--info", "-"}, piped);
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.out, "file: -\ncontainer: RIFF\n" + head + tail);
    }
}

TEST_F(ReadWav, GStreamersPipeFilesEndWithTheirTagsNotWithNoise)
{
    // GStreamer's wavenc into a pipe: a placeholder size (DataSize, or RF64's ds64 size), 40
    // frames, then its tags in a LIST chunk that ends the file. The samples are the same as
    // those of the file cut before the tags, from a file and from a pipe; the report lists the
    // chunk and its tags.
    const std::string fixtures = FIXTURES_PATH;
    struct gst_file {
        const char* name;
        std::size_t tags;        // the LIST chunk's bytes
        const char* report_tail; // of --info, from the data chunk on
    };
    const gst_file files[] = {
        {"gst_pipe.wav", 12,
         "chunk: data 2147418112 at 36 (placeholder: 40 frames up to the LIST chunk at the end "
         "of the @)\nchunk: LIST 4 at 124\ndecoded: yes\n"},
        {"gst_rf64_pipe.wav", 26,
         "chunk: data 2147418112 at 72 (placeholder: 40 frames up to the LIST chunk at the end "
         "of the @)\nchunk: LIST 18 at 160\ninfo INAM: probe\ndecoded: yes\n"},
    };
    for (const gst_file& g : files) {
        const std::string path = fixtures + "/" + g.name;
        const std::vector<unsigned char> whole = read_bytes(path);
        write_bytes(song, cut(whole, whole.size() - g.tags));
        const run_result reference = run(program, {"read_wav", song, "0"});
        ASSERT_EQ(reference.status, 0) << g.name;
        const std::string samples = reference.out.substr(reference.out.find('\n'));
        EXPECT_EQ(std::count(samples.begin(), samples.end(), '\n'), 41) << g.name;

        run_options piped;
        piped.stdin_pipe = true;
        piped.stdin_text = std::string(whole.begin(), whole.end());
        const run_result from_file = run(program, {"read_wav", path, "0"});
        const run_result from_pipe = run(program, {"read_wav", "-", "0"}, piped);
        for (const run_result* r : {&from_file, &from_pipe}) {
            EXPECT_EQ(r->status, 0) << g.name;
            EXPECT_EQ(r->err, "") << g.name;
            EXPECT_EQ(r->out.substr(r->out.find('\n')), samples) << g.name;
        }
        EXPECT_EQ(from_file.out.substr(0, from_file.out.find('\n')),
                  "% " + path + " wave file, canal 0, frequence 8000, nb. of sample 40");

        std::string tail = g.report_tail;
        const std::size_t at = tail.find('@');
        const run_result info = run(program, {"read_wav", "--info", path});
        EXPECT_EQ(info.status, 0);
        EXPECT_NE(info.out.find("\nframes: 40\n"), std::string::npos) << info.out;
        EXPECT_TRUE(info.out.ends_with(std::string(tail).replace(at, 1, "file"))) << info.out;
        const run_result info_pipe = run(program, {"read_wav", "--info", "-"}, piped);
        EXPECT_EQ(info_pipe.status, 0);
        EXPECT_NE(info_pipe.out.find("\nframes: 40\n"), std::string::npos) << info_pipe.out;
        EXPECT_TRUE(info_pipe.out.ends_with(tail.replace(at, 1, "input"))) << info_pipe.out;
    }
}

TEST_F(ReadWav, InfoListsABoundedNumberOfChunks)
{
    // 3000 empty JUNK chunks before the data and 10 after it: the first thousand are listed,
    // the data chunk wherever it stands, then how many more there were.
    bytes file = riff_and_fmt({});
    for (int i = 0; i < 3000; ++i)
        add(file, chunk("JUNK", {}));
    add(file, chunk("data", pcm16({1, 2})));
    for (int i = 0; i < 10; ++i)
        add(file, chunk("JUNK", {}));
    write_bytes(song, file);
    const run_result r = run(program, {"read_wav", "--info", song});
    EXPECT_EQ(r.status, 0);
    const std::size_t listed = r.out.find("chunk: ");
    const std::string listing = r.out.substr(listed);
    std::size_t lines = 0;
    // The step by one at the end of each round moves past the match just found; without it the
    // search would find the same line for ever.
    for (std::size_t at = 0; (at = listing.find("chunk: ", at)) != std::string::npos; ++at)
        ++lines;
    // The first thousand are fmt and 999 JUNK chunks, and the data chunk is listed on top of them.
    EXPECT_EQ(lines, 1001u);
    const std::string data_at = std::to_string(36 + 3000 * 8);
    // The 999th JUNK chunk stands at 36 + 998 x 8 = 8020. The file holds 1 + 3000 + 1 + 10 = 3012
    // chunks, and 3012 - 1001 leaves the 2011 that are counted without being listed.
    EXPECT_NE(r.out.find("\nchunk: JUNK 0 at 8020\nchunk: data 4 at " + data_at +
                         "\nchunks not listed: 2011\ndecoded: yes\n"),
              std::string::npos)
        << r.out.substr(r.out.size() - 200);

    // Memory stays bounded however many chunks a stream holds.
    bytes many = riff_and_fmt({});
    for (int i = 0; i < 400000; ++i)
        add(many, chunk("JUNK", {}));
    add(many, chunk("data", pcm16({1})));
    run_options limited;
    limited.stdin_pipe = true;
    limited.stdin_text = std::string(many.begin(), many.end());
#if !WAVETOOLS_SANITIZED
    limited.address_space_limit = std::uint64_t{16} << 20;
#endif
    const run_result p = run(program, {"read_wav", "--info", "-"}, limited);
    EXPECT_EQ(p.status, 0) << p.err;
    // 400002 chunks in all, fmt and data among them, less the 1001 that are listed.
    EXPECT_NE(p.out.find("chunks not listed: 399001\n"), std::string::npos);
}

TEST_F(ReadWav, InfoStopsTheListWhereADs64SizeRunsPastTheInput)
{
    // A ds64 data size near 2^64: the data runs past the end, so nothing after it is a chunk.
    format f;
    f.riff_tag = "RF64";
    f.riff_size = -1;
    bytes ds64;
    add_le64(ds64, 0);
    // This is 2^64 - 16. Added to 80, where the data begins, it would wrap round to 64 and point
    // back into the header, so the end of the data must not be found by a plain 64-bit sum.
    add_le64(ds64, 0xFFFFFFFFFFFFFFF0u);
    add_le64(ds64, 0);
    add_le32(ds64, 0);
    bytes file = riff_and_fmt(f, chunk("ds64", ds64));
    add(file, chunk("data", {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0xFFFFFFFF));
    write_bytes(song, file);
    const run_result r = run(program, {"read_wav", "--info", song});
    EXPECT_EQ(r.status, 0);
    // Two bytes a frame make 9223372036854775800 frames out of the stated size, and the 16 bytes
    // present hold 8. Both numbers have to come through unharmed, and no chunk is listed after
    // data.
    EXPECT_NE(r.out.find("chunk: ds64 28 at 12\nchunk: fmt  16 at 48\n"
                         "chunk: data 18446744073709551600 at 72\ndecoded: no (the data is cut "
                         "short: 8 of 9223372036854775800 frames; --partial reads them)\n"),
              std::string::npos)
        << r.out;
}

TEST_F(ReadWav, AllOnThousandsOfChannelsEndsEachFrameWithItsLineBreak)
{
    // 2100 channels of 8 bits, 2 frames; and 6000 float64 channels whose every value takes the
    // longest shortest form, 24 characters, more than the output buffer's room at once.
    format many;
    many.bits = 8;
    many.channels = 2100;
    // 4200 bytes are two frames of 2100 channels. Each printed line is 2100 times three digits
    // with a separator or the line break, 8400 characters.
    write_bytes(song, wav_file(many, bytes(4200, 200)));
    run_result r = run(program, {"read_wav", song, "all"});
    EXPECT_EQ(r.status, 0);
    std::string line;
    for (int c = 0; c < 2100; ++c)
        line += c == 0 ? "200" : " 200";
    EXPECT_EQ(after_header(r.out), line + "\n" + line + "\n");

    format wide;
    wide.audio_format = 3;
    wide.bits = 64;
    wide.channels = 6000;
    bytes data;
    // The negative of the smallest normal double: a sign, 17 digits with their point, and the
    // exponent come to 24 characters. With separators, one line of 6000 such values is 150000
    // characters long.
    const double smallest_normal = -2.2250738585072014e-308;
    for (int c = 0; c < 6000; ++c) {
        std::uint64_t bits = 0;
        // Copies the bits of the double unchanged, where an ordinary conversion to an integer
        // would give 0.
        std::memcpy(&bits, &smallest_normal, 8);
        add_le64(data, bits);
    }
    write_bytes(song, wav_file(wide, data));
    r = run(program, {"read_wav", song, "all"});
    EXPECT_EQ(r.status, 0);
    line.clear();
    for (int c = 0; c < 6000; ++c)
        line += c == 0 ? "-2.2250738585072014e-308" : " -2.2250738585072014e-308";
    EXPECT_TRUE(after_header(r.out) == line + "\n");
}

TEST_F(ReadWav, StereoImaReadToTheEndOfAPipeGivesWhatSoxDecodes)
{
    // sox's stereo IMA ADPCM, its last block cut short by 100 bytes and its sizes 0xFFFFFFFF
    // as a writer into a pipe leaves them; the dump was checked once against sox and libsndfile.
    const std::string fixtures = FIXTURES_PATH;
    const std::string expected = read_text(fixtures + "/dumps/sox_ima_stereo_pipe.all.txt");
    const std::vector<unsigned char> file = read_bytes(fixtures + "/sox_ima_stereo_pipe.wav");
    run_options piped;
    piped.stdin_pipe = true;
    piped.stdin_text = std::string(file.begin(), file.end());
    const run_result stream = run(program, {"read_wav", "-", "all"}, piped);
    EXPECT_EQ(stream.status, 0);
    EXPECT_EQ(stream.out,
              "% - wave file, canal all, frequence 8000, nb. of sample 1916\n" + expected);
    // The same bytes as a regular file. The dump must not depend on whether the short last block
    // is met at the end of a pipe or of a file.
    const run_result regular =
        run(program, {"read_wav", fixtures + "/sox_ima_stereo_pipe.wav", "all"});
    EXPECT_EQ(after_header(regular.out), expected);
}

TEST_F(ReadWav, ChunksOfAnyNameBeforeTheDataAreSkippedFromAFileAndAPipe)
{
    // An editor's chunk of 6 MB between fmt and data: a pipe holds what it walks past, in
    // memory and then in the temporary file, and dumps what the file dumps.
    bytes file = riff_and_fmt({});
    // The odd length calls for the pad byte added next, and so the data chunk starts at 36 + 8 +
    // 6000001 + 1 = 6000046, the offset the report is asked for below.
    add(file, chunk("clm ", bytes(6000001, 0x55)));
    add(file, {0});
    add(file, chunk("data", pcm16({3, -3})));
    write_bytes(song, file);
    const run_result regular = run(program, {"read_wav", song, "0"});
    EXPECT_EQ(regular.status, 0);
    EXPECT_EQ(after_header(regular.out), "3\n-3\n");
    const std::string tmp = dir.path("tmp").string();
    std::filesystem::create_directory(tmp);
    run_options piped;
    piped.stdin_pipe = true;
    piped.stdin_text = std::string(file.begin(), file.end());
    piped.environment = {"TMPDIR=" + tmp};
    const run_result stream = run(program, {"read_wav", "-", "all"}, piped);
    EXPECT_EQ(stream.status, 0);
    EXPECT_EQ(stream.err, "");
    EXPECT_EQ(after_header(stream.out), "3\n-3\n");
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    // The dump and the report agree.
    const run_result info = run(program, {"read_wav", "--info", "-"}, piped);
    EXPECT_NE(info.out.find("frames: 2\n"), std::string::npos);
    EXPECT_NE(info.out.find("chunk: clm  6000001 at 36\nchunk: data 4 at 6000046\ndecoded: yes\n"),
              std::string::npos)
        << info.out;

    // When what it walks past cannot be held, it says so, with status 2 and no output.
    piped.environment = {"TMPDIR=" + dir.path("no such folder").string()};
    // Passing the chunk needs a temporary file, and its folder is missing, so the read has to fail
    // although the two samples themselves would fit in memory.
    const run_result failed = run(program, {"read_wav", "-", "0"}, piped);
    EXPECT_EQ(failed.status, 2);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "could not write temporary file in " +
                              dir.path("no such folder").string() +
                              ": No such file or directory"
                              "cannot read canal wave file -\n");
}

// Dump and report treat the same wrong tag differently: the dump asks and can go on when told to,
// the report never asks and describes the file as one that is not decoded.
TEST_F(ReadWav, ADamagedDataTagIsAskedAboutAndAgreedOnByTheReport)
{
    bytes file = riff_and_fmt({});
    add(file, chunk("dat4", pcm16({7, 6})));
    write_bytes(song, file);
    run_options answer;
    answer.stdin_text = "1\n";
    run_result r = run(program, {"read_wav", song, "0"}, answer);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(after_header(r.out), "7\n6\n");
    // Through a pipe no answer can come: the question stops.
    run_options piped;
    piped.stdin_pipe = true;
    piped.stdin_text = std::string(file.begin(), file.end());
    r = run(program, {"read_wav", "-", "0"}, piped);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "could not read data tag!\n read dat4 instead \ntype 1 to continue anything "
                     "else to stopcannot read canal wave file -\n");
    // The report is the same from a file and from a pipe: status 0, no frame count, and the
    // question turned into the reason for not decoding.
    for (const bool through_pipe : {false, true}) {
        r = through_pipe ? run(program, {"read_wav", "--info", "-"}, piped)
                         : run(program, {"read_wav", "--info", song});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("frames: unknown\nseconds: unknown\n"), std::string::npos);
        EXPECT_NE(r.out.find("chunk: fmt  16 at 12\nchunk: dat4 4 at 36\ndecoded: no (could not "
                             "read data tag! read dat4 instead: no data chunk follows it)\n"),
                  std::string::npos)
            << r.out;
    }
}

// Text taken from a file or from its path is shown with its control bytes written out as escapes,
// so that looking at a damaged or hostile-looking file cannot change the state of a terminal.
TEST_F(ReadWav, BytesOfAFileReachNoTerminalRaw)
{
    // A tag where the data tag should be that would clear a terminal, one with a byte of no
    // UTF-8 character, one cut at a zero byte; and a path with an escape in it.
    struct tag_case {
        std::string tag, shown;
    };
    // The third tag is written as two literals because the letter a is a hexadecimal digit and
    // would otherwise be read as part of the escape before it. The last is built with its length,
    // since a plain literal would end at the zero byte.
    const tag_case cases[] = {{"\x1b[2J", "\\x1B[2J"},
                              {"d\xff\x7f"
                               "a",
                               "d\\xFF\\x7Fa"},
                              {std::string("d\x07\0a", 4), "d\\x07"}};
    for (const tag_case& c : cases) {
        bytes file = riff_and_fmt({});
        add(file, chunk(c.tag, pcm16({7})));
        const std::string path = dir.path("x\x1b]0;title\x07.wav").string();
        write_bytes(path, file);
        run_options answer;
        // Any answer but 1 stops the read. The question has been written to standard error by
        // then, and its text is what is checked.
        answer.stdin_text = "0\n";
        run_result r = run(program, {"read_wav", path, "0", "1"}, answer);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("could not read data tag!\n read " + c.shown + " instead \ntype 1"),
                  std::string::npos)
            << r.err;
        r = run(program, {"read_wav", "--info", path});
        EXPECT_EQ(r.status, 0);
        // The path appears with the escape and the bell written out, while its ordinary characters
        // stay as they are.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
                  "file: " + dir.path("x\\x1B]0;title\\x07.wav").string());
        EXPECT_NE(r.out.find("decoded: no (could not read data tag! read " + c.shown +
                             " instead: no data chunk follows it)\n"),
                  std::string::npos)
            << r.out;
        for (const std::string& text : {r.out, r.err})
            EXPECT_EQ(std::count_if(text.begin(), text.end(),
                                    [](char ch) { return ch != '\n' && std::iscntrl(ch); }),
                      0)
                << text;
    }
}

TEST_F(ReadWav, GsmGivesWhatSoxAndLibgsmDecode)
{
    // Two blocks of sox's GSM 6.10, from a file and through a pipe; the dump was checked once
    // against sox and libgsm.
    const std::string fixtures = FIXTURES_PATH;
    const std::string expected = read_text(fixtures + "/dumps/sox_gsm.0.txt");
    const std::string path = fixtures + "/sox_gsm.wav";
    const run_result regular = run(program, {"read_wav", path, "0"});
    EXPECT_EQ(regular.status, 0);
    // 640 frames are two blocks of 320.
    EXPECT_EQ(regular.out,
              "% " + path + " wave file, canal 0, frequence 8000, nb. of sample 640\n" + expected);
    const std::vector<unsigned char> file = read_bytes(path);
    run_options piped;
    piped.stdin_pipe = true;
    piped.stdin_text = std::string(file.begin(), file.end());
    // The file is mono, so the dump of all channels is the same text as that of canal 0.
    EXPECT_EQ(after_header(run(program, {"read_wav", "-", "all"}, piped).out), expected);
}

TEST_F(ReadWav, InfoReportsEveryMetadataChunkInTextAndJson)
{
    // A file with a chunk of every kind the report reads; its reports were read once against
    // the chunks' layouts. From a pipe, the same but for the file size.
    const std::string fixtures = FIXTURES_PATH;
    // Going into the folder first lets the file be named without a path. The stored reports can
    // then hold its bare name and match wherever the sources lie.
    const std::string in_folder = "cd '" + fixtures + "' && '" + program + "' --info --peak";
    const std::string out = dir.path("out").string();
    // And ffmpeg's EXTENSIBLE mu-law, named by its sub-format.
    for (const std::string name : {"metadata", "ffmpeg_mulaw_quad_ext"})
        for (const char* form : {"", " --json"}) {
            ASSERT_EQ(std::system((in_folder + form + " " + name + ".wav >'" + out + "'").c_str()),
                      0);
            const std::string expected = read_text(fixtures + "/dumps/" + name + ".info." +
                                                   (form[0] == '\0' ? "txt" : "json"));
            EXPECT_EQ(read_text(out), expected) << name << form;
        }
    const std::vector<unsigned char> file = read_bytes(fixtures + "/metadata.wav");
    run_options piped;
    piped.stdin_pipe = true;
    piped.stdin_text = std::string(file.begin(), file.end());
    const run_result p = run(program, {"read_wav", "--info", "--peak", "-"}, piped);
    std::string expected = read_text(fixtures + "/dumps/metadata.info.txt");
    // The stored report was made from a file, so two places are adapted to a pipe: the first line
    // names the dash, and the file size line, 16 characters with its line break, is taken out.
    expected.replace(0, expected.find('\n'), "file: -");
    expected.erase(expected.find("file size: 1098\n"), 16);
    EXPECT_EQ(p.out, expected);

    // An INFO id given twice: the text lists both, JSON's key holds the first.
    bytes info = {'I', 'N', 'F', 'O'};
    // Text in these entries ends with a zero byte, which the report leaves out. With it the length
    // is 4, an even number, so no pad byte is needed between the two.
    add(info, chunk("INAM", {'o', 'n', 'e', 0}));
    add(info, chunk("INAM", {'t', 'w', 'o', 0}));
    bytes twice = wav_file({}, pcm16({1}));
    add(twice, chunk("LIST", info));
    write_bytes(song, twice);
    run_result r = run(program, {"read_wav", "--info", song});
    EXPECT_NE(r.out.find("info INAM: one\ninfo INAM: two\n"), std::string::npos) << r.out;
    r = run(program, {"read_wav", "--info", "--json", song});
    EXPECT_NE(r.out.find("\"info\":{\"INAM\":\"one\"}"), std::string::npos) << r.out;

    // A bext time reference in a file of rate 0 has no seconds.
    format no_rate;
    // Seconds are the time reference divided by the rate. With a rate of 0 the line has to end
    // after the sample count.
    no_rate.rate = 0;
    no_rate.byte_rate = 0;
    bytes bext(602, 0);
    // The three bytes are 0x015888 from the lowest up, which is 88200. At a rate of 44100 that
    // would be two seconds.
    bext[338] = 0x88; // 88200
    bext[339] = 0x58;
    bext[340] = 0x01;
    bytes timed = wav_file(no_rate, pcm16({1}));
    add(timed, chunk("bext", bext));
    write_bytes(song, timed);
    r = run(program, {"read_wav", "--info", song});
    EXPECT_NE(r.out.find("\nbext time reference: 88200\n"), std::string::npos) << r.out;
}

// One bad input does not stop the others: each readable file is described, the error goes to
// standard error, and the status tells at the end that something failed.
TEST_F(ReadWav, InfoReportsEachFileAndFailsForAnyItCannotRead)
{
    const std::string second = dir.path("second.wav").string();
    write_bytes(second, wav_file({}, pcm16({4})));
    const std::string missing = dir.path("missing.wav").string();
    run_result r = run(program, {"read_wav", "--info", song, missing, second});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "could not open file " + missing + " to read wavcannot read wave file " +
                         missing + "\n");
    // An empty line separates two reports. The failed file in the middle adds none, so there is
    // one and the second file's report begins right after it.
    const std::size_t blank = r.out.find("\n\n");
    ASSERT_NE(blank, std::string::npos);
    EXPECT_EQ(r.out.substr(0, 6 + song.size()), "file: " + song);
    EXPECT_EQ(r.out.substr(blank + 2, 6 + second.size()), "file: " + second);
    EXPECT_EQ(r.out.find("\n\n", blank + 2), std::string::npos);
    // JSON Lines: a line a file, no blank line.
    r = run(program, {"read_wav", "--info", "--json", song, second});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    // A search backwards from position 0 can match at the start alone, which makes this a test of
    // how the text begins.
    EXPECT_EQ(r.out.rfind("{\"file\":\"" + song + "\"", 0), 0u);
    // --json and --peak belong to --info.
    for (const char* option : {"--json", "--peak"}) {
        r = run(program, {"read_wav", option, song, "0"});
        EXPECT_EQ(r.status, 64);
        EXPECT_EQ(r.err,
                  std::string("read_wav: ") + option + " goes with --info\n" + usage("read_wav"));
    }
}

// Fixes the rules of the peak: the greatest magnitude wins, the first of equals is kept, the value
// is printed with its sign, and a NaN gives way to a number that follows it.
TEST_F(ReadWav, PeakGivesEveryChannelItsEntryInTextAndJson)
{
    // Six float channels: NaN alone; NaN then 0.5 and -0.5 (the first of equal magnitudes);
    // +inf; -inf; silence; -0.25.
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    // Rows are frames and columns are channels. Channel 1 goes from NaN to 0.5 at frame 1, and the
    // -0.5 after it is no greater. Channel 2 passes from 1/1024 to infinity, which the later 1.0
    // cannot replace.
    const std::vector<std::vector<double>> frames = {
        {nan, nan, 1.0 / 1024, -inf, 0.0, -0.25},
        {-nan, 0.5, inf, 0.0, 0.0, 0.125},
        {nan, -0.5, 1.0, 0.0, 0.0, 0.0},
    };
    format f;
    f.audio_format = 3;
    f.bits = 64;
    f.channels = 6;
    bytes data;
    for (const std::vector<double>& frame : frames)
        for (const double v : frame)
            add_le64(data, std::bit_cast<std::uint64_t>(v));
    write_bytes(song, wav_file(f, data));
    run_result r = run(program, {"read_wav", "--info", "--peak", song});
    EXPECT_EQ(r.status, 0);
    // The level is 20 x log10 of the magnitude: 0.5 gives -6.02 and 0.25 gives -12.04. Silence has
    // no finite level and is given as -inf in the text.
    const std::string lines = "peak channel 0: nan (nan dBFS) at frame 0\n"
                              "peak channel 1: 0.5 (-6.02 dBFS) at frame 1\n"
                              "peak channel 2: inf (inf dBFS) at frame 1\n"
                              "peak channel 3: -inf (inf dBFS) at frame 0\n"
                              "peak channel 4: 0 (-inf dBFS) at frame 0\n"
                              "peak channel 5: -0.25 (-12.04 dBFS) at frame 0\n";
    EXPECT_EQ(r.out.substr(r.out.find("peak channel 0")), lines);
    r = run(program, {"read_wav", "--info", "--json", "--peak", song});
    EXPECT_EQ(r.status, 0);
    // JSON has no number for NaN or infinity, so these are written as strings. The level of
    // silence becomes null, where the text form says -inf.
    EXPECT_NE(r.out.find("\"signal_peak\":[{\"channel\":0,\"value\":\"nan\",\"dbfs\":\"nan\","
                         "\"frame\":0},{\"channel\":1,\"value\":0.5,\"dbfs\":-6.02,\"frame\":1},"
                         "{\"channel\":2,\"value\":\"inf\",\"dbfs\":\"inf\",\"frame\":1},"
                         "{\"channel\":3,\"value\":\"-inf\",\"dbfs\":\"inf\",\"frame\":0},"
                         "{\"channel\":4,\"value\":0,\"dbfs\":null,\"frame\":0},"
                         "{\"channel\":5,\"value\":-0.25,\"dbfs\":-12.04,\"frame\":0}]"),
              std::string::npos)
        << r.out;
    // A silent 8-bit channel (128), one whose 1 and 255 are as far from 128 (the first is
    // given), and a file of no frames: an entry each all the same.
    format u8;
    u8.bits = 8;
    u8.channels = 2;
    // Magnitudes of 8-bit samples are counted from 128, so 1 and 255 are both 127 away, and 127 is
    // full scale, 0.00 dBFS. The reported value is the stored one, 1 or 128, not the distance.
    for (const bytes& samples : {bytes{128, 1, 128, 255}, bytes{}}) {
        write_bytes(song, wav_file(u8, samples));
        r = run(program, {"read_wav", "--info", "--peak", song});
        EXPECT_EQ(r.out.substr(r.out.find("peak channel 0")),
                  samples.empty() ? "peak channel 0: none (no samples)\n"
                                    "peak channel 1: none (no samples)\n"
                                  : "peak channel 0: 128 (-inf dBFS) at frame 0\n"
                                    "peak channel 1: 1 (0.00 dBFS) at frame 0\n");
        r = run(program, {"read_wav", "--info", "--json", "--peak", song});
        EXPECT_NE(r.out.find(samples.empty()
                                 ? "\"signal_peak\":[{\"channel\":0,\"value\":null,\"dbfs\":null,"
                                   "\"frame\":null},{\"channel\":1,\"value\":null,\"dbfs\":null,"
                                   "\"frame\":null}]"
                                 : "\"signal_peak\":[{\"channel\":0,\"value\":128,\"dbfs\":null,"
                                   "\"frame\":0},{\"channel\":1,\"value\":1,\"dbfs\":0.00,"
                                   "\"frame\":0}]"),
                  std::string::npos)
            << r.out;
    }
}

// The report should say as much as can be known of each input. A chunk that runs past the end
// stops the walk without an error; a header that breaks off or is missing is an error, and in JSON
// it still gets a line.
TEST_F(ReadWav, InfoDescribesEveryInputAndJsonGivesALineEach)
{
    // A known chunk that runs past the end before the data, after fmt and before it: reported
    // as far as the header goes, as a chunk of unknown name in its place would be.
    bytes after_fmt = riff_and_fmt({});
    add(after_fmt, chunk("LIST", {'I', 'N', 'F', 'O'}, 5000));
    const std::string cut_after = dir.path("cut_after.wav").string();
    write_bytes(cut_after, after_fmt);
    bytes before_fmt = riff_and_fmt({});
    // Keeps the 12 bytes up to the WAVE tag and drops the fmt chunk, so that the chunk running
    // past the end comes before the format is known.
    before_fmt.resize(12);
    add(before_fmt, chunk("bext", bytes(10, 0), 100000));
    const std::string cut_before = dir.path("cut_before.wav").string();
    write_bytes(cut_before, before_fmt);
    run_result r = run(program, {"read_wav", "--info", cut_after});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("chunk: fmt  16 at 12\nchunk: LIST 5000 at 36\ndecoded: no (could not "
                         "read data: the LIST chunk runs past the end of the input)\n"),
              std::string::npos)
        << r.out;
    r = run(program, {"read_wav", "--info", cut_before});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("chunk: bext 100000 at 12\ndecoded: no (could not read data: the bext "
                         "chunk runs past the end of the input)\n"),
              std::string::npos)
        << r.out;

    // Inputs that cannot be described, among others: with --json a line each, in order, the
    // failing ones with their error; standard error and the status as without --json.
    const std::string missing = dir.path("missing.wav").string();
    const std::string short_header = dir.path("short.wav").string();
    write_bytes(short_header, cut(wav_file({}, pcm16({1})), 30));
    const std::string not_wav = dir.path("not.wav").string();
    write_text(not_wav, "hello, world\n");
    // The good file stands first and last, which shows that the failures in between neither end
    // the run nor shift the order of the lines.
    const std::vector<std::string> inputs = {song, missing, cut_after, short_header, not_wav, song};
    std::vector<std::string> argv = {"read_wav", "--info", "--json"};
    argv.insert(argv.end(), inputs.begin(), inputs.end());
    r = run(program, argv);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "could not open file " + missing + " to read wavcannot read wave file " +
                         missing + "\ncould not read BytePerSeccannot read wave file " +
                         short_header + "\ncould not read RIFF tagcannot read wave file " +
                         not_wav + "\n");
    std::vector<std::string> lines;
    // Takes the text apart at its line breaks. A last line without one would not be counted, so
    // the check of the number also proves that each object ends its line.
    for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(r.out.substr(at, end - at));
    // An ASSERT because the checks after it reach into the list by index.
    ASSERT_EQ(lines.size(), inputs.size()) << r.out;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(lines[i].rfind("{\"file\":\"" + inputs[i] + "\",", 0), 0u) << lines[i];
    // The error holds the reader's own message alone. The program's closing sentence with the file
    // name appears on standard error only.
    EXPECT_EQ(lines[1], "{\"file\":\"" + missing + "\",\"error\":\"could not open file " + missing +
                            " to read wav\"}");
    EXPECT_EQ(lines[3],
              "{\"file\":\"" + short_header + "\",\"error\":\"could not read BytePerSec\"}");
    EXPECT_EQ(lines[4], "{\"file\":\"" + not_wav + "\",\"error\":\"could not read RIFF tag\"}");
    EXPECT_NE(lines[2].find("\"decoded\":false,\"refusal\":\"could not read data: the LIST chunk "
                            "runs past the end of the input\""),
              std::string::npos);
}

// The counts in the chunks are far above what the report holds. Entries past the limit are dropped
// without failing the read, so the status stays 0 and a file cannot drive up the memory used.
TEST_F(ReadWav, InfoHoldsABoundedNumberOfMetadataEntries)
{
    // 50000 sampler loops, 40000 cue points and 60000 INFO entries: the first 4096 of each
    // are reported, in a few MiB, from a pipe as from a file.
    bytes smpl(28, 0);
    add_le32(smpl, 50000);
    add_le32(smpl, 0);
    for (int i = 0; i < 50000; ++i)
        for (int field = 0; field < 6; ++field)
            add_le32(smpl, field == 2 ? i : 0);
    bytes cue;
    add_le32(cue, 40000);
    for (int i = 0; i < 40000; ++i) {
        add_le32(cue, i);
        add_le32(cue, 0);
        add_tag(cue, "data");
        add_le32(cue, 0);
        add_le32(cue, 0);
        add_le32(cue, i);
    }
    bytes info = {'I', 'N', 'F', 'O'};
    for (int i = 0; i < 60000; ++i)
        add(info, chunk("INAM", {'x', 0}));
    bytes file = wav_file({}, pcm16({1}));
    add(file, chunk("smpl", smpl));
    add(file, chunk("cue ", cue));
    add(file, chunk("LIST", info));
    write_bytes(song, file);
    run_options limited;
#if !WAVETOOLS_SANITIZED
    limited.address_space_limit = std::uint64_t{24} << 20;
#endif
    const run_result r = run(program, {"read_wav", "--info", song}, limited);
    EXPECT_EQ(r.status, 0) << r.err;
    std::size_t loops = 0;
    std::size_t cues = 0;
    std::size_t names = 0;
    // The line break in front ties the match to the start of a line, so the word inside another
    // line is not counted.
    for (std::size_t at = 0; (at = r.out.find("\nloop ", at)) != std::string::npos; ++at)
        ++loops;
    for (std::size_t at = 0; (at = r.out.find("\ncue ", at)) != std::string::npos; ++at)
        ++cues;
    for (std::size_t at = 0; (at = r.out.find("\ninfo INAM: x", at)) != std::string::npos; ++at)
        ++names;
    EXPECT_EQ(loops, 4096u);
    EXPECT_EQ(cues, 4096u);
    EXPECT_EQ(names, 4096u);
}
