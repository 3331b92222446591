#include "classic/wave_stuff.h"
#include "describe_options.h"
#include "terminal/reader_words.h"
#include "test_support.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace wav_fixture;
using testing_support::scratch_dir;

namespace
{

struct outcome {
    bool ok = false;
    std::vector<double> values;
    std::int32_t count = -7; // -7: left untouched
    std::int32_t rate = -7;
    std::string err;
    sample_type type = sample_type::int32;
};

// A caller's callbacks, which keep what the reader says and asks, in the terminal's words.
struct caller_voice {
    std::string said;
    std::vector<std::string> asked;
    std::vector<bool> answers;

    wavetools::reader_options options(bool verbose)
    {
        wavetools::reader_options o;
        o.verbose = verbose;
        o.on_note = [this](const wavetools::header_note& n) { said += note_of(n); };
        o.on_question = [this](const wavetools::question& q) {
            asked.emplace_back(prompt_of(q));
            return answers.size() >= asked.size() && answers[asked.size() - 1];
        };
        return o;
    }
};

// Reads `file` through the reader, the answers to its questions coming from `answers`.
outcome read_wav_bytes(const bytes& file, std::int32_t canal, std::int32_t verbose = 0,
                       const std::string& answers = "", bool input = false)
{
    scratch_dir dir;
    testing_support::write_bytes(dir.path("in.wav"), file);
    testing_support::write_text(dir.path("answers"), answers);
    std::FILE* wav = std::fopen(dir.path("in.wav").c_str(), "rb");
    std::FILE* in = std::fopen(dir.path("answers").c_str(), "r");
    outcome o;
    ::testing::internal::CaptureStderr();
    const sample_array samples =
        read_wave_stream(wav, in, canal, verbose, &o.count, &o.rate, input);
    o.err = ::testing::internal::GetCapturedStderr();
    std::fclose(wav);
    std::fclose(in);
    o.ok = static_cast<bool>(samples);
    o.type = samples.type;
    for (std::int32_t i = 0; o.ok && i < o.count; ++i)
        o.values.push_back(samples.at(std::size_t(i)));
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
    EXPECT_EQ(o.values, std::vector<double>(written.begin(), written.end()));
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
        file[at + 3] = 'Y'; // "RIFX" would be RIFF's big-endian kin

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
    EXPECT_FALSE(read_wave_create_array(missing.c_str(), 0, 0, &count, nullptr));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "could not open file " + missing.string() + " to read wav");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(read_wave_create_array(nullptr, 0, 1, &count, nullptr));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(count, -7);
}

// One case a row of the codec table, and the containers of widths between multiples of 8.
struct decode_case {
    const char* name;
    std::int32_t audio_format;
    std::int32_t bits;
    std::int32_t block; // bytes a frame (mono)
    bytes data;
    std::vector<double> values;
    sample_type type = sample_type::int32;
};

class WaveReaderDecoding : public ::testing::TestWithParam<decode_case>
{
};

TEST_P(WaveReaderDecoding, GivesTheExactValueOfEachSample)
{
    const decode_case& c = GetParam();
    for (const bool extensible_header : {false, true}) {
        format f;
        f.audio_format = c.audio_format;
        f.bits = c.bits;
        f.block = c.block;
        if (extensible_header) {
            f.audio_format = -2;
            f.fmt_size = 40;
            f.fmt_extension = extensible(c.audio_format, c.bits);
        }
        const outcome o = read_wav_bytes(wav_file(f, c.data), 0);
        ASSERT_TRUE(o.ok) << o.err;
        EXPECT_EQ(o.values, c.values) << "extensible " << extensible_header;
        EXPECT_EQ(o.type, c.type);
        EXPECT_EQ(o.err, "");
    }
}

const float float_min = -3.4028234663852886e38f;

