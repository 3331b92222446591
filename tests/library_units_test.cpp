// The library's planes as a caller that decodes on threads of its own uses them, and its
// writer with the frames announced, as a caller that writes a plain file into a pipe does.
#include "describe_options.h"
#include "library_support.h"
#include "output_replacement.h"
#include "test_support.h"
#include "wav_fixture.h"
#include "wavetools/description.hpp"
#include "wavetools/reader.hpp"
#include "wavetools/wavetools.h"
#include "wavetools/writer.hpp"

#include <cmath>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace testing_support;

namespace
{

// Width in bytes of one decoded value, used both to size the planes and to step through them.
// text_of must agree with it: a type counted here as 4 bytes but left to the default case there
// would be read 8 bytes wide, past its own value.
std::size_t value_bytes(wavetools::value_type t)
{
    return t == wavetools::value_type::int64 || t == wavetools::value_type::float64 ? 8 : 4;
}

// Value i of a decoded plane, as natives() writes it.
std::string text_of(wavetools::value_type t, const std::vector<unsigned char>& plane, std::size_t i)
{
    // Planes are raw bytes, so value i sits at i times the width: value 3 of an int64 plane starts
    // at byte 24. The cases below copy the bytes out with memcpy, which needs neither alignment
    // nor a typed pointer into the buffer.
    const unsigned char* p = plane.data() + i * value_bytes(t);
    switch (t) {
    case wavetools::value_type::int32: {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return std::to_string(v);
    }
    case wavetools::value_type::int64: {
        std::int64_t v;
        std::memcpy(&v, p, 8);
        return std::to_string(v);
    }
    case wavetools::value_type::float32: {
        // Floats are turned into text by their bit pattern, so comparison is exact: 1.0f gives
        // 1065353216, 0.0 and -0.0 differ, and a NaN equals another with the same bits.
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return std::to_string(v);
    }
    default: {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return std::to_string(v);
    }
    }
}

// The planes of `channels` channels from `first_channel`, room for `frames` frames each.
struct plane_room {
    std::vector<std::vector<unsigned char>> planes;
    std::vector<void*> pointers;
    plane_room(const wavetools::format_info& f, std::size_t channels, std::size_t frames)
        : planes(channels, std::vector<unsigned char>(frames * value_bytes(f.values))),
          pointers(channels)
    {
        for (std::size_t c = 0; c < channels; ++c)
            pointers[c] = planes[c].data();
    }
    void append(const wavetools::format_info& f, std::size_t frames,
                std::vector<std::string>& out) const
    {
        for (std::size_t i = 0; i < frames; ++i)
            for (const std::vector<unsigned char>& plane : planes)
                out.push_back(text_of(f.values, plane, i));
    }
};

// Every value through planes read where they stand, blocks of 1001 frames (inside blocks of
// every block codec) shared out to `threads` threads; each block's text then joined in order.
values planes_where_they_stand(const wavetools::reader& r, std::size_t threads)
{
    const wavetools::format_info f = r.format();
    constexpr std::size_t block = 1001;
    const std::uint64_t frames = r.frames().value_or(0);
    const std::size_t blocks = std::size_t((frames + block - 1) / block);
    std::vector<std::vector<std::string>> texts(blocks);
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            plane_room room(f, f.channels, block);
            for (std::size_t b = t; b < blocks; b += threads) {
                const std::size_t n =
                    std::size_t(std::min<std::uint64_t>(block, frames - b * block));
                if (r.read_planes_at(b * block, 0, f.channels, room.pointers.data(), n) == n)
                    room.append(f, n, texts[b]);
            }
        });
    for (std::thread& w : workers)
        w.join();
    values v;
    for (const auto& t : texts)
        v.text.insert(v.text.end(), t.begin(), t.end());
    return v;
}

// Every value of channels [first, first + count) through planes read in order, 333 at a time.
values planes_in_order(wavetools::reader& r, std::uint16_t first, std::uint16_t count)
{
    const wavetools::format_info f = r.format();
    plane_room room(f, count, 333);
    values v;
    while (const std::size_t n = r.read_planes(first, count, room.pointers.data(), 333))
        room.append(f, n, v.text);
    EXPECT_FALSE(r.error()) << r.error().message;
    return v;
}

// The values of channels [first, first + count) of frames [from, to).
values channels_of(const values& all, std::size_t channels, std::size_t first, std::size_t count,
                   std::uint64_t from = 0, std::uint64_t to = UINT64_MAX)
{
    values v;
    for (std::size_t i = 0; i < all.text.size(); ++i) {
        const std::uint64_t frame = i / channels;
        if (i % channels >= first && i % channels < first + count && frame >= from && frame < to)
            v.text.push_back(all.text[i]);
    }
    return v;
}

} // namespace

