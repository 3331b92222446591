#!/usr/bin/env python3
"""generateur and read_wav against independent WAV tools: sox, sndfile-info and Python's wave.

Run by CTest with the paths of both programs in GENERATEUR and READ_WAV.
"""
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FIXTURES = os.path.join(ROOT, "tests", "fixtures")
EXAMPLES = os.path.join(ROOT, "examples")
GENERATEUR = os.environ.get("GENERATEUR", "generateur")
READ_WAV = os.environ.get("READ_WAV", "read_wav")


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

    def test_sox_extensible_24_bit_has_a_fact_chunk_where_data_should_be(self):
        path = self.sox("s24_ext.wav", "-r", "48000", "-b", "24", "-c", "2")
        chunks = riff_chunks(read_file(path))
        self.assertEqual([tag for tag, _ in chunks], [b"fmt ", b"fact", b"data"])
        self.assertEqual(len(chunks[0][1]), 40)
        prompt = ("could not read data tag!\n read fact instead \n"
                  "type 1 to continue anything else to stop")
        status, header, values, err = dump(path, 0, b"0\n")
        self.assertEqual((status, header), (2, None))
        self.assertEqual(err, prompt + "cannot read canal wave file %s\n" % path)
        # Answering 1 takes the 4-byte fact chunk as the samples: no whole 6-byte frame.
        status, header, values, err = dump(path, 0, b"1\n")
        self.assertEqual((status, values, err), (0, [], prompt))
        self.assertTrue(header.endswith("nb. of sample 0"))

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


if __name__ == "__main__":
    unittest.main(verbosity=2)
