// Input built to break the programs: files cut at every byte, headers that promise more than
// the file holds, scores of binary bytes.
#include "classic/wave_stuff.h"
#include "test_support.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace testing_support;
using namespace wav_fixture;

namespace
{

std::size_t open_descriptors()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// A file with every part the reader walks, and the message for a file that ends in each part.
struct part {
    std::size_t length;
    std::string message;
};

struct layout {
    bytes file;
    std::vector<part> parts;
};

layout every_part()
{
    format f;
    f.channels = 2;
    f.fmt_size = 18;
    f.fmt_extension = {0, 0};
    layout l;
    l.file = riff_and_fmt(f);
    add(l.file, chunk("LIST", {'I', 'N', 'F', 'O', 'x', 0}, 5));
    add(l.file, chunk("data", {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}));
    l.parts = {{4, "could not read RIFF label"},    {4, "could not read File size"},
               {4, "could not read WAVE label"},    {4, "could not read fmt label"},
               {4, "could not read offset"},        {2, "could not read Audio format"},
               {2, "could not read Nb. of canaux"}, {4, "could not read Frequence"},
               {4, "could not read BytePerSec"},    {2, "could not read BytePerBloc"},
               {2, "could not read BitsPerSamp"},   {2, "could not read fmt extension"},
               {4, "could not read data label"},    {4, "could not read offset"},
               {6, "could not read data"},          {4, "could not read data label"},
               {4, "could not read datasize"}};
    return l;
}

// What the reader says of the file cut to `length` bytes.
std::string message_for_cut(const layout& l, std::size_t length)
{
    std::size_t start = 0;
    for (const part& p : l.parts) {
        if (length < start + p.length)
            return p.message;
        start += p.length;
    }
    const std::size_t into = length - start; // into the 4-byte frames of two 16-bit samples
    return "could not read short int data at " + std::to_string(into % 4 / 2) + " " +
           std::to_string(into / 4);
}

} // namespace

TEST(HostileInput, FileCutAtEveryByteGivesTheMessageOfItsStep)
{
    const layout l = every_part();
    ASSERT_EQ(l.file.size(), 72u);
    scratch_dir dir;
    const std::string path = dir.path("cut.wav").string();
    const std::size_t descriptors = open_descriptors();
    for (std::size_t length = 0; length < l.file.size(); ++length) {
        write_bytes(path, cut(l.file, length));
        const std::string message = message_for_cut(l, length);

        std::int32_t count = 0;
        std::int32_t rate = 0;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(read_wave_create_array(path.c_str(), 1, 0, &count, &rate));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), message) << "cut at " << length;
        EXPECT_EQ(open_descriptors(), descriptors) << "cut at " << length;

        const run_result r = run(READ_WAV_PATH, {"read_wav", path, "1"});
        EXPECT_EQ(r.status, 2) << "cut at " << length;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message + "cannot read canal wave file " + path + "\n");
    }
    write_bytes(path, l.file);
    const run_result whole = run(READ_WAV_PATH, {"read_wav", path, "1"});
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.out.substr(whole.out.find('\n') + 1), "2\n4\n6\n");
}

#if !WAVETOOLS_SANITIZED
TEST(HostileInput, HugeDataSizeCostsOnlyWhatTheFileHolds)
{
    // A data chunk that announces 2 GiB (just below the placeholder sizes) in a file of a few
    // bytes: the reader must not ask for the memory first. 32 MiB of address space is all it
    // gets.
    scratch_dir dir;
    const std::string path = dir.path("huge.wav").string();
    bytes file = riff_and_fmt({});
    add(file, chunk("data", {1, 0, 2, 0, 3, 0}, 0x7FFEFFFE));
    write_bytes(path, file);
    run_options limited;
    limited.address_space_limit = std::uint64_t{32} << 20;
    const run_result r = run(READ_WAV_PATH, {"read_wav", path, "0"}, limited);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "could not read short int data at 0 3cannot read canal wave file " + path + "\n");
    EXPECT_EQ(r.out, "");
}
#endif

TEST(HostileInput, BinaryScoresNeverBreakTheRenderer)
{
    scratch_dir dir;
    const std::string score = dir.path("score").string();
    const std::string wav = dir.path("out.wav").string();

    // NUL ends what is read of a line; bytes that are neither blanks nor digits read as 0.
    static const char binary[] = "3\n\0"
                                 "440:9\n\xff\xfe"
                                 "660:1\n\x80:\x01\n880";
    write_text(score, std::string(binary, sizeof binary - 1));
    run_result r = run(GENERATEUR_PATH, {"generateur", score, wav, "120", "1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::int16_t> samples = pcm16_samples(read_bytes(wav));
    ASSERT_EQ(samples.size(), 88200u);            // 3 beats and room for their gaps
    EXPECT_EQ(samples[22050 / 4], 0);             // the first note line is a rest
    EXPECT_EQ(samples[24806 + 22050 / 4], 0);     // and so is the second
    EXPECT_NE(samples[2 * 24806 + 22050 / 4], 0); // 880 Hz after the rest and the 0-beat note

    std::mt19937 random(20261220);
    for (int round = 0; round < 20; ++round) {
        std::string noise(std::size_t(1) << 14, '\0');
        for (char& c : noise)
            c = static_cast<char>(random() % 256);
        noise.insert(0, std::to_string(round) + "\n");
        write_text(score, noise);
        r = run(GENERATEUR_PATH, {"generateur", score, wav, "240", round % 2 ? "1" : "0"});
        EXPECT_TRUE(r.status == 0) << r.err;
        EXPECT_TRUE(r.err.empty() || r.err.rfind("warning: ", 0) == 0) << r.err;
    }
}