TEST(LibraryPlanes, GiveTheNativeValuesWhereTheyStandInOrderAndHeldFromAStream)
{
    // Every fixture the reader decodes: its planes read on three threads where they stand (in
    // order, for GSM 6.10, whose blocks depend on those before), and as a stream whose frames
    // are held, every channel and the last one alone, and a slice that starts and ends inside
    // blocks, give the values read_native gives.
    std::size_t compared = 0;
    for (const std::string& path : fixture_files()) {
        wavetools::reader whole = wavetools::reader::open(path.c_str());
        if (!whole.is_open())
            continue;
        const values expected = natives(whole);
        const std::uint16_t channels = whole.format().channels;
        const std::uint64_t frames = whole.frames().value_or(0);

        wavetools::reader r = wavetools::reader::open(path.c_str());
        const bool gsm = r.format().encoding == wavetools::encoding::gsm610;
        EXPECT_EQ(r.format().reads_at, !gsm) << path;
        const values got = gsm ? planes_in_order(r, 0, channels) : planes_where_they_stand(r, 3);
        EXPECT_TRUE(got == expected) << path;

        const std::vector<unsigned char> bytes = read_bytes(path);
        const std::uint64_t from = frames / 3 + 7;
        const std::uint64_t to = std::min<std::uint64_t>(frames, from + 2 * frames / 5 + 11);
        struct held_case {
            std::uint16_t first;
            std::uint16_t count;
            std::uint64_t from;
            std::uint64_t to;
        };
        for (const held_case& h : {held_case{0, channels, 0, UINT64_MAX},
                                   held_case{std::uint16_t(channels - 1), 1, 0, UINT64_MAX},
                                   held_case{std::uint16_t(channels - 1), 1, from, to}}) {
            memory_view view{bytes};
            wavetools::reader_options o;
            o.spill_memory_bytes = 1000; // most of it in the temporary file
            wavetools::reader s = wavetools::reader::open_io({read_view, nullptr, &view}, o);
            ASSERT_TRUE(s.is_open()) << path;
            EXPECT_FALSE(s.format().reads_at);
            EXPECT_FALSE(s.frames().has_value()) << path;
            ASSERT_TRUE(
                s.hold(h.from, h.to == UINT64_MAX ? UINT64_MAX : h.to - h.from, h.first, h.count))
                << path << s.error().message;
            EXPECT_EQ(s.frames(), whole.frames()) << path;
            EXPECT_TRUE(planes_in_order(s, h.first, h.count) ==
                        channels_of(expected, channels, h.first, h.count, h.from, h.to))
                << path << " channels from " << h.first << ", frames from " << h.from;
        }
        ++compared;
    }
    EXPECT_GT(compared, 10u);
}

TEST(LibraryPlanes, WhereTheyStandAtEveryOffsetAndLengthAcrossBlocks)
{
    // Windows of lengths that are no powers of two, from offsets inside and across blocks and
    // up to the end of a block codec's last block cut short: each the values of a read from
    // the start.
    for (const char* name : {"sox_ima_stereo.wav", "sox_ms_mono.wav", "sox_s24_stereo.wav"}) {
        const std::string path = fixtures + "/" + name;
        wavetools::reader whole = wavetools::reader::open(path.c_str());
        ASSERT_TRUE(whole.is_open()) << name;
        const values expected = natives(whole);
        const wavetools::format_info f = whole.format();
        const std::uint64_t frames = *whole.frames();
        const std::uint64_t block = f.frames_per_block;
        const wavetools::reader r = wavetools::reader::open(path.c_str());
        for (const std::uint64_t first : {std::uint64_t{0}, std::uint64_t{1}, block - 1, block,
                                          block + 1, 3 * block + 5, frames - 7, frames - 1}) {
            if (first >= frames)
                continue;
            for (const std::size_t n : {std::size_t{1}, std::size_t{3}, std::size_t(block + 2),
                                        std::size_t(5 * block + 3), std::size_t{100003}}) {
                plane_room room(f, f.channels, n);
                const std::size_t got =
                    r.read_planes_at(first, 0, f.channels, room.pointers.data(), n);
                ASSERT_EQ(got, std::min<std::uint64_t>(n, frames - first))
                    << name << " from " << first;
                values v;
                room.append(f, got, v.text);
                EXPECT_TRUE(v ==
                            channels_of(expected, f.channels, 0, f.channels, first, first + got))
                    << name << " from " << first << " for " << n;
            }
        }
        plane_room room(f, f.channels, 4);
        EXPECT_EQ(r.read_planes_at(frames, 0, f.channels, room.pointers.data(), 4), 0u);
    }
}

TEST(LibraryPlanes, PlanesAndTypedReadsAreNotMixedAndOnlyAStreamIsHeld)
{
    const std::string pcm = fixtures + "/sox_ima_stereo.wav";
    std::int16_t frame[2];
    std::int32_t values[2][4];
    void* planes[2] = {values[0], values[1]};
    wavetools::reader typed = wavetools::reader::open(pcm.c_str());
    ASSERT_EQ(typed.read(frame, 1), 1u);
    EXPECT_EQ(typed.read_planes(0, 2, planes, 1), 0u);
    EXPECT_EQ(typed.error().what, wavetools::fault::reads_mixed);

    wavetools::reader by_planes = wavetools::reader::open(pcm.c_str());
    ASSERT_EQ(by_planes.read_planes(0, 2, planes, 1), 1u);
    EXPECT_EQ(by_planes.read(frame, 1), 0u);
    EXPECT_EQ(by_planes.error().what, wavetools::fault::reads_mixed);
    // A seek serves planes too, and they go on where it put them.
    ASSERT_TRUE(by_planes.seek(3));
    EXPECT_EQ(by_planes.read_planes(1, 1, planes, 1), 1u);

    // A regular file's count is known at open: nothing to hold.
    wavetools::reader file = wavetools::reader::open(pcm.c_str());
    EXPECT_FALSE(file.hold(0, 10, 0, 1));
    EXPECT_EQ(file.error().code, wavetools::errc::bad_argument);
}

