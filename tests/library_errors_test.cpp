// Every failure the library meets comes back as a value: its code, the fault and the facts
// that name what was found, and one line of English built from them, in C++ and in C alike.
#include "library_support.h"
#include "test_support.h"
#include "wav_fixture.h"
#include "wavetools/reader.hpp"
#include "wavetools/wavetools.h"
#include "wavetools/writer.hpp"

#include <gtest/gtest.h>

#include <cstddef>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace testing_support;
using wavetools::errc;
using wavetools::fault;

namespace
{

// A message is the library's own: one line, none of the programs' words.
void expect_own_words(const wavetools::error& e, const std::string& what)
{
    // An empty message would pass the two searches below, so it is ruled out first.
    EXPECT_FALSE(e.message.empty()) << what;
    EXPECT_EQ(e.message.find('\n'), std::string::npos) << what << ": " << e.message;
    // The search is for substrings and minds the case: "canal" is not found in "channel", a word
    // the library's own messages do use.
    for (const char* word : {"pb!", "type 1", "NbrCanaux", "Frequence", "canal", "could not read",
                             "to read wav", "BytePer"})
        EXPECT_EQ(e.message.find(word), std::string::npos) << what << ": " << e.message;
}

// Fails at its first call. errno is set before the return because the case that uses it expects
// the same number back in os_error.
long long failing_read(void*, void*, std::size_t)
{
    errno = EIO;
    return -1;
}

// Used in two ways: with bad options, where the error must name the option and not this failure,
// and with good ones, where EPIPE must come through.
long long failing_write(void*, const void*, std::size_t)
{
    errno = EPIPE;
    return -1;
}

// One row of the table. `open` is a function and not a reader, so nothing is opened until the loop
// reaches the row and the rows do not depend on each other.
struct reader_case {
    const char* what;
    std::function<wavetools::reader()> open;
    errc code;
    fault why;
    // May be null: the loop then checks only the code, the fault and the wording. A null `message`
    // likewise leaves just the general check of expect_own_words.
    std::function<void(const wavetools::error&)> facts;
    const char* message; // where it is worth holding word for word
};

} // namespace

