// Data of placeholder size read to the end of its input, whose last bytes are a whole chunk (a
// pipe writer's tags after its samples): that chunk is no part of the samples, from a source
// that seeks (its last bytes read at open) and from a stream (its last bytes held back), with
// the chunk inside, across and outside the bytes looked at, and reads that end anywhere.
#include "library_support.h"
#include "test_support.h"
#include "wav_fixture.h"
#include "wavetools/description.hpp"
#include "wavetools/reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace testing_support;
using namespace wav_fixture;

namespace
{

// The bytes looked at, at the end of such data: a chain of chunks must lie within them.
constexpr std::size_t window = 4096;

// A stream of the bytes, handed out `step` bytes a read at the most.
struct trickle {
    std::vector<unsigned char> bytes;
    std::size_t step = 1;
    std::size_t at = 0;
};

long long read_trickle(void* user, void* buffer, std::size_t n)
{
    auto* t = static_cast<trickle*>(user);
    const std::size_t k = std::min({n, t->step, t->bytes.size() - t->at});
    std::memcpy(buffer, t->bytes.data() + t->at, k);
    t->at += k;
    return static_cast<long long>(k);
}

bytes info_list(std::size_t body)
{
    // "INFO", then one INAM entry that fills the rest with text.
    bytes b = {'I', 'N', 'F', 'O'};
    if (body >= 12) {
        add_tag(b, "INAM");
        add_le32(b, std::int64_t(body - 12));
        b.resize(body, 'x');
    }
    b.resize(body, 0);
    return b;
}

bytes id3_body(std::size_t body)
{
    bytes b = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0};
    b.resize(body, 0);
    return b;
}

enum class sizes { riff_placeholder, riff_ffff, rf64_ds64_placeholder, rifx };

// 16-bit mono: `frames` frames (values 1, 2, ...) under a placeholder size, then `tail`.
bytes placeholder_file(sizes s, std::size_t frames, const bytes& tail)
{
    format f;
    f.riff_size = -1;
    bytes ds64;
    if (s == sizes::rf64_ds64_placeholder) {
        f.riff_tag = "RF64";
        bytes body;
        add_le64(body, 0x7FFF0048);
        add_le64(body, 0x7FFF0000);
        add_le64(body, 0x3FFF8000);
        add_le32(body, 0);
        ds64 = chunk("ds64", body);
    }
    if (s == sizes::rifx)
        f.riff_tag = "RIFX";
    bytes file = riff_and_fmt(f, ds64);
    const bool be = s == sizes::rifx;
    if (be) {
        // RIFX: every field big-endian.
        const auto turn = [&](std::size_t at, std::size_t width) {
            std::reverse(file.begin() + std::ptrdiff_t(at),
                         file.begin() + std::ptrdiff_t(at + width));
        };
        turn(4, 4);
        turn(16, 4);
        for (const std::size_t at : {20u, 22u, 24u, 28u, 32u, 34u})
            turn(at, at < 24 || at >= 32 ? 2 : 4);
    }
    add_tag(file, "data");
    const std::uint32_t size = s == sizes::riff_placeholder ? 0x7FFF0000u : 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i)
        file.push_back(static_cast<unsigned char>(size >> (be ? 24 - 8 * i : 8 * i)));
    for (std::size_t i = 1; i <= frames; ++i) {
        const auto v = static_cast<std::uint16_t>(i);
        file.push_back(static_cast<unsigned char>(be ? v >> 8 : v));
        file.push_back(static_cast<unsigned char>(be ? v : v >> 8));
    }
    add(file, tail);
    return file;
}

// A chunk whose size field is in the file's byte order.
bytes end_chunk(const std::string& tag, const bytes& body, bool be, std::int64_t declared = -1)
{
    bytes b = chunk(tag, body, declared);
    if (be)
        std::reverse(b.begin() + 4, b.begin() + 8);
    if (body.size() % 2 == 1)
        b.push_back(0); // the pad byte
    return b;
}

std::vector<std::int32_t> every_frame(wavetools::reader& r)
{
    std::vector<std::int32_t> all;
    std::vector<std::int32_t> buffer(1234);
    while (const std::size_t n = r.read(buffer.data(), buffer.size()))
        all.insert(all.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(n));
    EXPECT_EQ(r.error().code, wavetools::errc::ok) << r.error().message;
    return all;
}

} // namespace