INSTANTIATE_TEST_SUITE_P(
    Codecs, WaveReaderDecoding,
    ::testing::Values(
        decode_case{"u8", 1, 8, 1, {0x00, 0x80, 0xFF}, {0, 128, 255}},
        decode_case{"s16", 1, 16, 2, {0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF}, {-32768, 32767, -1}},
        decode_case{"s24",
                    1,
                    24,
                    3,
                    {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x34, 0x12, 0xFE},
                    {-1, -8388608, 8388607, -126412}},
        decode_case{"s32",
                    1,
                    32,
                    4,
                    {0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00, 0x00},
                    {-2147483648.0, 2147483647.0, 1}},
        // Widths between multiples of 8 are held left-justified in whole bytes: 12 in 2, 20 in
        // 3, 31 in 4; the container's value is what is read.
        decode_case{"s9_in_2", 1, 9, 2, {0x80, 0x80, 0x80, 0x7F}, {-32640, 32640}},
        decode_case{"s12_in_2", 1, 12, 2, {0x10, 0x80, 0xF0, 0x7F}, {-32752, 32752}},
        decode_case{"s20_in_3", 1, 20, 3, {0x10, 0x00, 0x80}, {-8388592}},
        decode_case{"s31_in_4", 1, 31, 4, {0xFE, 0xFF, 0xFF, 0x7F}, {2147483646.0}},
        // Widths under 8 bits are a byte each, unsigned like 8-bit samples (silence 128).
        decode_case{"u1_in_1", 1, 1, 1, {0x00, 0x80}, {0, 128}},
        decode_case{"u5_in_1", 1, 5, 1, {0x00, 0x80, 0xF8}, {0, 128, 248}},
        decode_case{"u7_in_1", 1, 7, 1, {0x7E, 0xFE}, {126, 254}},
        // 33 to 63 bits: the signed value of their 5 to 8 bytes.
        decode_case{"s36_in_5",
                    1,
                    36,
                    5,
                    {0x00, 0x00, 0x00, 0x00, 0x80, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F},
                    {-549755813888.0, 549755813872.0},
                    sample_type::int64},
        decode_case{"s40",
                    1,
                    40,
                    5,
                    {0x01, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                    {1, -1},
                    sample_type::int64},
        decode_case{"s45_in_6",
                    1,
                    45,
                    6,
                    {0, 0, 0, 0, 0, 0x80, 0x08, 0, 0, 0, 0, 0},
                    {-140737488355328.0, 8},
                    sample_type::int64},
        decode_case{"s53_in_7",
                    1,
                    53,
                    7,
                    {0, 0, 0, 0, 0, 0, 0x80, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                    {-36028797018963968.0, -8},
                    sample_type::int64},
        decode_case{"s63_in_8", 1, 63, 8, {0x02, 0, 0, 0, 0, 0, 0, 0}, {2}, sample_type::int64},
        decode_case{"s64",
                    1,
                    64,
                    8,
                    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x00},
                    {-9223372036854775808.0, 1},
                    sample_type::int64},
        // G.711 bytes to the reference decoder's 16-bit values, as sox and libsndfile give them.
        decode_case{"mu_law", 7, 8, 1, {0x00, 0x80, 0xFF, 0x7F, 0x9F}, {-32124, 32124, 0, 0, 8316}},
        decode_case{"a_law", 6, 8, 1, {0xD5, 0x55, 0xAA, 0x2A, 0x80}, {8, -8, 32256, -32256, 5504}},
        decode_case{"f32",
                    3,
                    32,
                    4,
                    {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBE, 0xFF, 0xFF, 0x7F, 0xFF},
                    {0.5, -0.25, double(float_min)},
                    sample_type::float32},
        decode_case{"f64",
                    3,
                    64,
                    8,
                    {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F},
                    {0.1},
                    sample_type::float64}),
    [](const ::testing::TestParamInfo<decode_case>& info) { return std::string(info.param.name); });

TEST(WaveReader, TakesOneChannelOfEachFrame)
{
    format f;
    f.channels = 2;
    const bytes file = wav_file(f, pcm16({1, -1, 2, -2, 3, -3}));
    EXPECT_EQ(read_wav_bytes(file, 0).values, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(read_wav_bytes(file, 1).values, (std::vector<double>{-1, -2, -3}));

    f.channels = 3;
    f.bits = 24;
    const bytes three = wav_file(f, {1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 5, 0, 0, 6, 0, 0});
    EXPECT_EQ(read_wav_bytes(three, 2).values, (std::vector<double>{3, 6}));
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
    EXPECT_EQ(o.values, (std::vector<double>{5, 6}));
    EXPECT_EQ(o.count, 2);

    for (std::int64_t size : {0, 1}) {
        bytes empty = riff_and_fmt({});
        add(empty, chunk("data", {}, size));
        o = read_wav_bytes(empty, 0);
        EXPECT_TRUE(o.ok);
        EXPECT_EQ(o.count, 0);
        EXPECT_EQ(o.err, "");
    }

    // Sizes are unsigned: 0x7FFEFFFE is 1073709055 frames of 16 bits, cut short here (and too
    // small for a placeholder).
    bytes large = riff_and_fmt({});
    add(large, chunk("data", pcm16({1, 2}), 0x7FFEFFFE));
    o = read_wav_bytes(large, 0);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.err, "could not read short int data at 0 2");
    EXPECT_EQ(o.count, 1073709055);
}

TEST(WaveReader, SkipsMetadataChunksWithTheirPadByte)
{
    struct skip_case {
        bytes chunks; // as they stand, with any pad byte
        const char* report;
    };
    const skip_case cases[] = {
        {chunk("LIST", {'I', 'N', 'F', 'O'}), "found list block skipping 4 bytes"},
        {chunk("LIST", {'I', 'N', 'F', 'O', 'x', 0}, 5), "found list block skipping 5 bytes"},
        {chunk("LIST", {}), "found list block skipping 0 bytes"},
        {chunk("fact", {1, 0, 0, 0}), "found fact block skipping 4 bytes"},
        {chunk("PEAK", bytes(24, 7)), "found PEAK block skipping 24 bytes"},
        {chunk("id3 ", {1, 2, 3, 0}, 3), "found id3  block skipping 3 bytes"},
    };
    for (const skip_case& c : cases) {
        for (const bool before_fmt : {false, true}) {
            bytes file = riff_and_fmt({}, before_fmt ? c.chunks : bytes{});
            if (!before_fmt)
                add(file, c.chunks);
            add(file, chunk("data", pcm16({9, 8})));
            const outcome o = read_wav_bytes(file, 0, 1);
            ASSERT_TRUE(o.ok) << o.err;
            EXPECT_EQ(o.values, (std::vector<double>{9, 8}));
            EXPECT_NE(o.err.find(c.report), std::string::npos) << o.err;
        }
    }

    // Any number, in any order, on both sides of fmt: every tag of the table.
    const char* tags[] = {"fact", "LIST", "list", "JUNK", "junk", "PAD ", "FLLR", "bext",
                          "iXML", "axml", "cue ", "PEAK", "levl", "smpl", "inst", "acid",
                          "cart", "id3 ", "ID3 ", "umid", "DISP", "plst", "labl", "ltxt",
                          "note", "_PMX", "afsp", "chna", "minf", "elm1", "regn"};
    // Chunk i holds i bytes, those of odd size with their pad byte; every tag stands once
    // before fmt and once after it.
    bytes chunks;
    for (std::size_t i = 0; i < std::size(tags); ++i) {
        add(chunks, chunk(tags[i], bytes(i, 0x55)));
        if (i % 2 == 1)
            add(chunks, {0});
    }
    bytes file = riff_and_fmt({}, chunks);
    add(file, chunks);
    add(file, chunk("data", pcm16({3})));
    const outcome o = read_wav_bytes(file, 0, 1);
    ASSERT_TRUE(o.ok) << o.err;
    EXPECT_EQ(o.values, (std::vector<double>{3}));
    for (std::size_t i = 0; i < std::size(tags); ++i) {
        const std::string report =
            std::string(i == 1 ? "found list" : std::string("found ") + tags[i]) +
            " block skipping " + std::to_string(i) + " bytes";
        const std::size_t first = o.err.find(report);
        EXPECT_NE(first, std::string::npos) << tags[i];
        EXPECT_NE(o.err.find(report, first + 1), std::string::npos) << tags[i] << " after fmt";
    }

    // A size is unsigned: 0xFFFFFFFF is 4 GiB to skip, which a small file does not hold.
    bytes huge = riff_and_fmt({});
    add(huge, chunk("LIST", {}, 0xFFFFFFFF));
    const outcome cut_short = read_wav_bytes(huge, 0, 1);
    EXPECT_NE(cut_short.err.find("found list block skipping 4294967295 bytescould not read data"),
              std::string::npos)
        << cut_short.err;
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
        bytes extension; // with the pad byte
    };
    const extension_case cases[] = {
        {18, 1, {0, 0}}, {17, 1, {0xAB, 0}}, {40, -2, extensible(1, 16)}};
    for (const extension_case& c : cases) {
        format f;
        f.fmt_size = c.fmt_size;
        f.audio_format = c.audio_format;
        f.fmt_extension = c.extension;
        const bytes file = wav_file(f, pcm16({4, 3}));
        const outcome o = read_wav_bytes(file, 0, 1);
        ASSERT_TRUE(o.ok) << o.err;
        EXPECT_EQ(o.values, (std::vector<double>{4, 3}));
        // The report gives the extension's own size, without the pad byte.
        const std::string report = "BitsPerSamp 16found fmt extension skipping " +
                                   std::to_string(c.fmt_size - 16) + " bytesDataSize 4";
        EXPECT_NE(o.err.find(report), std::string::npos) << o.err;

        const outcome cut_short = read_wav_bytes(cut(file, 36 + c.extension.size() - 1), 0);
        EXPECT_EQ(cut_short.err, "could not read fmt extension");
    }

    // Fewer than the 16 bytes of fields: the next chunk's bytes are never taken for them.
    format short_fmt;
    short_fmt.fmt_size = 14;
    const outcome o = read_wav_bytes(wav_file(short_fmt, pcm16({1})), 0, 1);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.err, "file size 0offset 14fmt chunk too short: offset 14");
}