TEST(LibraryErrors, EveryFailureOfTheReaderIsACodeAFaultAndItsFacts)
{
    scratch_dir dir;
    const std::string missing = dir.path("missing.wav").string();
    // The scratch directory itself. Its case expects EISDIR to come back as a failed open, not as
    // a failed read of the header.
    const std::string folder = dir.path("").string();
    const std::string plain = dir.path("plain.txt").string();
    // The file has to exist: a path that goes on below it then fails with ENOTDIR, where a missing
    // one would give ENOENT.
    write_bytes(plain, {'x'});
    // The bytes are held by shared_ptr so that the lambdas made by `memory` can own them: they
    // stay in place as long as `cases` does, and so outlive each reader opened on them.
    const auto bytes_of = [](const wav_fixture::bytes& b) {
        return std::make_shared<wav_fixture::bytes>(b);
    };
    wav_fixture::format mpeg;
    mpeg.audio_format = 85;
    // Each of these formats has one field off and the rest at their defaults, so just one check
    // can object. The default is 16-bit mono, 2 bytes a frame, which makes a block of 3 disagree.
    wav_fixture::format block;
    block.block = 3;
    wav_fixture::format rate;
    rate.byte_rate = 12345;
    // 12 bytes of RIFF header and 24 of fmt chunk come first, so the damaged tag lands at byte 36,
    // the offset its case expects.
    wav_fixture::bytes damaged = wav_fixture::riff_and_fmt({});
    wav_fixture::add(damaged, wav_fixture::chunk("dat4", wav_fixture::pcm16({7, -7})));
    // The byte rate fills bytes 28 to 31: an input of 30 bytes ends halfway through it.
    const auto cut_header =
        bytes_of(wav_fixture::cut(wav_fixture::wav_file({}, wav_fixture::pcm16({1})), 30));
    const auto not_riff = bytes_of({'R', 'I', 'F', 'Y', 0, 0, 0, 0});
    const auto unsupported = bytes_of(wav_fixture::wav_file(mpeg, {0, 0}));
    const auto bad_block = bytes_of(wav_fixture::wav_file(block, {0, 0, 0}));
    // 44 bytes of header and 3 of data: frame 0 is whole, and frame 1 has one of its two bytes.
    const auto cut_data =
        bytes_of(wav_fixture::cut(wav_fixture::wav_file({}, wav_fixture::pcm16({1, 2, 3})), 47));
    // This file and the next raise a question, not an outright error. They are opened without
    // anyone to answer, and that must count as a no: question_declined.
    const auto tag = bytes_of(damaged);
    const auto wrong_rate = bytes_of(wav_fixture::wav_file(rate, wav_fixture::pcm16({1})));
    // Captures the pointer by value: a reference to the parameter would dangle once this outer
    // lambda returns.
    const auto memory = [](std::shared_ptr<wav_fixture::bytes> b) {
        return [b] { return wavetools::reader::open_memory(b->data(), b->size()); };
    };
    const std::vector<reader_case> cases = {
        {"a missing file", [&] { return wavetools::reader::open(missing.c_str()); },
         errc::open_failed, fault::cannot_open,
         [&](const wavetools::error& e) {
             EXPECT_EQ(e.os_error, ENOENT);
             EXPECT_EQ(e.path, missing);
         },
         nullptr},
        {"a folder", [&] { return wavetools::reader::open(folder.c_str()); }, errc::open_failed,
         fault::cannot_open, [](const wavetools::error& e) { EXPECT_EQ(e.os_error, EISDIR); },
         nullptr},
        {"a path through a file",
         [&] { return wavetools::reader::open((plain + "/x.wav").c_str()); }, errc::open_failed,
         fault::cannot_open, [](const wavetools::error& e) { EXPECT_EQ(e.os_error, ENOTDIR); },
         nullptr},
        {"a descriptor that is none", [] { return wavetools::reader::open_fd(-1); },
         errc::open_failed, fault::cannot_duplicate,
         [](const wavetools::error& e) { EXPECT_EQ(e.os_error, EBADF); }, nullptr},
        {"a read function that fails",
         [] {
             return wavetools::reader::open_io({failing_read, nullptr, nullptr});
         },
         errc::read_failed, fault::read_error,
         [](const wavetools::error& e) {
             // The first read fails, so the field named is the first of the file, the container's
             // tag at byte 0.
             EXPECT_EQ(e.os_error, EIO);
             EXPECT_EQ(e.field, wavetools::header_field::riff_id);
         },
         "read failed inside the container's tag, at byte 0: Input/output error"},
        {"a null path", [] { return wavetools::reader::open(nullptr); }, errc::bad_argument,
         fault::null_argument, nullptr, "a null argument"},
        {"null memory of 10 bytes", [] { return wavetools::reader::open_memory(nullptr, 10); },
         errc::bad_argument, fault::null_argument, nullptr, nullptr},
        {"a null FILE", [] { return wavetools::reader::open_file(nullptr); }, errc::bad_argument,
         fault::null_argument, nullptr, nullptr},
        {"no read function", [] { return wavetools::reader::open_io({}); }, errc::bad_argument,
         fault::null_argument, nullptr, nullptr},
        {"a header cut short", memory(cut_header), errc::header_cut_short, fault::header_cut_short,
         [](const wavetools::error& e) {
             // The offset is where the unfinished field begins, 28, not where the input ends, 30.
             EXPECT_EQ(e.field, wavetools::header_field::byte_rate);
             EXPECT_EQ(e.offset, 28u);
         },
         "the input ends inside the fmt chunk's byte rate, at byte 28"},
        {"no RIFF", memory(not_riff), errc::not_wave, fault::not_riff,
         [](const wavetools::error& e) { EXPECT_STREQ(e.tag, "RIFY"); },
         "not a WAV file: \"RIFY\" where RIFF, RF64, BW64 or RIFX should be"},
        {"MPEG", memory(unsupported), errc::unsupported, fault::unsupported_format,
         [](const wavetools::error& e) { EXPECT_EQ(e.found, 85u); },
         "format tag 85 is not decoded"},
        {"a block size that disagrees", memory(bad_block), errc::inconsistent, fault::block_align,
         [](const wavetools::error& e) {
             // Both sides of the disagreement are given, with the fields the expected one comes
             // from: 1 channel x 16 bits / 8 = 2 bytes.
             EXPECT_EQ(e.found, 3u);
             EXPECT_EQ(e.expected, 2u);
             EXPECT_EQ(e.fmt.channels, 1u);
             EXPECT_EQ(e.fmt.bits, 16u);
         },
         "block align is 3, not the 2 bytes of 1 channel of 16 bits"},
        {"data cut short", memory(cut_data), errc::data_cut_short, fault::data_cut_short,
         [](const wavetools::error& e) {
             // Frames and channels count from 0, so frame 1 is also the number of whole frames
             // before the cut. `expected` is the header's promise: 6 bytes of data at 2 a frame, 3
             // frames.
             EXPECT_EQ(e.frame, 1u);
             EXPECT_EQ(e.channel, 0);
             EXPECT_EQ(e.expected, 3u);
             EXPECT_EQ(e.encoding, wavetools::encoding::pcm_signed);
             EXPECT_EQ(e.sample_bytes, 2u);
         },
         "the data chunk holds 1 of the 3 frames its header promises (it ends inside channel 0 "
         "of frame 1)"},
        {"a damaged data tag", memory(tag), errc::question_declined, fault::damaged_data_tag,
         [](const wavetools::error& e) {
             EXPECT_STREQ(e.tag, "dat4");
             EXPECT_EQ(e.offset, 36u);
         },
         nullptr},
        {"a byte rate that disagrees", memory(wrong_rate), errc::question_declined,
         fault::byte_rate,
         [](const wavetools::error& e) {
             // 44100 Hz x 2 bytes a frame = 88200, worked out from the other fields of the same
             // header.
             EXPECT_EQ(e.found, 12345u);
             EXPECT_EQ(e.expected, 88200u);
         },
         "the byte rate is 12345, not 88200 (44100 Hz x 2 bytes a frame)"},
    };
    for (const reader_case& c : cases) {
        // A failed open still returns a reader, and its error is read from that. `r` must outlive
        // `e`, which is a reference obtained from it.
        const wavetools::reader r = c.open();
        const wavetools::error& e = r.error();
        EXPECT_FALSE(r.is_open()) << c.what;
        EXPECT_EQ(e.code, c.code) << c.what;
        EXPECT_EQ(e.what, c.why) << c.what;
        if (c.facts)
            c.facts(e);
        if (c.message != nullptr) {
            EXPECT_EQ(e.message, c.message) << c.what;
        }
        expect_own_words(e, c.what);
    }
    // The text holds the scratch path, known only at run time, so it cannot stand in the table as
    // a literal.
    const wavetools::error gone = wavetools::reader::open(missing.c_str()).error();
    EXPECT_EQ(gone.message, "cannot open \"" + missing + "\": No such file or directory");

    // As root the permission is not refused, and there is nothing to see.
    if (geteuid() != 0) {
        // The contents are a good WAV file, so the mode of 0 is all that can stop the open.
        const std::string locked = dir.path("locked.wav").string();
        write_bytes(locked, wav_fixture::wav_file({}, wav_fixture::pcm16({1})));
        ASSERT_EQ(chmod(locked.c_str(), 0), 0);
        const wavetools::error denied = wavetools::reader::open(locked.c_str()).error();
        EXPECT_EQ(denied.what, fault::cannot_open);
        EXPECT_EQ(denied.os_error, EACCES);
    }
}