TEST(LibraryEndChunks, AChunkThatEndsDataReadToTheEndIsNoSamplesFromAFileAndAStream)
{
    struct tail_case {
        std::string what;
        std::size_t chunk_bytes; // of the tail that is chunks; the rest of it is samples
        bytes (*make)(bool be);
    };
    const tail_case tails[] = {
        {"nothing", 0, [](bool) { return bytes{}; }},
        {"GStreamer's empty LIST", 12, [](bool be) { return end_chunk("LIST", info_list(4), be); }},
        {"a title", 26, [](bool be) { return end_chunk("LIST", info_list(18), be); }},
        {"an odd LIST and its pad", 30,
         [](bool be) { return end_chunk("LIST", info_list(21), be); }},
        {"an id3 chunk", 8 + 50, [](bool be) { return end_chunk("id3 ", id3_body(50), be); }},
        {"LIST then id3", 26 + 58,
         [](bool be) {
             bytes b = end_chunk("LIST", info_list(18), be);
             add(b, end_chunk("id3 ", id3_body(50), be));
             return b;
         }},
        // The widest chunk the window holds, and one byte more: samples.
        {"a LIST of the whole window", window,
         [](bool be) { return end_chunk("LIST", info_list(window - 8), be); }},
        {"a LIST two bytes past the window", 0,
         [](bool be) { return end_chunk("LIST", info_list(window - 6), be); }},
        // Sizes that do not end where the input ends, and tags that are no chunks of the end.
        {"a LIST one byte longer than the input", 0,
         [](bool be) { return end_chunk("LIST", info_list(20), be, 21); }},
        {"a LIST of no list type", 0,
         [](bool be) {
             return end_chunk("LIST", {1, 2, 3, 4, 5, 6}, be);
         }},
        {"a fact chunk", 0,
         [](bool be) {
             return end_chunk("fact", {1, 0, 0, 0}, be);
         }},
        {"id3 without its tag", 0,
         [](bool be) {
             return end_chunk("id3 ", {1, 2, 3, 4}, be);
         }},
    };
    for (const sizes s :
         {sizes::riff_placeholder, sizes::riff_ffff, sizes::rf64_ds64_placeholder, sizes::rifx}) {
        const bool be = s == sizes::rifx;
        for (const tail_case& t : tails) {
            const bytes tail = t.make(be);
            // Data shorter than the window, about as long, and spanning many reads; and data
            // whose bytes, tail included, run a few bytes short of, to and past the window
            // after one and two of the reader's batches (64 KiB), or of every_frame's reads
            // (1234 frames): where the bytes held back meet the end of the input.
            std::vector<std::size_t> lengths = {0, 7, 2045, 2047, 2053, 30011};
            for (const std::size_t batch : {std::size_t{65536}, std::size_t{1234 * 2}})
                for (std::size_t over = window - 3; over <= window + 3; ++over) {
                    const std::size_t bytes = batch + over;
                    if (bytes >= tail.size() + 2)
                        lengths.push_back((bytes - tail.size()) / 2);
                }
            for (const std::size_t frames : lengths) {
                const bytes file = placeholder_file(s, frames, tail);
                std::vector<std::int32_t> expected;
                for (std::size_t i = 1; i <= frames; ++i)
                    expected.push_back(std::int32_t(i) << 16);
                // A tail that is not chunks is samples, its half frame dropped.
                const bytes samples(tail.begin(), tail.end() - std::ptrdiff_t(t.chunk_bytes));
                for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
                    const int v =
                        be ? samples[i] << 8 | samples[i + 1] : samples[i + 1] << 8 | samples[i];
                    expected.push_back(std::int32_t(std::int16_t(v)) * 65536);
                }
                const std::string what = t.what + ", " + std::to_string(frames) +
                                         " frames, sizes " + std::to_string(int(s));

                wavetools::reader whole = wavetools::reader::open_memory(file.data(), file.size());
                ASSERT_TRUE(whole.is_open()) << what << ": " << whole.error().message;
                EXPECT_EQ(whole.frames(), expected.size()) << what;
                EXPECT_EQ(every_frame(whole), expected) << what;

                for (const std::size_t step : {1u, 4093u, 65536u}) {
                    trickle stream{file, step};
                    wavetools::reader r =
                        wavetools::reader::open_io({read_trickle, nullptr, &stream});
                    ASSERT_TRUE(r.is_open()) << what << ": " << r.error().message;
                    EXPECT_EQ(every_frame(r), expected) << what << ", reads of " << step;
                    EXPECT_EQ(r.frames(), expected.size()) << what << ", reads of " << step;
                }
            }
        }
    }
}

TEST(LibraryEndChunks, GStreamersPipeFilesHoldTheirFramesAndListTheirTags)
{
    for (const char* name : {"gst_pipe.wav", "gst_rf64_pipe.wav"}) {
        const std::string path = fixtures + "/" + name;
        wavetools::reader r = wavetools::reader::open(path.c_str());
        ASSERT_TRUE(r.is_open()) << name << ": " << r.error().message;
        EXPECT_EQ(r.frames(), 40u) << name;
        // The same file cut before its tags: the same samples.
        const std::vector<unsigned char> bytes = read_bytes(path);
        const std::size_t tags = std::string(name) == "gst_pipe.wav" ? 12 : 26;
        wavetools::reader cut = wavetools::reader::open_memory(bytes.data(), bytes.size() - tags);
        ASSERT_TRUE(cut.is_open()) << name;
        EXPECT_EQ(natives(cut), natives(r)) << name;

        wavetools::description d;
        ASSERT_FALSE(wavetools::describe(path.c_str(), d)) << name;
        ASSERT_GE(d.chunks.size(), 2u);
        EXPECT_STREQ(d.chunks.back().tag, "LIST") << name;
        EXPECT_EQ(d.chunks.back().offset, bytes.size() - tags) << name;
        EXPECT_TRUE(d.chunks[d.chunks.size() - 2].placeholder) << name;
    }
}

