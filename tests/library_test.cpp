// The library as a caller uses it, through its public headers alone: every kind of source
// against read_wav's dump, typed reads against libsndfile, seeks against reads from the start,
// and a reader that never touches the terminal.
#include "describe_options.h"
#include "library_support.h"
#include "test_support.h"
#include "wav_fixture.h"
#include "wavetools/description.hpp"
#include "wavetools/reader.hpp"
#include "wavetools/wavetools.h"
#include "wavetools/writer.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if WAVETOOLS_WITH_SNDFILE
#include <sndfile.h>
#endif

using namespace testing_support;

namespace
{

// The dump of every channel, in the same form.
values dumped(const std::string& path, const wavetools::format_info& f)
{
    // The caller must have opened the file already, since the format picks how the words are
    // parsed. A failed run gives an empty result, which the caller's check that the text is not
    // empty turns into a failure.
    const run_result r = run(READ_WAV_PATH, {"read_wav", path, "all"});
    values v;
    if (r.status != 0)
        return v;
    // The first line of the output is no data and is skipped. Without a newline npos + 1 wraps to
    // 0, and parsing would begin at the first character.
    std::size_t at = r.out.find('\n') + 1;
    while (at < r.out.size()) {
        // Exactly one space or newline parts two values; two in a row would give an empty word and
        // so one value too many.
        const std::size_t end = r.out.find_first_of(" \n", at);
        const std::string word = r.out.substr(at, end - at);
        if (f.native_float) {
            // The comparison is of bits, so the word "nan" has to become one particular NaN; a NaN
            // read with another sign or payload would not match it. Other words go straight to
            // float, since a detour through double could round twice.
            const float x = word == "nan" ? std::nanf("") : std::strtof(word.c_str(), nullptr);
            // The same form natives() gives: 1.0f, for one, becomes "1065353216", its bits
            // 0x3F800000 in decimal. Zero and minus zero differ here.
            v.text.push_back(std::to_string(std::bit_cast<std::uint32_t>(x)));
        } else if (f.native_double) {
            const double x = word == "nan" ? std::nan("") : std::strtod(word.c_str(), nullptr);
            v.text.push_back(std::to_string(std::bit_cast<std::uint64_t>(x)));
        } else {
            // Integers are compared as they were printed, so the dump must write them as
            // std::to_string does, with no plus sign or leading zeros.
            v.text.push_back(word);
        }
        at = end + 1;
    }
    return v;
}

} // namespace

// The dump is taken once per fixture, in the format the reader by path reports, and every other
// source is held to that one list. The sources share no position: each begins at the first byte of
// its own.
TEST(Library, EverySourceGivesTheDumpsValues)
{
    // A path, a descriptor, a FILE*, memory, the caller's read and seek, and its read alone (a
    // stream): the same values, those read_wav prints.
    for (const std::string& path : fixture_files()) {
        wavetools::reader by_path = wavetools::reader::open(path.c_str());
        if (!by_path.is_open())
            continue; // a fixture the programs refuse too
        const values expected = dumped(path, by_path.format());
        ASSERT_FALSE(expected.text.empty()) << path;
        EXPECT_TRUE(natives(by_path) == expected) << path;

        const int fd = ::open(path.c_str(), O_RDONLY);
        wavetools::reader by_fd = wavetools::reader::open_fd(fd);
        ::close(fd); // the reader has its own
        EXPECT_TRUE(natives(by_fd) == expected) << path;

        std::FILE* file = std::fopen(path.c_str(), "rb");
        {
            // The inner block ends the reader's life before fclose below, so that fclose also
            // shows that destroying the reader left the FILE* open.
            wavetools::reader by_file = wavetools::reader::open_file(file);
            EXPECT_TRUE(natives(by_file) == expected) << path;
        }
        EXPECT_EQ(std::fclose(file), 0); // still the caller's

        const std::vector<unsigned char> bytes = read_bytes(path);
        wavetools::reader in_memory = wavetools::reader::open_memory(bytes.data(), bytes.size());
        EXPECT_TRUE(natives(in_memory) == expected) << path;

        for (const bool seeks : {true, false}) {
            // A fresh view for each pass, because reading moves its position. The functions get
            // its address, so it must outlive the reader.
            memory_view view{bytes};
            wavetools::io_functions io{read_view, seeks ? seek_view : nullptr, &view};
            wavetools::reader through_io = wavetools::reader::open_io(io);
            ASSERT_TRUE(through_io.is_open()) << path << through_io.error().message;
            // With a seek function the number of frames is known at the open; a stream learns it
            // by reading to the end. Hence the check here, before the read, and the one after it,
            // where both must know.
            EXPECT_EQ(through_io.frames().has_value(), seeks) << path;
            EXPECT_TRUE(natives(through_io) == expected) << path << " seeks " << seeks;
            ASSERT_TRUE(through_io.frames().has_value()) << path;
            // The list holds one entry per channel per frame: 10 stereo frames are 20 entries.
            EXPECT_EQ(*through_io.frames() * by_path.format().channels, expected.text.size());
        }
    }
}

