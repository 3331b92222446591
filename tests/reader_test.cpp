#include "test_support.h"
#include "wav_fixture.h"
#include "wave_stuff.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace wav_fixture;
using testing_support::scratch_dir;

namespace
{

struct outcome {
    bool ok = false;
    std::vector<float> values;
    std::int32_t count = -7; // -7: left untouched
    std::int32_t rate = -7;
    std::string err;
};

// Reads `file` through the reader, the answers to its questions coming from `answers`.
outcome read_wav_bytes(const bytes& file, std::int32_t canal, std::int32_t verbose = 0,
                       const std::string& answers = "")
{
    scratch_dir dir;
    testing_support::write_bytes(dir.path("in.wav"), file);
    testing_support::write_text(dir.path("answers"), answers);
    std::FILE* wav = std::fopen(dir.path("in.wav").c_str(), "rb");
    std::FILE* in = std::fopen(dir.path("answers").c_str(), "r");
    outcome o;
    ::testing::internal::CaptureStderr();
    const sample_array samples = read_wave_stream(wav, in, canal, verbose, &o.count, &o.rate);
    o.err = ::testing::internal::GetCapturedStderr();
    std::fclose(wav);
    std::fclose(in);
    o.ok = samples != nullptr;
    if (o.ok)
        o.values.assign(samples.get(), samples.get() + o.count);
    return o;
}

const bytes three_samples = wav_file({}, pcm16({0, 812, -37}));

} // namespace

TEST(WaveReader, ReadsWhatTheWriterWroteWithoutAQuestion)
{
    scratch_dir dir;
    const auto path = dir.path("one.wav");
    std::vector<float> written(44100);
    for (std::size_t i = 0; i < written.size(); ++i)
        written[i] = float(std::int32_t(i * 37 % 65536) - 32768);
    ASSERT_EQ(save_wave_from_array(written.data(), 44100, path.c_str(), 44100, 16), 0);

    const outcome o = read_wav_bytes(testing_support::read_bytes(path), 0, 1);
    ASSERT_TRUE(o.ok) << o.err;
    EXPECT_EQ(o.count, 44100);
    EXPECT_EQ(o.rate, 44100);
    EXPECT_EQ(o.values, written);
    EXPECT_EQ(o.err, "file size 88236offset 16NbrCanaux 1Frequence 44100BytePerSec 88200"
                     "BytePerBloc 2BitsPerSamp 16DataSize 88200 nx 44100 noctets 2");
}

TEST(WaveReader, ShortHeaderGivesTheMessageOfItsStep)
{
    const std::pair<std::size_t, const char*> cuts[] = {
        {0, "could not read RIFF label"},    {3, "could not read RIFF label"},
        {4, "could not read File size"},     {8, "could not read WAVE label"},
        {12, "could not read fmt label"},    {16, "could not read offset"},
        {20, "could not read Audio format"}, {22, "could not read Nb. of canaux"},
        {24, "could not read Frequence"},    {28, "could not read BytePerSec"},
        {32, "could not read BytePerBloc"},  {34, "could not read BitsPerSamp"},
        {36, "could not read data label"},   {39, "could not read data label"},
        {40, "could not read datasize"},     {43, "could not read datasize"},
    };
    for (const auto& [length, message] : cuts) {
        const outcome o = read_wav_bytes(cut(three_samples, length), 0);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.err, message) << "cut at " << length;
        EXPECT_EQ(o.count, -7);
        EXPECT_EQ(o.rate, -7);
    }
}

TEST(WaveReader, WrongTagsAreRefused)
{
    const std::pair<std::size_t, const char*> tags[] = {{0, "could not read RIFF tag"},
                                                        {8, "could not read WAVE tag"},
                                                        {12, "could not read fmt tag"}};
    for (const auto& [at, message] : tags) {
        bytes file = three_samples;
        file[at + 3] = 'X';
        const outcome o = read_wav_bytes(file, 0);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.err, message);
    }
}

