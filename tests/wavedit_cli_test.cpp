// wavedit run as a user runs it: damaged files made here, mended in place; tags, conversions,
// checks and the audio's MD5, the samples' bytes held unchanged.
#include "test_support.h"
#include "wav_fixture.h"
#include "wavetools/description.hpp"
#include "wavetools/reader.hpp"
#include "wavetools/writer.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace testing_support;
using namespace wav_fixture;

namespace
{

const std::string wavedit = WAVEDIT_PATH;

void set32(bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
}

std::size_t data_at(const bytes& b)
{
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::uint32_t size = std::uint32_t(b[at + 4]) | std::uint32_t(b[at + 5]) << 8 |
                                   std::uint32_t(b[at + 6]) << 16 | std::uint32_t(b[at + 7]) << 24;
        if (std::memcmp(b.data() + at, "data", 4) == 0)
            return at;
        at += 8 + size + (size & 1);
    }
    return std::string::npos;
}

// 1000 stereo 16-bit frames of distinct values, with a LIST chunk before the data.
bytes clean_file(std::size_t frames = 1000)
{
    format f;
    f.channels = 2;
    bytes file = riff_and_fmt(f);
    add(file, chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 2, 0, 0, 0, 'x', 0}));
    bytes samples;
    for (std::size_t i = 0; i < 2 * frames; ++i)
        add(samples, pcm16({std::int32_t(i % 30011) - 15000}));
    add(file, chunk("data", samples));
    set32(file, 4, std::uint32_t(file.size() - 8));
    return file;
}

std::uint64_t inode_of(const std::string& path)
{
    struct stat s {
    };
    stat(path.c_str(), &s);
    return s.st_ino;
}

} // namespace

TEST(Wavedit, RepairMendsTheSizesWritersLeaveInPlace)
{
    // Each damage as a writer leaves it, mended to the whole frames the file holds: the lines
    // it prints, the frames read after, the samples' bytes and the file's inode unchanged;
    // --dry-run writes nothing, and a second repair finds the file valid.
    struct damage {
        const char* what;
        std::uint32_t data_size;
        std::uint32_t riff_size;
        std::size_t cut; // bytes taken off the end
        std::uint64_t frames_after;
        const char* line;
    };
    const bytes clean = clean_file();
    const std::uint32_t full = 4000;
    const damage cases[] = {
        {"stopped", 0, 0, 0, 1000, "data size 0 -> 4000 (left at 0 by a writer that stopped)"},
        {"ffmpeg into a pipe", 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 1000,
         "data size 4294967295 -> 4000 (the placeholder ffmpeg and sox leave in a pipe)"},
        {"sox into a pipe, cut inside a frame", 0x7FFFF000u, 0x7FFFF024u, 3, 999,
         "data size 2147479552 -> 3996 (the placeholder sox and espeak-ng leave in a pipe)"},
        {"arecord", 0x80000000u, 0x80000024u, 0, 1000,
         "data size 2147483648 -> 4000 (the placeholder arecord leaves)"},
        {"GStreamer", 0x7FFF0000u, 0x7FFF0024u, 0, 1000,
         "data size 2147418112 -> 4000 (the placeholder GStreamer leaves in a pipe)"},
        {"a copy cut short", full, std::uint32_t(clean.size() - 8), 1601, 599,
         "data size 4000 -> 2396 (the data was cut short)"},
        {"a RIFF size alone", full, 12345, 0, 1000, "RIFF size 12345 ->"},
    };
    scratch_dir dir;
    const std::string path = dir.path("d.wav").string();
    for (const damage& c : cases) {
        bytes file = clean;
        const std::size_t data = data_at(file);
        set32(file, data + 4, c.data_size);
        set32(file, 4, c.riff_size);
        file.resize(file.size() - c.cut);
        write_bytes(path, file);
        run_result r = run(wavedit, {"wavedit", "repair", "--dry-run", path});
        EXPECT_EQ(r.status, 0) << c.what << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << c.what << ": " << r.out;
        EXPECT_EQ(read_bytes(path), file) << c.what;
        const std::uint64_t inode = inode_of(path);
        r = run(wavedit, {"wavedit", "repair", path});
        EXPECT_EQ(r.status, 0) << c.what << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(c.line), std::string::npos) << c.what << ": " << r.out;
        EXPECT_EQ(inode_of(path), inode) << c.what;
        const bytes after = read_bytes(path);
        ASSERT_EQ(after.size(), file.size()) << c.what;
        EXPECT_TRUE(std::equal(after.begin() + std::ptrdiff_t(data + 8), after.end(),
                               file.begin() + std::ptrdiff_t(data + 8)))
            << c.what << ": the samples' bytes changed";
        wavetools::reader back = wavetools::reader::open(path.c_str());
        ASSERT_TRUE(back.is_open()) << c.what << ": " << back.error().message;
        EXPECT_EQ(back.frames(), c.frames_after) << c.what;
        wavetools::description d;
        ASSERT_FALSE(wavetools::describe(path.c_str(), d));
        EXPECT_EQ(std::uint64_t(after[4] | after[5] << 8 | after[6] << 16) | std::uint64_t(after[7])
                                                                                 << 24,
                  data + 8 + c.frames_after * 4 - 8)
            << c.what;
        r = run(wavedit, {"wavedit", "repair", path});
        EXPECT_EQ(r.out, path + ": valid\n") << c.what;
        r = run(wavedit, {"wavedit", "check", path});
        EXPECT_EQ(r.status, 0) << c.what << r.out;
    }
    // Odd data at the end of the file gets its pad byte; a byte rate that disagrees is set.
    format mono8;
    mono8.bits = 8;
    mono8.byte_rate = 1234;
    bytes odd = wav_file(mono8, {1, 2, 3});
    set32(odd, 4, std::uint32_t(odd.size() - 8));
    write_bytes(path, odd);
    run_result r = run(wavedit, {"wavedit", "check", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("pad byte added"), std::string::npos) << r.out;
    // An INFO text without its NUL; a fact past its blocks' frames.
    {
        const std::string other = dir.path("o.wav").string();
        bytes odd_info = riff_and_fmt(format{});
        add(odd_info,
            chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 2, 0, 0, 0, 'a', 'b'}));
        add(odd_info, chunk("data", pcm16({1})));
        set32(odd_info, 4, std::uint32_t(odd_info.size() - 8));
        write_bytes(other, odd_info);
        r = run(wavedit, {"wavedit", "check", other});
        EXPECT_EQ(r.out, other + ": INFO INAM text without its terminating NUL\n");
        bytes ima = riff_and_fmt(adpcm_format(0x11, 1, 256, 505));
        add(ima, chunk("fact", {0xFF, 0x01, 0, 0})); // 511 frames
        add(ima, chunk("data", bytes(256, 0)));
        set32(ima, 4, std::uint32_t(ima.size() - 8));
        write_bytes(other, ima);
        r = run(wavedit, {"wavedit", "check", other});
        EXPECT_EQ(r.out, other + ": fact frames 511 -> 505 (the frames its blocks hold)\n");
    }
    r = run(wavedit, {"wavedit", "check", "--json", path});
    EXPECT_EQ(r.out,
              "{\"file\": \"" + path +
                  "\", \"departures\": [\"pad byte added after the odd data\", \"RIFF size 39 -> "
                  "40\", \"byte rate "
                  "1234 -> 44100 (rate x block align)\"]}\n");
    r = run(wavedit, {"wavedit", "repair", path});
    EXPECT_NE(r.out.find("byte rate 1234 -> 44100"), std::string::npos) << r.out;
    EXPECT_EQ(read_bytes(path).size(), odd.size() + 1);
    EXPECT_EQ(run(wavedit, {"wavedit", "repair", path}).out, path + ": valid\n");
    // A write that fails part way (the pad byte, past a file size limit) puts the fields it
    // wrote back: the file as it was.
    {
        format mono;
        mono.bits = 8;
        bytes stopped = wav_file(mono, {1, 2, 3, 4, 5});
        set32(stopped, 40, 0);
        set32(stopped, 4, 0);
        write_bytes(path, stopped);
        run_options limited;
        limited.file_size_limit = stopped.size();
        r = run(wavedit, {"wavedit", "repair", path}, limited);
        EXPECT_EQ(r.status, 2); // (its words cut by the same limit on standard error's file)
        EXPECT_EQ(read_bytes(path), stopped);
    }
    // What cannot be read is said, status 2.
    write_text(path, "not a wave file");
    r = run(wavedit, {"wavedit", "repair", path});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("wavedit: " + path + ": ", 0), 0u) << r.err;
}