TEST(LibraryErrors, EveryFailureOfTheWriterIsACodeAFaultAndItsFacts)
{
    // `found` is the refused value as a number. For a frame that is too wide, that is its width in
    // bytes and not the channel count that was set.
    struct writer_case {
        const char* what;
        wavetools::writer_options options;
        fault why;
        std::uint64_t found;
    };
    wavetools::writer_options none;
    none.channels = 0;
    wavetools::writer_options still;
    still.rate = 0;
    wavetools::writer_options format;
    // The cast puts in a number that creation must refuse and hand back as found: 99.
    format.format = static_cast<wavetools::sample_format>(99);
    // 9000 channels are within the limit of 65535, so it is the width that is refused: 9000 x 8
    // bytes = 72000 a frame.
    wavetools::writer_options wide;
    wide.channels = 9000;
    wide.format = wavetools::sample_format::float64;
    wavetools::writer_options many;
    many.frames = std::uint64_t{1} << 62;
    const writer_case cases[] = {{"no channel", none, fault::bad_channels, 0},
                                 {"a rate of 0", still, fault::bad_rate, 0},
                                 {"format 99", format, fault::bad_format, 99},
                                 {"72000 bytes a frame", wide, fault::frame_too_wide, 72000},
                                 {"2^62 frames", many, fault::too_many_frames, 1ull << 62}};
    // The sink would fail at once if it were written to, yet the code must be bad_argument: a
    // wrong option takes precedence over anything the sink does.
    for (const writer_case& c : cases) {
        const wavetools::writer w =
            wavetools::writer::create_io({failing_write, nullptr, nullptr}, c.options);
        EXPECT_EQ(w.error().code, errc::bad_argument) << c.what;
        EXPECT_EQ(w.error().what, c.why) << c.what;
        EXPECT_EQ(w.error().found, c.found) << c.what;
        expect_own_words(w.error(), c.what);
    }
    EXPECT_EQ(wavetools::writer::create_io({failing_write, nullptr, nullptr}, none).error().message,
              "channels must be 1 to 65535, not 0");

    // A sink that fails, a full disk, and an empty path.
    wavetools::writer broken = wavetools::writer::create_io({failing_write, nullptr, nullptr}, {});
    EXPECT_EQ(broken.error().code, errc::write_failed);
    EXPECT_EQ(broken.error().what, fault::write_error);
    EXPECT_EQ(broken.error().os_error, EPIPE);
    EXPECT_EQ(broken.error().message, "write failed: Broken pipe");
    // /dev/full opens like any file and refuses each write with ENOSPC. The result of write() is
    // not looked at, since the failure need not show until finish(), which has to return false.
    wavetools::writer full = wavetools::writer::create("/dev/full", {});
    const std::vector<std::int16_t> frames(100000);
    full.write(frames.data(), frames.size());
    EXPECT_FALSE(full.finish());
    EXPECT_EQ(full.error().what, fault::write_error);
    EXPECT_EQ(full.error().os_error, ENOSPC);
    EXPECT_EQ(full.error().message, "write failed: No space left on device");
    // Where the output stopped taking bytes, in the header, the frames or the pad byte: that
    // byte of the file, whether the sink took part of a write or none of it.
    struct taking {
        std::size_t room;
        // Takes what still fits and returns that count, so a write can be cut partway and the next
        // one gets 0. With room for 45 bytes, 45 are taken in all, however the writer splits them,
        // and byte 45 is the first refused.
        static long long write(void* me, const void*, std::size_t n)
        {
            auto* t = static_cast<taking*>(me);
            const std::size_t k = std::min(n, t->room);
            t->room -= k;
            errno = k < n ? ENOSPC : 0;
            return static_cast<long long>(k);
        }
    };
    // The rooms end inside the 44-byte header, on either side of its end, about 8192 bytes of data
    // past it (44 + 8192 = 8236), at the last data byte and at the pad byte. The data end at 44 +
    // 52107 = 52151, so with that much room just the pad is refused.
    for (const std::size_t room : {0, 1, 3, 43, 44, 45, 1001, 8235, 8236, 8237, 52150, 52151}) {
        wavetools::writer_options o;
        o.format = wavetools::sample_format::pcm_24;
        o.frames = 17369; // 52107 bytes of data, then a pad byte
        taking sink{room};
        wavetools::writer w = wavetools::writer::create_io({taking::write, nullptr, &sink}, o);
        const std::vector<std::int32_t> samples(17369);
        // Pieces of 997 frames, 2991 bytes each, and a last one of 420. Writing goes on after a
        // failure on purpose: the later calls must not replace the first error or move its offset.
        for (std::size_t done = 0; done < samples.size(); done += 997)
            w.write(samples.data() + done, std::min<std::size_t>(997, samples.size() - done));
        // The whole file is 44 + 52107 + 1 = 52152 bytes. The rooms listed are all smaller, so
        // finish() must return false for each of them.
        EXPECT_EQ(w.finish(), room >= 52152) << room;
        if (room < 52152) {
            EXPECT_EQ(w.error().what, fault::write_error) << room;
            EXPECT_EQ(w.error().offset, room) << room;
            EXPECT_EQ(w.error().os_error, ENOSPC) << room;
        }
    }
    // Has a fault of its own: the empty path is not reported as a file the system could not open.
    const wavetools::writer empty = wavetools::writer::create("", {});
    EXPECT_EQ(empty.error().what, fault::empty_path);
    expect_own_words(empty.error(), "an empty path");
    const wavetools::writer nowhere = wavetools::writer::create("/nonexistent/x.wav", {});
    EXPECT_EQ(nowhere.error().code, errc::open_failed);
    EXPECT_EQ(nowhere.error().os_error, ENOENT);
    EXPECT_EQ(nowhere.error().message,
              "cannot open \"/nonexistent/x.wav\": No such file or directory");

    // Frames past those announced, and short of them.
    wavetools::writer_options three;
    three.frames = 3;
    scratch_dir dir;
    wavetools::writer over = wavetools::writer::create(dir.path("over.wav").c_str(), three);
    // Four frames in a single call, where three were announced. `found` is the total the call
    // would have reached, not the one frame too many.
    EXPECT_FALSE(over.write(frames.data(), 4));
    EXPECT_EQ(over.error().what, fault::frames_over);
    EXPECT_EQ(over.error().found, 4u);
    EXPECT_EQ(over.error().expected, 3u);
    wavetools::writer under = wavetools::writer::create(dir.path("under.wav").c_str(), three);
    // Too few frames cannot be known while writing, so this write succeeds and it is finish() that
    // fails.
    EXPECT_TRUE(under.write(frames.data(), 2));
    EXPECT_FALSE(under.finish());
    EXPECT_EQ(under.error().what, fault::frames_under);
    EXPECT_EQ(under.error().message, "2 frames written, of the 3 announced");
}