TEST(WaveReader, AsksBeforeTakingAnotherChunkAsData)
{
    // A damaged data tag: no data chunk follows the chunk of another name.
    const std::string prompt =
        "could not read data tag!\n read dat4 instead \ntype 1 to continue anything else to stop";
    bytes file = riff_and_fmt({});
    add(file, chunk("dat4", pcm16({7, 6})));
    for (const auto& [answer, goes_on] : {std::pair{"1\n", true},
                                          {" 1", true},
                                          {"0\n", false},
                                          {"2\n", false},
                                          {"yes\n", false},
                                          {"", false}}) {
        for (const bool input : {false, true}) {
            const outcome o = read_wav_bytes(file, 0, 0, answer, input);
            EXPECT_EQ(o.ok, goes_on) << '"' << answer << '"';
            EXPECT_EQ(o.err, prompt);
            if (goes_on)
                EXPECT_EQ(o.values, (std::vector<double>{7, 6})); // that chunk, taken as data
            else
                EXPECT_EQ(o.count, -7);
        }
    }
    // A chunk whose size runs past the end of the input leads nowhere either, even with a
    // data chunk beyond; one whose size runs past the end of the input before any data, too.
    bytes past = riff_and_fmt({});
    add(past, chunk("dat4", pcm16({7, 6}), 1000));
    add(past, chunk("data", pcm16({1})));
    for (const bool input : {false, true}) {
        const outcome o = read_wav_bytes(past, 0, 0, "1\n", input);
        EXPECT_EQ(o.err.substr(0, prompt.size()), prompt);
    }

    // The tag is shown up to its first zero byte; with no answers at all the question stops.
    bytes zero = riff_and_fmt({});
    add(zero, chunk(std::string("ab\0d", 4), {}));
    EXPECT_EQ(read_wav_bytes(zero, 0, 0, "0").err,
              "could not read data tag!\n read ab instead \ntype 1 to continue anything else to "
              "stop");
    testing::internal::CaptureStderr();
    std::FILE* wav = fmemopen(file.data(), file.size(), "rb");
    EXPECT_FALSE(read_wave_stream(wav, nullptr, 0, 0, nullptr, nullptr));
    std::fclose(wav);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), prompt);
    // A tag with no size after it: the question, then the size that is missing.
    bytes no_size = riff_and_fmt({});
    add_tag(no_size, "dat4");
    EXPECT_EQ(read_wav_bytes(no_size, 0, 0, "1").err, prompt + "could not read datasize");
}

TEST(WaveReader, SkipsChunksOfAnyNameThatLeadToTheData)
{
    // Snd's "clm ", Logic's "ResU", odd sizes, 300 KB, several in a row, before and after fmt:
    // skipped with their pad bytes, in a file and in a stream, and named in verbose mode.
    const bytes odd = {1, 2, 3};
    const bytes large(300001, 0xAB);
    bytes before_fmt = chunk("LGWV", odd);
    add(before_fmt, {0});
    bytes file = riff_and_fmt({}, before_fmt);
    add(file, chunk("clm ", odd));
    add(file, {0});
    add(file, chunk("ResU", large));
    add(file, {0});
    add(file, chunk("LIST", {'I', 'N', 'F', 'O'}));
    add(file, chunk("x\x01yz", {}));
    add(file, chunk("data", pcm16({5, -5, 300})));
    for (const bool input : {false, true}) {
        const outcome o = read_wav_bytes(file, 0, 1, "", input);
        ASSERT_TRUE(o.ok) << o.err;
        EXPECT_EQ(o.values, (std::vector<double>{5, -5, 300}));
        EXPECT_NE(o.err.find("found LGWV block skipping 3 bytes"), std::string::npos);
        EXPECT_NE(o.err.find("found clm  block skipping 3 bytes"), std::string::npos);
        EXPECT_NE(o.err.find("found ResU block skipping 300001 bytes"), std::string::npos);
        EXPECT_EQ(o.err.find("could not read data tag"), std::string::npos);
    }
    // Before fmt, a chunk that leads nowhere is no WAV file.
    bytes nowhere = riff_and_fmt({}, chunk("LGWV", odd, 99));
    EXPECT_EQ(read_wav_bytes(nowhere, 0).err, "could not read fmt tag");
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
            EXPECT_EQ(o.values, (std::vector<double>{3, 2, 1}));
        }
    }

    // Both questions in one file, answered in turn.
    bytes both = riff_and_fmt(f);
    add(both, chunk("DATA", pcm16({5})));
    const outcome o = read_wav_bytes(both, 0, 0, "1\n1\n");
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.values, (std::vector<double>{5}));
}

TEST(WaveReader, ByteRateIsComparedAsAWrapped32BitProduct)
{
    format g;
    g.channels = 2;
    g.bits = 16;
    g.rate = 1073741825; // x 4 = 4294967300, which keeps 4 in 32 bits
    g.byte_rate = 4;
    const outcome o = read_wav_bytes(wav_file(g, pcm16({1, 2})), 1);
    ASSERT_TRUE(o.ok) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.values, (std::vector<double>{2}));
}

TEST(WaveReader, RefusesWhatItCannotDecodeBeforeAsking)
{
    struct refusal {
        format f;
        std::int32_t canal;
        const char* message;
    };
    format float16;
    float16.audio_format = 3;
    format bad_block;
    bad_block.block = 3;
    bad_block.audio_format = 80; // the format is checked first
    format unchecked_block = bad_block;
    unchecked_block.audio_format = 1;
    format twelve_in_one; // 12 bits are held in 2 bytes
    twelve_in_one.bits = 12;
    twelve_in_one.block = 1;
    format wide; // integers are read up to 64 bits
    wide.bits = 72;
    format narrow;
    narrow.bits = 0;
    narrow.block = 1; // the width is checked before the block
    format stereo;
    stereo.channels = 2;
    format none;
    none.channels = 0;
    format many; // 65535 channels of 16 bits need more than a 16-bit BytePerBloc
    many.channels = 0xFFFF;
    format flac; // FLAC in WAV, 0xF1AC
    flac.audio_format = 0xF1AC;
    format almost_pcm; // the PCM GUID but for its last byte: not of the standard family
    almost_pcm.audio_format = 0xFFFE;
    almost_pcm.fmt_size = 40;
    almost_pcm.fmt_extension = extensible(1, 16);
    almost_pcm.fmt_extension.back() = 0x72;
    format gsm; // GSM 6.10 without its extension
    gsm.audio_format = 49;
    const auto gsm_layout = [](std::int32_t channels, std::int32_t block, std::int32_t samples) {
        format f;
        f.audio_format = 49;
        f.channels = channels;
        f.bits = 0;
        f.block = block;
        f.fmt_size = 20;
        add_le16(f.fmt_extension, 2);
        add_le16(f.fmt_extension, samples);
        return f;
    };
    format ima_extensible; // IMA ADPCM in an EXTENSIBLE header
    ima_extensible.audio_format = -2;
    ima_extensible.fmt_size = 40;
    ima_extensible.bits = 4;
    ima_extensible.fmt_extension = extensible(17, 4);
    format mpeg;
    mpeg.audio_format = 0x55;
    format mu_law_16; // G.711 is 8 bits a sample
    mu_law_16.audio_format = 7;
    format short_extension; // EXTENSIBLE without room for its sub-format
    short_extension.audio_format = -2;
    short_extension.fmt_size = 18;
    short_extension.fmt_extension = {0, 0};
    const refusal cases[] = {
        {float16, 0, "unsupported BitsPerSamp 16"},
        {bad_block, 0, "unsupported Audio format 80"},
        {unchecked_block, 0,
         "Byte per bloc pb!\nByte per bloc 3 != NbrCanaux 1 x Bitspersample 16/8"},
        {twelve_in_one, 0,
         "Byte per bloc pb!\nByte per bloc 1 != NbrCanaux 1 x Bitspersample 12/8"},
        {wide, 0, "unsupported BitsPerSamp 72"},
        {narrow, 0, "unsupported BitsPerSamp 0"},
        {stereo, 2, "canal 2 not found, NbrCanaux 2"},
        {stereo, -1, "canal -1 not found, NbrCanaux 2"},
        {none, 0, "canal 0 not found, NbrCanaux 0"},
        {many, 0, "Byte per bloc pb!\nByte per bloc 65534 != NbrCanaux 65535 x Bitspersample 16/8"},
        {flac, 0, "unsupported Audio format 61868"},
        {almost_pcm, 0, "unsupported Audio format 65534"},
        {gsm, 0, "GSM 6.10 fmt chunk too short: offset 16"},
        {gsm_layout(1, 64, 320), 0,
         "GSM 6.10 block pb!\nsamples per block 320, Byte per bloc 64, NbrCanaux 1: only 320, 65 "
         "and 1 are decoded"},
        {gsm_layout(2, 130, 320), 1,
         "GSM 6.10 block pb!\nsamples per block 320, Byte per bloc 130, NbrCanaux 2: only 320, "
         "65 and 1 are decoded"},
        {gsm_layout(1, 65, 321), 0,
         "GSM 6.10 block pb!\nsamples per block 321, Byte per bloc 65, NbrCanaux 1: only 320, 65 "
         "and 1 are decoded"},
        {ima_extensible, 0, "unsupported Audio format 17"},
        {mpeg, 0, "unsupported Audio format 85"},
        {mu_law_16, 0, "unsupported BitsPerSamp 16"},
        {short_extension, 0, "unsupported Audio format 65534"},
    };
    for (refusal c : cases) {
        // Both questions would be asked, if the reader got that far.
        c.f.byte_rate = 1;
        bytes file = riff_and_fmt(c.f);
        add(file, chunk("fact", {1, 0, 0, 0}));
        add(file, chunk("????", pcm16({1, 2, 3, 4})));
        const outcome o = read_wav_bytes(file, c.canal, 0, "1\n1\n");
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.err, c.message);
        EXPECT_EQ(o.count, -7);
    }
}