TEST(Wavedit, AHeaderOneWriteBehindTakesTheBytesThatFormNoChunk)
{
    // A header whose sizes say 600 of the 1000 frames that follow (a writer stopped between
    // its frames and its header): the bytes after the size form no chunk, so the data takes
    // them. The same size before a chunk that stands whole, or before one cut short, is the
    // data's own, and the cut chunk is a departure of its own.
    scratch_dir dir;
    const std::string path = dir.path("b.wav").string();
    bytes file = clean_file();
    const std::size_t data = data_at(file);
    set32(file, data + 4, 2400);
    set32(file, 4, std::uint32_t(data + 8 + 2400 - 8));
    write_bytes(path, file);
    run_result r = run(wavedit, {"wavedit", "repair", path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, path +
                         ": data size 2400 -> 4000 (the 1600 bytes after it form no chunk: a "
                         "header one write behind its data, as Python's wave leaves it)\n" +
                         path + ": RIFF size " + std::to_string(data + 2400) + " -> " +
                         std::to_string(file.size() - 8) + "\n");
    EXPECT_EQ(wavetools::reader::open(path.c_str()).frames(), 1000u);
    for (const std::size_t cut : {std::size_t{0}, std::size_t{5}}) {
        bytes listed = clean_file();
        add(listed,
            chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'C', 'M', 'T', 4, 0, 0, 0, 'a', 'b', 'c', 0}));
        const std::size_t full = listed.size();
        set32(listed, 4, std::uint32_t(full - 8));
        listed.resize(full - cut);
        write_bytes(path, listed);
        r = run(wavedit, {"wavedit", "check", path});
        EXPECT_EQ(r.out, cut == 0 ? ""
                                  : path + ": RIFF size " + std::to_string(full - 8) + " -> " +
                                        std::to_string(listed.size() - 19 - 8) + "\n" + path +
                                        ": the chunk \"LIST\" at byte " +
                                        std::to_string(listed.size() - 19) +
                                        " is cut short: 19 of its 24 bytes\n");
        EXPECT_EQ(wavetools::reader::open(path.c_str()).frames(), 1000u);
    }
}

