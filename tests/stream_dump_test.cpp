// The dump of a stream against the dump of the same bytes read as a regular file, over the
// formats the reader decodes, with the stream's memory buffer shrunk so that its boundary with
// the temporary file falls inside a frame or a block at many offsets.
#include "channel_dump.h"
#include "codecs/adpcm.h"
#include "io/byte_spill.h"
#include "terminal/reader_words.h"
#include "test_support.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace wav_fixture;
using testing_support::scratch_dir;

namespace
{

struct dumped {
    dump_status status = dump_status::unreadable;
    std::string out;
    std::string err;
};

dumped dump_file_as(const std::string& path, dump_request request)
{
    dumped d;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    std::FILE* out = std::tmpfile();
    if (in == nullptr || out == nullptr)
        throw std::runtime_error("cannot open the test's files");
    ::testing::internal::CaptureStderr();
    d.status = dump_wave(in, nullptr, request, out);
    d.err = ::testing::internal::GetCapturedStderr();
    std::fflush(out);
    std::rewind(out);
    char buffer[65536];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, out))
        d.out.append(buffer, n);
    std::fclose(out);
    std::fclose(in);
    return d;
}

bytes random_bytes(std::size_t n, std::mt19937& random)
{
    bytes b(n);
    for (unsigned char& c : b)
        c = static_cast<unsigned char>(random());
    return b;
}

// An ADPCM fmt chunk for a block of `block` bytes (17 IMA, 2 Microsoft with the standard
// coefficients), with the samples per block the block holds.
format block_format(std::int32_t code, std::int32_t channels, std::int32_t block)
{
    const auto frames =
        code == 2 ? wave_detail::ms_frames_per_block(std::size_t(block), std::uint16_t(channels))
                  : wave_detail::ima_frames_per_block(std::size_t(block), std::uint16_t(channels));
    return adpcm_format(code, channels, block, std::int32_t(frames));
}

struct layout_case {
    format f;
    std::size_t unit_bytes;
    std::string name;
};

std::vector<layout_case> every_layout()
{
    std::vector<layout_case> cases;
    for (std::int32_t channels = 1; channels <= 16; ++channels)
        for (const std::int32_t bits : {8, 16, 24, 32, 64}) {
            format f;
            f.channels = channels;
            f.bits = bits;
            cases.push_back({f, std::size_t(channels * bits / 8),
                             std::to_string(channels) + " x " + std::to_string(bits) + " bits"});
        }
    for (const std::int32_t bits : {32, 64}) {
        format f;
        f.audio_format = 3;
        f.channels = 3;
        f.bits = bits;
        cases.push_back({f, std::size_t(3 * bits / 8), "3 x float" + std::to_string(bits)});
    }
    const std::pair<std::int32_t, std::int32_t> ima[] = {{1, 252}, {1, 304}, {2, 520}, {3, 36}};
    for (const auto& [channels, block] : ima)
        cases.push_back({block_format(17, channels, block), std::size_t(block),
                         "IMA " + std::to_string(channels) + " x " + std::to_string(block)});
    const std::pair<std::int32_t, std::int32_t> ms[] = {{1, 921}, {1, 1000}, {2, 1001}, {5, 75}};
    for (const auto& [channels, block] : ms)
        cases.push_back({block_format(2, channels, block), std::size_t(block),
                         "MS " + std::to_string(channels) + " x " + std::to_string(block)});
    // GSM 6.10, whose blocks of 65 bytes depend on the blocks before them.
    format gsm;
    gsm.audio_format = 49;
    gsm.bits = 0;
    gsm.block = 65;
    gsm.byte_rate = 1625;
    gsm.fmt_size = 20;
    gsm.fmt_extension = {2, 0, 0x40, 0x01};
    cases.push_back({gsm, 65, "GSM"});
    return cases;
}

} // namespace

TEST(StreamDump, EveryLayoutGivesTheDumpOfTheFileWhereverTheBufferEnds)
{
    scratch_dir dir;
    const std::string path = dir.path("in.wav").string();
    std::mt19937 random(20261220);
    // Buffer sizes that end at every offset of most units, none of them a power of two but 1;
    // blocks of 997 values, so that several threads share the data, against one thread.
    const std::size_t buffers[] = {1, 3, 7, 13, 100, 997, 4099, 65537};
    for (const layout_case& c : every_layout()) {
        // Past a read's 64 KiB and a unit cut short at the end of the data, for block codecs.
        const std::size_t units = 70000 / c.unit_bytes + 3;
        const std::size_t tail = c.f.bits == 4 || c.f.audio_format == 49 ? c.unit_bytes / 2 + 1 : 0;
        testing_support::write_bytes(
            path, wav_file(c.f, random_bytes(units * c.unit_bytes + tail, random)));
        const std::int32_t last = c.f.channels - 1;
        for (const bool every : {false, true}) {
            dump_request request;
            request.path = "x";
            request.every_channel = every;
            request.canal = every ? 0 : last;
            ::setenv("WAVETOOLS_THREADS", "1", 1);
            const dump_request one = request;
            const dumped file = dump_file_as(path, one);
            ASSERT_EQ(file.status, dump_status::ok) << c.name << file.err;
            ::setenv("WAVETOOLS_THREADS", "5", 1);
            request.block_values = 997;
            const dumped threaded = dump_file_as(path, request);
            ASSERT_TRUE(threaded.out == file.out) << c.name << (every ? " all" : "") << ", threads";
            request.as_stream = true;
            for (const std::size_t memory : buffers) {
                request.spill_memory_bytes = memory;
                const dumped stream = dump_file_as(path, request);
                ASSERT_EQ(stream.status, dump_status::ok) << c.name << stream.err;
                ASSERT_TRUE(stream.out == file.out)
                    << c.name << (every ? " all" : " one channel") << ", buffer of " << memory;
            }
        }
    }
    ::unsetenv("WAVETOOLS_THREADS");
}