TEST(WaveReader, HeaderFieldsAreUnsigned)
{
    // 8192 channels of 32 bits: a BytePerBloc of 32768. Rates and byte rates of 2^31 or more.
    format f;
    f.channels = 8192;
    f.bits = 32;
    f.rate = 3000000000;
    bytes data(32768 * 2, 0);
    data[8191 * 4 + 32768] = 7; // channel 8191 of frame 1
    bytes file = wav_file(f, data);
    file[31] = 0x80; // BytePerSec 0x80000000
    file[28] = file[29] = file[30] = 0;
    const outcome o = read_wav_bytes(file, 8191, 1, "1");
    ASSERT_TRUE(o.ok) << o.err;
    EXPECT_EQ(o.values, (std::vector<double>{0, 7}));
    EXPECT_EQ(std::uint32_t(o.rate), 3000000000u);
    EXPECT_EQ(o.err, "file size 0offset 16NbrCanaux 8192Frequence 3000000000BytePerSec 2147483648"
                     "BytePerBloc 32768BitsPerSamp 32DataSize 65536 nx 2 noctets 4"
                     "Byte count pb!\nByte per sec 2147483648 != Frequence 3000000000 x Byte per "
                     "bloc 32768\ntype 1 to continue anything else to stop");
}

namespace
{

// A stream that hands out `good` bytes of a file, then fails as a reset socket does.
struct failing_stream {
    bytes file;
    std::size_t good = 0;
    std::size_t at = 0;
};

ssize_t failing_read(void* cookie, char* to, std::size_t n)
{
    auto* s = static_cast<failing_stream*>(cookie);
    if (s->at >= s->good) {
        errno = ECONNRESET;
        return -1;
    }
    const std::size_t k = std::min(n, s->good - s->at);
    std::memcpy(to, s->file.data() + s->at, k);
    s->at += k;
    return ssize_t(k);
}

} // namespace

TEST(WaveReader, AReadErrorIsNoEndOfTheData)
{
    // Half a frame in, or between frames: the frame where the data stopped, and no array.
    const bytes file = wav_file({}, pcm16({1, 2, 3, 4}));
    for (const std::size_t data_bytes : {std::size_t{5}, std::size_t{4}}) {
        for (const bool input : {false, true}) {
            failing_stream source{file, 44 + data_bytes};
            std::FILE* in = fopencookie(&source, "rb", {failing_read, nullptr, nullptr, nullptr});
            ASSERT_NE(in, nullptr);
            std::int32_t count = -7;
            ::testing::internal::CaptureStderr();
            const sample_array samples =
                read_wave_stream(in, nullptr, 0, 0, &count, nullptr, input);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                      "could not read short int data at 0 2");
            std::fclose(in);
            EXPECT_FALSE(samples);
        }
    }
}

TEST(WaveReader, AReadErrorInsideABlockCutShortIsNoEndOfTheData)
{
    // An IMA block of 12 bytes, then 5 bytes of a last block of which 2 come before the error.
    format f;
    f.audio_format = 17;
    f.bits = 4;
    f.block = 12;
    f.byte_rate = 4055;
    add_le16(f.fmt_extension, 2);
    add_le16(f.fmt_extension, 17);
    f.fmt_size = 20;
    const bytes data = {0xE8, 0x03, 0,    0,    0x77, 0x77, 0x7F, 0x08, 0x91,
                        0xA2, 0x3B, 0xC4, 0x10, 0x27, 0x05, 0,    0xFF};
    const bytes file = wav_file(f, data);
    for (const bool input : {false, true}) {
        failing_stream source{file, file.size() - 3};
        std::FILE* in = fopencookie(&source, "rb", {failing_read, nullptr, nullptr, nullptr});
        ASSERT_NE(in, nullptr);
        ::testing::internal::CaptureStderr();
        const sample_array samples = read_wave_stream(in, nullptr, 0, 0, nullptr, nullptr, input);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "could not read IMA ADPCM data at 0 17");
        std::fclose(in);
        EXPECT_FALSE(samples);
    }
}

TEST(WaveReader, PlaceholderSizesInARegularFileAreReadToItsEnd)
{
    // What writers into a pipe leave in DataSize, saved to a file: the data goes on to the end
    // of the file, a partial last frame dropped.
    const std::uint32_t placeholders[] = {
        0x7FFFFFFF, // lame, opusdec
        0x7FFFF000, // sox, espeak-ng, mplayer, mpv
        0x80000000, // arecord
        0x7FFFFFBB, // mpg321
        0xFFFFFFD8, // dcadec
        0x7FFF0000, // gstreamer
        0xFFFFFFFF, // ffmpeg
    };
    for (const std::uint32_t size : placeholders) {
        format f;
        f.channels = 2;
        bytes file = riff_and_fmt(f);
        add(file, chunk("data", pcm16({1, -1, 2, -2, 3}), size));
        const outcome o = read_wav_bytes(file, 1, 1);
        ASSERT_TRUE(o.ok) << std::hex << size << " " << o.err;
        EXPECT_EQ(o.values, (std::vector<double>{-1, -2}));
        EXPECT_EQ(o.count, 2);
        const std::string frames = std::to_string(size / 4);
        const std::string note = size == 0xFFFFFFFF
                                     ? " read to the end: 2 frames"
                                     : " placeholder DataSize: reading the 2 frames the file holds";
        EXPECT_EQ(o.err.substr(o.err.find("DataSize")),
                  "DataSize " + std::to_string(size) + " nx " + frames + " noctets 2" + note);
    }

    // Below the placeholders, a size past the end is a file cut short; a large size that the
    // file holds is final.
    bytes cut_short = riff_and_fmt({});
    add(cut_short, chunk("data", pcm16({1, 2, 3, 4, 5}), 0x7FFEFFFE));
    outcome o = read_wav_bytes(cut_short, 0, 1);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.err.substr(o.err.find("DataSize")),
              "DataSize 2147418110 nx 1073709055 noctets 2 DataSize runs past the end of the "
              "filecould not read short int data at 0 5");
    EXPECT_EQ(o.count, 0x3FFF7FFF);

    // A size of the placeholders' range that a (sparse) file holds exactly is no placeholder.
    scratch_dir dir;
    const auto path = dir.path("exact.wav");
    bytes header = riff_and_fmt({});
    add(header, chunk("data", {}, 0x7FFF0000));
    testing_support::write_bytes(path, header);
    std::filesystem::resize_file(path, header.size() + 0x7FFF0000u);
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    caller_voice v;
    wavetools::reader r = wavetools::reader::open_file(in, v.options(true));
    EXPECT_TRUE(r.is_open());
    EXPECT_EQ(v.said.substr(v.said.find("DataSize")),
              "DataSize 2147418112 nx 1073709056 noctets 2");
    EXPECT_EQ(r.frames(), 0x3FFF8000u);
    std::fclose(in);
}