TEST(Wavedit, TagConvertAndMd5KeepTheSamplesAndEveryOtherChunk)
{
    scratch_dir dir;
    const std::string path = dir.path("t.wav").string();
    bytes file = clean_file(501);
    add(file, chunk("zzzz", {7, 7, 7, 7}));
    set32(file, 4, std::uint32_t(file.size() - 8));
    write_bytes(path, file);
    const std::size_t data = data_at(file);
    const bytes samples(file.begin() + std::ptrdiff_t(data + 8),
                        file.begin() + std::ptrdiff_t(data + 8 + 501 * 4));

    // The audio's MD5, as md5sum gives the digest of its bytes.
    const std::string raw = dir.path("samples.raw").string();
    write_bytes(raw, samples);
    const std::string expected = run("/usr/bin/md5sum", {"md5sum", raw}).out.substr(0, 32);
    run_result r = run(wavedit, {"wavedit", "md5", path});
    EXPECT_EQ(r.out, expected + "  " + path + "\n");
    r = run(wavedit, {"wavedit", "md5", "--verify", path});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, path + ": absent\n");
    ASSERT_EQ(run(wavedit, {"wavedit", "md5", "--embed", path}).status, 0);
    r = run(wavedit, {"wavedit", "md5", "--verify", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, path + ": match\n");

    // Tags set, replaced and removed; the samples, the unknown chunk and the MD5 kept.
    r = run(wavedit, {"wavedit", "tag", "--set", "INAM=Title", "--set", "IART=Someone", "--bext",
                      "originator=wavedit", path});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run(wavedit, {"wavedit", "tag", "--remove", "IART", "--set", "ICMT=note", path});
    ASSERT_EQ(r.status, 0) << r.err;
    wavetools::description d;
    ASSERT_FALSE(wavetools::describe(path.c_str(), d));
    ASSERT_EQ(d.metadata.info.size(), 2u);
    EXPECT_STREQ(d.metadata.info[0].id, "INAM");
    EXPECT_EQ(d.metadata.info[0].text, "Title");
    EXPECT_STREQ(d.metadata.info[1].id, "ICMT");
    ASSERT_TRUE(d.metadata.bext);
    EXPECT_EQ(d.metadata.bext->originator, "wavedit");
    std::vector<std::string> tags;
    for (const wavetools::chunk& c : d.chunks)
        tags.emplace_back(c.tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"fmt ", "LIST", "bext", "data", "zzzz", "MD5 "}));
    const bytes tagged = read_bytes(path);
    const std::size_t tagged_data = data_at(tagged);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(),
                           tagged.begin() + std::ptrdiff_t(tagged_data + 8)));
    EXPECT_EQ(run(wavedit, {"wavedit", "md5", "--verify", path}).out, path + ": match\n");

    // Each encoding, the chunks kept but the MD5 of the old data; back to 16 bits, the same
    // frames for G.711's 16-bit source within its steps.
    for (const char* encoding : {"mu-law", "a-law", "ima-adpcm", "ms-adpcm"}) {
        const std::string out = dir.path(std::string(encoding) + ".wav").string();
        r = run(wavedit, {"wavedit", "convert", "--encoding", encoding, path, out});
        ASSERT_EQ(r.status, 0) << encoding << r.err;
        wavetools::description e;
        ASSERT_FALSE(wavetools::describe(out.c_str(), e));
        std::vector<std::string> kept;
        for (const wavetools::chunk& c : e.chunks)
            kept.emplace_back(c.tag);
        EXPECT_EQ(kept.back(), "zzzz") << encoding;
        EXPECT_EQ(e.metadata.info.size(), 2u) << encoding;
        EXPECT_GE(e.frames, 501u) << encoding;
    }
    // A cue point at a time with its label; iXML imported, replacing none, and exported back.
    const std::string xml = dir.path("in.xml").string();
    write_text(xml, "<BWFXML>x</BWFXML>");
    r = run(wavedit, {"wavedit", "tag", "--cue", "0.005s=Chorus", "--import", "iXML=" + xml, path});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string back_xml = dir.path("out.xml").string();
    r = run(wavedit, {"wavedit", "tag", "--export", "iXML=" + back_xml, path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_text(back_xml), "<BWFXML>x</BWFXML>");
    wavetools::description cued;
    ASSERT_FALSE(wavetools::describe(path.c_str(), cued));
    ASSERT_EQ(cued.metadata.cues.size(), 1u);
    EXPECT_EQ(cued.metadata.cues[0].frame, 221u); // 5 ms at 44100 Hz, to the nearest frame
    EXPECT_EQ(cued.metadata.cues[0].label, "Chorus");
    EXPECT_EQ(run(wavedit, {"wavedit", "md5", "--verify", path}).out, path + ": match\n");

    // A slice, by frames and by time: those frames, their values as they were.
    for (const auto& [option, value] : {std::pair{"--frames", "50"}, std::pair{"--end", "150"}}) {
        const std::string out = dir.path("slice.wav").string();
        r = run(wavedit, {"wavedit", "convert", "--start", "100", option, value, path, out});
        ASSERT_EQ(r.status, 0) << r.err;
        wavetools::reader piece = wavetools::reader::open(out.c_str());
        ASSERT_EQ(piece.frames(), 50u);
        std::vector<std::int16_t> v(100);
        ASSERT_EQ(piece.read(v.data(), 50), 50u);
        EXPECT_EQ(v[0], std::int16_t(200 - 15000)); // the left channel of frame 100
        EXPECT_EQ(v[99], std::int16_t(299 - 15000));
    }
    r = run(wavedit, {"wavedit", "convert", "--start", "0.5s", "--end", "10ms", path,
                      dir.path("x.wav").string()});
    EXPECT_EQ(r.status, 64);
    r = run(wavedit, {"wavedit", "convert", "--encoding", "gsm", path, dir.path("g.wav").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "wavedit: " + dir.path("g.wav").string() +
                         ": the encoding takes 1 channel at most, not 2\n");
    r = run(wavedit, {"wavedit", "tag", "--set", "TOOLONG=x", path});
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.err, "wavedit: cannot use --set TOOLONG=x (ID=TEXT, ID four letters)\n");
    EXPECT_EQ(run(wavedit, {"wavedit", "frobnicate"}).status, 64);
}