TEST(LibraryEndChunks, FramesOfEveryWidthAndAdpcmBlocksEndAlikeFromAFileAndAStream)
{
    // Frames of 9, 15, 14 and 6 bytes (24-bit in 3 and 5 channels, 16-bit in 7, 8-bit in 6) and
    // ADPCM blocks of 68 (IMA, mono), 75 (Microsoft, mono) and 77 bytes (Microsoft, stereo),
    // under a placeholder size, of lengths about the bytes held back and the reads' batches,
    // with a last frame or block cut short, then chunks that end the input or bytes that are
    // none: a stream of reads of 1, 1000 and 65536 bytes gives what the file gives, and that is
    // the data without the chunks.
    struct layout {
        const char* what;
        format f;
    };
    const auto pcm = [](std::int32_t channels, std::int32_t bits) {
        format f;
        f.channels = channels;
        f.bits = bits;
        return f;
    };
    const layout layouts[] = {
        {"24-bit, 3 channels", pcm(3, 24)},
        {"24-bit, 5 channels", pcm(5, 24)},
        {"16-bit, 7 channels", pcm(7, 16)},
        {"8-bit, 6 channels", pcm(6, 8)},
        {"IMA mono, 68-byte blocks", adpcm_format(17, 1, 68, 129)},
        {"MS mono, 75-byte blocks", adpcm_format(2, 1, 75, 138)},
        {"MS stereo, 77-byte blocks", adpcm_format(2, 2, 77, 65)},
    };
    const bytes tails[] = {
        {},
        end_chunk("LIST", info_list(18), false),
        end_chunk("LIST", info_list(21), false),
        [] {
            bytes b = end_chunk("LIST", info_list(18), false);
            add(b, end_chunk("id3 ", id3_body(50), false));
            return b;
        }(),
        end_chunk("LIST", info_list(window - 8), false),
        end_chunk("LIST", info_list(window - 6), false), // past the bytes looked at: samples
        end_chunk("fact", {1, 0, 0, 0}, false),          // no chunk of the end: samples
    };
    std::mt19937 random(4096);
    for (const layout& l : layouts) {
        const std::size_t unit =
            std::size_t(l.f.block > 0 ? l.f.block : l.f.channels * l.f.bits / 8);
        for (const std::size_t target : {0u, 100u, 4000u, 4096u, 4101u, 8191u, 70001u}) {
            // Whole units and a part of one more.
            bytes data(target / unit * unit + (target % 7 == 0 ? 0 : unit / 2 + 1));
            for (unsigned char& b : data)
                b = static_cast<unsigned char>(random());
            for (const std::uint32_t size : {0xFFFFFFFFu, 0x7FFF0000u}) {
                bytes head = riff_and_fmt(l.f);
                head[4] = head[5] = head[6] = head[7] = 0xFF;
                add_tag(head, "data");
                add_le32(head, size);
                bytes without = head;
                add(without, data);
                wavetools::reader reference =
                    wavetools::reader::open_memory(without.data(), without.size());
                ASSERT_TRUE(reference.is_open()) << l.what << ": " << reference.error().message;
                const values plain = natives(reference);
                for (std::size_t t = 0; t < std::size(tails); ++t) {
                    bytes file = without;
                    add(file, tails[t]);
                    const bool chunks = t >= 1 && t <= 4;
                    std::string what = std::string(l.what) + ", " + std::to_string(data.size()) +
                                       " bytes, tail " + std::to_string(t);
                    wavetools::reader whole =
                        wavetools::reader::open_memory(file.data(), file.size());
                    ASSERT_TRUE(whole.is_open()) << what;
                    const values from_file = natives(whole);
                    if (chunks || t == 0)
                        EXPECT_EQ(from_file, plain) << what;
                    else
                        EXPECT_GE(from_file.text.size(), plain.text.size()) << what; // samples
                    for (const std::size_t step : {1u, 1000u, 65536u}) {
                        if (step == 1 && file.size() > 20000)
                            continue; // a byte a read, on the shorter ones
                        trickle stream{file, step};
                        wavetools::reader r =
                            wavetools::reader::open_io({read_trickle, nullptr, &stream});
                        ASSERT_TRUE(r.is_open()) << what;
                        EXPECT_EQ(natives(r), from_file) << what << ", reads of " << step;
                        EXPECT_EQ(r.frames(), whole.frames()) << what << ", reads of " << step;
                    }
                }
            }
        }
    }
}