TEST(LibraryUnits, TheChannelAskedForMustBeInTheFile)
{
    wav_fixture::format two;
    two.channels = 2;
    const wav_fixture::bytes stereo = wav_fixture::wav_file(two, wav_fixture::pcm16({1, 2, 3, 4}));
    for (const std::int32_t channel : {-1, 0, 1, 2}) {
        wavetools::reader_options o;
        o.channel = channel;
        wavetools::reader r = wavetools::reader::open_memory(stereo.data(), stereo.size(), o);
        if (channel == 0 || channel == 1) {
            EXPECT_TRUE(r.is_open()) << channel;
            continue;
        }
        EXPECT_EQ(r.error().code, wavetools::errc::inconsistent);
        EXPECT_EQ(r.error().what, wavetools::fault::no_such_channel);
        EXPECT_EQ(r.error().channel, channel);
        EXPECT_EQ(r.error().fmt.channels, 2u);
    }
}

namespace
{

// Appends whatever arrives and reports all of it as written. Bytes already handed over cannot be
// revised, so the header sizes have to be right the first time.
long long keep_bytes(void* user, const void* data, std::size_t n)
{
    auto* b = static_cast<std::vector<unsigned char>*>(user);
    b->insert(b->end(), static_cast<const unsigned char*>(data),
              static_cast<const unsigned char*>(data) + n);
    return static_cast<long long>(n);
}

std::uint32_t le32_at(const std::vector<unsigned char>& b, std::size_t at)
{
    // Bytes are promoted to int before shifting; the top one is made unsigned first, because a
    // value of 128 or more shifted by 24 would not fit an int. The caller makes sure that four
    // bytes exist at the offset.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

} // namespace

TEST(LibraryWriter, AnnouncedFramesGiveTheFinalSizesFirstEvenIntoAPipe)
{
    // Into an output that does not seek: one or two channels of integers get the plain
    // header at any width, more channels EXTENSIBLE with the speakers of their usual layout
    // and a fact chunk; all with the final sizes and no JUNK; they read back whole.
    struct announced {
        wavetools::sample_format format;
        std::uint16_t channels;
        std::size_t header;
        std::uint16_t code;
        std::uint32_t mask; // EXTENSIBLE's
    };
    using wavetools::sample_format;
    for (const announced& a : {announced{sample_format::pcm_16, 1, 44, 1, 0},
                               announced{sample_format::pcm_24, 2, 44, 1, 0},
                               announced{sample_format::pcm_32, 1, 44, 1, 0},
                               announced{sample_format::float32, 2, 58, 3, 0},
                               announced{sample_format::float32, 3, 80, 0xFFFE, 0x7},
                               announced{sample_format::pcm_24, 4, 80, 0xFFFE, 0x33},
                               announced{sample_format::pcm_16, 6, 80, 0xFFFE, 0x3F},
                               announced{sample_format::pcm_32, 8, 80, 0xFFFE, 0x63F},
                               announced{sample_format::pcm_16, 11, 80, 0xFFFE, 0x7FF},
                               announced{sample_format::pcm_16, 19, 80, 0xFFFE, 0x3FFFF}}) {
        std::vector<unsigned char> out;
        wavetools::writer_options o;
        o.format = a.format;
        o.channels = a.channels;
        o.frames = 5;
        wavetools::writer w = wavetools::writer::create_io({keep_bytes, nullptr, &out}, o);
        const std::vector<std::int32_t> frames(5 * a.channels, 1 << 20);
        ASSERT_TRUE(w.write(frames.data(), 3));
        ASSERT_TRUE(w.write(frames.data(), 2));
        EXPECT_FALSE(w.write(frames.data(), 1)); // past the count
        EXPECT_EQ(w.error().code, wavetools::errc::bad_argument);
        EXPECT_FALSE(w.finish());

        out.clear();
        wavetools::writer right = wavetools::writer::create_io({keep_bytes, nullptr, &out}, o);
        ASSERT_TRUE(right.write(frames.data(), 5));
        ASSERT_TRUE(right.finish()) << right.error().message;
        const std::size_t width = a.format == wavetools::sample_format::pcm_16   ? 2
                                  : a.format == wavetools::sample_format::pcm_24 ? 3
                                                                                 : 4;
        const std::size_t data = 5 * a.channels * width;
        const std::size_t pad = data & 1;
        ASSERT_EQ(out.size(), a.header + data + pad);
        EXPECT_EQ(std::string(out.begin() + 12, out.begin() + 16), "fmt ");
        EXPECT_EQ(out[20] | out[21] << 8, a.code);
        if (a.code == 0xFFFE) {
            EXPECT_EQ(le32_at(out, 40), a.mask);
        }
        // A fact chunk, holding the frames, in every format but plain PCM.
        if (a.code != 1) {
            const auto fact = out.begin() + std::ptrdiff_t(a.header) - 20;
            EXPECT_EQ(std::string(fact, fact + 4), "fact");
            EXPECT_EQ(le32_at(out, a.header - 12), 5u);
        }
        EXPECT_EQ(le32_at(out, 4), out.size() - 8);
        EXPECT_EQ(le32_at(out, a.header - 4), data);
        wavetools::reader r = wavetools::reader::open_memory(out.data(), out.size());
        ASSERT_TRUE(r.is_open()) << r.error().message;
        EXPECT_EQ(r.frames(), 5u);
        EXPECT_EQ(r.format().channels, a.channels);
    }

    // Short of the count: the finish fails.
    std::vector<unsigned char> out;
    wavetools::writer_options o;
    o.frames = 4;
    wavetools::writer w = wavetools::writer::create_io({keep_bytes, nullptr, &out}, o);
    const std::int16_t one[1] = {7};
    ASSERT_TRUE(w.write(one, 1));
    EXPECT_FALSE(w.finish());
    EXPECT_EQ(w.error().code, wavetools::errc::bad_argument);

    // Past RIFF's 4 GiB: RF64 from the start, its ds64 holding the final sizes.
    std::vector<unsigned char> big;
    o.frames = std::uint64_t{3} << 30; // 6 GiB of 16-bit mono
    wavetools::writer rf64 = wavetools::writer::create_io({keep_bytes, nullptr, &big}, o);
    const std::vector<std::int16_t> silence(1 << 16); // past what the stream buffers
    ASSERT_TRUE(rf64.write(silence.data(), silence.size()));
    ASSERT_GE(big.size(), 48u);
    EXPECT_EQ(std::string(big.begin(), big.begin() + 4), "RF64");
    EXPECT_EQ(std::string(big.begin() + 12, big.begin() + 16), "ds64");
    EXPECT_EQ(le32_at(big, 28) | std::uint64_t{le32_at(big, 32)} << 32, std::uint64_t{6} << 30);
    rf64.abandon();
}

TEST(LibraryWriter, AFileCreatedByPathAppearsOnlyWhole)
{
    scratch_dir dir;
    const std::string path = dir.path("out.wav").string();
    // Six bytes that are no WAV file, so a size of 6 later shows that the old content is still
    // there.
    write_bytes(path, {'K', 'E', 'E', 'P', 'M', 'E'});
    // Counts the directory's entries, so that a working file left behind by abandon() or finish()
    // would show as a second one.
    const auto files = [&] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path(".")))
            ++n;
        return n;
    };
    const std::int16_t frames[4] = {1, 2, 3, 4};
    {
        wavetools::writer w = wavetools::writer::create(path.c_str(), {});
        ASSERT_TRUE(w.write(frames, 4));
        EXPECT_EQ(read_bytes(path).size(), 6u); // the old file until the new one is whole
        w.abandon();
    }
    EXPECT_EQ(read_bytes(path).size(), 6u);
    EXPECT_EQ(files(), 1u);
    wavetools::writer w = wavetools::writer::create(path.c_str(), {});
    ASSERT_TRUE(w.write(frames, 4));
    // The new file takes the old one's place here, so the reader below is opened after it and
    // finds the 4 frames.
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(files(), 1u);
    wavetools::reader r = wavetools::reader::open(path.c_str());
    EXPECT_EQ(r.frames(), 4u);
}