TEST(WaveReader, DataSizeZeroOutsideTheRiffSizeIsReadToTheEnd)
{
    // Streaming writers (mpg123, faad, VLC) leave DataSize 0 and a RIFF size that ends where
    // the samples begin (36 for a 44-byte header), or 0.
    struct zero_case {
        std::int32_t riff_size;
        bytes after_data;
        std::vector<double> values;
    };
    const zero_case cases[] = {
        {36, pcm16({7, 8, 9}), {7, 8, 9}}, // mpg123's header
        {28, pcm16({7, 8, 9}), {7, 8, 9}}, // a RIFF size that ends at the data tag
        {0, pcm16({7, 8}), {7, 8}},        // the RIFF size is 0 too
        {36, {}, {}},                      // a truly empty file
        {36 + 8, chunk("LIST", {}), {}},   // an empty data chunk, then a LIST chunk
        {37, {0x05, 0x00}, {}},            // a RIFF size that covers one more byte
    };
    for (const zero_case& c : cases) {
        format f;
        f.riff_size = c.riff_size;
        bytes file = riff_and_fmt(f);
        add(file, chunk("data", {}, 0));
        add(file, c.after_data);
        for (const bool input : {false, true}) {
            const outcome o = read_wav_bytes(file, 0, 0, "", input);
            ASSERT_TRUE(o.ok) << c.riff_size << " " << o.err;
            EXPECT_EQ(o.values, c.values) << c.riff_size;
        }
    }
}

TEST(WaveReader, Rf64TakesTheDataSizeFromItsDs64Chunk)
{
    for (const char* form : {"RF64", "BW64"}) {
        format f;
        f.riff_tag = form;
        f.riff_size = -1;
        bytes ds64;
        add_le64(ds64, 1000); // RIFF size
        add_le64(ds64, 6);    // data size: 3 frames, less than the chunk holds
        add_le64(ds64, 3);    // sample count
        add_le32(ds64, 0);    // no table
        bytes file = riff_and_fmt(f, chunk("ds64", ds64));
        add(file, chunk("data", pcm16({1, 2, 3, 4}), 0xFFFFFFFF));
        outcome o = read_wav_bytes(file, 0, 1);
        ASSERT_TRUE(o.ok) << o.err;
        EXPECT_EQ(o.values, (std::vector<double>{1, 2, 3}));
        EXPECT_EQ(o.err.substr(0, 47), "file size 4294967295found ds64 block DataSize 6");

        // A ds64 size the file does not hold is a short file like any other.
        file = riff_and_fmt(f, chunk("ds64", ds64));
        add(file, chunk("data", pcm16({1, 2}), 0xFFFFFFFF));
        o = read_wav_bytes(file, 0);
        EXPECT_EQ(o.err, "could not read short int data at 0 2");

        // A writer into a pipe leaves the ds64 sizes 0: the data goes on to the end.
        bytes zeros(28, 0);
        file = riff_and_fmt(f, chunk("ds64", zeros));
        add(file, chunk("data", pcm16({1, 2, 3}), 0xFFFFFFFF));
        for (const bool input : {false, true})
            EXPECT_EQ(read_wav_bytes(file, 0, 0, "", input).values, (std::vector<double>{1, 2, 3}));

        // An odd-sized ds64 chunk is followed by its pad byte.
        bytes odd = ds64;
        odd.push_back(0x77);
        bytes padded = chunk("ds64", odd);
        padded.push_back(0);
        file = riff_and_fmt(f, padded);
        add(file, chunk("data", pcm16({1, 2, 3, 4}), 0xFFFFFFFF));
        o = read_wav_bytes(file, 0);
        ASSERT_TRUE(o.ok) << o.err;
        EXPECT_EQ(o.values, (std::vector<double>{1, 2, 3}));
    }
    // ds64 means nothing in a RIFF file.
    const outcome o = read_wav_bytes(riff_and_fmt({}, chunk("ds64", bytes(28, 0))), 0);
    EXPECT_EQ(o.err, "could not read fmt tag");
}

