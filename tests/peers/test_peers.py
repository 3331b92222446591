#!/usr/bin/env python3
"""generateur and read_wav against independent WAV tools: sox, sndfile-info and Python's wave.

Run by CTest with the paths of both programs in GENERATEUR and READ_WAV.
"""
import json
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FIXTURES = os.path.join(ROOT, "tests", "fixtures")
EXAMPLES = os.path.join(ROOT, "examples")
GENERATEUR = os.environ.get("GENERATEUR", "generateur")
READ_WAV = os.environ.get("READ_WAV", "read_wav")
WAVEDIT = os.environ.get("WAVEDIT", "wavedit")


def read_file(path, mode="rb"):
    with open(path, mode) as f:
        return f.read()


def write_file(path, data, mode="wb"):
    with open(path, mode) as f:
        f.write(data)


def run(args, stdin=b""):
    return subprocess.run(args, input=stdin, capture_output=True, check=False)


def dump(path, canal, answers=b""):
    """read_wav's header line and values, with its status and standard error."""
    r = run([READ_WAV, path, str(canal)], answers)
    lines = r.stdout.decode().splitlines()
    header = lines[0] if lines else None
    return r.returncode, header, [int(v) for v in lines[1:]], r.stderr.decode()


def riff_chunks(data):
    """The chunks of a RIFF WAVE file, in order, as (tag, payload)."""
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE"
    chunks, at = [], 12
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        chunks.append((tag, data[at + 8:at + 8 + size]))
        at += 8 + size + (size & 1)
    return chunks


def decode(frames_bytes, channels, width, canal):
    """One channel of interleaved little-endian PCM: 8 bits unsigned, wider ones signed."""
    frame = channels * width
    values = []
    for at in range(canal * width, len(frames_bytes) - frame + canal * width + 1, frame):
        sample = frames_bytes[at:at + width]
        values.append(int.from_bytes(sample, "little", signed=width > 1))
    return values


def independent_channel(path, canal):
    """Decodes a channel with Python's wave module, or by walking the chunks where wave cannot
    open the file (WAVE_FORMAT_EXTENSIBLE before Python 3.12)."""
    try:
        with wave.open(path, "rb") as w:
            return decode(w.readframes(w.getnframes()), w.getnchannels(), w.getsampwidth(), canal)
    except wave.Error:
        chunks = dict(riff_chunks(read_file(path)))
        channels, _, _, _, bits = struct.unpack_from("<HIIHH", chunks[b"fmt "], 2)
        return decode(chunks[b"data"], channels, bits // 8, canal)


def wav_chunks(data):
    """The chunks of a RIFF, RF64 or BW64 WAVE file, with the data size of ds64 applied, and
    the sizes writers into a pipe leave (0xFFFFFFFF, a ds64 size of 0, DataSize 0 where the
    RIFF size ends before the samples) taken to the end of the file."""
    assert data[:4] in (b"RIFF", b"RF64", b"BW64") and data[8:12] == b"WAVE"
    riff_size = struct.unpack_from("<I", data, 4)[0]
    chunks, at, ds64_size = {}, 12, None
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        if tag == b"ds64":
            ds64_size = struct.unpack_from("<Q", data, at + 16)[0]
        if tag == b"data":
            if size == 0xFFFFFFFF:
                size = ds64_size if ds64_size else len(data) - at - 8
            elif size == 0 and riff_size + 8 <= at + 8:
                size = len(data) - at - 8
            if at + 8 + size > len(data):
                # A placeholder size: the data runs to the end, but for a LIST chunk that
                # ends the file exactly (GStreamer's tags, written after the samples).
                size = len(data) - at - 8
                for start in range(at + 8, len(data) - 7):
                    if data[start:start + 4] == b"LIST" and \
                            start + 8 + struct.unpack_from("<I", data, start + 4)[0] == len(data):
                        size = start - at - 8
                        break
        chunks.setdefault(tag, data[at + 8:at + 8 + size])
        at += 8 + size + (size & 1)
    return chunks


PCM_TAIL = bytes.fromhex("000000001000800000aa00389b71")


def decode_any(path, canal):
    """One channel of integer or float PCM, with struct alone: (rate, is_float, width, values)."""
    chunks = wav_chunks(read_file(path))
    fmt = chunks[b"fmt "]
    code, channels, rate, _, block, bits = struct.unpack_from("<HHIIHH", fmt)
    if code == 0xFFFE:
        assert fmt[26:40] == PCM_TAIL, "not a standard sub-format"
        code = struct.unpack_from("<H", fmt, 24)[0]
    width = (bits + 7) // 8
    assert code in (1, 3) and block == channels * width
    kind = {(1, 1): "B", (1, 2): "h", (1, 4): "i", (1, 8): "q", (3, 4): "f",
            (3, 8): "d"}.get((code, width))
    data = chunks[b"data"]
    frames = len(data) // block
    values = []
    for f in range(frames):
        at = f * block + canal * width
        if width == 3:
            values.append(int.from_bytes(data[at:at + 3], "little", signed=True))
        else:
            values.append(struct.unpack_from("<" + kind, data, at)[0])
    return rate, code == 3, width, values


def same_float(text, value, width):
    """Whether a printed float reads back to exactly the value of its width."""
    parsed = float(text)
    if width == 4:
        parsed = struct.unpack("<f", struct.pack("<f", parsed))[0]
    return parsed == value or (parsed != parsed and value != value)


def with_chunk_after_fmt(path, out, tag, payload):
    """Copies a 44-byte-header file, inserting a chunk (padded to an even length) after fmt."""
    data = read_file(path)
    assert data[36:40] == b"data"
    chunk = tag + struct.pack("<I", len(payload)) + payload + (b"\0" if len(payload) & 1 else b"")
    body = data[12:36] + chunk + data[36:]
    write_file(out, b"RIFF" + struct.pack("<I", len(body) + 4) + b"WAVE" + body)


class Scratch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wavetools-peers-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)


class GenerateurFilesSatisfyPeers(Scratch):
    SCORES = [
        ("lune", read_file(os.path.join(EXAMPLES, "au_clair_de_la_lune.txt"), "r"), "120", "1"),
        ("round", read_file(os.path.join(EXAMPLES, "frere_jacques_round.txt"), "r"), "200", "0"),
        ("silence", "5\n440\n0\n660:2\n880\n", "100", "1"),
        ("overlay", "2\n440:2\n0:-2\n660:2\n", "120", "0"),
        ("empty", "0\n", "120", "1"),
    ]

    def test_headers_and_samples(self):
        for name, score, bpm, silence in self.SCORES:
            with self.subTest(score=name):
                score_path, wav_path = self.path(name + ".txt"), self.path(name + ".wav")
                write_file(score_path, score, "w")
                r = run([GENERATEUR, score_path, wav_path, bpm, silence])
                self.assertEqual(r.returncode, 0, r.stderr)

                info = run(["sndfile-info", wav_path]).stdout.decode()
                self.assertNotIn("should be", info)
                self.assertIn("WAVE_FORMAT_PCM", info)

                with wave.open(wav_path, "rb") as w:
                    params = (w.getnchannels(), w.getsampwidth(), w.getframerate())
                    frames = w.getnframes()
                    expected = decode(w.readframes(frames), 1, 2, 0)
                self.assertEqual(params, (1, 2, 44100))
                for flag, value in (("-r", "44100"), ("-c", "1"), ("-b", "16"), ("-s", str(frames))):
                    self.assertEqual(run(["sox", "--i", flag, wav_path]).stdout.decode().strip(), value)

                status, header, values, err = dump(wav_path, 0)
                self.assertEqual((status, err), (0, ""))
                self.assertEqual(header, "%% %s wave file, canal 0, frequence 44100, nb. of sample %d"
                                 % (wav_path, frames))
                self.assertEqual(values, expected)