TEST(LibraryWriter, AFileCreatedByPathReplacesTheOldOneFaithfully)
{
    const std::int16_t frames[4] = {1, 2, 3, 4};
    expect_outputs_replaced_faithfully(
        [&](const std::string& path) {
            wavetools::writer w = wavetools::writer::create(path.c_str(), {});
            if (path.empty()) {
                // Refused at once, before any sample is given.
                EXPECT_EQ(w.error().code, wavetools::errc::bad_argument);
                EXPECT_EQ(w.error().message, "an empty path names no file to write");
            }
            return w.write(frames, 4) && w.finish();
        },
        88u); // the header keeps room for ds64 where the frames are not announced
}

TEST(LibraryDescription, DescribesAnOpenFileAndMakesItsTextPrintable)
{
    const std::string path = fixtures + "/sox_ima_stereo.wav";
    wavetools::description by_path;
    // A result that tests false means success, as with the readers' error().
    ASSERT_FALSE(wavetools::describe(path.c_str(), by_path));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    wavetools::description by_file;
    ASSERT_FALSE(wavetools::describe_file(f, by_file));
    // The handle still belongs to the caller after describe_file, so it is closed here.
    std::fclose(f);
    EXPECT_EQ(by_file.frames, by_path.frames);
    EXPECT_EQ(by_file.chunks.size(), by_path.chunks.size());
    EXPECT_EQ(by_file.file_size, by_path.file_size);
    // The escape character and the stray 0xFF, which is not valid UTF-8, become visible hex
    // escapes, while C3 A9, a valid two-byte UTF-8 sequence, passes through unchanged.
    EXPECT_EQ(wavetools::printable("ok \x1b[31m\xff\xc3\xa9"), "ok \\x1B[31m\\xFF\xc3\xa9");
}