namespace
{

// What the callbacks below collect, reached through the `user` pointer. Each question adds one
// entry to kinds, tags and texts, so one index names the same question in all three.
struct c_caller {
    std::vector<int> kinds;
    std::vector<std::string> tags;
    std::vector<std::string> texts;
    std::vector<int> notes;
    // The reply to each question: 1 is yes, 0 is no.
    int answer = 1;
};

int answer_c(void* user, const wt_question* q)
{
    auto* c = static_cast<c_caller*>(user);
    c->kinds.push_back(q->kind);
    // The tag and the text are copied into strings, so the checks made after the open do not rely
    // on how long the question itself lives.
    c->tags.emplace_back(q->tag);
    c->texts.emplace_back(q->text);
    return c->answer;
}

void note_c(void* user, const wt_note* n)
{
    static_cast<c_caller*>(user)->notes.push_back(n->kind);
}

} // namespace

TEST(LibraryErrors, TheCInterfaceAsksAndNotesWithTheFacts)
{
    // A damaged data tag and a byte rate that disagrees, through C: each question with its kind,
    // its facts and its English; the verbose notes in the walk's order; a no declines.
    wav_fixture::format rate;
    rate.byte_rate = 12345;
    wav_fixture::bytes file = wav_fixture::riff_and_fmt(rate);
    wav_fixture::add(file, wav_fixture::chunk("dat4", wav_fixture::pcm16({7, -7})));
    c_caller caller;
    // Zeroed first, so the members not set here are 0. `size` must then be filled in: options with
    // a size of 0 are refused.
    wt_reader_options o{};
    o.size = sizeof o;
    o.on_question = answer_c;
    o.on_note = note_c;
    o.user = &caller;
    o.verbose = 1;
    wt_reader* r = wt_open_memory(file.data(), file.size(), &o);
    // Two yes answers are enough to open a file with both defects.
    ASSERT_EQ(wt_error(r), WT_OK) << wt_error_message(r);
    // The tag's question comes first although the byte rate stands earlier in the file, at byte 28
    // against 36: the rate is asked about after the data chunk has been settled.
    EXPECT_EQ(caller.kinds, (std::vector<int>{WT_QUESTION_DATA_TAG, WT_QUESTION_BYTE_RATE}));
    EXPECT_EQ(caller.tags[0], "dat4");
    EXPECT_EQ(caller.texts[1], "the byte rate is 12345, not 88200 (44100 Hz x 2 bytes a frame): "
                               "read the samples as the fields say?");
    // ASSERT, not EXPECT: the lines below index into the notes and must not run on a shorter list.
    ASSERT_GE(caller.notes.size(), 7u);
    EXPECT_EQ(caller.notes[0], WT_NOTE_RIFF_SIZE);
    EXPECT_EQ(caller.notes[2], WT_NOTE_CHANNELS);
    wt_close(r);
    // Empties the lists and sets the answer back to 1, hence the 0 on the next line. The object
    // stays where it is, so o.user still points to it.
    caller = {};
    caller.answer = 0;
    wt_reader* declined = wt_open_memory(file.data(), file.size(), &o);
    wt_error_facts facts{};
    facts.size = sizeof facts;
    EXPECT_EQ(wt_error_facts_of(declined, &facts), WT_ERROR_QUESTION_DECLINED);
    EXPECT_EQ(facts.fault, WT_FAULT_DAMAGED_DATA_TAG);
    EXPECT_STREQ(facts.tag, "dat4");
    // The first no ends the open: the byte rate is not asked about any more.
    EXPECT_EQ(caller.kinds.size(), 1u);
    wt_close(declined);
}