TEST(WaveReader, OpenFailureAndNullPath)
{
    scratch_dir dir;
    const auto missing = dir.path("missing.wav");
    std::int32_t count = -7;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(read_wave_create_array(missing.c_str(), 0, 0, &count, nullptr), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "could not open file " + missing.string() + " to read wav");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(read_wave_create_array(nullptr, 0, 1, &count, nullptr), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(count, -7);
}

struct decode_case {
    std::int32_t bits;
    bytes data;
    std::vector<float> values;
};

class WaveReaderDecoding : public ::testing::TestWithParam<decode_case>
{
};

TEST_P(WaveReaderDecoding, GivesTheIntegerOfEachSample)
{
    const decode_case c = GetParam();
    format f;
    f.bits = c.bits;
    const outcome o = read_wav_bytes(wav_file(f, c.data), 0);
    ASSERT_TRUE(o.ok) << o.err;
    EXPECT_EQ(o.values, c.values);
    EXPECT_EQ(o.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Widths, WaveReaderDecoding,
    ::testing::Values(decode_case{8, {0x00, 0x80, 0xFF}, {0, 128, 255}},
                      decode_case{16, {0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF}, {-32768, 32767, -1}},
                      decode_case{
                          24,
                          {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x34, 0x12, 0xFE},
                          {-1, -8388608, 8388607, -126412}},
                      decode_case{12, {0x01, 0xFE}, {1, 254}}));

TEST(WaveReader, TakesOneChannelOfEachFrame)
{
    format f;
    f.channels = 2;
    const bytes file = wav_file(f, pcm16({1, -1, 2, -2, 3, -3}));
    EXPECT_EQ(read_wav_bytes(file, 0).values, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(read_wav_bytes(file, 1).values, (std::vector<float>{-1, -2, -3}));

    f.channels = 3;
    f.bits = 24;
    const bytes three = wav_file(f, {1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 5, 0, 0, 6, 0, 0});
    EXPECT_EQ(read_wav_bytes(three, 2).values, (std::vector<float>{3, 6}));
}

TEST(WaveReader, ShortDataNamesTheChannelAndFrame)
{
    struct short_case {
        std::int32_t bits;
        std::int32_t channels;
        std::size_t data_bytes; // what the file holds of a DataSize of 24
        const char* message;
    };
    const short_case cases[] = {
        {16, 2, 10, "could not read short int data at 1 2"},
        {16, 2, 8, "could not read short int data at 0 2"},
        {16, 1, 3, "could not read short int data at 0 1"},
        {8, 3, 7, "could not read unsigned int data at 1 2"},
        {24, 1, 0, "could not read data at 0 0"},
        {24, 2, 11, "could not read data at 1 1"},
    };
    for (const short_case& c : cases) {
        format f;
        f.bits = c.bits;
        f.channels = c.channels;
        bytes file = riff_and_fmt(f);
        add(file, chunk("data", bytes(c.data_bytes, 0x11), 24));
        // Reading the last channel or the first fails alike: every sample is read.
        for (std::int32_t canal : {0, c.channels - 1}) {
            const outcome o = read_wav_bytes(file, canal);
            EXPECT_FALSE(o.ok);
            EXPECT_EQ(o.err, c.message);
            EXPECT_EQ(o.count, 24 / (c.channels * c.bits / 8)); // set before the samples
            EXPECT_EQ(o.rate, 44100);
        }
    }
}

TEST(WaveReader, DataSizeFixesTheFrameCount)
{
    bytes file = riff_and_fmt({});
    add(file, chunk("data", pcm16({5, 6, 7}), 5)); // two frames and a remainder
    add(file, chunk("junk", {}, 1000));
    outcome o = read_wav_bytes(file, 0);
    EXPECT_EQ(o.values, (std::vector<float>{5, 6}));
    EXPECT_EQ(o.count, 2);

    for (std::int64_t size : {0, 1}) {
        bytes empty = riff_and_fmt({});
        add(empty, chunk("data", {}, size));
        o = read_wav_bytes(empty, 0);
        EXPECT_TRUE(o.ok);
        EXPECT_EQ(o.count, 0);
        EXPECT_EQ(o.err, "");
    }

    bytes negative = riff_and_fmt({});
    add(negative, chunk("data", pcm16({1, 2}), 0xFFFFFFFC)); // -4
    o = read_wav_bytes(negative, 0);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.err, "could not create float array");
    EXPECT_EQ(o.count, -7);
}

TEST(WaveReader, SkipsOneListChunkWithItsPadByte)
{
    struct list_case {
        bytes list; // the LIST chunk as it stands, with any pad byte
        const char* report;
    };
    const list_case cases[] = {
        {chunk("LIST", {'I', 'N', 'F', 'O'}), "found list block skipping 4 bytes"},
        {chunk("LIST", {'I', 'N', 'F', 'O', 'x', 0}, 5), "found list block skipping 5 bytes"},
        {chunk("LIST", {}), "found list block skipping 0 bytes"},
        {chunk("LIST", {}, 0xFFFFFFFF), "found list block skipping -1 bytes"},
    };
    for (const list_case& c : cases) {
        bytes file = riff_and_fmt({});
        add(file, c.list);
        add(file, chunk("data", pcm16({9, 8})));
        const outcome o = read_wav_bytes(file, 0, 1);
        ASSERT_TRUE(o.ok) << o.err;
        EXPECT_EQ(o.values, (std::vector<float>{9, 8}));
        EXPECT_NE(o.err.find(c.report), std::string::npos) << o.err;
    }
}

TEST(WaveReader, ShortListChunkIsAnError)
{
    bytes file = riff_and_fmt({});
    add(file, chunk("LIST", {'I', 'N', 'F', 'O'}));
    add(file, chunk("data", pcm16({9})));
    const std::pair<std::size_t, const char*> cuts[] = {
        {40, "could not read offset"},     {43, "could not read offset"},
        {44, "could not read data"},       {47, "could not read data"},
        {48, "could not read data label"}, {51, "could not read data label"},
        {52, "could not read datasize"},
    };
    for (const auto& [length, message] : cuts)
        EXPECT_EQ(read_wav_bytes(cut(file, length), 0).err, message) << "cut at " << length;
}

TEST(WaveReader, SkipsTheFmtExtension)
{
    struct extension_case {
        std::int32_t fmt_size;
        std::int32_t audio_format;
        std::size_t extension_bytes; // with the pad byte
    };
    for (const extension_case c : {extension_case{18, 1, 2}, {17, 1, 2}, {40, -2, 24}}) {
        format f;
        f.fmt_size = c.fmt_size;
        f.audio_format = c.audio_format;
        f.fmt_extension = bytes(c.extension_bytes, 0xAB);
        const bytes file = wav_file(f, pcm16({4, 3}));
        const outcome o = read_wav_bytes(file, 0, 1);
        ASSERT_TRUE(o.ok) << o.err;
        EXPECT_EQ(o.values, (std::vector<float>{4, 3}));
        const std::string report = "BitsPerSamp 16found fmt extension skipping " +
                                   std::to_string(c.extension_bytes) + " bytesDataSize 4";
        EXPECT_NE(o.err.find(report), std::string::npos) << o.err;

        const outcome cut_short = read_wav_bytes(cut(file, 36 + c.extension_bytes - 1), 0);
        EXPECT_EQ(cut_short.err, "could not read fmt extension");
    }
}

TEST(WaveReader, AsksBeforeTakingAnotherChunkAsData)
{
    const std::string prompt =
        "could not read data tag!\n read fact instead \ntype 1 to continue anything else to stop";
    bytes file = riff_and_fmt({});
    add(file, chunk("fact", pcm16({7, 6})));
    add(file, chunk("data", pcm16({1})));
    for (const auto& [answer, goes_on] : {std::pair{"1\n", true},
                                          {" 1", true},
                                          {"0\n", false},
                                          {"2\n", false},
                                          {"yes\n", false},
                                          {"", false}}) {
        const outcome o = read_wav_bytes(file, 0, 0, answer);
        EXPECT_EQ(o.ok, goes_on) << '"' << answer << '"';
        EXPECT_EQ(o.err, prompt);
        if (goes_on)
            EXPECT_EQ(o.values, (std::vector<float>{7, 6})); // the fact chunk, taken as data
        else
            EXPECT_EQ(o.count, -7);
    }

    // Only one LIST chunk is skipped; the tag is shown up to its first zero byte.
    bytes lists = riff_and_fmt({});
    add(lists, chunk("LIST", {}));
    add(lists, chunk("LIST", {}));
    EXPECT_EQ(read_wav_bytes(lists, 0, 0, "0").err,
              "could not read data tag!\n read LIST instead \ntype 1 to continue anything else "
              "to stop");
    bytes zero = riff_and_fmt({});
    add(zero, chunk(std::string("ab\0d", 4), {}));
    EXPECT_EQ(read_wav_bytes(zero, 0, 0, "0").err,
              "could not read data tag!\n read ab instead \ntype 1 to continue anything else to "
              "stop");
}

TEST(WaveReader, AsksWhenTheByteRateDisagrees)
{
    format f;
    f.byte_rate = 1234;
    const bytes file = wav_file(f, pcm16({3, 2, 1}));
    const std::string prompt = "Byte count pb!\nByte per sec 1234 != Frequence 44100 x Byte per "
                               "bloc 2\ntype 1 to continue anything else to stop";
    for (const auto& [answer, goes_on] :
         {std::pair{"1", true}, {"0", false}, {"2", false}, {"no", false}, {"", false}}) {
        const outcome o = read_wav_bytes(file, 0, 0, answer);
        EXPECT_EQ(o.ok, goes_on) << '"' << answer << '"';
        EXPECT_EQ(o.err, prompt);
        if (goes_on) {
            EXPECT_EQ(o.values, (std::vector<float>{3, 2, 1}));
        }
    }

    // Both questions in one file, answered in turn.
    bytes both = riff_and_fmt(f);
    add(both, chunk("fact", pcm16({5})));
    const outcome o = read_wav_bytes(both, 0, 0, "1\n1\n");
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.values, (std::vector<float>{5}));
}

TEST(WaveReader, RefusesWhatItCannotDecodeBeforeAsking)
{
    struct refusal {
        format f;
        std::int32_t canal;
        const char* message;
    };
    format float32;
    float32.audio_format = 3;
    float32.bits = 32;
    format bad_block;
    bad_block.block = 3;
    bad_block.audio_format = 3; // the format is checked first
    format unchecked_block = bad_block;
    unchecked_block.audio_format = 1;
    format wide;
    wide.bits = 32;
    format narrow;
    narrow.bits = 4; // BytePerBloc 0 passes the block test
    format stereo;
    stereo.channels = 2;
    format none;
    none.channels = 0;
    format negative;
    negative.channels = -1;
    const refusal cases[] = {
        {float32, 0, "unsupported Audio format 3"},
        {bad_block, 0, "unsupported Audio format 3"},
        {unchecked_block, 0,
         "Byte per bloc pb!\nByte per bloc 3 != NbrCanaux 1 x Bitspersample 16/8"},
        {wide, 0, "unsupported BitsPerSamp 32"},
        {narrow, 0, "unsupported BitsPerSamp 4"},
        {stereo, 2, "canal 2 not found, NbrCanaux 2"},
        {stereo, -1, "canal -1 not found, NbrCanaux 2"},
        {none, 0, "canal 0 not found, NbrCanaux 0"},
        {negative, 0, "canal 0 not found, NbrCanaux -1"},
    };
    for (refusal c : cases) {
        c.f.byte_rate = 1; // would ask, if the reader got that far
        const outcome o = read_wav_bytes(wav_file(c.f, pcm16({1, 2, 3, 4})), c.canal, 0, "1");
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.err, c.message);
        EXPECT_EQ(o.count, -7);
    }
}

TEST(WaveReader, ShowsTwoByteFieldsAsSigned)
{
    format f;
    f.channels = -1;
    f.block = 0xFFFE;
    const outcome o = read_wav_bytes(wav_file(f, {}), 0, 1);
    EXPECT_NE(o.err.find("NbrCanaux -1Frequence"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("BytePerBloc -2BitsPerSamp"), std::string::npos) << o.err;
}

TEST(WaveReader, HugeDataSizeInASmallFileIsShortData)
{
    bytes file = riff_and_fmt({});
    add(file, chunk("data", pcm16({1, 2, 3, 4, 5}), 0x7FFFFFFE));
    const outcome o = read_wav_bytes(file, 0);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.err, "could not read short int data at 0 5");
    EXPECT_EQ(o.count, 0x3FFFFFFF);
}