TEST(LibraryPlanes, AChannelOutsideTheFileIsABadArgumentForEveryCallThatTakesOne)
{
    wav_fixture::format two;
    two.channels = 2;
    const wav_fixture::bytes stereo = wav_fixture::wav_file(two, wav_fixture::pcm16({1, 2, 3, 4}));
    std::int32_t values[2][2] = {};
    void* planes[2] = {values[0], values[1]};
    {
        const wavetools::reader r = wavetools::reader::open_memory(stereo.data(), stereo.size());
        // Memory has no descriptor to read from on any thread: read in order.
        EXPECT_FALSE(r.format().reads_at);
    }
    scratch_dir dir;
    const std::string path = dir.path("two.wav").string();
    write_bytes(path, stereo);
    {
        wavetools::reader r = wavetools::reader::open(path.c_str());
        const wavetools::reader& seen = r;
        EXPECT_EQ(seen.read_planes_at(0, 1, 1, planes, 2), 2u);
        EXPECT_EQ(values[0][1], 4); // the value as the file holds it
        EXPECT_EQ(seen.read_planes_at(0, 2, 1, planes, 2), 0u);
        EXPECT_EQ(seen.read_planes_at(0, 1, 2, planes, 2), 0u);
        EXPECT_EQ(seen.read_planes_at(0, 0, 2, nullptr, 2), 0u);
        EXPECT_EQ(r.read_planes(1, 2, planes, 1), 0u);
        EXPECT_EQ(r.error().what, wavetools::fault::no_such_channel);
        // Refused, and nothing else: the channels it has still read.
        ASSERT_EQ(r.read_planes(0, 2, planes, 2), 2u);
        EXPECT_EQ(values[1][1], 4);
    }
    {
        // A stream's frames held from two channels on, or past the file's channels.
        memory_view view{stereo};
        wavetools::reader r = wavetools::reader::open_io({read_view, nullptr, &view});
        EXPECT_FALSE(r.hold(0, 2, 1, 2));
        EXPECT_EQ(r.error().code, wavetools::errc::bad_argument);
        memory_view again{stereo};
        wavetools::reader s = wavetools::reader::open_io({read_view, nullptr, &again});
        EXPECT_FALSE(s.hold(0, 2, 2, 1));
        EXPECT_EQ(s.error().code, wavetools::errc::bad_argument);
    }
}

TEST(Library, AStreamsHeaderFramesAreKnownAtOpenWhereItsSizesAreReal)
{
    // 1000 mono frames: read as a stream with real sizes, its header's 1000 at open (frames()
    // unset until the end); cut to 600 and read with partial, still 1000, frames() 600 at the
    // end; with a pipe writer's placeholder, none; a file's, at open, as frames().
    wav_fixture::bytes samples;
    for (int i = 0; i < 1000; ++i)
        wav_fixture::add(samples, wav_fixture::pcm16({i}));
    const wav_fixture::bytes whole = wav_fixture::wav_file(wav_fixture::format{}, samples);
    wav_fixture::bytes placeholder = whole;
    std::fill_n(placeholder.begin() + 40, 4, 0xFF);
    struct stream_case {
        const char* what;
        wav_fixture::bytes bytes;
        std::optional<std::uint64_t> header;
        std::uint64_t frames;
    };
    const stream_case cases[] = {
        {"real sizes", whole, 1000u, 1000},
        {"cut", wav_fixture::cut(whole, 44 + 1200), 1000u, 600},
        {"a placeholder", placeholder, std::nullopt, 1000},
    };
    for (const stream_case& c : cases) {
        memory_view view{c.bytes};
        wavetools::reader_options o;
        o.partial = true;
        wavetools::reader r = wavetools::reader::open_io({read_view, nullptr, &view}, o);
        ASSERT_TRUE(r.is_open()) << c.what;
        EXPECT_EQ(r.header_frames(), c.header) << c.what;
        EXPECT_EQ(r.frames(), std::nullopt) << c.what;
        std::vector<std::int16_t> v(2000);
        EXPECT_EQ(r.read(v.data(), 2000), c.frames) << c.what;
        EXPECT_EQ(r.frames(), c.frames) << c.what;
        EXPECT_EQ(r.header_frames(), c.header) << c.what;
        wavetools::reader file = wavetools::reader::open_memory(c.bytes.data(), c.bytes.size(), o);
        EXPECT_EQ(file.header_frames(), c.header) << c.what;
        if (c.frames != 1000)
            continue; // (the C reader below reads without partial)
        unsigned long long n = 0;
        wt_reader* in_c = wt_open_memory(c.bytes.data(), c.bytes.size(), nullptr);
        EXPECT_EQ(wt_header_frames(in_c, &n), c.header.has_value() ? 1 : 0) << c.what;
        EXPECT_EQ(n, c.header.value_or(0)) << c.what;
        wt_close(in_c);
    }
}