// One reader reads the whole file for reference, while a second does every seek in turn. The
// second is never reopened, so each seek starts from wherever the previous read of 40 frames left
// it.
TEST(Library, ASeekGivesTheFramesAReadFromTheStartGives)
{
    // At many frames, across blocks and the reads' batches, for every codec of the fixtures:
    // seek then read equals the same frames read from the start; a stream seeks forward only.
    for (const std::string& path : fixture_files()) {
        wavetools::reader whole = wavetools::reader::open(path.c_str());
        if (!whole.is_open())
            continue;
        const std::size_t channels = whole.format().channels;
        const std::uint64_t frames = *whole.frames();
        std::vector<double> all(frames * channels);
        ASSERT_EQ(whole.read(all.data(), frames), frames) << path;
        wavetools::reader r = wavetools::reader::open(path.c_str());
        // The steps grow by about a third: 0, 38, 88, 155, 244 and so on. That puts many targets
        // near the start and few in a long file, at offsets that follow no block size.
        for (std::uint64_t at = 0; at <= frames; at += 1 + at / 3 + 37) {
            ASSERT_TRUE(r.seek(at)) << path << " " << at;
            EXPECT_EQ(r.tell(), at);
            // The -7 marks values the read did not write, should it report more frames than it
            // gave.
            std::vector<double> got(40 * channels, -7);
            const std::size_t n = r.read(got.data(), 40);
            // Near the end fewer than 40 frames are left: at frame 88 of 100, 12 are due. At the
            // end itself the seek must succeed and the read give 0.
            ASSERT_EQ(n, std::min<std::uint64_t>(40, frames - at)) << path << " " << at;
            for (std::size_t i = 0; i < n * channels; ++i) {
                const double want = all[at * channels + i];
                // A NaN equals nothing, itself included, so two NaNs are accepted as a match on
                // their own.
                ASSERT_TRUE(got[i] == want || (std::isnan(got[i]) && std::isnan(want)))
                    << path << " frame " << at << " value " << i;
            }
        }
        // The end is a place one may seek to, as the loop's bound allows; one frame past it is
        // not.
        EXPECT_FALSE(r.seek(frames + 1));
        EXPECT_EQ(r.error().code, wavetools::errc::bad_argument);
    }
    const std::vector<unsigned char> bytes = read_bytes(fixtures + "/sox_ima_stereo.wav");
    memory_view view{bytes};
    // The null seek function makes this a stream: going forward means reading and dropping what
    // lies between.
    wavetools::reader stream = wavetools::reader::open_io({read_view, nullptr, &view});
    std::vector<std::int16_t> frame(2);
    // After this seek and the read of one frame the stream stands at frame 1001, so the seek to 10
    // asks for frames already gone by.
    EXPECT_TRUE(stream.seek(1000));
    EXPECT_EQ(stream.read(frame.data(), 1), 1u);
    EXPECT_FALSE(stream.seek(10));
    EXPECT_EQ(stream.error().code, wavetools::errc::bad_argument);
}