namespace
{

// A temporary file whose bytes go in but never come back: reads fail as a dying disk's do.
ssize_t keep_nothing(void*, const char*, std::size_t n)
{
    return ssize_t(n);
}

ssize_t fail_with_eio(void*, char*, std::size_t)
{
    errno = EIO;
    return -1;
}

int seek_anywhere(void*, off64_t*, int)
{
    return 0;
}

} // namespace

TEST(ByteSpill, AReadBackThatFailsIsMarkedFailed)
{
    byte_spill s;
    wavetools::error said;
    s.voice = voice_into(&said);
    s.memory_bytes = 10;
    s.file.reset(
        fopencookie(nullptr, "w+b", {fail_with_eio, keep_nothing, seek_anywhere, nullptr}));
    ASSERT_TRUE(s.file);
    const bytes twenty(20, 7);
    ASSERT_TRUE(spill_bytes(s, twenty.data(), twenty.size()));
    ASSERT_TRUE(end_spill(s));
    unsigned char back[15];
    bool failed = false;
    EXPECT_EQ(read_spill(s, back, sizeof back, failed), 0u);
    EXPECT_TRUE(failed);
    EXPECT_EQ(said.what, wavetools::fault::spill_read);
    EXPECT_EQ(said.os_error, EIO);
    EXPECT_EQ(message_of(said), "could not read back temporary file in /tmp");
}

TEST(ByteSpill, ReadsBackWholeRequestsAcrossTheEndOfItsMemory)
{
    // Every size of request against every end of memory: each read is whole but the last.
    const bytes data = [] {
        bytes b(1000);
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<unsigned char>(i * 7 + 3);
        return b;
    }();
    for (std::size_t memory = 0; memory <= 40; ++memory)
        for (std::size_t request = 1; request <= 37; ++request) {
            byte_spill s;
            s.memory_bytes = memory;
            ASSERT_TRUE(spill_bytes(s, data.data(), 500));
            ASSERT_TRUE(spill_bytes(s, data.data() + 500, 500));
            ASSERT_TRUE(end_spill(s));
            bytes back;
            unsigned char chunk[64];
            bool failed = false;
            std::size_t got = 0;
            while ((got = read_spill(s, chunk, request, failed)) > 0) {
                ASSERT_TRUE(got == request || back.size() + got == data.size())
                    << memory << " " << request;
                back.insert(back.end(), chunk, chunk + got);
            }
            EXPECT_FALSE(failed);
            ASSERT_EQ(back, data) << memory << " " << request;
        }
}

namespace
{

// An output that takes `room` bytes, then fails every write, counting the writes it failed.
struct failing_sink {
    std::size_t room;
    std::size_t failed_writes = 0;
};

ssize_t write_into_sink(void* cookie, const char*, std::size_t n)
{
    auto* s = static_cast<failing_sink*>(cookie);
    if (n <= s->room) {
        s->room -= n;
        return ssize_t(n);
    }
    ++s->failed_writes;
    errno = ENOSPC;
    return -1;
}

} // namespace

TEST(ChannelDump, AFailedWriteStopsTheDumpAtOnce)
{
    // A regular file and a stream, on one thread and on four, in blocks of 997 values: the
    // first write that fails is the last one tried, and the dump says the output failed.
    scratch_dir dir;
    const std::string path = dir.path("long.wav").string();
    std::mt19937 random(11);
    testing_support::write_bytes(path, wav_file({}, random_bytes(2 * 300007, random)));
    for (const char* threads : {"1", "4"})
        for (const bool as_stream : {false, true}) {
            ::setenv("WAVETOOLS_THREADS", threads, 1);
            failing_sink sink{100000};
            std::FILE* out = fopencookie(&sink, "w", {nullptr, write_into_sink, nullptr, nullptr});
            ASSERT_NE(out, nullptr);
            std::FILE* in = std::fopen(path.c_str(), "rb");
            dump_request request;
            request.path = "long.wav";
            request.as_stream = as_stream;
            request.block_values = 997;
            ::testing::internal::CaptureStderr();
            const dump_status status = dump_wave(in, nullptr, request, out);
            ::testing::internal::GetCapturedStderr();
            std::fclose(in);
            EXPECT_EQ(status, dump_status::output_failed) << threads;
            EXPECT_EQ(sink.failed_writes, 1u) << threads;
            sink.room = 1 << 30; // what the stream still buffers goes out at its close
            std::fclose(out);
        }
    ::unsetenv("WAVETOOLS_THREADS");
}