TEST(LibraryErrors, TheCInterfaceGivesTheSameFactsAndChecksItsArguments)
{
    // One struct serves for the whole test, filled anew by each call. Its size, set once here,
    // tells the library how much of it may be written.
    wt_error_facts facts{};
    facts.size = sizeof facts;

    // Null options are allowed: the error is the missing file, not an argument.
    wt_reader* missing = wt_open("/nonexistent/x.wav", nullptr);
    EXPECT_EQ(wt_error_facts_of(missing, &facts), WT_ERROR_OPEN);
    EXPECT_EQ(facts.fault, WT_FAULT_CANNOT_OPEN);
    EXPECT_EQ(facts.os_error, ENOENT);
    EXPECT_STREQ(facts.path, "/nonexistent/x.wav");
    EXPECT_STREQ(facts.message, wt_error_message(missing));
    wt_close(missing);

    const wav_fixture::bytes cut =
        wav_fixture::cut(wav_fixture::wav_file({}, wav_fixture::pcm16({1, 2, 3})), 47);
    wt_reader* short_one = wt_open_memory(cut.data(), cut.size(), nullptr);
    EXPECT_EQ(wt_error_facts_of(short_one, &facts), WT_ERROR_DATA_CUT_SHORT);
    EXPECT_EQ(facts.fault, WT_FAULT_DATA_CUT_SHORT);
    EXPECT_EQ(facts.frame, 1u);
    EXPECT_EQ(facts.expected, 3u);
    wt_error_facts small{};
    // One byte short of the struct. The call returns a bad argument about its own parameter, in
    // place of the reader's error, which was data cut short.
    small.size = sizeof small - 1;
    EXPECT_EQ(wt_error_facts_of(short_one, &small), WT_ERROR_BAD_ARGUMENT);
    wt_close(short_one);

    // Null arguments and structs too small are bad arguments, each said as such.
    wt_reader* no_path = wt_open(nullptr, nullptr);
    EXPECT_EQ(wt_error(no_path), WT_ERROR_BAD_ARGUMENT);
    wt_close(no_path);
    wt_reader* no_memory = wt_open_memory(nullptr, 10, nullptr);
    EXPECT_EQ(wt_error(no_memory), WT_ERROR_BAD_ARGUMENT);
    wt_close(no_memory);
    // Its size of 0 is the fault here. The path does not exist either, so the answer also shows
    // that the options are checked before the file is opened.
    wt_reader_options zero{};
    wt_reader* unsized = wt_open("/nonexistent/x.wav", &zero);
    EXPECT_EQ(wt_error_facts_of(unsized, &facts), WT_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(facts.fault, WT_FAULT_STRUCT_TOO_SMALL);
    EXPECT_EQ(facts.expected, sizeof zero);
    wt_close(unsized);
    wt_io io{};
    io.size = sizeof io - 1;
    wt_reader* small_io = wt_open_io(&io, nullptr);
    EXPECT_EQ(wt_error(small_io), WT_ERROR_BAD_ARGUMENT);
    wt_close(small_io);

    struct c_writer_case {
        const char* what;
        wt_writer_options options;
        int fault;
        unsigned long long found;
    };
    // Filled by position, so the values follow the order of the struct's members, float_scale
    // last. Each case below copies it and changes one member, which leaves a single thing to
    // refuse.
    const wt_writer_options good{
        sizeof(wt_writer_options), 1, 8000, WT_WRITE_PCM_16, 0, 0, 0, 0, 0, nullptr, nullptr,
        WT_FLOAT_SYMMETRIC};
    wt_writer_options channels = good;
    channels.channels = 70000;
    wt_writer_options rate = good;
    rate.rate = 0;
    wt_writer_options format = good;
    format.format = 99;
    wt_writer_options unsized_options = good;
    unsized_options.size = 0;
    wt_writer_options scale = good;
    scale.float_scale = 2;
    // The struct of the version before float_scale, one byte short of it.
    wt_writer_options short_of_scale = good;
    // The smallest size accepted is the offset of float_scale, where the older struct ends. One
    // byte less is refused, and `found` gives back the size that was passed.
    short_of_scale.size = offsetof(wt_writer_options, float_scale) - 1;
    const c_writer_case cases[] = {
        {"float scale 2", scale, WT_FAULT_BAD_FLOAT_SCALE, 2},
        {"a size short of the older struct", short_of_scale, WT_FAULT_STRUCT_TOO_SMALL,
         offsetof(wt_writer_options, float_scale) - 1},
        {"70000 channels", channels, WT_FAULT_BAD_CHANNELS, 70000},
        {"a rate of 0", rate, WT_FAULT_BAD_RATE, 0},
        {"format 99", format, WT_FAULT_BAD_FORMAT, 99},
        {"a size of 0", unsized_options, WT_FAULT_STRUCT_TOO_SMALL, 0},
    };
    scratch_dir dir;
    const std::string path = dir.path("c.wav").string();
    for (const c_writer_case& c : cases) {
        wt_writer* w = wt_writer_open(path.c_str(), &c.options);
        EXPECT_EQ(wt_writer_error_facts_of(w, &facts), WT_ERROR_BAD_ARGUMENT) << c.what;
        EXPECT_EQ(facts.fault, c.fault) << c.what;
        EXPECT_EQ(facts.found, c.found) << c.what;
        // Closing reports the error again: a writer that never opened cannot be closed with WT_OK.
        EXPECT_EQ(wt_writer_close(w), WT_ERROR_BAD_ARGUMENT) << c.what;
    }
    wt_writer* no_options = wt_writer_open(path.c_str(), nullptr);
    EXPECT_EQ(wt_writer_error_facts_of(no_options, &facts), WT_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(facts.fault, WT_FAULT_NULL_ARGUMENT);
    wt_writer_abandon(no_options);
    // The loop's writers used this same path, so the check covers them too: refused options must
    // leave no file behind.
    EXPECT_NE(access(path.c_str(), F_OK), 0); // nothing was written

    // The struct of the version before float_scale is taken, its floats symmetric.
    wt_writer_options older = good;
    older.size = offsetof(wt_writer_options, float_scale);
    // A value that would be refused if it were read, as 2 is above. The WT_OK below thus shows
    // that the library stops at the size given.
    older.float_scale = 99; // past its size: not read
    wt_writer* old_size = wt_writer_open(path.c_str(), &older);
    const double low = -1.0; // -32767 symmetric (01 80), where full scale writes -32768
    EXPECT_EQ(wt_writef_double(old_size, &low, 1), WT_OK);
    EXPECT_EQ(wt_writer_close(old_size), WT_OK);
    const std::vector<unsigned char> written = read_bytes(path);
    // One mono frame of 16 bits is the last thing in the file: its 2 bytes need no pad. -32767 is
    // 0x8001, low byte first.
    EXPECT_EQ(std::vector<unsigned char>(written.end() - 2, written.end()),
              (std::vector<unsigned char>{0x01, 0x80}));
    // Without this the file just written would still be there, and the last check of the test
    // could not tell whether abandon removes its own.
    std::filesystem::remove(path);

    // The writer's known frame count and abandon, in C too.
    wt_writer_options announced = good;
    announced.has_frames = 1;
    announced.frames = 2;
    wt_writer* w = wt_writer_open(path.c_str(), &announced);
    const std::int16_t two[2] = {5, -5};
    EXPECT_EQ(wt_writef_short(w, two, 2), WT_OK);
    // The two frames announced are already in, so a single one more is over. The facts must then
    // still name this fault when asked for separately.
    EXPECT_EQ(wt_writef_short(w, two, 1), WT_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(wt_writer_error_facts_of(w, &facts), WT_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(facts.fault, WT_FAULT_FRAMES_OVER);
    // Gives up the output instead of finishing it: the two good frames go with it, and no file is
    // left at the path.
    wt_writer_abandon(w);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}