class PeerFilesAreRead(Scratch):
    def sox(self, name, *options, synth=("sine", "300", "sine", "500")):
        path = self.path(name)
        r = run(["sox", "-D", "-n", *options, path, "synth", "0.02", *synth])
        self.assertEqual(r.returncode, 0, r.stderr)
        return path

    def assert_reads_every_channel(self, path, channels):
        for canal in range(channels):
            status, header, values, err = dump(path, canal)
            self.assertEqual((status, err), (0, ""), path)
            self.assertIn(", canal %d, " % canal, header)
            self.assertEqual(values, independent_channel(path, canal))
            self.assertGreater(len(values), 0)

    def test_sox_files(self):
        cases = [
            ("u8.wav", ["-r", "8000", "-b", "8", "-c", "1"], 1),
            ("s16.wav", ["-r", "44100", "-b", "16", "-c", "1"], 1),
            ("s16_stereo.wav", ["-r", "44100", "-b", "16", "-c", "2"], 2),
            ("s24_pcm.wav", ["-r", "48000", "-b", "24", "-c", "1", "-t", "wavpcm"], 1),
        ]
        for name, options, channels in cases:
            with self.subTest(file=name):
                path = self.sox(name, *options)
                self.assert_reads_every_channel(path, channels)
        # 8-bit WAV is unsigned: sox's silence reads as 128.
        silent = self.sox("u8_silence.wav", "-r", "8000", "-b", "8", synth=("sine", "0", "vol", "0"))
        self.assertEqual(set(dump(silent, 0)[2]), {128})

    def test_widths_under_8_bits_as_libsndfile_reads_them(self):
        # BitsPerSamp 1 to 7 in one byte a sample (scipy's test files have 5): libsndfile reads
        # them as the unsigned byte of 8-bit samples, left-justified into its integers.
        generator = random.Random(5)
        for bits in range(1, 8):
            with self.subTest(bits=bits):
                data = bytes(generator.randrange(256) for _ in range(2 * 37))
                fmt = struct.pack("<HHIIHH", 1, 2, 8000, 16000, 2, bits)
                body = (b"WAVEfmt " + struct.pack("<I", 16) + fmt + b"data" +
                        struct.pack("<I", len(data)) + data)
                path = self.path("u%d.wav" % bits)
                write_file(path, b"RIFF" + struct.pack("<I", len(body)) + body)
                script = ("import soundfile, sys\n"
                          "for f in soundfile.read(sys.argv[1], dtype='int32')[0]:\n"
                          "    print(*(v >> 24 for v in f))\n")
                r = run(["/usr/bin/python3", "-c", script, path])
                self.assertEqual(r.returncode, 0, r.stderr)
                peer = [[int(v) + 128 for v in line.split()] for line in r.stdout.decode().split("\n")
                        if line]
                lines = run([READ_WAV, path, "all"]).stdout.decode().split("\n")[1:-1]
                self.assertEqual([[int(v) for v in line.split()] for line in lines], peer)

    def test_sox_default_24_bit_extensible_with_fact(self):
        path = self.sox("s24_ext.wav", "-r", "48000", "-b", "24", "-c", "2")
        chunks = riff_chunks(read_file(path))
        self.assertEqual([tag for tag, _ in chunks], [b"fmt ", b"fact", b"data"])
        self.assertEqual(len(chunks[0][1]), 40)
        self.assert_reads_every_channel(path, 2)

    def test_list_chunks_of_even_and_odd_size(self):
        plain = self.sox("plain.wav", "-r", "22050", "-b", "16", "-c", "2")
        for payload in (b"INFOICMT\x02\0\0\0ab", b"INFOICMT\x03\0\0\0abc"):
            with self.subTest(size=len(payload)):
                path = self.path("list%d.wav" % len(payload))
                with_chunk_after_fmt(plain, path, b"LIST", payload)
                self.assertEqual(riff_chunks(read_file(path))[1][0], b"LIST")
                self.assert_reads_every_channel(path, 2)
                self.assertEqual(dump(path, 1)[2], dump(plain, 1)[2])

    def test_ffmpeg_fixtures(self):
        for name, channels in (("ffmpeg_s24_stereo_list.wav", 2), ("ffmpeg_s16_mono_list.wav", 1)):
            with self.subTest(file=name):
                path = os.path.join(FIXTURES, name)
                tags = [tag for tag, _ in riff_chunks(read_file(path))]
                self.assertEqual(tags, [b"fmt ", b"LIST", b"data"])
                self.assert_reads_every_channel(path, channels)


class FilesOfRealToolsAreReadExactly(Scratch):
    # name, channels, chunk tags in order (fixtures made once, tests/fixtures/README.md)
    FIXTURES = [
        ("sox_s24_mono.wav", 1, [b"fmt ", b"fact", b"data"]),
        ("sox_s24_stereo.wav", 2, [b"fmt ", b"fact", b"data"]),
        ("sox_s16_6ch.wav", 6, [b"fmt ", b"fact", b"data"]),
        ("sox_s32_stereo.wav", 2, [b"fmt ", b"fact", b"data"]),
        ("ffmpeg_s32_mono.wav", 1, [b"fmt ", b"LIST", b"data"]),
        ("sox_f32_stereo.wav", 2, [b"fmt ", b"fact", b"data"]),
        ("ffmpeg_f32_stereo.wav", 2, [b"fmt ", b"fact", b"LIST", b"data"]),
        ("sndfile_f32_stereo.wav", 2, [b"fmt ", b"fact", b"PEAK", b"data"]),
        ("sox_f64_mono.wav", 1, [b"fmt ", b"fact", b"data"]),
        ("ffmpeg_f64_mono.wav", 1, [b"fmt ", b"fact", b"LIST", b"data"]),
        ("ffmpeg_s16_bext.wav", 1, [b"fmt ", b"bext", b"LIST", b"data"]),
        ("ffmpeg_s16_rf64_auto.wav", 1, [b"JUNK", b"fmt ", b"LIST", b"data"]),
        ("ffmpeg_s24_rf64_always.wav", 2, [b"ds64", b"fmt ", b"LIST", b"data"]),
        ("ffmpeg_s24_stereo_list.wav", 2, [b"fmt ", b"LIST", b"data"]),
        ("ffmpeg_s16_mono_list.wav", 1, [b"fmt ", b"LIST", b"data"]),
        ("ffmpeg_s64_mono.wav", 1, [b"fmt ", b"LIST", b"data"]),
        ("scipy_s64_stereo.wav", 2, [b"fmt ", b"data"]),
        # Written into a pipe and saved: sizes put down before the length was known.
        ("espeak_pipe.wav", 1, [b"fmt ", b"data"]),         # DataSize 0x7FFFF000
        ("sox_pipe_stereo.wav", 2, [b"fmt ", b"data"]),     # 0x7FFFF000
        ("gst_pipe.wav", 1, [b"fmt ", b"data", b"LIST"]),   # 0x7FFF0000, then its tags
        ("gst_rf64_pipe.wav", 1, [b"ds64", b"fmt ", b"data", b"LIST"]),  # ds64's 0x7FFF0000
        ("lame_decode_pipe.wav", 1, [b"fmt ", b"data"]),    # 0x7FFFFFFF
        ("mpg123_pipe.wav", 1, [b"fmt ", b"data"]),         # 0, RIFF size 36
        ("ffmpeg_pipe.wav", 1, [b"fmt ", b"LIST", b"data"]),  # 0xFFFFFFFF
        ("ffmpeg_rf64_pipe.wav", 1, [b"ds64", b"fmt ", b"LIST", b"data"]),  # ds64 of zeros
    ]

    def test_first_and_last_channel_equal_an_independent_decoding(self):
        for name, channels, tags in self.FIXTURES:
            path = os.path.join(FIXTURES, name)
            self.assertEqual(list(wav_chunks(read_file(path))), tags, name)
            for canal in sorted({0, channels - 1}):
                with self.subTest(file=name, canal=canal):
                    r = run([READ_WAV, path, str(canal)])
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    lines = r.stdout.decode().splitlines()
                    rate, is_float, width, expected = decode_any(path, canal)
                    self.assertEqual(lines[0], "%% %s wave file, canal %d, frequence %d, "
                                     "nb. of sample %d" % (path, canal, rate, len(expected)))
                    self.assertGreater(len(expected), 0)
                    if is_float:
                        self.assertTrue(all(same_float(t, v, width)
                                            for t, v in zip(lines[1:], expected)))
                        self.assertEqual(len(lines) - 1, len(expected))
                    else:
                        self.assertEqual([int(v) for v in lines[1:]], expected)

    def test_g711_as_sox_and_libsndfile_decode_it(self):
        """Every byte of mu-law and A-law, plain and EXTENSIBLE (ffmpeg's 4-channel mu-law),
        against sox's and libsndfile's 16-bit decoding."""
        files = [os.path.join(FIXTURES, "ffmpeg_mulaw_quad_ext.wav")]
        for code, encoding in ((7, "mu-law"), (6, "a-law")):
            path = self.path("every_%d.wav" % code)
            fmt = struct.pack("<HHIIHHH", code, 2, 8000, 16000, 2, 8, 0)
            body = (b"WAVEfmt " + struct.pack("<I", len(fmt)) + fmt + b"fact" +
                    struct.pack("<II", 4, 256) + b"data" + struct.pack("<I", 512) +
                    bytes(range(256)) + bytes(range(255, -1, -1)))
            write_file(path, b"RIFF" + struct.pack("<I", len(body)) + body)
            files.append(path)
            made = self.path("sox_%d.wav" % code)
            run(["sox", "-D", "-n", "-r", "8000", "-e", encoding, "-c", "1", made, "synth", "0.01",
                 "sine", "440"])
            files.append(made)
        for path in files:
            channels = struct.unpack_from("<H", read_file(path), 22)[0]
            raw = run(["sox", path, "-t", "s16", "-"]).stdout
            converted = self.path("sndfile.wav")
            run(["sndfile-convert", "-pcm16", path, converted])
            with wave.open(converted, "rb") as w:
                sndfile = decode(w.readframes(w.getnframes()), channels, 2, 0)
            for canal in range(channels):
                with self.subTest(file=path, canal=canal):
                    status, _, values, err = dump(path, canal)
                    self.assertEqual((status, err), (0, ""))
                    self.assertEqual(values, decode(raw, channels, 2, canal))
                    if canal == 0:
                        self.assertEqual(values, sndfile)