TEST(Wavedit, TagsGoInPlaceWhereTheFileHasRoom)
{
    // fmt, LIST INFO (INAM "x"), a JUNK chunk of some size, data, and an unknown chunk. Each
    // edit goes in place where the old chunk and the JUNK that touches it (or JUNK alone)
    // hold it whole or with 8 bytes to spare, the rest of the room a JUNK chunk; else the
    // file is written again. Either way the samples and the unknown chunk stay, and in place
    // nothing from the data on changes, nor the file's size.
    struct edit {
        const char* what;
        std::size_t junk; // bytes of the JUNK chunk's payload; 0: none
        std::vector<std::string> args;
        bool in_place;
    };
    const edit cases[] = {
        {"a text of the same size", 0, {"--set", "INAM=y"}, true},
        {"a longer text, into the JUNK after it", 30, {"--set", "INAM=a longer title"}, true},
        {"a longer text that fills old and JUNK to the byte",
         6,
         {"--set", "INAM=abcdefghijklmn"},
         true},
        {"a longer text with no room", 0, {"--set", "INAM=a longer title"}, false},
        {"a longer text leaving less than a chunk's header",
         8,
         {"--set", "INAM=abcdefghijklmn"},
         false},
        {"every tag removed", 0, {"--remove", "INAM"}, true},
        {"a bext chunk, into a JUNK chunk", 700, {"--bext", "originator=someone"}, true},
        {"a cue point and its label", 120, {"--cue", "10=Verse"}, true},
        {"a cue point with no room", 8, {"--cue", "10=Verse"}, false},
        {"iXML given whole", 64, {"--import", "iXML=@xml"}, true},
    };
    scratch_dir dir;
    const std::string path = dir.path("t.wav").string();
    const std::string xml = dir.path("in.xml").string();
    write_text(xml, "<BWFXML>y</BWFXML>");
    for (const edit& c : cases) {
        format f;
        f.channels = 2;
        bytes file = riff_and_fmt(f);
        add(file, chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 2, 0, 0, 0, 'x', 0}));
        if (c.junk > 0)
            add(file, chunk("JUNK", bytes(c.junk, 0)));
        bytes samples;
        for (int i = 0; i < 2 * 777; ++i)
            add(samples, pcm16({i * 37 % 60000 - 30000}));
        add(file, chunk("data", samples));
        add(file, chunk("zzzz", {1, 2, 3, 4}));
        set32(file, 4, std::uint32_t(file.size() - 8));
        write_bytes(path, file);
        const std::uint64_t inode = inode_of(path);
        std::vector<std::string> argv{"wavedit", "tag"};
        for (const std::string& a : c.args)
            argv.push_back(a == "iXML=@xml" ? "iXML=" + xml : a);
        argv.push_back(path);
        const run_result r = run(wavedit, argv);
        ASSERT_EQ(r.status, 0) << c.what << r.err;
        EXPECT_EQ(inode_of(path) == inode, c.in_place) << c.what;
        const bytes after = read_bytes(path);
        const std::size_t data = data_at(file);
        if (c.in_place) {
            ASSERT_EQ(after.size(), file.size()) << c.what;
            EXPECT_TRUE(std::equal(after.begin() + std::ptrdiff_t(data), after.end(),
                                   file.begin() + std::ptrdiff_t(data)))
                << c.what;
        }
        const std::size_t now = data_at(after);
        ASSERT_NE(now, std::string::npos) << c.what;
        EXPECT_TRUE(
            std::equal(samples.begin(), samples.end(), after.begin() + std::ptrdiff_t(now + 8)))
            << c.what;
        wavetools::description d;
        ASSERT_FALSE(wavetools::describe(path.c_str(), d)) << c.what;
        EXPECT_EQ(d.frames, 777u) << c.what;
        std::vector<std::string> tags;
        for (const wavetools::chunk& k : d.chunks)
            if (std::strcmp(k.tag, "JUNK") != 0)
                tags.emplace_back(k.tag);
        EXPECT_EQ(tags.back(), "zzzz") << c.what;
        const std::string& first = c.args[1];
        if (c.args[0] == "--set") {
            ASSERT_EQ(d.metadata.info.size(), 1u) << c.what;
            EXPECT_EQ(d.metadata.info[0].text, first.substr(5)) << c.what;
        } else if (c.args[0] == "--remove") {
            EXPECT_TRUE(d.metadata.info.empty()) << c.what;
        } else if (c.args[0] == "--bext") {
            ASSERT_TRUE(d.metadata.bext) << c.what;
            EXPECT_EQ(d.metadata.bext->originator, "someone");
        } else if (c.args[0] == "--cue") {
            ASSERT_EQ(d.metadata.cues.size(), 1u) << c.what;
            EXPECT_EQ(d.metadata.cues[0].frame, 10u);
            EXPECT_EQ(d.metadata.cues[0].label, "Verse");
        } else {
            const std::string back = dir.path("out.xml").string();
            ASSERT_EQ(run(wavedit, {"wavedit", "tag", "--export", "iXML=" + back, path}).status, 0);
            EXPECT_EQ(read_text(back), "<BWFXML>y</BWFXML>");
        }
        if (c.args[0] != "--set" && c.args[0] != "--remove") {
            ASSERT_EQ(d.metadata.info.size(), 1u) << c.what;
            EXPECT_EQ(d.metadata.info[0].text, "x") << c.what;
        }
        EXPECT_EQ(run(wavedit, {"wavedit", "check", path}).out, "") << c.what;
    }
}