#if !WAVETOOLS_SANITIZED
namespace
{

// What read_wave_create_array writes on standard error for `path`, run in a child process
// with `limit` bytes of address space.
std::string message_under_limit(const std::filesystem::path& path, const std::filesystem::path& err,
                                std::uint64_t limit)
{
    const pid_t child = fork();
    if (child == 0) {
        if (std::freopen(err.c_str(), "w", stderr) == nullptr)
            _exit(3);
        const rlimit r{limit, limit};
        setrlimit(RLIMIT_AS, &r);
        std::int32_t count = 0;
        const bool ok =
            static_cast<bool>(read_wave_create_array(path.c_str(), 0, 0, &count, nullptr));
        std::fflush(stderr);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return testing_support::read_text(err);
}

} // namespace

TEST(WaveReader, ArrayHoldsAtMost2147483647Frames)
{
    // Sparse 8-bit files of 2^31 - 1 and 2^31 frames: the longer one is refused at once, from
    // its sizes, before any memory is spent; the shorter one is read, until the 256 MiB of
    // address space the child is given run out.
    scratch_dir dir;
    const auto path = dir.path("long.wav");
    for (const std::uint32_t frames : {0x7FFFFFFFu, 0x80000000u}) {
        format f;
        f.bits = 8;
        bytes file = riff_and_fmt(f);
        add(file, chunk("data", {}, frames));
        testing_support::write_bytes(path, file);
        std::filesystem::resize_file(path, file.size() + frames);
        const std::string err =
            message_under_limit(path, dir.path("err"), std::uint64_t{256} << 20);
        EXPECT_EQ(err, frames == 0x80000000u ? "data chunk holds more than 2147483647 frames"
                                             : "could not create float array");
    }
}
#endif

namespace
{

} // namespace

TEST(WaveReader, DecodesAdpcmBlocksAsTheReferenceDecoders)
{
    // One IMA block of 12 bytes, and the same with 3 bytes of a second block: a block cut
    // short gives its header's sample (it holds no whole group of 4 bytes). The values are those
    // of libsndfile's and sox's decoders.
    const bytes ima = {0xE8, 0x03, 0, 0, 0x77, 0x77, 0x7F, 0x08, 0x91, 0xA2, 0x3B, 0xC4};
    const std::vector<double> ima_values = {1000, 1011, 1041, 1104, 1240, 947,  1578, 1488, 1570,
                                            1793, 1589, 1897, 1617, 1260, 1583, 1962, 1503};
    outcome o = read_wav_bytes(wav_file(adpcm_format(17, 1, 12, 17), ima), 0);
    ASSERT_TRUE(o.ok) << o.err;
    EXPECT_EQ(o.values, ima_values);
    bytes longer = ima;
    add(longer, {0x10, 0x27, 0x05, 0, 0xFF});
    o = read_wav_bytes(wav_file(adpcm_format(17, 1, 12, 17), longer), 0);
    std::vector<double> with_tail = ima_values;
    with_tail.push_back(10000);
    EXPECT_EQ(o.values, with_tail);
    EXPECT_EQ(o.count, 18);
    // The same read to the end of a stream (DataSize 0xFFFFFFFF, as a writer into a pipe
    // leaves it): the block cut short is no less decoded.
    bytes piped = riff_and_fmt(adpcm_format(17, 1, 12, 17));
    add(piped, chunk("data", longer, 0xFFFFFFFF));
    o = read_wav_bytes(piped, 0, 0, "", true);
    EXPECT_EQ(o.values, with_tail);
    // A tail of just a header gives its sample; each whole group of 4 bytes 8 more, as sox.
    for (const auto& [tail_bytes, frames] : {std::pair{4, 18}, {5, 18}, {8, 26}}) {
        bytes b = ima;
        add(b, bytes(std::size_t(tail_bytes), 0x11));
        o = read_wav_bytes(wav_file(adpcm_format(17, 1, 12, 17), b), 0);
        EXPECT_EQ(o.count, frames) << tail_bytes;
    }

    // A step index past the table is its last entry, 88, as libsndfile takes it.
    const bytes past = {0xD0, 0x8A, 200, 0, 0x77, 0x00, 0xFF, 0x88};
    o = read_wav_bytes(wav_file(adpcm_format(17, 1, 8, 9), past), 0);
    EXPECT_EQ(o.values, (std::vector<double>{-30000, 31436, 32767, 32767, 32767, -18018, -32768,
                                             -32768, -32768}));

    // Microsoft ADPCM: predictor 1, delta 16, then the second and the first sample; a
    // predictor past the table is its first pair.
    const bytes ms = {1, 16, 0, 100, 0, 50, 0, 0x12, 0x7F, 0x80, 0xE9};
    o = read_wav_bytes(wav_file(adpcm_format(2, 1, 11, 10), ms), 0);
    ASSERT_TRUE(o.ok) << o.err;
    EXPECT_EQ(o.values, (std::vector<double>{50, 100, 166, 264, 474, 646, 546, 446, 164, -685}));
    const bytes ms_past = {9, 0x2C, 0x01, 0x30, 0xF8, 0xE8, 0x03, 0x12, 0x7F};
    // Predictor 9, and 7, the first past a table of seven pairs: both the first pair, as
    // libsndfile and sox take them.
    for (const unsigned char predictor : {9, 7}) {
        bytes b = ms_past;
        b[0] = predictor;
        o = read_wav_bytes(wav_file(adpcm_format(2, 1, 9, 6), b), 0);
        EXPECT_EQ(o.values, (std::vector<double>{1000, -2000, -1700, -1162, 525, -53}))
            << int{predictor};
    }

    // Stereo: each channel of the block on its own.
    bytes stereo = {1, 1, 16, 0, 16, 0, 100, 0, 7, 0, 50, 0, 5, 0, 0x12, 0x7F};
    o = read_wav_bytes(wav_file(adpcm_format(2, 2, 16, 4), stereo), 1);
    ASSERT_TRUE(o.ok) << o.err;
    EXPECT_EQ(o.values.size(), 4u);
    EXPECT_EQ(o.values[0], 5);
    EXPECT_EQ(o.values[1], 7);
}

TEST(WaveReader, RefusesAdpcmHeadersThatBreakTheirLayout)
{
    format no_extension = adpcm_format(17, 1, 256, 505);
    no_extension.fmt_extension.clear();
    no_extension.fmt_size = 16;
    format wrong_count = adpcm_format(17, 2, 512, 500);
    format ragged = adpcm_format(17, 1, 250, 493);
    format few_pairs = adpcm_format(2, 1, 256, 500, 6);
    format ms_count = adpcm_format(2, 1, 256, 501);
    format three_bits = adpcm_format(2, 1, 256, 500);
    three_bits.bits = 3;
    // Seven pairs declared, five held: the table would be read past the chunk.
    format five_held = adpcm_format(2, 1, 256, 500);
    five_held.fmt_extension.resize(6 + 4 * 5);
    five_held.fmt_size = 16 + 6 + 4 * 5;
    const std::pair<format, const char*> cases[] = {
        {no_extension, "IMA ADPCM fmt chunk too short: offset 16"},
        {wrong_count, "IMA ADPCM block pb!\nsamples per block 500 != those of Byte per bloc 512 "
                      "and NbrCanaux 2"},
        {ragged, "IMA ADPCM block pb!\nsamples per block 493 != those of Byte per bloc 250 and "
                 "NbrCanaux 1"},
        {few_pairs, "MS ADPCM coefficients pb!\n6 pairs in a fmt chunk of 46 bytes"},
        {ms_count, "MS ADPCM block pb!\nsamples per block 501 != those of Byte per bloc 256 and "
                   "NbrCanaux 1"},
        {three_bits, "unsupported BitsPerSamp 3"},
        {five_held, "MS ADPCM coefficients pb!\n7 pairs in a fmt chunk of 42 bytes"},
    };
    for (const auto& [f, message] : cases) {
        // No question is asked first: the byte rate would disagree, were it a PCM rule.
        const outcome o = read_wav_bytes(wav_file(f, bytes(256, 0)), 0, 0, "1\n1\n");
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.err, message);
    }
}

namespace
{

void add_be16(bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
    b.push_back(static_cast<unsigned char>(v & 0xFF));
}

void add_be32(bytes& b, std::uint32_t v)
{
    add_be16(b, v >> 16);
    add_be16(b, v & 0xFFFF);
}

// A RIFX file: every number big-endian, the samples given as their bytes in file order.
bytes rifx_file(std::uint16_t code, std::uint16_t channels, std::uint16_t bits,
                const bytes& samples, const bytes& extension = {})
{
    bytes fmt;
    add_be16(fmt, code);
    add_be16(fmt, channels);
    add_be32(fmt, 8000);
    add_be32(fmt, 8000u * channels * ((bits + 7) / 8));
    add_be16(fmt, channels * ((bits + 7) / 8));
    add_be16(fmt, bits);
    add(fmt, extension);
    bytes b;
    add_tag(b, "WAVE");
    add_tag(b, "fmt ");
    add_be32(b, std::uint32_t(fmt.size()));
    add(b, fmt);
    add_tag(b, "data");
    add_be32(b, std::uint32_t(samples.size()));
    add(b, samples);
    bytes file;
    add_tag(file, "RIFX");
    add_be32(file, std::uint32_t(b.size()));
    add(file, b);
    return file;
}

// The W64 GUID of a chunk's four letters, of the family of "fmt " and "data".
bytes w64_guid(const std::string& tag)
{
    bytes g(tag.begin(), tag.end());
    add(g, {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A});
    return g;
}

// A W64 chunk: its GUID, a 64-bit size that counts the 24 bytes of the header, its body, and
// the pad to the next multiple of 8.
bytes w64_chunk(const bytes& guid, const bytes& body, std::uint64_t declared = 0)
{
    bytes b = guid;
    add_le64(b, declared != 0 ? declared : body.size() + 24);
    add(b, body);
    while (b.size() % 8 != 0)
        b.push_back(0);
    return b;
}

bytes w64_file(const bytes& chunks)
{
    bytes b = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
               0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0,    0};
    add_le64(b, 40 + chunks.size());
    add(b, w64_guid("wave"));
    add(b, chunks);
    return b;
}

} // namespace