class AllChannelsInOnePass(Scratch):
    """read_wav FILE all against an independent decoding of every channel, from a file and
    through a pipe."""

    def test_every_channel_of_every_width(self):
        synth = ["sine", "300", "sine", "500", "square", "700", "sine", "900", "saw", "1100",
                 "sine", "1300", "sine", "1500", "triangle", "1700"]
        for channels in (1, 2, 8):
            for options in (["-b", "8"], ["-b", "16"], ["-b", "24"], ["-b", "32"],
                            ["-e", "floating-point", "-b", "32"],
                            ["-e", "floating-point", "-b", "64"]):
                name = "c%d_%s.wav" % (channels, "_".join(options))
                path = self.path(name)
                run(["sox", "-D", "-n", "-r", "8000", "-c", str(channels), *options, path,
                     "synth", "0.01", *synth[:channels]])
                with self.subTest(file=name):
                    columns = [decode_any(path, c) for c in range(channels)]
                    rate, is_float, width, _ = columns[0]
                    for source in ("file", "pipe"):
                        if source == "file":
                            r = run([READ_WAV, path, "all"])
                        else:
                            r = subprocess.run([READ_WAV, "-", "all"], input=read_file(path),
                                               capture_output=True, check=False)
                        self.assertEqual((r.returncode, r.stderr), (0, b""))
                        lines = r.stdout.decode().splitlines()
                        shown = path if source == "file" else "-"
                        self.assertEqual(lines[0], "%% %s wave file, canal all, frequence %d, "
                                         "nb. of sample %d" % (shown, rate, len(columns[0][3])))
                        rows = [line.split(" ") for line in lines[1:]]
                        self.assertEqual(len(rows), 80)
                        for f, row in enumerate(rows):
                            self.assertEqual(len(row), channels)
                            for c, text in enumerate(row):
                                value = columns[c][3][f]
                                if is_float:
                                    self.assertTrue(same_float(text, value, width), (f, c))
                                else:
                                    self.assertEqual(int(text), value, (f, c))