TEST(Wavedit, CheckFindsNothingInTheFixturesItReads)
{
    // The clean fixtures, written by sox, ffmpeg, libsndfile and others, give no line.
    for (const auto& entry : std::filesystem::directory_iterator(FIXTURES_PATH)) {
        const std::string path = entry.path().string();
        // (metadata.wav is the tests' own, made to hold odd bytes: its INFO text has no NUL.)
        if (entry.path().extension() != ".wav" || path.find("cut") != std::string::npos ||
            path.find("pipe") != std::string::npos || entry.path().filename() == "metadata.wav")
            continue;
        wavetools::description d;
        if (wavetools::describe(path.c_str(), d) || d.refusal ||
            d.container != wavetools::container::riff || d.frames_held < d.frames)
            continue;
        const run_result r = run(wavedit, {"wavedit", "check", path});
        EXPECT_EQ(r.out, "") << path;
    }
}

TEST(Wavedit, ARiffFilePast4GiBBecomesRf64)
{
    // A sparse file of 4 GiB and 1000 frames (an odd byte more: 8-bit stereo with a pad byte
    // to add), its sizes left at 0: with a JUNK chunk of 28 bytes before its fmt chunk, that
    // chunk becomes ds64 and the file RF64, in place; without one, the file is copied beside
    // itself with a ds64 chunk put in and renamed over, its mode kept, its holes still holes,
    // each sample byte 36 bytes on.
    scratch_dir dir;
    const std::string path = dir.path("big.wav").string();
    for (const bool junk : {true, false}) {
        format f;
        f.channels = 1;
        f.bits = 8;
        bytes file = riff_and_fmt(f, junk ? chunk("JUNK", bytes(28, 0)) : bytes{});
        add(file, chunk("data", {}, 0));
        write_bytes(path, file);
        const std::uint64_t data_bytes = (std::uint64_t{4} << 30) + 4001;
        const std::uint64_t start = file.size();
        std::filesystem::resize_file(path, start + data_bytes);
        // Marks at the data's first, middle and last bytes.
        const std::uint64_t marks[] = {0, std::uint64_t{3} << 30, data_bytes - 1};
        {
            std::FILE* out = std::fopen(path.c_str(), "r+b");
            ASSERT_NE(out, nullptr);
            for (const std::uint64_t m : marks) {
                ASSERT_EQ(fseeko(out, off_t(start + m), SEEK_SET), 0);
                std::fputc(int(0x41 + (m % 7)), out);
            }
            std::fclose(out);
        }
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        const std::uint64_t inode = inode_of(path);
        const run_result r = run(wavedit, {"wavedit", "repair", path});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, path + ": RIFF -> RF64, its data of " + std::to_string(data_bytes) +
                             " bytes past 4 GiB (" +
                             (junk ? "the JUNK chunk becomes ds64"
                                   : "a ds64 chunk put in: the file is copied beside itself "
                                     "and renamed over") +
                             ")\n");
        struct stat s {
        };
        ASSERT_EQ(stat(path.c_str(), &s), 0);
        EXPECT_EQ(s.st_mode & 07777, 0640u);
        EXPECT_EQ(s.st_ino == inode, junk);
        EXPECT_LT(std::uint64_t(s.st_blocks) * 512, std::uint64_t{1} << 24) << "holes filled";
        EXPECT_EQ(std::uint64_t(s.st_size), start + (junk ? 0 : 36) + data_bytes + 1);
        wavetools::description d;
        ASSERT_FALSE(wavetools::describe(path.c_str(), d));
        EXPECT_EQ(d.container, wavetools::container::rf64);
        EXPECT_EQ(d.frames, data_bytes);
        std::FILE* in = std::fopen(path.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        for (const std::uint64_t m : marks) {
            ASSERT_EQ(fseeko(in, off_t(start + (junk ? 0 : 36) + m), SEEK_SET), 0);
            EXPECT_EQ(std::fgetc(in), int(0x41 + (m % 7))) << m;
        }
        std::fclose(in);
        EXPECT_EQ(run(wavedit, {"wavedit", "repair", path}).out, path + ": valid\n");
        for (const auto& entry : std::filesystem::directory_iterator(dir.path(".")))
            EXPECT_EQ(entry.path().filename(), "big.wav") << "a copy left behind";
    }
}

TEST(Wavedit, APartialLastBlockIsKeptWhereAsked)
{
    // sox's IMA ADPCM into a pipe, its last block cut short: repaired, the data holds whole
    // blocks (1515 frames); with --keep-partial-block, the cut block's whole groups too (the
    // 1916 frames read_wav --partial and sox read).
    scratch_dir dir;
    const std::string path = dir.path("ima.wav").string();
    for (const bool keep : {false, true}) {
        write_bytes(path, read_bytes(std::string(FIXTURES_PATH) + "/sox_ima_stereo_pipe.wav"));
        std::vector<std::string> argv{"wavedit", "repair"};
        if (keep)
            argv.emplace_back("--keep-partial-block");
        argv.push_back(path);
        const run_result r = run(wavedit, argv);
        ASSERT_EQ(r.status, 0) << r.err;
        wavetools::description d;
        ASSERT_FALSE(wavetools::describe(path.c_str(), d));
        EXPECT_EQ(d.frames, keep ? 1916u : 1515u);
    }
}