// The calls build on each other: every refused one must leave the position alone, or the next
// successful read gives another frame's values.
TEST(Library, ARefusedCallFailsAloneAndTheReaderGoesOn)
{
    // A seek past the end, a seek backwards in a stream, a read into no buffer, a native read
    // of another type, raw units after typed reads: each fails and says why, and the reader
    // reads on from where it was, in C++ and in C. A failure of the data sticks.
    wav_fixture::format two;
    two.channels = 2;
    // Four stereo frames, (1, 2), (3, 4), (5, 6) and (7, 8). Frame k begins with 2k + 1, so the
    // first value read tells which frame it came from.
    const wav_fixture::bytes stereo =
        wav_fixture::wav_file(two, wav_fixture::pcm16({1, 2, 3, 4, 5, 6, 7, 8}));
    std::int16_t frame[2] = {};
    wavetools::reader r = wavetools::reader::open_memory(stereo.data(), stereo.size());
    // This read puts the reader at frame 1 and makes it one of typed reads, which the refusal of
    // planes below depends on.
    ASSERT_EQ(r.read(frame, 1), 1u);
    EXPECT_FALSE(r.seek(5));
    EXPECT_EQ(r.error().code, wavetools::errc::bad_argument);
    EXPECT_EQ(r.tell(), 1u);
    // The cast picks the 16-bit overload, which a bare nullptr could not. A null buffer is refused
    // even when no frames are asked for.
    EXPECT_EQ(r.read(static_cast<std::int16_t*>(nullptr), 0), 0u);
    EXPECT_EQ(r.error().code, wavetools::errc::bad_argument);
    double reals[2];
    EXPECT_EQ(r.read_native(reals, 1), 0u); // 16-bit values are int64_t natively
    EXPECT_EQ(r.error().code, wavetools::errc::bad_argument);
    std::int32_t plane[2];
    void* planes[1] = {plane};
    EXPECT_EQ(r.read_planes(0, 1, planes, 1), 0u); // planes after typed reads
    EXPECT_EQ(r.error().code, wavetools::errc::bad_argument);
    // A call that succeeds clears the error left by the refused ones, as the check for ok below
    // shows.
    ASSERT_EQ(r.read(frame, 1), 1u); // where it was: frame 1
    EXPECT_EQ(frame[0], 3);
    EXPECT_EQ(r.error().code, wavetools::errc::ok);
    ASSERT_TRUE(r.seek(0));
    ASSERT_EQ(r.read(frame, 1), 1u);
    EXPECT_EQ(frame[0], 1);

    memory_view view{stereo};
    wavetools::reader stream = wavetools::reader::open_io({read_view, nullptr, &view});
    // The position counts from the seeks alone, with no read in between: from 2 a step back to 1
    // is refused, and 3 can still be reached. Frame 3 begins with 7.
    ASSERT_TRUE(stream.seek(2));
    EXPECT_FALSE(stream.seek(1));
    EXPECT_EQ(stream.error().code, wavetools::errc::bad_argument);
    ASSERT_TRUE(stream.seek(3));
    ASSERT_EQ(stream.read(frame, 1), 1u);
    EXPECT_EQ(frame[0], 7);

    // The same rules through the C functions: a refused seek both returns its code and leaves it
    // in the handle, until the next call that succeeds sets it back to WT_OK.
    wt_reader* c = wt_open_memory(stereo.data(), stereo.size(), nullptr);
    ASSERT_EQ(wt_error(c), WT_OK);
    EXPECT_EQ(wt_seek(c, 9), WT_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(wt_error(c), WT_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(wt_readf_short(c, nullptr, 0), 0u);
    EXPECT_EQ(wt_seek(c, 2), WT_OK);
    EXPECT_EQ(wt_error(c), WT_OK);
    ASSERT_EQ(wt_readf_short(c, frame, 1), 1u);
    EXPECT_EQ(frame[0], 5);
    wt_close(c);

    // Data cut short sticks: the read that meets the end fails, and so does every later one.
    const wav_fixture::bytes cut = wav_fixture::cut(stereo, stereo.size() - 6);
    // Six bytes are three of the eight 16-bit values, so the header promises four frames and the
    // data cannot fill them.
    memory_view cut_view{cut};
    wavetools::reader short_stream = wavetools::reader::open_io({read_view, nullptr, &cut_view});
    std::int16_t all[8];
    // How many frames come before the failure is left open; what counts is that fewer than four do
    // and that the error says why.
    EXPECT_LT(short_stream.read(all, 4), 4u);
    EXPECT_EQ(short_stream.error().code, wavetools::errc::data_cut_short);
    EXPECT_EQ(short_stream.read(all, 1), 0u);
    EXPECT_EQ(short_stream.error().code, wavetools::errc::data_cut_short);
}

namespace
{

// A source in memory that counts the bytes read from it.
struct counted_view {
    // The functions below hand this on to read_view and seek_view, which do the real work and
    // expect a memory_view as their user pointer.
    memory_view view;
    // Grows until someone sets it back; the test clears it before each seek to measure that seek
    // alone.
    std::size_t bytes_read = 0;
};

// Counts the bytes delivered, not those asked for, so a request beyond the end adds only what was
// there. read_view returns no negative number, so the cast to an unsigned size holds.
long long read_counted(void* user, void* buffer, std::size_t n)
{
    auto* c = static_cast<counted_view*>(user);
    const long long got = read_view(&c->view, buffer, n);
    c->bytes_read += std::size_t(got);
    return got;
}

// Moving the position costs nothing in the count: what is skipped by a seek of the source is not
// read.
long long seek_counted(void* user, long long offset, int whence)
{
    return seek_view(&static_cast<counted_view*>(user)->view, offset, whence);
}

} // namespace

// One pass over the whole file gives the reference values and lets the reader keep its states.
// Then the same reader seeks about, and for every target both the values and the bytes taken from
// the source are checked.
TEST(Library, GsmSeeksDecodeFromTheNearestStateKeptBeforeThem)
{
    // GSM 6.10's blocks carry the decoder's state on: a seek decodes from the nearest state
    // kept as decoding passed, not from the start. 17011 blocks of any bytes (every block is
    // a valid frame pair), past the states the reader keeps before it keeps every other one.
    wav_fixture::format f;
    // The fields must agree with each other: a block of 65 bytes holds 320 frames, so 8000 frames
    // a second are 25 blocks, and 25 * 65 gives the byte rate of 1625.
    f.audio_format = 49;
    f.bits = 0;
    f.block = 65;
    f.byte_rate = 1625;
    f.rate = 8000;
    // The extension is its own length, 2, followed by the frames per block, 320. With these four
    // bytes the chunk grows from 16 to the 20 given as fmt_size.
    wav_fixture::add_le16(f.fmt_extension, 2);
    wav_fixture::add_le16(f.fmt_extension, 320);
    f.fmt_size = 20;
    constexpr std::size_t blocks = 17011;
    std::vector<unsigned char> data(blocks * 65);
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(49);
    for (unsigned char& b : data)
        b = static_cast<unsigned char>(random());
    counted_view source{{wav_fixture::wav_file(f, data)}};
    wavetools::reader r = wavetools::reader::open_io({read_counted, seek_counted, &source});
    ASSERT_TRUE(r.is_open()) << r.error().message;
    const std::uint64_t frames = blocks * 320;
    ASSERT_EQ(r.frames(), frames);
    std::vector<std::int16_t> all(frames);
    // This pass must run to the end before the seeks: the states are kept as decoding goes by, and
    // the byte limit below depends on their being there.
    ASSERT_EQ(r.read(all.data(), frames), frames);
    // Backwards and forwards, near the kept states' blocks (every 16 blocks, then every 32)
    // and between them: exactly the frames of the pass, each from a few blocks' bytes.
    std::vector<std::uint64_t> targets;
    // The list holds blocks on both sides of a kept state, such as 31, 32 and 33, and the last
    // one, 17010. Its order jumps back and forth, so that a seek is not helped by where the one
    // before it ended.
    for (const std::uint64_t block :
         {16999u, 16384u, 16383u, 8000u, 33u, 32u, 31u, 16u, 15u, 0u, 1u, 16900u, 12345u, 17010u})
        for (const std::uint64_t offset : {0u, 1u, 319u, 161u})
            targets.push_back(block * 320 + offset);
    for (const std::uint64_t at : targets) {
        // Cleared right before the seek, so the count covers this seek and its short read and
        // nothing of the pass or of earlier targets.
        source.bytes_read = 0;
        ASSERT_TRUE(r.seek(at)) << at;
        std::vector<std::int16_t> got(40, -7);
        const std::size_t n = r.read(got.data(), 40);
        ASSERT_EQ(n, std::min<std::uint64_t>(40, frames - at)) << at;
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(got[i], all[at + i]) << "frame " << at + i << " after a seek to " << at;
        // From the state kept 32 blocks at most before (2 KiB), through the stream's buffers:
        // not the megabyte before it.
        EXPECT_LE(source.bytes_read, std::size_t{32} << 10) << at;
    }
}

#if WAVETOOLS_WITH_SNDFILE
namespace
{

// Reads the file through both libraries side by side, 4096 frames at a time, and compares value by
// value. A file that either one refuses is passed over without a failure. The function returns
// void because the ASSERT macros need that, and a failed one leaves this function only, not the
// test that called it.
template <typename T> void expect_as_sndfile(const std::string& path)
{
    // libsndfile wants the format field zero when it opens a file for reading, hence the braces.
    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    if (sf == nullptr)
        return; // a file libsndfile does not read
    wavetools::reader r = wavetools::reader::open(path.c_str());
    if (!r.is_open()) {
        sf_close(sf);
        return;
    }
    const std::size_t channels = r.format().channels;
    std::vector<T> ours(4096 * channels);
    std::vector<T> theirs(4096 * channels);
    std::uint64_t frame = 0;
    for (;;) {
        const std::size_t n = r.read(ours.data(), 4096);
        sf_count_t m = 0;
        // The choice is made while compiling, so each instance holds just the call that fits its
        // buffer's type; in an ordinary if, the other calls would not compile.
        if constexpr (std::is_same_v<T, std::int16_t>)
            m = sf_readf_short(sf, theirs.data(), 4096);
        else if constexpr (std::is_same_v<T, std::int32_t>)
            m = sf_readf_int(sf, theirs.data(), 4096);
        else if constexpr (std::is_same_v<T, float>)
            m = sf_readf_float(sf, theirs.data(), 4096);
        else
            m = sf_readf_double(sf, theirs.data(), 4096);
        // Just the frames both gave are compared, so a difference in length is no failure here: if
        // one gives 4096 and the other 4000, 4000 are compared and the loop ends.
        const std::size_t k = std::min<std::size_t>(n, std::size_t(m));
        // A value that differs from itself is a NaN, so the second half accepts a NaN on both
        // sides. For integers it is simply false.
        for (std::size_t i = 0; i < k * channels; ++i)
            ASSERT_TRUE(ours[i] == theirs[i] || (ours[i] != ours[i] && theirs[i] != theirs[i]))
                << path << " frame " << frame + i / channels << ": " << double(ours[i])
                << " against " << double(theirs[i]);
        // Kept for the failure message, which names the frame counted from the file's start and
        // not from this batch.
        frame += k;
        if (n < 4096 || m < 4096)
            break;
    }
    sf_close(sf);
}

} // namespace

// Each type opens the file anew in both libraries, so every comparison starts at frame 0 and a
// failure in one type does not stop the others.
TEST(Library, TypedReadsAreLibsndfilesOfTheSameType)
{
    for (const std::string& path : fixture_files()) {
        SCOPED_TRACE(path);
        expect_as_sndfile<std::int16_t>(path);
        expect_as_sndfile<std::int32_t>(path);
        expect_as_sndfile<float>(path);
        expect_as_sndfile<double>(path);
    }
}
#endif

TEST(Library, AsksAndNotesOnlyThroughTheCallersFunctions)
{
    // A damaged data tag: by default the open is declined; going on reads the chunk as the
    // data. The question comes as its kind and facts, the verbose notes as values. Nothing
    // reaches the terminal, and standard input is never read.
    scratch_dir dir;
    // The file is a valid header followed by a chunk with the wrong tag, holding two 16-bit
    // values. The same file is opened twice below, first with no function to ask and then with one
    // that says yes.
    const std::string path = dir.path("damaged.wav").string();
    wav_fixture::bytes file = wav_fixture::riff_and_fmt({});
    wav_fixture::add(file, wav_fixture::chunk("dat4", wav_fixture::pcm16({7, -7})));
    write_bytes(path, file);
    ::testing::internal::CaptureStderr();
    wavetools::reader refused = wavetools::reader::open(path.c_str());
    EXPECT_FALSE(refused.is_open());
    // The code says that a question was declined, the fault which one, and the tag names the chunk
    // it was about.
    EXPECT_EQ(refused.error().code, wavetools::errc::question_declined);
    EXPECT_EQ(refused.error().what, wavetools::fault::damaged_data_tag);
    EXPECT_STREQ(refused.error().tag, "dat4");
    wavetools::reader_options o;
    // The functions below hold both lists by reference, so the lists must live for as long as the
    // reader may call them.
    std::vector<wavetools::question> asked;
    std::vector<wavetools::header_note> noted;
    // The answer is the return value: true goes on with the chunk as data. The question is copied,
    // since the checks come after the call.
    o.on_question = [&](const wavetools::question& q) {
        asked.push_back(q);
        return true;
    };
    o.on_note = [&](const wavetools::header_note& n) { noted.push_back(n); };
    o.verbose = true;
    wavetools::reader going_on = wavetools::reader::open(path.c_str(), o);
    // The capture began before the first open, so the refused open and the one that goes on are
    // both checked for silence.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(going_on.is_open()) << going_on.error().message;
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, wavetools::question_kind::damaged_data_tag);
    EXPECT_STREQ(asked[0].tag, "dat4");
    EXPECT_EQ(asked[0].text, "chunk \"dat4\" stands where the data chunk should, and no data "
                             "chunk follows it: read it as the samples?");
    using wavetools::note_kind;
    // The order counts, since notes are compared by index; more may follow. The values come from
    // the header: the RIFF size was left 0, 44100 frames of 2 bytes make 88200 a second, and two
    // 16-bit values make 4 bytes of data.
    const std::vector<std::pair<note_kind, std::uint64_t>> expected = {
        {note_kind::riff_size, 0}, {note_kind::fmt_size, 16},     {note_kind::channels, 1},
        {note_kind::rate, 44100},  {note_kind::byte_rate, 88200}, {note_kind::block_align, 2},
        {note_kind::bits, 16},     {note_kind::data_size, 4}};
    ASSERT_GE(noted.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(noted[i].kind, expected[i].first) << i;
        EXPECT_EQ(noted[i].value, expected[i].second) << i;
        EXPECT_FALSE(noted[i].text.empty()) << i;
    }
    // Index 2 is the channels' note in the list above; a count of one must take the singular.
    EXPECT_EQ(noted[2].text, "1 channel");
    std::int16_t v[2];
    EXPECT_EQ(going_on.read(v, 2), 2u);
    EXPECT_EQ(v[0], 7);
    EXPECT_EQ(v[1], -7);
}

// One file is read through both interfaces into buffers of the same type, and the values must be
// equal. The first read's values then serve to check the planes.
TEST(Library, TheCInterfaceReadsAsTheCppOneDoes)
{
    const std::string path = fixtures + "/sox_ms_stereo.wav";
    wt_reader* h = wt_open(path.c_str(), nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(wt_error(h), WT_OK) << wt_error_message(h);
    wt_format f{};
    // The caller fills in the size before the call. The same struct is used again for the second
    // handle below.
    f.size = sizeof f;
    ASSERT_EQ(wt_get_format(h, &f), WT_OK);
    EXPECT_EQ(f.encoding, WT_MS_ADPCM);
    EXPECT_EQ(f.channels, 2u);
    unsigned long long frames = 0;
    // The result is a yes or no, not an error code: 1 means the number is known and has been
    // stored.
    ASSERT_EQ(wt_frames(h, &frames), 1);
    std::vector<std::int32_t> ours(frames * 2);
    EXPECT_EQ(wt_readf_int(h, ours.data(), frames), frames);
    wavetools::reader r = wavetools::reader::open(path.c_str());
    std::vector<std::int32_t> cpp(frames * 2);
    EXPECT_EQ(r.read(cpp.data(), frames), frames);
    EXPECT_EQ(ours, cpp);
    EXPECT_EQ(wt_seek(h, frames + 1), WT_ERROR_BAD_ARGUMENT);
    wt_close(h);
    // Planes in C: the second channel of frames 3 to 9, from where they stand.
    wt_reader* at = wt_open(path.c_str(), nullptr);
    ASSERT_EQ(wt_get_format(at, &f), WT_OK);
    // Reading at a given frame is something a format may or may not offer, so this is checked
    // before the call that needs it.
    ASSERT_TRUE(f.reads_at);
    EXPECT_EQ(f.values, WT_VALUES_INT32);
    std::int32_t plane[7];
    void* planes[1] = {plane};
    // From frame 3, beginning at channel 1, one channel, 7 frames: one pointer in planes for the
    // one channel asked for.
    ASSERT_EQ(wt_read_planes_at(at, 3, 1, 1, planes, 7), 7u);
    // The values of ours are interleaved, so channel 1 of frame 3 is at index 7. Typed reads put a
    // 16-bit value in the upper half of the 32 bits and planes give it as it is: 5 in the plane is
    // 327680 in ours, hence the shift.
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(plane[i], ours[(3 + i) * 2 + 1] >> 16) << i;
    wt_close(at);
    // A failed open still gives a handle, which carries the error and its message and is closed
    // like the others.
    wt_reader* missing = wt_open("/nonexistent/x.wav", nullptr);
    EXPECT_EQ(wt_error(missing), WT_ERROR_OPEN);
    EXPECT_STREQ(wt_error_message(missing),
                 "cannot open \"/nonexistent/x.wav\": No such file or directory");
    wt_close(missing);
    EXPECT_STREQ(wt_version(), WAVETOOLS_VERSION_STRING);
}

TEST(Library, ReadersOnManyThreadsReadWhatOneReadsAlone)
{
    // Every fixture read by eight threads at once, each with readers of its own: the values of
    // one thread alone (under ThreadSanitizer, no race between readers either).
    const std::vector<std::string> files = fixture_files();
    // A file that does not open adds an empty list, so index i means the same file in every
    // result. The threads share the list of names, which none of them changes.
    const auto read_all = [&files] {
        std::vector<std::vector<double>> out;
        for (const std::string& path : files) {
            wavetools::reader r = wavetools::reader::open(path.c_str());
            std::vector<double> v;
            if (r.is_open()) {
                v.resize(*r.frames() * r.format().channels);
                // The read runs first, as part of the argument, while v still has its full size;
                // the resize then cuts it to the frames that came.
                v.resize(r.read(v.data(), *r.frames()) * r.format().channels);
            }
            out.push_back(std::move(v));
        }
        return out;
    };
    const std::vector<std::vector<double>> alone = read_all();
    // All eight places exist before the first thread starts. Each thread writes its own one, and
    // the outer vector must not grow meanwhile, or their references would dangle.
    std::vector<std::vector<std::vector<double>>> got(8);
    std::vector<std::thread> threads;
    // g is itself a reference, so the capture refers to the element and not to the loop's
    // variable, which ends with each turn.
    for (auto& g : got)
        threads.emplace_back([&g, &read_all] { g = read_all(); });
    // The results may be read once all threads are joined, and not before.
    for (std::thread& t : threads)
        t.join();
    for (const auto& g : got) {
        ASSERT_EQ(g.size(), alone.size());
        // Given both ends of both ranges, std::equal compares the lengths as well. The function
        // passed to it lets a NaN match a NaN.
        for (std::size_t i = 0; i < g.size(); ++i)
            EXPECT_TRUE(std::equal(g[i].begin(), g[i].end(), alone[i].begin(), alone[i].end(),
                                   [](double a, double b) { return a == b || (a != a && b != b); }))
                << files[i];
    }
}

namespace
{

// The writer's counterpart to read_view, on the same struct. It writes at the current position and
// grows the bytes only past their end: with 100 bytes held, 4 bytes written at position 4 replace
// old ones and the size stays 100. That lets a writer go back and fill in its sizes.
long long keep_bytes(void* user, const void* data, std::size_t n)
{
    auto* c = static_cast<memory_view*>(user);
    if (c->at + n > c->bytes.size())
        c->bytes.resize(c->at + n);
    std::memcpy(c->bytes.data() + c->at, data, n);
    c->at += n;
    return static_cast<long long>(n);
}

unsigned width_of(wavetools::sample_format f)
{
    // Bytes per value, indexed by the enumerator's number, so the table must follow the enum's
    // order and gain an entry with every new format.
    constexpr unsigned widths[] = {1, 2, 3, 4, 4, 8};
    return widths[unsigned(f)];
}

} // namespace

// Every combination makes its own values, writes them in pieces and reads them back whole. The
// values are chosen so that the format can hold them exactly, which is why the comparisons allow
// no tolerance.
TEST(Library, WrittenFilesReadBackAsWrittenHereAndByLibsndfile)
{
    // 1 to 8 channels of every format, to a file that seeks and to an output that does not
    // (the sizes a stream leaves): the reader gives back every value, and so does libsndfile
    // wherever it reads the bytes.
    scratch_dir dir;
    std::mt19937 random(8);
    using wavetools::sample_format;
    for (const sample_format format :
         {sample_format::pcm_u8, sample_format::pcm_16, sample_format::pcm_24,
          sample_format::pcm_32, sample_format::float32, sample_format::float64})
        for (std::uint16_t channels = 1; channels <= 8; ++channels)
            for (const bool seeks : {true, false}) {
                SCOPED_TRACE(::testing::Message() << "format " << int(format) << ", " << channels
                                                  << " channels, seeks " << seeks);
                const bool real =
                    format == sample_format::float32 || format == sample_format::float64;
                const std::size_t frames = 1000 + random() % 3000;
                // The low bits a format cannot hold: 24 for 8-bit values, 16 for 16-bit, 8 for
                // 24-bit, none for 32-bit.
                const int shift = real ? 0 : 32 - 8 * int(width_of(format));
                std::vector<std::int32_t> ints(frames * channels);
                std::vector<double> reals(frames * channels);
                for (std::size_t i = 0; i < ints.size(); ++i) {
                    // Shifting down and up again clears those bits: for 16-bit, 0x12345678 becomes
                    // 0x12340000. The typed reads give values in the upper bits, so this comes
                    // back unchanged.
                    ints[i] = std::int32_t(random() >> shift << shift);
                    // The values lie between -0.5 and 0.5. For float32 they are rounded to float
                    // beforehand, as the file will hold them; a double kept at full precision
                    // would not come back equal.
                    reals[i] = format == sample_format::float32
                                   ? double(float(double(random()) / 4294967296.0 - 0.5))
                                   : double(random()) / 4294967296.0 - 0.5;
                }
                memory_view out;
                wavetools::writer_options o;
                o.channels = channels;
                // A different rate for each number of channels, 8011 to 8088, so that a rate left
                // at some default would be noticed.
                o.rate = 8000 + 11 * channels;
                o.format = format;
                // Without a seek function the writer cannot go back to its header, so that file
                // keeps the sizes written at the start.
                wavetools::writer w = wavetools::writer::create_io(
                    {keep_bytes, seeks ? seek_view : nullptr, &out}, o);
                ASSERT_TRUE(w.is_open()) << w.error().message;
                // Written in pieces of uneven sizes.
                for (std::size_t done = 0; done < frames;) {
                    // Pieces of 1 to 700 frames, the last cut to what remains. The buffers are
                    // interleaved, so the frames done are multiplied by the channels.
                    const std::size_t k = std::min<std::size_t>(frames - done, 1 + random() % 700);
                    ASSERT_TRUE(real ? w.write(reals.data() + done * channels, k)
                                     : w.write(ints.data() + done * channels, k));
                    done += k;
                }
                // The bytes are looked at after this call, because they are complete only once the
                // writer has finished.
                ASSERT_TRUE(w.finish()) << w.error().message;
                wavetools::reader r =
                    wavetools::reader::open_memory(out.bytes.data(), out.bytes.size());
                ASSERT_TRUE(r.is_open()) << r.error().message;
                EXPECT_EQ(r.format().channels, channels);
                EXPECT_EQ(r.format().rate, o.rate);
                // An unknown number of frames becomes 0 and fails, since at least 1000 were
                // written.
                ASSERT_EQ(r.frames().value_or(0), frames);
                std::vector<std::int32_t> back_ints(ints.size());
                std::vector<double> back_reals(reals.size());
                ASSERT_EQ(real ? r.read(back_reals.data(), frames)
                               : r.read(back_ints.data(), frames),
                          frames);
                if (real)
                    EXPECT_EQ(back_reals, reals);
                else
                    EXPECT_EQ(back_ints, ints);
#if WAVETOOLS_WITH_SNDFILE
                // The same file is written over in each round; libsndfile is given a path, while
                // the reader above took the bytes from memory.
                const std::string path = dir.path("written.wav").string();
                write_bytes(path, out.bytes);
                SF_INFO info{};
                SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
                // A file whose writer could seek must open in libsndfile. One left with a stream's
                // sizes may be refused, but if it opens, it must give the same number of frames
                // and the same values.
                if (seeks) {
                    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
                }
                if (sf != nullptr) {
                    EXPECT_EQ(info.channels, channels);
                    std::vector<std::int32_t> theirs_ints(ints.size());
                    std::vector<double> theirs_reals(reals.size());
                    const sf_count_t got = real ? sf_readf_double(sf, theirs_reals.data(), frames)
                                                : sf_readf_int(sf, theirs_ints.data(), frames);
                    EXPECT_EQ(got, sf_count_t(frames));
                    if (real)
                        EXPECT_EQ(theirs_reals, reals);
                    else
                        EXPECT_EQ(theirs_ints, ints);
                    sf_close(sf);
                }
#endif
            }
}

TEST(Library, TheWriterRefusesWhatItCannotWriteBeforeWritingAnything)
{
    scratch_dir dir;
    wavetools::writer_options no_channels;
    no_channels.channels = 0;
    wavetools::writer_options no_rate;
    no_rate.rate = 0;
    // Twice 65535 is 131070, and the header's block size goes no higher than 65535.
    wavetools::writer_options too_wide; // 65535 channels of 16 bits: no 16-bit block size
    too_wide.channels = 65535;
    for (const wavetools::writer_options& o : {no_channels, no_rate, too_wide}) {
        memory_view out;
        wavetools::writer w = wavetools::writer::create_io({keep_bytes, seek_view, &out}, o);
        EXPECT_FALSE(w.is_open());
        EXPECT_EQ(w.error().code, wavetools::errc::bad_argument);
        // Nothing may have been written by the time of the refusal, neither through the functions
        // here nor as a file on disk below.
        EXPECT_TRUE(out.bytes.empty());
        const std::string path = dir.path("refused.wav").string();
        wavetools::writer by_path = wavetools::writer::create(path.c_str(), o);
        EXPECT_EQ(by_path.error().code, wavetools::errc::bad_argument);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // The widest that fits: 65535 channels of one byte make a block of 65535, the largest a 16-bit
    // field holds. Finishing without a single frame is allowed too.
    wavetools::writer_options widest;
    widest.channels = 65535;
    widest.format = wavetools::sample_format::pcm_u8;
    memory_view out;
    wavetools::writer w = wavetools::writer::create_io({keep_bytes, seek_view, &out}, widest);
    EXPECT_TRUE(w.is_open());
    EXPECT_TRUE(w.finish());
}

#if !WAVETOOLS_SANITIZED
TEST(Library, AFileThatGrowsPast4GiBBecomesRf64)
{
    // 4 GiB and a little more of 8-channel 64-bit frames into a write function that keeps the
    // header and counts the rest: RF64, its ds64 chunk where the JUNK chunk was, 0xFFFFFFFF in
    // the 32-bit sizes.
    struct counted {
        // The first 4096 bytes as they stand after all writes, later corrections included.
        std::vector<unsigned char> head;
        std::uint64_t at = 0;
        // The furthest byte written, which is the file's size; the position alone will not do, as
        // it goes back when the header is corrected.
        std::uint64_t end = 0;
    } out;
    // Captures nothing, so that it can become a plain function pointer; its state comes through
    // the user pointer instead. It reports all n bytes as written, though it keeps those below
    // 4096 alone.
    const auto write = [](void* user, const void* data, std::size_t n) -> long long {
        auto* c = static_cast<counted*>(user);
        const auto* p = static_cast<const unsigned char*>(data);
        // The bound on the position ends the loop at once for blocks beyond the header, so the
        // gigabytes are counted and not copied.
        for (std::size_t i = 0; i < n && c->at + i < 4096; ++i) {
            if (c->head.size() <= c->at + i)
                c->head.resize(c->at + i + 1);
            c->head[c->at + i] = p[i];
        }
        c->at += n;
        c->end = std::max(c->end, c->at);
        return static_cast<long long>(n);
    };
    const auto seek = [](void* user, long long offset, int whence) -> long long {
        auto* c = static_cast<counted*>(user);
        const long long base = whence == SEEK_SET   ? 0
                               : whence == SEEK_CUR ? (long long)c->at
                                                    : (long long)c->end;
        c->at = std::uint64_t(base + offset);
        return base + offset;
    };
    wavetools::writer_options o;
    o.channels = 8;
    o.format = wavetools::sample_format::float64;
    wavetools::writer w = wavetools::writer::create_io({write, seek, &out}, o);
    const std::vector<double> block(8 * 65536, 0.25);
    // 2^32 / 64 frames fill 4 GiB exactly, and 65536 more pass it: 67174400 frames in all, written
    // as 1025 blocks of 4 MiB each.
    const std::uint64_t frames = (std::uint64_t{1} << 32) / 64 + 65536;
    for (std::uint64_t done = 0; done < frames; done += 65536)
        ASSERT_TRUE(w.write(block.data(), 65536));
    ASSERT_TRUE(w.finish()) << w.error().message;
    // Each byte is widened to 32 bits before its shift, so the top one cannot run into the sign of
    // an int.
    const auto le32 = [&](std::size_t at) {
        return std::uint32_t(out.head[at]) | std::uint32_t(out.head[at + 1]) << 8 |
               std::uint32_t(out.head[at + 2]) << 16 | std::uint32_t(out.head[at + 3]) << 24;
    };
    const auto le64 = [&](std::size_t at) { return le32(at) | std::uint64_t(le32(at + 4)) << 32; };
    ASSERT_GE(out.head.size(), 4096u);
    EXPECT_EQ(std::string(out.head.begin(), out.head.begin() + 4), "RF64");
    EXPECT_EQ(le32(4), 0xFFFFFFFFu);
    EXPECT_EQ(std::string(out.head.begin() + 12, out.head.begin() + 16), "ds64");
    const std::uint64_t data_bytes = frames * 64;
    // The ds64 chunk begins at 12 and its body at 20: three 64-bit numbers, the RIFF size, the
    // data size and the frames. The RIFF size leaves out the file's first 8 bytes.
    EXPECT_EQ(le64(20), out.end - 8);
    EXPECT_EQ(le64(28), data_bytes);
    EXPECT_EQ(le64(36), frames);
    // The rest of the header, through the reader: the data chunk's size from ds64.
    const std::size_t data_header = out.end - data_bytes - 8;
    EXPECT_EQ(std::string(out.head.begin() + data_header, out.head.begin() + data_header + 4),
              "data");
    EXPECT_EQ(le32(data_header + 4), 0xFFFFFFFFu);
}
#endif

TEST(Library, DescribesAFileAsTheHeaderReportDoes)
{
    // The fixture of every metadata chunk: the facts of its committed report, through the
    // library; a file whose header cannot be walked gives the report's error.
    wavetools::description d;
    const wavetools::error e =
        wavetools::describe((fixtures + "/metadata.wav").c_str(), d, measuring());
    ASSERT_FALSE(e) << e.message;
    const std::string report = read_text(fixtures + "/dumps/metadata.info.txt");
    // The newline is part of the text searched for, so that 2 is not found in a line that says 20.
    EXPECT_NE(report.find("channels: " + std::to_string(d.channels) + "\n"), std::string::npos);
    EXPECT_NE(report.find("frames: " + std::to_string(d.frames) + "\n"), std::string::npos);
    // Checked first because the next line takes element 0.
    ASSERT_FALSE(d.metadata.info.empty());
    EXPECT_NE(report.find(std::string("info ") + d.metadata.info[0].id + ": " +
                          d.metadata.info[0].text + "\n"),
              std::string::npos);
    EXPECT_EQ(d.peaks.size(), d.channels);
    std::size_t listed = 0;
    // Counts the lines that begin with "chunk: ". The newline in front keeps out the same word
    // inside a line, and ++at moves past each find so that it is not found again.
    for (std::size_t at = 0; (at = report.find("\nchunk: ", at)) != std::string::npos; ++at)
        ++listed;
    EXPECT_EQ(d.chunks.size(), listed);
    const std::vector<unsigned char> bytes = read_bytes(fixtures + "/metadata.wav");
    wavetools::description from_memory;
    // An error is true when something went wrong, so false here means the description succeeded.
    EXPECT_FALSE(wavetools::describe_memory(bytes.data(), bytes.size(), from_memory, measuring()));
    EXPECT_EQ(from_memory.chunks.size(), d.chunks.size());
    EXPECT_EQ(from_memory.metadata.cues.size(), d.metadata.cues.size());
    memory_view view{bytes};
    wavetools::description streamed;
    // The same bytes as a stream: the frames must still agree, but no size of the file can be
    // given.
    EXPECT_FALSE(wavetools::describe_io({read_view, nullptr, &view}, streamed));
    EXPECT_EQ(streamed.frames, d.frames);
    EXPECT_FALSE(streamed.file_size);

    // 12 bytes of RIFF header and 8 of chunk header put the fmt body at 20, and the byte rate 8
    // further, at 28. It needs bytes 28 to 31 and 30 bytes hold just two of them, which gives the
    // field and offset expected.
    const std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + 30);
    wavetools::description short_one;
    const wavetools::error refused = wavetools::describe_memory(cut.data(), cut.size(), short_one);
    EXPECT_EQ(refused.code, wavetools::errc::header_cut_short);
    EXPECT_EQ(refused.field, wavetools::header_field::byte_rate);
    EXPECT_EQ(refused.offset, 28u);
}

namespace
{

// Linux lists one directory per thread of the process under /proc/self/task, so counting the
// entries counts the threads.
std::size_t threads_now()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// A source of memory that notes the most threads the process ran while it was read.
struct threads_view {
    memory_view view;
    // A high mark since the last reset; the test sets it to 0 before each description.
    std::size_t most_threads = 0;
};

// The count is taken on each read, so it sees threads that run while the source is being read and
// misses any that start and end between two reads.
long long read_noting_threads(void* user, void* buffer, std::size_t n)
{
    auto* c = static_cast<threads_view*>(user);
    c->most_threads = std::max(c->most_threads, threads_now());
    return read_view(&c->view, buffer, n);
}

long long seek_noting_threads(void* user, long long offset, int whence)
{
    return seek_view(&static_cast<threads_view*>(user)->view, offset, whence);
}

} // namespace

// The same source is used three times, by a reader, by a description with one thread and by one
// with four, and the high mark of threads is compared with the number before any of them began.
TEST(Library, StartsThreadsOnlyWhereItIsAskedTo)
{
    // 30 s of stereo 48 kHz, many stretches of the levels: a reader and a description with one
    // thread run on the caller's thread alone; four threads measure on more, to the same
    // figures.
    constexpr std::size_t frames = 48000 * 30;
    std::vector<unsigned char> data(frames * 4);
    std::mt19937 random(5);
    for (std::size_t i = 0; i < data.size(); i += 2) {
        // Values from -10000 to 10000, turned to unsigned so that the two bytes can be split off:
        // -1 becomes 0xFFFF and is stored low byte first.
        const auto v = std::uint16_t(int(random() % 20001) - 10000);
        data[i] = std::uint8_t(v & 0xFF);
        data[i + 1] = std::uint8_t(v >> 8);
    }
    wav_fixture::format f;
    f.channels = 2;
    f.rate = 48000;
    threads_view source{{wav_fixture::wav_file(f, data)}};
    const wavetools::io_functions io{read_noting_threads, seek_noting_threads, &source};
    // Taken before the first reader opens. The comparisons are against this number and not 1,
    // since the process may already run other threads.
    const std::size_t alone = threads_now();

    wavetools::reader r = wavetools::reader::open_io(io);
    std::vector<float> out(2 * frames);
    ASSERT_EQ(r.read(out.data(), frames), frames);
    EXPECT_EQ(source.most_threads, alone);

    wavetools::description one;
    wavetools::describe_options options = measuring(true);
    // The reader left the view where it stopped reading, so the position goes back to the start
    // and the mark to 0; the same is done before the next description.
    source.view.at = 0;
    source.most_threads = 0;
    ASSERT_FALSE(wavetools::describe_io(io, one, options));
    EXPECT_EQ(source.most_threads, alone);

    wavetools::description four;
    options.threads = 4;
    source.view.at = 0;
    source.most_threads = 0;
    ASSERT_FALSE(wavetools::describe_io(io, four, options));
    EXPECT_GT(source.most_threads, alone);
    ASSERT_TRUE(one.loudness && four.loudness);
    // Compared exactly: sharing the work among threads must not change even the last bit of the
    // figures.
    EXPECT_EQ(one.loudness->integrated, four.loudness->integrated);
    ASSERT_EQ(one.levels.size(), 2u);
    EXPECT_EQ(one.levels[1].rms, four.levels[1].rms);
}

TEST(Library, ReadsInPiecesOfAnySizeAcrossItsBatches)
{
    // 3, 5 and 7 channels of 8-, 16- and 24-bit PCM and float, long enough for many batches of
    // 64 KiB: read in pieces of 1, 7, 997 and 4099 frames, from memory and as a stream, the
    // values of one whole read.
    std::mt19937 random(21);
    using wavetools::sample_format;
    for (const sample_format format : {sample_format::pcm_u8, sample_format::pcm_16,
                                       sample_format::pcm_24, sample_format::float32})
        for (const std::uint16_t channels : {3, 5, 7}) {
            SCOPED_TRACE(::testing::Message()
                         << "format " << int(format) << ", " << channels << " channels");
            // From 90033 bytes for three 8-bit channels to 840308 for seven of float, so every
            // case crosses a 64 KiB boundary. With 3, 5 or 7 channels no whole number of frames
            // fills 64 KiB exactly.
            const std::size_t frames = 30011;
            std::vector<double> written(frames * channels);
            for (double& v : written)
                v = double(random()) / 4294967296.0 * 1.8 - 0.9;
            memory_view out;
            wavetools::writer_options o;
            o.channels = channels;
            o.format = format;
            wavetools::writer w = wavetools::writer::create_io({keep_bytes, seek_view, &out}, o);
            // The writer is finished only if the write succeeded, and either failure stops the
            // test here.
            ASSERT_TRUE(w.write(written.data(), frames) && w.finish());
            wavetools::reader whole =
                wavetools::reader::open_memory(out.bytes.data(), out.bytes.size());
            // The reference is one whole read and not the values written, since the PCM formats
            // round those.
            std::vector<float> expected(frames * channels);
            ASSERT_EQ(whole.read(expected.data(), frames), frames);
            for (const std::size_t piece : {1u, 7u, 997u, 4099u})
                for (const bool stream : {false, true}) {
                    memory_view in{out.bytes};
                    wavetools::reader r =
                        stream ? wavetools::reader::open_io({read_view, nullptr, &in})
                               : wavetools::reader::open_memory(out.bytes.data(), out.bytes.size());
                    std::vector<float> got;
                    std::vector<float> buffer(piece * channels);
                    // The last read is usually short: in pieces of 4099, seven full ones leave
                    // 1318 frames. So n and not the piece's size says how much to append, and 0
                    // ends the loop.
                    while (const std::size_t n = r.read(buffer.data(), piece))
                        got.insert(got.end(), buffer.begin(), buffer.begin() + long(n * channels));
                    // Comparing the vectors compares their lengths too, so frames lost or repeated
                    // at a batch's edge show up as well as wrong values.
                    EXPECT_TRUE(got == expected) << "pieces of " << piece << ", stream " << stream;
                }
        }
}