TEST(Library, ASeekToTheEndAndToWhereAStreamStandsSucceed)
{
    wav_fixture::format two;
    two.channels = 2;
    const wav_fixture::bytes stereo =
        wav_fixture::wav_file(two, wav_fixture::pcm16({1, 2, 3, 4, 5, 6}));
    std::int16_t frame[2] = {};
    wavetools::reader r = wavetools::reader::open_memory(stereo.data(), stereo.size());
    ASSERT_TRUE(r.seek(3)); // exactly the end
    EXPECT_EQ(r.tell(), 3u);
    EXPECT_EQ(r.read(frame, 1), 0u);
    EXPECT_EQ(r.error().code, wavetools::errc::ok);
    memory_view view{stereo};
    wavetools::reader stream = wavetools::reader::open_io({read_view, nullptr, &view});
    ASSERT_TRUE(stream.seek(0)); // where it stands
    ASSERT_EQ(stream.read(frame, 1), 1u);
    ASSERT_TRUE(stream.seek(1));
    EXPECT_EQ(stream.read(frame, 1), 1u);
    EXPECT_EQ(frame[0], 3);
    ASSERT_TRUE(stream.seek(3));
    EXPECT_EQ(stream.read(frame, 1), 0u);
}

namespace
{

// The bytes of the one sample a mono writer of `format` writes for `value`.
template <typename In>
std::vector<unsigned char>
written_sample(wavetools::sample_format format, In value,
               wavetools::float_scaling floats = wavetools::float_scaling::symmetric)
{
    std::vector<unsigned char> out;
    wavetools::writer_options o;
    o.format = format;
    o.frames = 1;
    o.floats = floats;
    wavetools::writer w = wavetools::writer::create_io({keep_bytes, nullptr, &out}, o);
    EXPECT_TRUE(w.write(&value, 1));
    EXPECT_TRUE(w.finish()) << w.error().message;
    const std::string text(out.begin(), out.end());
    const std::size_t data = text.find("data") + 8;
    const std::size_t width = format == wavetools::sample_format::pcm_u8    ? 1
                              : format == wavetools::sample_format::pcm_16  ? 2
                              : format == wavetools::sample_format::pcm_24  ? 3
                              : format == wavetools::sample_format::float64 ? 8
                                                                            : 4;
    return {out.begin() + std::ptrdiff_t(data), out.begin() + std::ptrdiff_t(data + width)};
}

template <typename T> std::vector<unsigned char> bytes_of_value(T v)
{
    std::vector<unsigned char> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

} // namespace

TEST(LibraryWriter, EachWidthsScaleAndItsSaturationAtBothEnds)
{
    using wavetools::sample_format;
    using b = std::vector<unsigned char>;
    // Integers left-justified (or cut to the width by an arithmetic shift); into floats, over
    // 2^(bits - 1) of their type. Floats past full scale saturate at the width's ends.
    EXPECT_EQ(written_sample(sample_format::float32, std::int16_t{16384}), bytes_of_value(0.5f));
    EXPECT_EQ(written_sample(sample_format::float64, std::int16_t{-32768}), bytes_of_value(-1.0));
    EXPECT_EQ(written_sample(sample_format::float32, std::int32_t{1} << 30), bytes_of_value(0.5f));
    EXPECT_EQ(written_sample(sample_format::pcm_u8, std::int16_t{-32768}), (b{0}));
    EXPECT_EQ(written_sample(sample_format::pcm_u8, std::int16_t{32767}), (b{255}));
    EXPECT_EQ(written_sample(sample_format::pcm_u8, std::int16_t{256}), (b{129}));
    EXPECT_EQ(written_sample(sample_format::pcm_24, std::int16_t{-1}), (b{0x00, 0xFF, 0xFF}));
    EXPECT_EQ(written_sample(sample_format::pcm_24, std::int32_t{0x12345678}),
              (b{0x56, 0x34, 0x12}));
    EXPECT_EQ(written_sample(sample_format::pcm_32, std::int16_t{-2}), (b{0, 0, 0xFE, 0xFF}));
    for (const double x : {-2.0, -1e300}) {
        EXPECT_EQ(written_sample(sample_format::pcm_u8, x), (b{0})) << x;
        EXPECT_EQ(written_sample(sample_format::pcm_16, x), (b{0x00, 0x80})) << x;
        EXPECT_EQ(written_sample(sample_format::pcm_24, x), (b{0x00, 0x00, 0x80})) << x;
        EXPECT_EQ(written_sample(sample_format::pcm_32, x), (b{0, 0, 0, 0x80})) << x;
        EXPECT_EQ(written_sample(sample_format::pcm_24, -x), (b{0xFF, 0xFF, 0x7F})) << x;
        EXPECT_EQ(written_sample(sample_format::pcm_u8, -x), (b{255})) << x;
    }
    EXPECT_EQ(written_sample(sample_format::pcm_u8, 0.0), (b{128}));
    EXPECT_EQ(written_sample(sample_format::pcm_24, 0.0f), (b{0, 0, 0}));
}

TEST(LibraryWriter, FullScaleFloatsWriteWhatTheReaderReadAgainToTheBit)
{
    // Every value of an 8- and 16-bit file, and values all through 24 and 32 bits (a stride
    // that is no power of two, and both ends), read as double and as float and written with
    // full-scale floats: the same integers. -1.0 is the lowest value and 1.0 saturates at the
    // highest (where symmetric scaling gives -(2^(bits - 1) - 1) and the highest); between
    // two steps a value goes to the lower (times 2^31, rounded, then shifted, as soundfile
    // writes); NaN is 0.
    using wavetools::sample_format;
    const std::pair<sample_format, int> widths[] = {{sample_format::pcm_u8, 8},
                                                    {sample_format::pcm_16, 16},
                                                    {sample_format::pcm_24, 24},
                                                    {sample_format::pcm_32, 32}};
    for (const auto& [format, bits] : widths) {
        const std::int64_t low = -(std::int64_t{1} << (bits - 1));
        const std::int64_t high = -low - 1;
        const std::int64_t stride = bits <= 16 ? 1 : (std::int64_t{1} << (bits - 16)) + 7919;
        std::vector<std::int32_t> values; // left-justified, as a file of `bits` holds them
        for (std::int64_t v = low; v <= high; v += stride)
            values.push_back(std::int32_t(v * (std::int64_t{1} << (32 - bits))));
        values.push_back(std::int32_t(high * (std::int64_t{1} << (32 - bits))));
        for (const bool as_float : {false, true}) {
            std::vector<unsigned char> file;
            wavetools::writer_options o;
            o.format = format;
            o.floats = wavetools::float_scaling::full_scale;
            wavetools::writer w = wavetools::writer::create_io({keep_bytes, nullptr, &file}, o);
            std::vector<double> reals(values.size());
            std::vector<float> floats(values.size());
            for (std::size_t i = 0; i < values.size(); ++i) {
                reals[i] = double(values[i]) / 2147483648.0; // the reader's scale
                floats[i] = float(reals[i]);
            }
            // float32 holds 24 bits: a 32-bit value is its nearest float, written as that.
            ASSERT_TRUE(as_float ? w.write(floats.data(), floats.size())
                                 : w.write(reals.data(), reals.size()));
            ASSERT_TRUE(w.finish());
            wavetools::reader r = wavetools::reader::open_memory(file.data(), file.size());
            std::vector<std::int32_t> back(values.size());
            ASSERT_EQ(r.read(back.data(), back.size()), back.size());
            for (std::size_t i = 0; i < values.size(); ++i) {
                const std::int64_t want =
                    as_float && bits == 32
                        ? std::clamp<std::int64_t>(std::llrint(double(floats[i]) * 2147483648.0),
                                                   INT32_MIN, INT32_MAX)
                        : values[i];
                ASSERT_EQ(back[i], want)
                    << bits << " bits, value " << i << (as_float ? " float" : "");
            }
        }
        const std::vector<unsigned char> lowest =
            written_sample(format, std::int32_t(low * (std::int64_t{1} << (32 - bits))));
        const std::vector<unsigned char> highest =
            written_sample(format, std::int32_t(high * (std::int64_t{1} << (32 - bits))));
        const auto full = [&](double x) {
            return written_sample(format, x, wavetools::float_scaling::full_scale);
        };
        EXPECT_EQ(full(-1.0), lowest) << bits;
        EXPECT_EQ(full(-7.5), lowest) << bits;
        EXPECT_EQ(full(1.0), highest) << bits;
        EXPECT_EQ(full(1e300), highest) << bits;
        EXPECT_EQ(full(std::nan("")), written_sample(format, std::int32_t{0})) << bits;
        // Between two steps, the lower (but at 32 bits, the nearest).
        const double step = 1.0 / double(std::int64_t{1} << (bits - 1));
        const auto value = [&](std::int64_t k) {
            return written_sample(format, std::int32_t(k * (std::int64_t{1} << (32 - bits))));
        };
        EXPECT_EQ(full(5.75 * step), value(bits == 32 ? 6 : 5)) << bits;
        EXPECT_EQ(full(5.25 * step), value(5)) << bits;
        EXPECT_EQ(full(-5.25 * step), value(bits == 32 ? -5 : -6)) << bits;
        // The default stays symmetric: -1.0 is one above the lowest value.
        EXPECT_NE(written_sample(format, -1.0), lowest) << bits;
    }
}

TEST(LibraryWriter, OddDataIsPaddedAndTheFloatHeaderCountsFrames)
{
    // Five 8-bit frames: a pad byte after the data, counted by the RIFF size, not by the data's.
    std::vector<unsigned char> out;
    wavetools::writer_options o;
    o.format = wavetools::sample_format::pcm_u8;
    o.frames = 5;
    wavetools::writer w = wavetools::writer::create_io({keep_bytes, nullptr, &out}, o);
    const std::int16_t frames[5] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(w.write(frames, 5));
    ASSERT_TRUE(w.finish());
    const std::string text(out.begin(), out.end());
    const std::size_t data = text.find("data");
    EXPECT_EQ(le32_at(out, data + 4), 5u);
    EXPECT_EQ(out.size(), data + 8 + 5 + 1);
    EXPECT_EQ(out.back(), 0);
    EXPECT_EQ(le32_at(out, 4), out.size() - 8);
    // A float header: cbSize 0 in an 18-byte fmt chunk, and a fact chunk of frames, not bytes.
    out.clear();
    o.format = wavetools::sample_format::float64;
    o.channels = 2;
    o.frames = 3;
    wavetools::writer f = wavetools::writer::create_io({keep_bytes, nullptr, &out}, o);
    const double values[6] = {0.5, -0.5, 0.25, -0.25, 0, 0};
    ASSERT_TRUE(f.write(values, 3));
    ASSERT_TRUE(f.finish());
    const std::string floats(out.begin(), out.end());
    const std::size_t fmt = floats.find("fmt ");
    EXPECT_EQ(le32_at(out, fmt + 4), 18u);
    EXPECT_EQ(out[fmt + 8 + 16] | out[fmt + 8 + 17] << 8, 0);
    const std::size_t fact = floats.find("fact");
    ASSERT_NE(fact, std::string::npos);
    EXPECT_EQ(le32_at(out, fact + 8), 3u);
}

TEST(LibraryWriter, AnnouncedDataJustUnder4GiBKeepsThePlainHeader)
{
    // 8-bit mono announced: the largest data whose RIFF size (the 36 bytes of the plain header
    // after it, the data, its pad byte) fits 32 bits gets it; one frame more is RF64 from the
    // start.
    struct announced {
        std::uint64_t frames;
        const char* container;
    };
    for (const announced a : {announced{4294967257u, "RIFF"}, announced{4294967258u, "RIFF"},
                              announced{4294967259u, "RF64"}}) {
        std::vector<unsigned char> out;
        wavetools::writer_options o;
        o.format = wavetools::sample_format::pcm_u8;
        o.frames = a.frames;
        wavetools::writer w = wavetools::writer::create_io({keep_bytes, nullptr, &out}, o);
        const std::vector<std::int16_t> silence(1 << 16); // past what the stream buffers
        ASSERT_TRUE(w.write(silence.data(), silence.size()));
        ASSERT_GE(out.size(), 80u);
        EXPECT_EQ(std::string(out.begin(), out.begin() + 4), a.container) << a.frames;
        if (std::string(a.container) == "RIFF") {
            EXPECT_EQ(std::string(out.begin() + 12, out.begin() + 16), "fmt ") << a.frames;
            EXPECT_EQ(le32_at(out, 4), 36 + a.frames + (a.frames & 1)) << a.frames;
            EXPECT_EQ(le32_at(out, 40), a.frames) << a.frames;
        } else {
            EXPECT_EQ(std::string(out.begin() + 12, out.begin() + 16), "ds64") << a.frames;
            EXPECT_EQ(le32_at(out, 28) | std::uint64_t{le32_at(out, 32)} << 32, a.frames);
        }
        w.abandon();
    }
}

TEST(LibraryDescription, ASpanPastTheEndMeasuresNoFrame)
{
    // The peaks of a span that starts past the frames (or ends before them), with the levels:
    // no frame, no peak, and nothing read past the data.
    scratch_dir dir;
    const std::string path = dir.path("three.wav").string();
    write_bytes(path, wav_fixture::wav_file({}, wav_fixture::pcm16({5, -9, 7})));
    for (const wavetools::frame_span span :
         {wavetools::frame_span{5, UINT64_MAX, {}, {}, {}}, wavetools::frame_span{3, 3, {}, {}, {}},
          wavetools::frame_span{1, UINT64_MAX, 100.0, {}, {}},
          wavetools::frame_span{2, UINT64_MAX, {}, {}, UINT64_MAX}}) {
        wavetools::description d;
        ASSERT_FALSE(wavetools::describe(path.c_str(), d, measuring(true, span)));
        EXPECT_EQ(d.frames, 3u);
        const std::uint64_t first = span.first_seconds || span.first >= 3 ? 3 : span.first;
        EXPECT_EQ(d.peak_span.first, first);
        ASSERT_EQ(d.peaks.size(), 1u);
        EXPECT_EQ(d.peaks[0].found, first < 3);
        if (first == 2) {
            EXPECT_EQ(d.peaks[0].integer, 7);
        }
    }
}

TEST(LibraryUnits, TimesAndCountsResolveToFramesInOnePlace)
{
    // The resolver read_wav and the description share: times rounded to the nearest frame at
    // the rate (half a frame up), negative and NaN times to 0, times and counts past 2^64 frames
    // saturated.
    struct resolved {
        wavetools::frame_span span;
        std::uint32_t rate;
        std::uint64_t first;
        std::uint64_t end;
    };
    const auto seconds = [](double first, std::optional<double> end = {}) {
        wavetools::frame_span s;
        s.first_seconds = first;
        s.end_seconds = end;
        return s;
    };
    wavetools::frame_span counted;
    counted.first = 10;
    counted.count = 5;
    wavetools::frame_span huge_count;
    huge_count.first = 10;
    huge_count.count = UINT64_MAX - 3;
    const resolved cases[] = {
        {seconds(0.5, 1.0), 44100, 22050, 44100},
        {seconds(1.5 / 8000, 2.49 / 8000), 8000, 2, 2},
        {seconds(-1.0), 48000, 0, UINT64_MAX},
        {seconds(std::nan("")), 48000, 0, UINT64_MAX},
        {seconds(1e30), 4294967295u, UINT64_MAX, UINT64_MAX},
        {counted, 44100, 10, 15},
        {huge_count, 44100, 10, UINT64_MAX},
        {wavetools::frame_span{7, 9, {}, {}, {}}, 1, 7, 9},
    };
    for (const resolved& c : cases) {
        const wavetools::frame_range f = wavetools::frames_of(c.span, c.rate);
        EXPECT_EQ(f.first, c.first) << c.rate;
        EXPECT_EQ(f.end, c.end) << c.rate;
    }
    EXPECT_EQ(wavetools::frame_at(0.0000113, 44100), 0u);
    EXPECT_EQ(wavetools::frame_at(0.0000114, 44100), 1u);
}