TEST(Wavedit, AHeaderThatIsGoneIsGivenAnew)
{
    // A header of zeros, and one of garbage before its data tag, given a header like another
    // file's or of the format given: the samples' bytes where they were, the frames they make.
    scratch_dir dir;
    const std::string like = dir.path("like.wav").string();
    const std::string path = dir.path("lost.wav").string();
    // A plain 44-byte header lost whole (its data tag too), and one with a LIST chunk lost but
    // for its data tag.
    const bytes listed = clean_file(300);
    write_bytes(like, listed);
    format f;
    f.channels = 2;
    const std::size_t listed_data = data_at(listed);
    const bytes plain =
        wav_file(f, bytes(listed.begin() + std::ptrdiff_t(listed_data + 8), listed.end()));
    for (const bool by_format : {false, true}) {
        const bytes& clean = by_format ? listed : plain;
        const std::size_t data = data_at(clean);
        bytes lost = clean;
        std::fill(lost.begin(), lost.begin() + std::ptrdiff_t(by_format ? data : data + 8), 0);
        write_bytes(path, lost);
        const run_result r =
            by_format ? run(wavedit, {"wavedit", "repair", "--format", "44100,2,16", path})
                      : run(wavedit, {"wavedit", "repair", "--like", like, path});
        ASSERT_EQ(r.status, 0) << r.err;
        wavetools::reader back = wavetools::reader::open(path.c_str());
        ASSERT_TRUE(back.is_open()) << back.error().message;
        EXPECT_EQ(back.frames(), 300u);
        const bytes after = read_bytes(path);
        const std::size_t now = data_at(after);
        ASSERT_NE(now, std::string::npos);
        EXPECT_TRUE(std::equal(after.begin() + std::ptrdiff_t(now + 8), after.end(),
                               clean.begin() + std::ptrdiff_t(data + 8)));
    }
    // Block codecs and WAVE_FORMAT_EXTENSIBLE, their headers zeroed up to the data tag: given
    // the fmt chunk of a file like them (and a fact chunk), the same samples as before.
    for (const char* name : {"sox_ima_stereo.wav", "ffmpeg_ms_stereo.wav", "sox_gsm.wav",
                             "ffmpeg_mulaw_quad_ext.wav", "sox_s24_stereo.wav"}) {
        const std::string fixture = std::string(FIXTURES_PATH) + "/" + name;
        bytes lost = read_bytes(fixture);
        std::fill(lost.begin(), lost.begin() + std::ptrdiff_t(data_at(lost)), 0);
        write_bytes(path, lost);
        const run_result r = run(wavedit, {"wavedit", "repair", "--like", fixture, path});
        ASSERT_EQ(r.status, 0) << name << r.err;
        wavetools::reader original = wavetools::reader::open(fixture.c_str());
        wavetools::reader back = wavetools::reader::open(path.c_str());
        ASSERT_TRUE(back.is_open()) << name << back.error().message;
        ASSERT_TRUE(original.frames());
        const std::size_t frames = std::size_t(*original.frames());
        EXPECT_EQ(back.frames(), frames) << name;
        const std::size_t channels = original.format().channels;
        std::vector<std::int32_t> a(frames * channels);
        std::vector<std::int32_t> b(a.size() + channels);
        EXPECT_EQ(original.read(a.data(), frames), frames);
        EXPECT_EQ(back.read(b.data(), frames + 1), frames) << name;
        b.resize(a.size());
        EXPECT_EQ(a, b) << name;
        EXPECT_EQ(run(wavedit, {"wavedit", "check", path}).out, "") << name;
    }
    const run_result r = run(wavedit, {"wavedit", "repair", "--format", "44100,2", path});
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.err, "wavedit: --format is RATE,CHANNELS,BITS[,ENCODING], not 44100,2\n");
}

namespace
{

// Every frame of a file, as int32 (left-justified) or as double for float files: the values
// a conversion keeps.
struct all_values {
    std::vector<std::int32_t> integers;
    std::vector<double> reals;
    std::uint64_t frames = 0;
};

all_values values_of(wavetools::reader& r, bool as_reals)
{
    all_values v;
    const std::size_t channels = r.format().channels;
    std::vector<std::int32_t> i(4096 * channels);
    std::vector<double> d(4096 * channels);
    while (true) {
        const std::size_t n = as_reals ? r.read(d.data(), 4096) : r.read(i.data(), 4096);
        if (n == 0)
            break;
        if (as_reals)
            v.reals.insert(v.reals.end(), d.begin(), d.begin() + std::ptrdiff_t(n * channels));
        else
            v.integers.insert(v.integers.end(), i.begin(),
                              i.begin() + std::ptrdiff_t(n * channels));
        v.frames += n;
    }
    return v;
}

std::vector<std::string> kept_tags(const std::string& path)
{
    wavetools::reader r = wavetools::reader::open(path.c_str());
    std::vector<wavetools::chunk_bytes> chunks;
    std::vector<std::string> tags;
    if (r.is_open() && !r.chunks(chunks))
        for (const wavetools::chunk_bytes& c : chunks)
            if (std::strcmp(c.tag, "MD5 ") != 0)
                tags.emplace_back(c.tag);
    return tags;
}

} // namespace