class PeaksAreTheDumpsLargest(Scratch):
    """--peak against the dump's own largest magnitude (the first of them) over long ADPCM
    files that are silent but for a tone in their last block, cut short: the peak is far past
    the first read, in the block cut short."""

    def sox(self, path, encoding, *effects):
        r = run(["sox", "-D", "-r", "8000", "-c", "2", "-n", "-e", encoding, path,
                 "synth", *effects])
        self.assertEqual(r.returncode, 0, r.stderr)
        return read_file(path)

    def test_long_adpcm_files(self):
        for encoding in ("ima-adpcm", "ms-adpcm"):
            # The frames of a block, then silence of a whole number of blocks (about 40 s)
            # and a tone of 700 frames from the start of the last block.
            per_block = struct.unpack_from("<H", self.sox(self.path("probe.wav"), encoding,
                                                          "0.1", "sine", "440"), 38)[0]
            silent = 320000 // per_block * per_block
            path = self.path(encoding + ".wav")
            data = self.sox(path, encoding, "700s", "sine", "440", "sine", "660", "gain", "-3",
                            "pad", "%ds" % silent, "0")
            at = data.index(b"data")
            block = struct.unpack_from("<H", data, 32)[0]
            whole = silent // per_block * block
            for cut in (block // 3, block // 2 + 1, block - 5):
                with self.subTest(encoding=encoding, cut=cut):
                    held = whole + cut
                    body = data[:at + 4] + struct.pack("<I", held) + data[at + 8:at + 8 + held]
                    variant = self.path("%s_%d.wav" % (encoding, cut))
                    write_file(variant, body[:4] + struct.pack("<I", len(body) - 8) + body[8:])
                    lines = run([READ_WAV, variant, "all"]).stdout.decode().splitlines()[1:]
                    rows = [[int(v) for v in line.split(" ")] for line in lines]
                    report = run([READ_WAV, "--info", "--peak", variant]).stdout.decode()
                    for c in range(2):
                        column = [abs(row[c]) for row in rows]
                        frame = column.index(max(column))
                        self.assertGreaterEqual(frame, silent)
                        self.assertRegex(report, r"peak channel %d: %d \([^\n]* at frame %d\n"
                                         % (c, rows[frame][c], frame))


class AdpcmAsLibsndfileAndSoxDecodeIt(Scratch):
    """IMA and Microsoft ADPCM from sox, ffmpeg and libsndfile, mono and stereo; their last
    block cut short; damaged blocks. Every value is libsndfile's wherever libsndfile gives one,
    and the frame count is sox's (which decodes what a block cut short holds)."""

    NAMES = ["%s_%s_%s.wav" % (tool, codec, layout) for tool in ("sox", "ffmpeg", "sndfile")
             for codec in ("ima", "ms") for layout in ("mono", "stereo")]

    def variants(self):
        """The fixtures, and from sox's: the data cut 1, 9 and 100 bytes into a last block,
        an IMA step index past the table, a Microsoft predictor past the coefficients."""
        for name in self.NAMES:
            yield os.path.join(FIXTURES, name), True
        for name in ("sox_ima_mono.wav", "sox_ima_stereo.wav", "sox_ms_mono.wav",
                     "sox_ms_stereo.wav"):
            data = read_file(os.path.join(FIXTURES, name))
            chunks = {tag: (at, size) for tag, at, size in self.chunk_places(data)}
            data_at, _ = chunks[b"data"]
            block = struct.unpack_from("<H", data, chunks[b"fmt "][0] + 8 + 12)[0]
            for extra in (1, 9, 100):
                size = block + extra
                cut = data[:data_at + 4] + struct.pack("<I", size) + data[data_at + 8:data_at + 8 + size]
                path = self.path("%s_cut%d.wav" % (name[:-4], extra))
                write_file(path, cut[:4] + struct.pack("<I", len(cut) - 8) + cut[8:])
                yield path, True
            damaged = bytearray(data)
            if "ima" in name:
                damaged[data_at + 8 + 2] = 100  # step index of channel 0
            else:
                damaged[data_at + 8] = 9        # predictor of channel 0
            path = self.path("%s_damaged.wav" % name[:-4])
            write_file(path, bytes(damaged))
            yield path, "ms" in name  # sox differs from libsndfile on a bad IMA step index

    @staticmethod
    def chunk_places(data):
        at = 12
        while at + 8 <= len(data):
            tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
            yield tag, at, size
            at += 8 + size + (size & 1)

    def test_every_value(self):
        for path, as_sox in self.variants():
            with self.subTest(file=os.path.basename(path)):
                channels = struct.unpack_from("<H", read_file(path), 22)[0]
                r = run([READ_WAV, path, "all"])
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                lines = r.stdout.decode().splitlines()
                ours = [int(v) for line in lines[1:] for v in line.split(" ")]
                raw = run(["sox", path, "-t", "s16", "-"]).stdout
                sox = list(struct.unpack("<%dh" % (len(raw) // 2), raw))
                converted = self.path("sndfile.wav")
                run(["sndfile-convert", "-pcm16", path, converted])
                with wave.open(converted, "rb") as w:
                    sndfile = list(struct.unpack("<%dh" % (w.getnframes() * channels),
                                                 w.readframes(w.getnframes())))
                self.assertEqual(len(ours), len(sox))
                self.assertTrue(lines[0].endswith("nb. of sample %d" % (len(ours) // channels)))
                common = min(len(ours), len(sndfile))
                self.assertGreater(common, 0)
                self.assertEqual(ours[:common], sndfile[:common])
                if as_sox:
                    self.assertEqual(ours, sox)
                # Through a pipe, and one channel at a time, the same values.
                piped = subprocess.run([READ_WAV, "-", "all"], input=read_file(path),
                                       capture_output=True, check=False)
                self.assertEqual(piped.stdout.decode().splitlines()[1:], lines[1:])
                last = dump(path, channels - 1)[2]
                self.assertEqual(last, ours[channels - 1::channels])


class StreamsAreReadToTheirEnd(Scratch):
    def pipe_into_read_wav(self, writer, path_arg):
        """writer's output through a pipe into read_wav; its header bytes and the dump."""
        head = subprocess.run(writer, capture_output=True, check=True).stdout[:48]
        r = subprocess.run("%s | %s %s 0" % (" ".join(writer), READ_WAV, path_arg), shell=True,
                           capture_output=True, check=False)
        return head, r

    def test_ffmpeg_and_sox_into_a_pipe(self):
        source = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.5"]
        regular = self.path("ffmpeg.wav")
        run(["ffmpeg", "-loglevel", "error", *source, "-c:a", "pcm_s16le", regular])
        ffmpeg = ["ffmpeg", "-loglevel", "error", *source, "-c:a", "pcm_s16le", "-f", "wav", "-"]
        sox_file = self.path("sox.wav")
        run(["sox", "-D", "-n", "-r", "8000", "-b", "16", sox_file, "synth", "0.5", "sine", "440"])
        sox = ["sox", "-V1", "-D", "-n", "-r", "8000", "-b", "16", "-t", "wav", "-", "synth", "0.5",
               "sine", "440"]
        for writer, file, placeholder in ((ffmpeg, regular, 0xFFFFFFFF), (sox, sox_file, 0x7FFFF000)):
            expected = dump(file, 0)[2]
            self.assertEqual(len(expected), 4000)
            for path_arg in ("-", "/dev/stdin"):
                with self.subTest(writer=writer[0], path=path_arg):
                    head, r = self.pipe_into_read_wav(writer, path_arg)
                    self.assertIn(struct.pack("<I", placeholder), head)
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    lines = r.stdout.decode().splitlines()
                    self.assertTrue(lines[0].endswith("nb. of sample 4000"), lines[0])
                    self.assertEqual([int(v) for v in lines[1:]], expected)


class GsmAsSoxAndFfmpegDecodeIt(Scratch):
    """GSM 06.10 (format 49) from sox, libsndfile and ffmpeg, and blocks made here that take
    every field to its ends (all bits 0, all 1, random): every value and count is sox's and
    libgsm's (through ffmpeg), the reference decoder's; ffmpeg's own decoder agrees on the
    writers' files, not on the saturating edges; libsndfile's values agree, but for the 320 it
    adds at the end. A last block cut short gives nothing, as sox reads it."""

    @staticmethod
    def gsm_file(blocks):
        fmt = struct.pack("<HHIIHHHH", 49, 1, 8000, 1625, 65, 0, 2, 320)
        data = b"".join(blocks)
        body = b"WAVEfmt " + struct.pack("<I", len(fmt)) + fmt + b"fact" + \
            struct.pack("<II", 4, 320 * len(blocks)) + b"data" + struct.pack("<I", len(data)) + \
            data + (b"\0" if len(data) & 1 else b"")
        return b"RIFF" + struct.pack("<I", len(body)) + body

    def made(self):
        source = self.path("source.wav")
        run(["sox", "-D", "-n", "-r", "8000", "-c", "1", "-b", "16", source, "synth", "1",
             "sine", "300", "sine", "2000", "gain", "-1"])
        yield "sox", self.path("sox.wav"), ["sox", "-D", source, "-e", "gsm-full-rate"]
        yield "sndfile", self.path("sndfile.wav"), ["sndfile-convert", "-gsm610", source]
        yield "ffmpeg", self.path("ffmpeg.wav"), ["ffmpeg", "-loglevel", "error", "-i", source,
                                                  "-c:a", "libgsm_ms"]

    def values(self, command):
        raw = run(command).stdout
        return list(struct.unpack("<%dh" % (len(raw) // 2), raw))

    def check(self, path, cut=False, edges=False):
        r = run([READ_WAV, path, "0"])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        ours = [int(v) for v in r.stdout.decode().splitlines()[1:]]
        self.assertEqual(ours, self.values(["sox", path, "-t", "s16", "-"]))
        for decoder in ("libgsm_ms",) if edges else ("gsm_ms", "libgsm_ms"):
            ffmpeg = self.values(["ffmpeg", "-loglevel", "quiet", "-c:a", decoder, "-i", path,
                                  "-f", "s16le", "-"])
            if not cut:  # ffmpeg decodes nothing of a file whose last block is cut short
                self.assertEqual(ours, ffmpeg, decoder)
        converted = self.path("sndfile_pcm.wav")
        run(["sndfile-convert", "-pcm16", path, converted])
        with wave.open(converted, "rb") as w:
            sndfile = list(struct.unpack("<%dh" % w.getnframes(), w.readframes(w.getnframes())))
        self.assertEqual(ours, sndfile[:len(ours)])
        piped = run([READ_WAV, "-", "all"], read_file(path))
        self.assertEqual([int(v) for v in piped.stdout.decode().splitlines()[1:]], ours)
        return ours

    def test_files_of_three_writers(self):
        for tool, path, command in self.made():
            with self.subTest(tool=tool):
                r = run(command + [path])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(len(self.check(path)), 8000)

    def test_fields_at_their_ends_and_blocks_cut_short(self):
        import random
        generator = random.Random(610)
        blocks = [b"\0" * 65, b"\xff" * 65, b"\x55" * 65, b"\xaa" * 65] + \
            [bytes(generator.randrange(256) for _ in range(65)) for _ in range(60)] + \
            [b"\xff" * 65] * 3 + [b"\0" * 65] * 2
        path = self.path("edges.wav")
        write_file(path, self.gsm_file(blocks))
        self.assertEqual(len(self.check(path, edges=True)), 320 * len(blocks))
        for extra in (1, 33, 64):
            with self.subTest(extra=extra):
                path = self.path("cut%d.wav" % extra)
                write_file(path, self.gsm_file(blocks[:3] + [blocks[3][:extra]]))
                self.assertEqual(len(self.check(path, cut=True, edges=True)), 320 * 3)


class OtherContainersReadAsTheirRiffFiles(Scratch):
    """RIFX (every number big-endian) and Sony Wave64 from sox, libsndfile and ffmpeg: every
    channel of each is what read_wav prints of a plain RIFF WAV file of the same samples, made
    without read_wav, from a file and through a pipe."""

    SYNTH = ["synth", "0.05", "sine", "300", "sine", "500", "sine", "700"]

    def made(self):
        """(path, channels) of every file: sox's RIFX of each width and encoding it writes
        (EXTENSIBLE beyond 16 bits or 2 channels), and W64 of the three tools."""
        for bits, encoding, channels in ((8, "unsigned-integer", 1), (16, "signed-integer", 2),
                                         (24, "signed-integer", 1), (24, "signed-integer", 2),
                                         (32, "signed-integer", 3), (32, "floating-point", 1),
                                         (64, "floating-point", 2), (8, "mu-law", 1),
                                         (8, "a-law", 2), (16, "signed-integer", 3)):
            path = self.path("rifx_%d_%s_%d.wav" % (bits, encoding, channels))
            run(["sox", "-D", "-n", "-r", "8000", "-e", encoding, "-b", str(bits), "-c",
                 str(channels), "-B", path] + self.SYNTH[:2 + 2 * channels])
            yield path, channels
        for bits, channels in ((16, 2), (24, 1), (32, 3)):
            path = self.path("sox_%d_%d.w64" % (bits, channels))
            run(["sox", "-D", "-n", "-r", "8000", "-b", str(bits), "-c", str(channels), "-t",
                 "w64", path] + self.SYNTH[:2 + 2 * channels])
            yield path, channels
        source = self.path("source.wav")
        run(["sox", "-D", "-n", "-r", "8000", "-b", "16", "-c", "2", source] + self.SYNTH[:6])
        for option in ("-pcm16", "-pcm24", "-float32"):
            path = self.path("sndfile%s.w64" % option)
            run(["sndfile-convert", option, source, path])
            yield path, 2
        for codec in ("pcm_s16le", "pcm_f64le"):
            path = self.path("ffmpeg_%s.w64" % codec)
            run(["ffmpeg", "-loglevel", "error", "-i", source, "-c:a", codec, "-f", "w64", path])
            yield path, 2

    @staticmethod
    def rifx_as_riff(data):
        """The RIFF file of a RIFX file's samples, by Python's struct alone: its chunks walked
        big-endian, each sample's bytes turned round, a plain fmt chunk of the sub-format's code
        (sox writes it in the GUID's first two bytes, big-endian)."""
        assert data[:4] == b"RIFX" and data[8:12] == b"WAVE"
        chunks, at = {}, 12
        while at + 8 <= len(data):
            tag, size = data[at:at + 4], struct.unpack_from(">I", data, at + 4)[0]
            chunks[tag] = data[at + 8:at + 8 + size]
            at += 8 + size + (size & 1)
        fmt = chunks[b"fmt "]
        code, channels, rate, byte_rate, block, bits = struct.unpack_from(">HHIIHH", fmt)
        if code == 0xFFFE:
            code = struct.unpack_from(">H", fmt, 24)[0]
        width = (bits + 7) // 8
        samples = chunks[b"data"]
        turned = b"".join(samples[i:i + width][::-1]
                          for i in range(0, len(samples) - width + 1, width))
        plain = struct.pack("<HHIIHH", code, channels, rate, byte_rate, block, bits)
        body = b"WAVEfmt " + struct.pack("<I", 16) + plain + b"data" + \
            struct.pack("<I", len(turned)) + turned
        return b"RIFF" + struct.pack("<I", len(body)) + body

    def reference(self, path):
        """The plain RIFF WAV file of the same samples: RIFX's turned round by struct, W64's
        copied by ffmpeg into a RIFF file."""
        plain = self.path("plain.wav")
        if path.endswith(".wav"):
            write_file(plain, self.rifx_as_riff(read_file(path)))
        else:
            r = run(["ffmpeg", "-loglevel", "error", "-y", "-i", path, "-c:a", "copy", "-f",
                     "wav", plain])
            self.assertEqual(r.returncode, 0, r.stderr)
        return plain

    def test_every_channel_as_the_plain_riff_file_of_its_samples(self):
        for path, channels in self.made():
            with self.subTest(file=os.path.basename(path)):
                r = run([READ_WAV, path, "all"])
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                expected = run([READ_WAV, self.reference(path), "all"]).stdout.decode()
                expected = expected.splitlines()[1:]
                lines = r.stdout.decode().splitlines()
                self.assertEqual(lines[1:], expected)
                self.assertGreater(len(expected), 0)
                piped = run([READ_WAV, "-", "all"], read_file(path))
                self.assertEqual(piped.stdout.decode().splitlines()[1:], expected)
                last = run([READ_WAV, path, str(channels - 1)]).stdout.decode().splitlines()[1:]
                self.assertEqual(last, [line.split(" ")[-1] for line in expected])
                info = run([READ_WAV, "--info", path]).stdout.decode()
                self.assertIn("container: %s\n" % ("W64" if path.endswith(".w64") else "RIFX"),
                              info)
                self.assertIn("decoded: yes\n", info)
        # sox decodes RIFX and Wave64 too: its 16-bit integers are the dump's values, and so
        # are libsndfile's.
        for name in ("rifx_16_signed-integer_2.wav", "sox_16_2.w64", "sndfile-pcm16.w64",
                     "ffmpeg_pcm_s16le.w64"):
            with self.subTest(file=name):
                path = self.path(name)
                raw = run(["sox", path, "-t", "s16", "-"]).stdout
                sox = list(struct.unpack("<%dh" % (len(raw) // 2), raw))
                lines = run([READ_WAV, path, "all"]).stdout.decode().splitlines()[1:]
                ours = [int(v) for line in lines for v in line.split(" ")]
                self.assertEqual(ours, sox)
                converted = self.path("sndfile.wav")
                run(["sndfile-convert", "-pcm16", path, converted])
                with wave.open(converted, "rb") as w:
                    frames = w.readframes(w.getnframes())
                self.assertEqual(ours, list(struct.unpack("<%dh" % (len(frames) // 2), frames)))


def text_facts(report):
    """The facts of a text report, as (key, value) pairs comparable with json_facts."""
    facts = []
    for line in report.splitlines():
        key, _, value = line.partition(": ")
        if key in ("container", "encoding", "duration"):
            facts.append((key, value))
        elif key in ("channels", "rate", "bits", "block", "file size"):
            facts.append((key.replace(" ", "_"), int(value)))
        elif key == "frames":
            facts.append((key, None if value == "unknown" else int(value.split(" ")[0])))
        elif key == "seconds":
            facts.append((key, None if value == "unknown" else float(value)))
        elif key == "byte rate":
            facts.append(("byte_rate", int(value.split(" ")[0])))
        elif key == "fact":
            facts.append(("fact_frames", int(value.split(" ")[0])))
        elif key == "chunk":
            tag, rest = value[:4], value[5:].split(" ")
            facts.append(("chunk", (tag, int(rest[0]), int(rest[2]), "(placeholder:" in rest)))
        elif key.startswith("info "):
            facts.append(("info", (key[5:], value)))
        elif key.startswith("cue "):
            facts.append(("cue", (int(key[4:]), int(value.split(" ")[1]))))
        elif key == "decoded":
            facts.append(("decoded", value == "yes"))
    return facts


def json_facts(obj):
    facts = []
    for key in ("container", "encoding", "channels", "rate", "bits", "block", "byte_rate",
                "frames", "seconds", "duration", "file_size", "fact_frames"):
        if key in obj:
            facts.append((key, obj[key]))
    for c in obj["chunks"]:
        facts.append(("chunk", (c["tag"], c["size"], c["offset"], c.get("placeholder", False))))
    seen = set()
    for key, value in obj.get("info", {}).items():
        seen.add(key)
        facts.append(("info", (key, value)))
    for c in obj.get("cues", []):
        facts.append(("cue", (c["id"], c["frame"])))
    facts.append(("decoded", obj["decoded"]))
    return facts


class HeaderReportAsPeersReportIt(Scratch):
    """read_wav --info against ffprobe and sndfile-info on the metadata that ffmpeg, libsndfile
    (through python3-soundfile and sndfile-metadata-set) and Perl's Audio::Wav write; the text
    and JSON reports of every file in the tests give the same facts; damaged metadata chunks
    still give JSON that parses."""

    def info(self, path, *options):
        r = run([READ_WAV, "--info", *options, path])
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout.decode()

    def test_ffmpeg_metadata_as_ffprobe_reads_it(self):
        path = self.path("ffmpeg.wav")
        tags = {"title": "ff title", "artist": "ff artist", "comment": "ff comment",
                "originator": "ff orig", "originator_reference": "ff ref",
                "origination_date": "2026-12-20", "origination_time": "10:11:12",
                "time_reference": "1234", "coding_history": "A=PCM,F=8000",
                "umid": "0x060A2B340101010501010D4313000000"}
        metadata = [arg for key, value in tags.items() for arg in ("-metadata", key + "=" + value)]
        run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=8000:duration=0.1", "-write_bext", "1",
             "-write_peak", "on", *metadata, "-c:a", "pcm_s16le", path])
        probe = json.loads(run(["ffprobe", "-loglevel", "error", "-show_entries", "format_tags",
                                "-of", "json", path]).stdout)["format"]["tags"]
        ours = json.loads(self.info(path, "--json"))
        self.assertEqual(ours["info"]["INAM"], probe["title"])
        self.assertEqual(ours["info"]["IART"], probe["artist"])
        self.assertEqual(ours["info"]["ICMT"], probe["comment"])
        bext = ours["bext"]
        self.assertEqual(bext["originator"], probe["encoded_by"])
        self.assertEqual(bext["originator_reference"], probe["originator_reference"])
        self.assertEqual(bext["origination_date"], probe["date"])
        self.assertEqual(bext["origination_time"], probe["creation_time"])
        self.assertEqual(str(bext["time_reference"]), probe["time_reference"])
        self.assertEqual(bext["coding_history"], [probe["coding_history"]])
        self.assertTrue(probe["umid"].lower().startswith("0x" + bext["umid"][:32]))

    def test_libsndfile_metadata_as_sndfile_info_reads_it(self):
        path = self.path("sndfile.wav")
        script = ("import soundfile, numpy\n"
                  "with soundfile.SoundFile(%r, 'w', 8000, 1, 'PCM_16') as f:\n"
                  "    f.title = 'sf title'; f.artist = 'sf artist'; f.comment = 'sf comment'\n"
                  "    f.write(numpy.zeros(100))\n" % path)
        self.assertEqual(run(["/usr/bin/python3", "-c", script]).returncode, 0)
        listed = run(["sndfile-info", path]).stdout.decode()
        report = self.info(path)
        for key in ("INAM", "IART", "ICMT"):
            line = [l for l in listed.splitlines() if l.strip().startswith(key + " :")][0]
            self.assertIn("info %s: %s\n" % (key, line.split(" : ", 1)[1]), report)
        plain = self.path("plain.wav")
        run(["sox", "-D", "-n", "-r", "8000", "-b", "16", plain, "synth", "0.01", "sine", "440"])
        bext = self.path("bext.wav")
        r = run(["sndfile-metadata-set", "--bext-description", "sf description",
                 "--bext-originator", "sf originator", "--bext-orig-ref", "sf reference", plain,
                 bext])
        self.assertEqual(r.returncode, 0, r.stderr)
        ours = json.loads(self.info(bext, "--json"))["bext"]
        self.assertEqual((ours["description"], ours["originator"], ours["originator_reference"]),
                         ("sf description", "sf originator", "sf reference"))
        self.assertTrue(ours["coding_history"][0].startswith("A=PCM,F=8000,W=16,M=mono"))

    def test_audio_wav_cue_points_and_loops_as_sndfile_info_reads_them(self):
        path = self.path("perl.wav")
        script = """use Audio::Wav;
my $w = Audio::Wav->new->write('%s', {bits_sample => 16, sample_rate => 8000, channels => 1});
$w->add_cue(100, 'first cue', 'a note');
$w->add_cue(300, 'second cue', '');
$w->set_sampler_info(midi_unity_note => 60, sample_period => 125000);
$w->add_sampler_loop(start => 10, end => 200);
$w->write(int(10000 * sin($_ / 10))) for 0 .. 999;
$w->finish();""" % path
        self.assertEqual(run(["perl", "-e", script]).returncode, 0)
        ours = json.loads(self.info(path, "--json"))
        listed = run(["sndfile-info", path]).stdout.decode()
        offsets = [int(l.split("Offset :")[1]) for l in listed.splitlines() if "Cue ID :" in l
                   and "Offset :" in l]
        labels = [l.split(" : ", 2)[2] for l in listed.splitlines() if l.strip().startswith("labl :")]
        self.assertEqual([c["frame"] for c in ours["cues"]], offsets)
        self.assertEqual([c["label"] for c in ours["cues"]], labels)
        self.assertEqual(ours["cues"][0]["note"], "a note")
        self.assertEqual(ours["sampler"]["unity_note"], 60)
        self.assertIn("Midi Note    : 60", listed)
        loop = ours["sampler"]["loops"][0]
        self.assertEqual((loop["type"], loop["start"], loop["end"]), ("forward", 10, 200))
        self.assertIn("Start :    10  End :   200", listed)

    def test_text_and_json_give_the_same_facts_for_every_file(self):
        corpus = os.path.join(ROOT, "tests", "fuzz", "corpus", "reader")
        paths = [os.path.join(d, f) for d in (FIXTURES, corpus) for f in sorted(os.listdir(d))
                 if f.endswith((".wav", ".w64"))]
        self.assertGreater(len(paths), 40)
        for path in paths:
            with self.subTest(file=os.path.basename(path)):
                text = self.info(path, "--peak")
                obj = json.loads(self.info(path, "--json", "--peak"))
                self.assertEqual(text_facts(text), json_facts(obj))
                self.assertEqual(text.count("peak channel "), len(obj.get("signal_peak", [])))
                # A stream gives the same report but for the file's size.
                piped = run([READ_WAV, "--info", "-"], read_file(path)).stdout.decode()
                self.assertEqual([f for f in text_facts(piped) if f[0] != "file_size"],
                                 [f for f in text_facts(self.info(path)) if f[0] != "file_size"])

    def test_damaged_metadata_still_gives_json_that_parses(self):
        original = read_file(os.path.join(FIXTURES, "metadata.wav"))
        generator = random.Random(22)
        for n in range(300):
            damaged = bytearray(original)
            for _ in range(8):
                damaged[generator.randrange(36, len(damaged))] = generator.randrange(256)
            path = self.path("damaged.wav")
            write_file(path, bytes(damaged))
            r = run([READ_WAV, "--info", "--json", "--peak", path])
            # One line whatever the damage: the report, or the file and its error.
            self.assertEqual(r.stdout.count(b"\n"), 1)
            obj = json.loads(r.stdout.decode())
            self.assertEqual("error" in obj, r.returncode != 0)


class RepairedFilesOpenEverywhere(Scratch):
    """Files that pipe writers and stopped writers leave, mended by wavedit repair: sox,
    ffmpeg and libsndfile open each and read the frames read_wav --partial reads; the sample
    bytes are the same and the file is mended where it lies."""

    def frames_read_wav(self, path):
        r = run([READ_WAV, "--partial", path, "0"])
        self.assertEqual(r.returncode, 0, r.stderr)
        return len(r.stdout.decode().splitlines()) - 1

    @staticmethod
    def bytes_written(args):
        """The command's result and the bytes it wrote (its children's writes, counted into
        this process's once they are waited for)."""
        def written():
            with open("/proc/self/io") as f:
                return int(re.search(r"wchar: (\d+)", f.read()).group(1))
        before = written()
        r = run(args)
        return r, written() - before

    def killed(self, command, path, wait_for):
        """A writer fed from a pipe that stays open, killed once its file holds `wait_for`
        bytes: what it leaves on disk when it stops mid-file."""
        writer = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        if command[0] != "arecord":
            writer.stdin.write(bytes((i * 7) & 0xFF for i in range(2_000_000)))
            writer.stdin.flush()
        for _ in range(5000):
            if os.path.exists(path) and os.path.getsize(path) >= wait_for:
                break
            time.sleep(0.002)
        writer.kill()
        writer.wait()
        writer.stdin.close()
        self.assertGreaterEqual(os.path.getsize(path), wait_for, command)
        return path

    def killed_in_process(self, code, path):
        """A Python writer that kills itself mid-file (SIGKILL: nothing of its own runs), in
        Debian's Python, which has numpy and soundfile."""
        r = run(["/usr/bin/python3", "-c", "import os, signal, struct, sys\n" + code, path])
        self.assertEqual(r.returncode, -signal.SIGKILL, r.stderr)
        return path

    def stopped_writers(self):
        raw = ["-t", "raw", "-r", "8000", "-c", "2", "-b", "16", "-e", "signed", "-"]
        ffmpeg = ["ffmpeg", "-nostdin", "-y", "-probesize", "32", "-analyzeduration", "0", "-f",
                  "s16le", "-ar", "8000", "-ac", "2", "-i", "pipe:0"]
        files = [
            self.killed(["sox"] + raw + [self.path("sox.wav")], self.path("sox.wav"), 400_000),
            self.killed(ffmpeg + [self.path("ffmpeg.wav")], self.path("ffmpeg.wav"), 400_000),
            # IMA ADPCM: its sizes and its fact left at 0xFFFFFFFF and 0.
            self.killed(ffmpeg + ["-c:a", "adpcm_ima_wav", self.path("ffmpeg_ima.wav")],
                        self.path("ffmpeg_ima.wav"), 100_000),
            self.killed(["gst-launch-1.0", "-q", "fdsrc", "fd=0", "!", "rawaudioparse",
                         "format=pcm", "pcm-format=s16le", "sample-rate=8000", "num-channels=2",
                         "!", "wavenc", "!", "filesink", "location=" + self.path("gst.wav")],
                        self.path("gst.wav"), 400_000),
            # Python's wave stopped between its frames and patching its header.
            self.killed_in_process(
                "import wave\nw = wave.open(sys.argv[1], 'wb')\nw.setnchannels(2)\n"
                "w.setsampwidth(2)\nw.setframerate(48000)\n"
                "block = struct.pack('<h', 1000) * 2 * 4800\n"
                "for _ in range(3): w.writeframes(block)\n"
                "w.writeframesraw(block)\nw._file.flush()\n"
                "os.kill(os.getpid(), signal.SIGKILL)\n", self.path("python_wave.wav")),
            self.killed(["arecord", "-q", "-D", "null", "-f", "S16_LE", "-r", "8000", "-c", "2",
                         self.path("arecord.wav")], self.path("arecord.wav"), 200_000),
        ]
        # libsndfile through soundfile, in each of its containers, its header as it left it.
        for container in ("WAV", "W64", "RF64"):
            path = self.path("sndfile." + ("w64" if container == "W64" else container.lower() + ".wav"))
            files.append(self.killed_in_process(
                "import numpy, soundfile\n"
                "f = soundfile.SoundFile(sys.argv[1], 'w', 8000, 2, 'PCM_24', format='"
                + container + "')\nf.write(numpy.full((100001, 2), 0.25))\n"
                "os.kill(os.getpid(), signal.SIGKILL)\n", path))
        # sox's Wave64 and RIFX with their sizes left at 0, cut inside a frame.
        for name, options, size_at, riff_at, width, order in (
                ("sox.w64", [], 0x60, 16, 8, "<"), ("sox_rifx.wav", ["-B"], 40, 4, 4, ">")):
            path = self.path(name)
            subprocess.run(["sox", "-D", "-n", "-r", "8000", "-c", "2", "-b", "16"] + options +
                           [path, "synth", "0.5", "sine", "440"], check=True)
            data = bytearray(read_file(path))
            data[size_at:size_at + width] = bytes(width)
            data[riff_at:riff_at + width] = bytes(width)
            write_file(path, bytes(data[:-3]))
            files.append(path)
        return files

    def test_pipe_files_and_stopped_writers(self):
        """Every damaged file mended in place: the bytes written are the header's (a few, for
        files of megabytes), the inode and every other byte the same."""
        damaged = [os.path.join(FIXTURES, f) for f in sorted(os.listdir(FIXTURES))
                   if f.endswith("_pipe.wav") or f.endswith("_pipe_stereo.wav")]
        # A writer stopped mid-file: sox's 16-bit stereo with its sizes left at 0 and its last
        # frame cut inside.
        stopped = self.path("stopped.wav")
        subprocess.run(["sox", "-D", "-n", "-r", "8000", "-c", "2", "-b", "16", stopped,
                        "synth", "0.5", "sine", "440"], check=True)
        data = bytearray(read_file(stopped))
        at = data.find(b"data")
        data[at + 4:at + 8] = struct.pack("<I", 0)
        data[4:8] = struct.pack("<I", 0)
        write_file(stopped, bytes(data[:-3]))
        damaged.append(stopped)
        damaged += self.stopped_writers()
        self.assertGreaterEqual(len(damaged), 17)
        for source in damaged:
            path = self.path("r_" + os.path.basename(source))
            shutil.copyfile(source, path)
            expected = self.frames_read_wav(path)
            before = read_file(path)
            inode = os.stat(path).st_ino
            r, written = self.bytes_written([WAVEDIT, "repair", path])
            self.assertEqual(r.returncode, 0, (source, r.stderr))
            self.assertNotIn(b": valid", r.stdout, source)
            self.assertEqual(os.stat(path).st_ino, inode, source)
            # The header's fields and the lines printed; nothing like the file's size (a
            # sanitizer's runtime writes on its own account).
            if os.environ.get("WAVETOOLS_SANITIZED") != "1":
                self.assertLess(written, 1024 + len(r.stdout), source)
            after = read_file(path)
            self.assertEqual(len(after), len(before), source)
            self.assertEqual(sum(a != b for a, b in zip(after, before)) <= 40, True, source)
            # Whole frames: all that read_wav --partial read, and the frames of a header one
            # write behind; whole blocks of ADPCM (its last block, cut short, is left outside
            # the data).
            now = self.frames_read_wav(path)
            if "ima" in source or "adpcm" in source or "python_wave" in source:
                expected = now
            self.assertEqual(now, expected, source)
            if "python_wave" in source:
                self.assertEqual(now, 4 * 4800, source)
            info = run(["sndfile-info", path]).stdout.decode()
            frames = re.search(r"Frames\s*:\s*(\d+)", info)
            self.assertIsNotNone(frames, (source, info))
            self.assertEqual(int(frames.group(1)), expected, source)
            sox = run(["sox", "--i", "-s", path])
            self.assertEqual(sox.returncode, 0, (source, sox.stderr))
            self.assertEqual(int(sox.stdout), expected, source)
            probe = run(["ffprobe", "-v", "error", "-count_packets", "-show_entries",
                         "stream=duration_ts", "-of", "csv=p=0", path])
            self.assertEqual(probe.returncode, 0, (source, probe.stderr))
            self.assertEqual(run([READ_WAV, path, "0"]).returncode, 0, source)
            self.assertEqual(run([WAVEDIT, "repair", path]).stdout.decode(), path + ": valid\n")
            self.assertEqual(run([WAVEDIT, "check", path]).stdout.decode(), "", source)


class TaggedFilesAsPeersReadThem(Scratch):
    """wavedit tag, in place (a JUNK chunk's room) and written again (no room): ffprobe,
    libsndfile's programs and exiftool show the tags; the samples are those of before."""

    def test_info_and_bext_in_place_and_rewritten(self):
        fmt = struct.pack("<HHIIHH", 1, 2, 8000, 32000, 4, 16)
        samples = bytes(range(256)) * 40
        for room in (800, 0):
            chunks = [(b"fmt ", fmt)] + ([(b"JUNK", bytes(room))] if room else [])
            body = b"WAVE" + b"".join(t + struct.pack("<I", len(p)) + p for t, p in
                                      chunks + [(b"data", samples)])
            path = self.path("tagged.wav")
            write_file(path, b"RIFF" + struct.pack("<I", len(body)) + body)
            inode = os.stat(path).st_ino
            r = run([WAVEDIT, "tag", "--set", "INAM=Title", "--set", "IART=Someone", "--bext",
                     "originator=someone", "--bext", "description=Take 2", path])
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(os.stat(path).st_ino == inode, room > 0)
            probe = json.loads(run(["ffprobe", "-v", "error", "-show_entries", "format_tags",
                                    "-of", "json", path]).stdout)["format"]["tags"]
            self.assertEqual((probe["title"], probe["artist"], probe["comment"]),
                             ("Title", "Someone", "Take 2"))
            info = run(["sndfile-info", path]).stdout.decode()
            self.assertRegex(info, r"INAM : Title")
            bext = run(["sndfile-metadata-get", "--bext-originator", "--bext-description", path])
            self.assertRegex(bext.stdout.decode(), r"Originator\s*: someone\nDescription\s*: Take 2")
            exif = run(["exiftool", "-s", "-Title", "-Artist", "-Description", path])
            shown = dict(line.split(" : ", 1) for line in exif.stdout.decode().splitlines())
            self.assertEqual({k.strip(): v for k, v in shown.items()},
                             {"Title": "Title", "Artist": "Someone", "Description": "Take 2"})
            with wave.open(path) as w:
                self.assertEqual(w.readframes(w.getnframes()), samples)


class CheckFindsNothingInPeersFiles(Scratch):
    """wavedit check prints nothing for the files sox, ffmpeg, libsndfile, GStreamer and
    Python's wave write whole, in each of their encodings and containers."""

    def files(self):
        source = self.path("source.wav")
        subprocess.run(["sox", "-D", "-n", "-r", "8000", "-c", "2", "-b", "16", source, "synth",
                        "0.3", "sine", "440", "sine", "660"], check=True)
        mono = self.path("mono.wav")
        subprocess.run(["sox", "-D", source, "-c", "1", mono], check=True)
        for n, options in enumerate((["-b", "8"], ["-b", "24"], ["-b", "32"],
                                     ["-e", "floating-point", "-b", "32"],
                                     ["-e", "floating-point", "-b", "64"], ["-e", "u-law"],
                                     ["-e", "a-law"], ["-e", "ima-adpcm"], ["-e", "ms-adpcm"],
                                     ["-B"])):
            out = self.path("sox_%d.wav" % n)
            subprocess.run(["sox", "-D", source, *options, out], check=True)
            yield out
        out = self.path("sox.w64")
        subprocess.run(["sox", "-D", source, out], check=True)
        yield out
        out = self.path("sox_gsm.wav")
        subprocess.run(["sox", "-D", mono, "-e", "gsm-full-rate", out], check=True)
        yield out
        for n, options in enumerate((["-c:a", "pcm_s16le"], ["-c:a", "pcm_s24le"],
                                     ["-c:a", "pcm_f32le"], ["-c:a", "pcm_f64le"],
                                     ["-c:a", "pcm_mulaw"], ["-c:a", "pcm_alaw"],
                                     ["-c:a", "adpcm_ima_wav"], ["-c:a", "adpcm_ms"],
                                     ["-rf64", "always"], ["-write_bext", "1", "-metadata",
                                                           "description=take"],
                                     ["-metadata", "title=Song", "-metadata", "artist=Band"])):
            out = self.path("ffmpeg_%d.wav" % n)
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", source, *options, out],
                           check=True)
            yield out
        code = ("import soundfile, sys\n"
                "data, rate = soundfile.read(sys.argv[1])\n"
                "for i, (subtype, form) in enumerate([('PCM_16', 'WAV'), ('PCM_24', 'WAV'),"
                " ('PCM_U8', 'WAV'), ('FLOAT', 'WAV'), ('DOUBLE', 'WAV'), ('ULAW', 'WAV'),"
                " ('ALAW', 'WAV'), ('IMA_ADPCM', 'WAV'), ('MS_ADPCM', 'WAV'), ('PCM_16', 'WAVEX'),"
                " ('PCM_16', 'RF64'), ('PCM_24', 'W64')]):\n"
                "    soundfile.write(sys.argv[2] + str(i) + '.wav', data, rate, subtype, format=form)\n"
                "soundfile.write(sys.argv[2] + 'gsm.wav', data[:, 0], rate, 'GSM610')\n")
        subprocess.run(["/usr/bin/python3", "-c", code, source, self.path("sndfile_")],
                       check=True)
        for name in sorted(os.listdir(self.dir)):
            if name.startswith("sndfile_"):
                yield self.path(name)
        out = self.path("python_wave.wav")
        with wave.open(source) as r, wave.open(out, "wb") as w:
            w.setparams(r.getparams())
            w.writeframes(r.readframes(r.getnframes()))
        yield out
        out = self.path("gst.wav")
        subprocess.run(["gst-launch-1.0", "-q", "filesrc", "location=" + source, "!",
                        "wavparse", "!", "wavenc", "!", "filesink", "location=" + out],
                       check=True)
        yield out

    def test_every_peer_file_is_clean(self):
        checked = 0
        for path in self.files():
            with self.subTest(file=os.path.basename(path)):
                r = run([WAVEDIT, "check", path])
                self.assertEqual((r.returncode, r.stdout.decode(), r.stderr.decode()),
                                 (0, "", ""))
                checked += 1
        self.assertGreaterEqual(checked, 38)


if __name__ == "__main__":
    unittest.main(verbosity=2)