namespace
{

// The bytes this process has read through read() and its kin so far.
std::uint64_t bytes_read_so_far()
{
    std::FILE* io = std::fopen("/proc/self/io", "r");
    if (io == nullptr)
        throw std::runtime_error("no /proc/self/io");
    unsigned long long rchar = 0;
    const int got = std::fscanf(io, "rchar: %llu", &rchar);
    std::fclose(io);
    if (got != 1)
        throw std::runtime_error("no rchar in /proc/self/io");
    return rchar;
}

} // namespace

TEST(WaveReader, AChunkOfARegularFileIsSeekedPastNotRead)
{
    // A 1 GiB JUNK chunk before a RIFF file's fmt chunk and one between fmt and data, and a
    // 5 GiB junk chunk in Wave64, all sparse: the dump and the report read a few KiB, not the
    // chunks.
    scratch_dir dir;
    const std::string path = dir.path("junk.wav").string();
    const std::uint64_t gib = std::uint64_t{1} << 30;
    struct junk_case {
        const char* what;
        bytes head; // up to the junk chunk's body
        std::uint64_t junk;
        bytes tail; // after it
    };
    std::vector<junk_case> cases;
    for (const bool before_fmt : {true, false}) {
        bytes junk_header;
        add_tag(junk_header, "JUNK");
        add_le32(junk_header, std::int64_t(gib));
        const bytes fmt = riff_and_fmt({});
        bytes head = before_fmt ? bytes(fmt.begin(), fmt.begin() + 12) : fmt;
        add(head, junk_header);
        bytes tail = before_fmt ? bytes(fmt.begin() + 12, fmt.end()) : bytes{};
        add(tail, chunk("data", pcm16({5, -5, 7})));
        const std::uint32_t riff_size = std::uint32_t(head.size() + gib + tail.size() - 8);
        for (int i = 0; i < 4; ++i)
            head[4 + i] = static_cast<unsigned char>(riff_size >> (8 * i));
        cases.push_back({before_fmt ? "RIFF, before fmt" : "RIFF, after fmt", head, gib, tail});
    }
    {
        bytes fmt_body;
        add_le16(fmt_body, 1);
        add_le16(fmt_body, 1);
        add_le32(fmt_body, 8000);
        add_le32(fmt_body, 16000);
        add_le16(fmt_body, 2);
        add_le16(fmt_body, 16);
        const std::uint64_t junk = 5 * gib;
        bytes chunks = w64_chunk(w64_guid("fmt "), fmt_body);
        add(chunks, w64_guid("junk"));
        add_le64(chunks, junk + 24);
        bytes tail = w64_chunk(w64_guid("data"), pcm16({5, -5, 7}));
        bytes head = w64_file(chunks);
        const std::uint64_t riff_size = head.size() + junk + tail.size();
        for (int i = 0; i < 8; ++i)
            head[16 + i] = static_cast<unsigned char>(riff_size >> (8 * i));
        cases.push_back({"W64", head, junk, tail});
    }
    for (const junk_case& c : cases) {
        testing_support::write_bytes(path, c.head);
        std::filesystem::resize_file(path, c.head.size() + c.junk);
        std::FILE* out = std::fopen(path.c_str(), "ab");
        ASSERT_NE(out, nullptr);
        std::fwrite(c.tail.data(), 1, c.tail.size(), out);
        std::fclose(out);

        std::uint64_t before = bytes_read_so_far();
        std::int32_t count = 0;
        ::testing::internal::CaptureStderr();
        const sample_array a = read_wave_create_array(path.c_str(), 0, 0, &count, nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.what;
        ASSERT_TRUE(a) << c.what;
        EXPECT_EQ(std::vector<std::int32_t>(a.ints(), a.ints() + count),
                  (std::vector<std::int32_t>{5, -5, 7}))
            << c.what;
        EXPECT_LT(bytes_read_so_far() - before, 1u << 20) << c.what;

        before = bytes_read_so_far();
        std::FILE* in = std::fopen(path.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        wavetools::description d;
        EXPECT_FALSE(wavetools::describe_file(in, d, measuring())) << c.what;
        std::fclose(in);
        EXPECT_EQ(d.frames, 3u) << c.what;
        EXPECT_LT(bytes_read_so_far() - before, 1u << 20) << c.what;
    }
}

TEST(WaveReader, ReadsRifxBigEndianNumbersAndSamples)
{
    struct rifx_case {
        std::uint16_t code;
        std::uint16_t bits;
        bytes samples;
        std::vector<double> values;
    };
    const rifx_case cases[] = {
        {1, 8, {0x00, 0x80, 0xFF}, {0, 128, 255}},
        {1, 16, {0x80, 0x00, 0x7F, 0xFF, 0x12, 0x34}, {-32768, 32767, 0x1234}},
        {1, 24, {0xFE, 0x12, 0x34, 0x7F, 0xFF, 0xFF}, {-126412, 8388607}},
        {1, 32, {0x80, 0, 0, 0, 0, 0, 0, 1}, {-2147483648.0, 1}},
        {1, 64, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, {-2}},
        {1, 5, {0xF8, 0x08}, {248, 8}},
        {1,
         36,
         {0x80, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0xF0},
         {-549755813888.0, 549755813872.0}},
        {1, 48, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, {-2}},
        {1, 56, {0, 0, 0, 0, 0, 0, 0x03}, {3}},
        {3, 32, {0x3F, 0x00, 0x00, 0x00, 0xBE, 0x80, 0, 0}, {0.5, -0.25}},
        {3, 64, {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, {1.5}},
        {7, 8, {0x00, 0xFF}, {-32124, 0}},
    };
    for (const rifx_case& c : cases) {
        const outcome o = read_wav_bytes(rifx_file(c.code, 1, c.bits, c.samples), 0);
        ASSERT_TRUE(o.ok) << c.bits << " " << o.err;
        EXPECT_EQ(o.values, c.values) << c.code << " " << c.bits;
    }
    // EXTENSIBLE: the GUID's first fields big-endian, or only its code (as sox writes it).
    const bytes tail = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    for (const bytes& start :
         {bytes{0, 0, 0, 1, 0, 0, 0, 0x10}, bytes{0, 1, 0, 0, 0, 0, 0x10, 0}}) {
        bytes extension;
        add_be16(extension, 22);
        add_be16(extension, 24);
        add_be32(extension, 3);
        add(extension, start);
        add(extension, tail);
        const outcome o =
            read_wav_bytes(rifx_file(0xFFFE, 2, 24, {0, 0, 1, 0xFF, 0xFF, 0xFF}, extension), 1);
        ASSERT_TRUE(o.ok) << o.err;
        EXPECT_EQ(o.values, (std::vector<double>{-1}));
    }
    // No block codec is big-endian.
    EXPECT_EQ(read_wav_bytes(rifx_file(17, 1, 4, bytes(256, 0), {0, 2, 0x01, 0xF9}), 0).err,
              "unsupported Audio format 17");
}

TEST(WaveReader, ReadsWave64ChunksByTheirGuids)
{
    bytes fmt;
    add_le16(fmt, 1);
    add_le16(fmt, 2);
    add_le32(fmt, 8000);
    add_le32(fmt, 32000);
    add_le16(fmt, 4);
    add_le16(fmt, 16);
    // A chunk of an unknown GUID, odd-sized, and a "junk" one, before the data: skipped with
    // their pads to 8 bytes.
    bytes chunks = w64_chunk(w64_guid("fmt "), fmt);
    add(chunks, w64_chunk({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {1, 2, 3}));
    add(chunks, w64_chunk(w64_guid("junk"), bytes(5, 0)));
    add(chunks, w64_chunk(w64_guid("data"), pcm16({1, -1, 2, -2, 3, -3})));
    const bytes file = w64_file(chunks);
    for (const bool input : {false, true}) {
        const outcome o = read_wav_bytes(file, 1, 0, "", input);
        ASSERT_TRUE(o.ok) << o.err;
        EXPECT_EQ(o.values, (std::vector<double>{-1, -2, -3}));
    }
    // The size a writer into a pipe leaves, 2^63 - 1: read to the end.
    bytes piped = w64_chunk(w64_guid("fmt "), fmt);
    add(piped, w64_chunk(w64_guid("data"), pcm16({4, -4, 5, -5}), 0x7FFFFFFFFFFFFFFFull));
    const outcome o = read_wav_bytes(w64_file(piped), 0);
    ASSERT_TRUE(o.ok) << o.err;
    EXPECT_EQ(o.values, (std::vector<double>{4, 5}));

    // The report lists the chunks by their four letters.
    std::FILE* in = fmemopen(const_cast<unsigned char*>(file.data()), file.size(), "rb");
    ASSERT_NE(in, nullptr);
    wavetools::description d;
    ASSERT_FALSE(wavetools::describe_file(in, d));
    std::fclose(in);
    EXPECT_EQ(d.container, wavetools::container::w64);
    ASSERT_EQ(d.chunks.size(), 4u);
    EXPECT_STREQ(d.chunks[0].tag, "fmt ");
    EXPECT_EQ(d.chunks[0].size, 16u);
    EXPECT_EQ(d.chunks[0].offset, 40u);
    EXPECT_STREQ(d.chunks[1].tag, "????");
    EXPECT_EQ(d.chunks[2].offset, 40u + 40 + 32);
    EXPECT_STREQ(d.chunks[3].tag, "data");
    EXPECT_EQ(d.chunks[3].size, 12u);
    EXPECT_EQ(d.frames, 3u);
}

TEST(WaveReader, GsmReadersOnThreadsOfTheirOwnGiveTheSameValues)
{
    // Each reader carries its own codec state: four at once decode what one alone does.
    const std::string path = std::string(FIXTURES_PATH) + "/sox_gsm.wav";
    std::int32_t count = 0;
    const sample_array alone = read_wave_create_array(path.c_str(), 0, 0, &count, nullptr);
    ASSERT_GT(count, 0);
    const auto* expected = static_cast<const std::int32_t*>(alone.values.get());
    std::vector<std::vector<std::int32_t>> got(4);
    std::vector<std::thread> threads;
    for (std::vector<std::int32_t>& values : got)
        threads.emplace_back([&path, &values] {
            std::int32_t n = 0;
            const sample_array a = read_wave_create_array(path.c_str(), 0, 0, &n, nullptr);
            const auto* v = static_cast<const std::int32_t*>(a.values.get());
            values.assign(v, v + n);
        });
    for (std::thread& t : threads)
        t.join();
    for (const std::vector<std::int32_t>& values : got)
        EXPECT_TRUE(std::equal(values.begin(), values.end(), expected, expected + count));
}

TEST(WaveReader, Wave64HeadersThatAreNotWave64AndSizesThatWrap)
{
    bytes fmt;
    add_le16(fmt, 1);
    add_le16(fmt, 1);
    add_le32(fmt, 8000);
    add_le32(fmt, 16000);
    add_le16(fmt, 2);
    add_le16(fmt, 16);
    bytes chunks = w64_chunk(w64_guid("fmt "), fmt);
    add(chunks, w64_chunk(w64_guid("data"), pcm16({4, -4})));
    const bytes good = w64_file(chunks);
    ASSERT_TRUE(read_wav_bytes(good, 0).ok);
    // The last byte of the riff GUID, then of the wave GUID, damaged.
    bytes bad_riff = good;
    bad_riff[15] ^= 1;
    bytes bad_wave = good;
    bad_wave[24 + 15] ^= 1;
    EXPECT_EQ(read_wav_bytes(bad_riff, 0).err, "could not read RIFF tag");
    EXPECT_EQ(read_wav_bytes(bad_wave, 0).err, "could not read WAVE tag");

    // A riff size past 2^32 is reported at the most 32 bits hold.
    bytes big = good;
    for (int i = 0; i < 8; ++i)
        big[16 + i] = i == 4 ? 1 : 0;
    const outcome verbose = read_wav_bytes(big, 0, 1);
    EXPECT_EQ(verbose.err.rfind("file size 4294967295", 0), 0u) << verbose.err;

    // A chunk of unknown GUID whose size takes the look ahead round past 2^64, back before
    // itself: no data chunk follows it, so it is asked about (and, with no answer, refused),
    // from a file and a stream, at once.
    bytes wrap = w64_chunk(w64_guid("fmt "), fmt);
    bytes unknown = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    add_le64(unknown, 0xFFFFFFFFFFFFFFF0ull);
    add(wrap, unknown);
    add(wrap, w64_chunk(w64_guid("data"), pcm16({4, -4})));
    for (const bool input : {false, true}) {
        const outcome o = read_wav_bytes(w64_file(wrap), 0, 0, "", input);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.err, "could not read data tag!\n read ???? instead \ntype 1 to continue "
                         "anything else to stop");
    }
}

namespace
{

// A caller's voice: what is said and asked, kept; each question answered in turn.
} // namespace

TEST(WaveReader, SpeaksAndAsksOnlyThroughItsCallersVoice)
{
    // A damaged data tag and a byte rate that disagrees: both questions reach the caller's
    // function with their texts, and nothing reaches the terminal. Going on at both reads the
    // samples as the answer 1 does; stopping at either ends the open.
    format f;
    f.byte_rate = 12345;
    bytes file = riff_and_fmt(f);
    add(file, chunk("dat4", pcm16({7, -7})));
    scratch_dir dir;
    const std::string path = dir.path("asked.wav").string();
    testing_support::write_bytes(path, file);
    const std::vector<std::string> questions = {
        "could not read data tag!\n read dat4 instead \ntype 1 to continue anything else to stop",
        "Byte count pb!\nByte per sec 12345 != Frequence 44100 x Byte per bloc 2\ntype 1 to "
        "continue anything else to stop"};
    for (const std::vector<bool>& answers :
         {std::vector<bool>{true, true}, {true, false}, {false, true}}) {
        caller_voice v;
        v.answers = answers;
        std::FILE* in = std::fopen(path.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        ::testing::internal::CaptureStderr();
        wavetools::reader r = wavetools::reader::open_file(in, v.options(false));
        const bool opened = r.is_open();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(opened, answers[0] && answers[1]);
        EXPECT_EQ(v.asked, std::vector<std::string>(questions.begin(),
                                                    questions.begin() + (answers[0] ? 2 : 1)));
        EXPECT_EQ(v.said, "");
        if (opened) {
            EXPECT_EQ(r.frames(), 2u);
        }
        std::fclose(in);
    }
    // A refusal is said to the caller, not written.
    testing_support::write_bytes(path, cut(wav_file({}, pcm16({1})), 30));
    caller_voice v;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ::testing::internal::CaptureStderr();
    wavetools::reader r = wavetools::reader::open_file(in, v.options(true));
    EXPECT_FALSE(r.is_open());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    std::fclose(in);
    EXPECT_EQ(v.said + message_of(r.error()),
              "file size 0offset 16NbrCanaux 1Frequence 44100could not read BytePerSec");
}