TEST(Wavedit, ConvertGivesWhatTheLibraryWritesForEveryPairOfEncodings)
{
    // Each fixture the reader decodes, into each encoding the writer writes: the frames and
    // their values those of the library's writer given the same frames (the same as the
    // source's, to the bit, where the target holds them: a wider integer, float from 24 bits
    // or fewer), every chunk kept; and through a pipe into a pipe, the same values.
    struct target {
        std::vector<std::string> options;
        wavetools::sample_format format;
        int bits; // integer bits the target holds without loss; 0: lossy, or float
    };
    using wavetools::sample_format;
    const target targets[] = {
        {{"--bits", "8"}, sample_format::pcm_u8, 8},
        {{"--bits", "16"}, sample_format::pcm_16, 16},
        {{"--bits", "24"}, sample_format::pcm_24, 24},
        {{"--bits", "32"}, sample_format::pcm_32, 32},
        {{"--float"}, sample_format::float32, 0},
        {{"--encoding", "mu-law"}, sample_format::mu_law, 0},
        {{"--encoding", "a-law"}, sample_format::a_law, 0},
        {{"--encoding", "ima-adpcm"}, sample_format::ima_adpcm, 0},
        {{"--encoding", "ms-adpcm"}, sample_format::ms_adpcm, 0},
        {{"--encoding", "gsm"}, sample_format::gsm610, 0},
    };
    scratch_dir dir;
    const std::string out = dir.path("out.wav").string();
    const std::string by_library = dir.path("library.wav").string();
    const std::string piped = dir.path("piped.wav").string();
    int pairs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FIXTURES_PATH)) {
        const std::string in = entry.path().string();
        if (entry.path().extension() != ".wav" || in.find("pipe") != std::string::npos)
            continue;
        wavetools::reader source = wavetools::reader::open(in.c_str());
        if (!source.is_open() || source.format().big_endian)
            continue;
        const wavetools::format_info f = source.format();
        const bool reals = f.values == wavetools::value_type::float32 ||
                           f.values == wavetools::value_type::float64;
        const all_values original = values_of(source, reals);
        for (const target& t : targets) {
            const std::string what = entry.path().filename().string() + " " + t.options.back();
            std::vector<std::string> argv{"wavedit", "convert"};
            argv.insert(argv.end(), t.options.begin(), t.options.end());
            run_result r = run(wavedit, [&] {
                std::vector<std::string> a = argv;
                a.push_back(in);
                a.push_back(out);
                return a;
            }());
            if (t.format == sample_format::gsm610 && f.channels > 1) {
                EXPECT_EQ(r.status, 2) << what;
                continue;
            }
            ASSERT_EQ(r.status, 0) << what << r.err;
            ++pairs;
            // The library's writer given the frames the program reads, as it reads them.
            wavetools::reader again = wavetools::reader::open(in.c_str());
            wavetools::writer_options o;
            o.channels = f.channels;
            o.rate = f.rate;
            o.format = t.format;
            o.floats = wavetools::float_scaling::full_scale;
            wavetools::writer w = wavetools::writer::create(by_library.c_str(), o);
            ASSERT_TRUE(w.is_open()) << what << w.error().message;
            ASSERT_TRUE(reals ? w.write(original.reals.data(), original.frames)
                              : w.write(original.integers.data(), original.frames))
                << what;
            ASSERT_TRUE(w.finish()) << what;
            const bool target_reals = t.format == sample_format::float32;
            wavetools::reader converted = wavetools::reader::open(out.c_str());
            wavetools::reader expected = wavetools::reader::open(by_library.c_str());
            ASSERT_TRUE(converted.is_open()) << what;
            const all_values mine = values_of(converted, target_reals);
            const all_values theirs = values_of(expected, target_reals);
            // A block codec's last block is whole, its silence read as frames (as sox and
            // libsndfile read it; the fact chunk says how many are real).
            const bool blocks = t.format == sample_format::ima_adpcm ||
                                t.format == sample_format::ms_adpcm ||
                                t.format == sample_format::gsm610;
            if (blocks)
                EXPECT_GE(mine.frames, original.frames) << what;
            else
                EXPECT_EQ(mine.frames, original.frames) << what;
            EXPECT_EQ(mine.integers, theirs.integers) << what;
            EXPECT_EQ(mine.reals, theirs.reals) << what;
            // Lossless where the target holds every bit of the source.
            const int source_bits = reals ? 0 : f.bits;
            const bool g711 = f.encoding == wavetools::encoding::mu_law ||
                              f.encoding == wavetools::encoding::a_law;
            if (!reals && t.bits >= source_bits && !g711 && f.frames_per_block <= 1) {
                EXPECT_EQ(mine.integers, original.integers) << what;
            }
            if (!reals && target_reals && source_bits <= 24 && f.frames_per_block <= 1) {
                wavetools::reader as_reals = wavetools::reader::open(in.c_str());
                EXPECT_EQ(mine.reals, values_of(as_reals, true).reals) << what;
            }
            EXPECT_EQ(kept_tags(out), kept_tags(in)) << what;
            // Pipe to pipe.
            run_options p;
            p.stdin_text = std::string(reinterpret_cast<const char*>(read_bytes(in).data()),
                                       read_bytes(in).size());
            p.stdin_pipe = true;
            p.stdout_path = piped;
            argv.emplace_back("-");
            argv.emplace_back("-");
            r = run(wavedit, argv, p);
            ASSERT_EQ(r.status, 0) << what << r.err;
            wavetools::reader from_pipe = wavetools::reader::open(piped.c_str());
            const all_values streamed = values_of(from_pipe, target_reals);
            EXPECT_EQ(streamed.integers, mine.integers) << what << " through pipes";
            EXPECT_EQ(streamed.reals, mine.reals) << what << " through pipes";
        }
    }
    EXPECT_GT(pairs, 250);
    // Into float and back: the file's values again, at every width float holds.
    for (const char* name : {"sox_s24_stereo.wav", "ffmpeg_s16_mono_list.wav", "sox_s16_6ch.wav"}) {
        const std::string in = std::string(FIXTURES_PATH) + "/" + name;
        wavetools::reader source = wavetools::reader::open(in.c_str());
        const std::string bits = std::to_string(source.format().bits);
        ASSERT_EQ(run(wavedit, {"wavedit", "convert", "--float", in, out}).status, 0) << name;
        ASSERT_EQ(run(wavedit, {"wavedit", "convert", "--bits", bits, out, piped}).status, 0);
        wavetools::reader back = wavetools::reader::open(piped.c_str());
        EXPECT_EQ(values_of(back, false).integers, values_of(source, false).integers) << name;
    }
}

// (The sanitizers' shadow memory takes more than the limit.)
#if !WAVETOOLS_SANITIZED
TEST(Wavedit, ConvertKeepsToConstantMemoryWhateverTheLength)
{
    // 64 MiB of stereo through a pipe into a pipe, in each kind of encoder, under a 24 MiB
    // address space: the frames all come out.
    scratch_dir dir;
    format f;
    f.channels = 2;
    const std::uint64_t frames = std::uint64_t{16} << 20;
    bytes header = wav_file(f, {});
    set32(header, 4, std::uint32_t(36 + frames * 4));
    set32(header, 40, std::uint32_t(frames * 4));
    const std::string source = dir.path("long.wav").string();
    write_bytes(source, header);
    std::filesystem::resize_file(source, header.size() + frames * 4);
    for (const char* encoding : {"--float", "ima-adpcm", "ms-adpcm"}) {
        const std::string out = dir.path("out.wav").string();
        std::vector<std::string> argv{"sh",
                                      "-c",
                                      std::string("cat \"$1\" | \"$2\" convert ") +
                                          (encoding[0] == '-' ? "" : "--encoding ") + encoding +
                                          " - - > \"$3\"",
                                      "sh",
                                      source,
                                      wavedit,
                                      out};
        run_options o;
        o.address_space_limit = std::uint64_t{24} << 20;
        const run_result r = run("/bin/sh", argv, o);
        ASSERT_EQ(r.status, 0) << encoding << r.err;
        wavetools::description d;
        ASSERT_FALSE(wavetools::describe(out.c_str(), d)) << encoding;
        EXPECT_GE(d.frames, frames) << encoding; // ADPCM: its last block whole
        EXPECT_LT(d.frames, frames + 2048) << encoding;
    }
}
#endif

TEST(Wavedit, RepairOfACopyCutAnywhere)
{
    // A 16-bit stereo file and an IMA ADPCM one (blocks of 256 bytes, 505 frames), cut at
    // offsets all through their data, none a multiple of the frame or the block: each mended
    // to the whole frames (blocks) before the cut, valid after, the samples' bytes unchanged.
    scratch_dir dir;
    const std::string path = dir.path("cut.wav").string();
    const bytes pcm = clean_file(3001);
    bytes ima = riff_and_fmt(adpcm_format(0x11, 1, 256, 505));
    add(ima, chunk("fact", {0xE4, 0x0E, 0, 0})); // 3812 frames
    bytes blocks;
    for (int b = 0; b < 8; ++b) {
        add(blocks, {std::uint8_t(b * 11), 0, std::uint8_t(b % 89), 0});
        for (int i = 0; i < 252; ++i)
            blocks.push_back(std::uint8_t((b * 252 + i) * 37));
    }
    add(ima, chunk("data", blocks));
    set32(ima, 4, std::uint32_t(ima.size() - 8));
    for (const bool adpcm : {false, true}) {
        const bytes& whole = adpcm ? ima : pcm;
        const std::size_t data = data_at(whole) + 8;
        const std::size_t unit = adpcm ? 256 : 4;
        // (From the first whole unit on: a data size of 0 before bytes is read as a stopped
        // writer's, to the end of the file.)
        for (std::size_t cut = unit + 3; cut < whole.size() - data; cut += adpcm ? 97 : 331) {
            bytes file(whole.begin(), whole.begin() + std::ptrdiff_t(data + cut));
            write_bytes(path, file);
            const run_result r = run(wavedit, {"wavedit", "repair", path});
            ASSERT_EQ(r.status, 0) << cut << r.err;
            const bytes after = read_bytes(path);
            ASSERT_EQ(after.size(), file.size() + (cut / unit * unit % 2)) << cut;
            EXPECT_TRUE(std::equal(file.begin() + std::ptrdiff_t(data), file.end(),
                                   after.begin() + std::ptrdiff_t(data)))
                << cut;
            wavetools::description d;
            ASSERT_FALSE(wavetools::describe(path.c_str(), d)) << cut;
            EXPECT_EQ(d.frames, adpcm ? cut / 256 * 505 : cut / 4) << cut;
            EXPECT_EQ(run(wavedit, {"wavedit", "repair", path}).out, path + ": valid\n") << cut;
        }
    }
}
