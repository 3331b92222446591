"""The Python module as its users call it: against read_wav's dump and soundfile, over paths,
pipes, file objects and bytes, in blocks and slices, written and read back, and its errors."""

import io
import math
import os
import struct
import subprocess
import sys

import numpy
import pytest
import soundfile

import wavetools

FIXTURES = os.environ["FIXTURES_PATH"]
READ_WAV = os.environ["READ_WAV_PATH"]
FILES = sorted(os.path.join(FIXTURES, f) for f in os.listdir(FIXTURES) if f.endswith(".wav"))


def readable(path):
    try:
        wavetools.info(path)
        return wavetools.read(path, frames=1) is not None
    except wavetools.Error:
        return False


READABLE = [f for f in FILES if readable(f)]


def dumped(path):
    """read_wav FILE all, as an array of frames x channels in the native dtype."""
    out = subprocess.run([READ_WAV, path, "all"], capture_output=True, check=True).stdout
    lines = out.decode().split("\n")[1:-1]
    with wavetools.WaveFile(path) as f:
        t = f.native_dtype
        channels = f.channels
    if t.kind == "f":
        values = [numpy.array(line.split(), dtype=t) for line in lines]
    else:
        values = [numpy.array([int(v) for v in line.split()], dtype=t) for line in lines]
    return numpy.array(values, dtype=t).reshape(len(lines), channels)


def same(a, b):
    return a.dtype == b.dtype and a.shape == b.shape and numpy.array_equal(
        a, b, equal_nan=a.dtype.kind == "f")


def test_fixtures_are_many_and_readable():
    assert len(READABLE) > 20


@pytest.mark.parametrize("path", READABLE, ids=os.path.basename)
def test_native_values_are_the_dumps(path):
    data, rate = wavetools.read(path, dtype="native", always_2d=True)
    assert same(data, dumped(path))
    assert rate == wavetools.info(path).samplerate


@pytest.mark.parametrize("path", READABLE, ids=os.path.basename)
def test_typed_reads_are_soundfiles(path):
    for dtype in ("float64", "float32", "int32", "int16"):
        try:
            expected, rate = soundfile.read(path, dtype=dtype, always_2d=True)
        except Exception:
            return  # a file soundfile does not read
        if expected.shape[0] != wavetools.info(path).frames:
            return  # soundfile reads another count (GSM: a block the file does not hold)
        data, r = wavetools.read(path, dtype=dtype, always_2d=True)
        assert r == rate
        assert same(data, expected), dtype


def cat_into_pipe(path):
    """A child process writing the file into a pipe, and the pipe's reading end."""
    child = subprocess.Popen(["cat", path], stdout=subprocess.PIPE)
    return child, child.stdout


@pytest.mark.parametrize("path", [f for f in READABLE if "ima" in f or "ms" in f or
                                  "float" in f][:6] or READABLE[:3], ids=os.path.basename)
def test_blocks_are_the_whole_read_from_a_file_and_a_pipe(path):
    whole, _ = wavetools.read(path, dtype="native", always_2d=True)
    for blocksize, overlap in ((7, 0), (997, 3), (4099, 1000)):
        for from_pipe in (False, True):
            if from_pipe:
                child, pipe = cat_into_pipe(path)
                got = list(wavetools.blocks(pipe, blocksize, overlap, dtype="native",
                                            always_2d=True))
                child.wait()
            else:
                got = list(wavetools.blocks(path, blocksize, overlap, dtype="native",
                                            always_2d=True))
            joined = [got[0]] + [b[overlap:] for b in got[1:]]
            assert same(numpy.concatenate(joined), whole), (blocksize, overlap, from_pipe)
            assert all(len(b) == blocksize for b in got[:-1])
            assert all(same(got[k][:overlap], got[k - 1][-overlap:])
                       for k in range(1, len(got)) if overlap)


def test_slices_and_seeks_across_block_boundaries():
    for path in [f for f in READABLE if "ima" in f or "_ms_" in f][:3]:
        whole, _ = wavetools.read(path, dtype="int16", always_2d=True)
        n = len(whole)
        for start in sorted({0, 1, 504, 505, 506, 1017, 1018, 2035, n // 2, n - 1}):
            if start >= n:
                continue
            for stop in (start + 1, start + 509, n):
                part, _ = wavetools.read(path, start=start, stop=min(stop, n), dtype="int16",
                                         always_2d=True)
                assert same(part, whole[start:min(stop, n)]), (path, start, stop)
            with wavetools.WaveFile(path) as f:
                f.seek(start)
                assert f.tell() == start
                assert same(f.read(7, dtype="int16", always_2d=True), whole[start:start + 7])
        assert same(wavetools.read(path, start=-10, dtype="int16", always_2d=True)[0],
                    whole[-10:])


class Unseekable(io.RawIOBase):
    """A file object that reads but does not seek."""

    def __init__(self, data):
        self.inner = io.BytesIO(data)

    def readable(self):
        return True

    def readinto(self, b):
        return self.inner.readinto(b)


def test_file_objects_bytes_and_standard_input():
    path = next(f for f in READABLE if "stereo" in f)
    whole, rate = wavetools.read(path, dtype="native")
    data = open(path, "rb").read()
    for source in (io.BytesIO(data), Unseekable(data), data, bytearray(data), open(path, "rb")):
        got, r = wavetools.read(source, dtype="native")
        assert same(got, whole) and r == rate, type(source).__name__
    with wavetools.WaveFile(Unseekable(data)) as f:
        # A stream: its header's count, borne out at its end.
        assert f.frames == len(whole) and f.frames_provisional
        f.read()
        assert f.frames == len(whole) and not f.frames_provisional
    child = subprocess.run(
        [sys.executable, "-c", "import sys, wavetools; d, r = wavetools.read(sys.stdin.buffer, "
         "dtype='native'); print(d.shape[0], r, int(d.astype('int64').sum()))"],
        stdin=open(path, "rb"), capture_output=True, check=True,
        env=dict(os.environ))
    assert child.stdout.decode().split() == [str(len(whole)), str(rate),
                                             str(int(whole.astype("int64").sum()))]


def without_refusal_text(report):
    """A report with its refusal's words left out: read_wav's are its own, the module's the
    library's English. That there is one stays."""
    report = dict(report)
    if "refusal" in report:
        report["refusal"] = True
    return report


@pytest.mark.parametrize("levels", [False, True])
def test_info_holds_what_read_wav_reports_for_every_fixture(levels):
    # Built from the library's description alone: every key and value of read_wav's JSON, on
    # every fixture, the peaks, levels and loudness too.
    import json
    for path in FILES:
        options = ["--levels"] if levels else []
        out = subprocess.run([READ_WAV, "--info", "--json", *options, path],
                             capture_output=True).stdout
        report = json.loads(out.splitlines()[0])
        if "error" in report:
            continue
        got = wavetools.info(path, levels=levels).metadata
        assert without_refusal_text(got) == without_refusal_text(report), path


@pytest.mark.parametrize("path", [f for f in READABLE if "stereo" in f or "ima" in f][:3])
def test_levels_are_read_wavs_from_a_path_bytes_and_a_stream(path):
    import json
    out = subprocess.run([READ_WAV, "--info", "--json", "--levels", path], capture_output=True,
                         check=True).stdout
    report = json.loads(out)
    data = open(path, "rb").read()
    for source in (path, data, Unseekable(data)):
        got = wavetools.info(source, levels=True)
        assert got.peaks == report["signal_peak"], type(source).__name__
        assert got.levels == report["levels"]
        assert got.loudness == report.get("loudness")
    plain = wavetools.info(path)
    assert plain.levels is None and plain.loudness is None and plain.peaks is None


@pytest.mark.parametrize("path", [f for f in READABLE if "ima" in f or "s24" in f][:2])
def test_data_cut_short_warns_raises_or_reads_quietly(path):
    # Cut inside the data: a file and a stream alike read the same first frames of the whole
    # file with a CutFileWarning that gives the frames held and promised (by default), raise
    # Error 7 (partial=False) or read quietly (partial=True); info() gives both counts.
    import warnings
    whole, _ = wavetools.read(path, dtype="native")
    data = open(path, "rb").read()
    cut = data[:len(data) - (len(data) - 200) // 3]
    got = []
    for source in (cut, Unseekable(cut)):
        with pytest.warns(wavetools.CutFileWarning) as caught:
            values, _ = wavetools.read(source, dtype="native")
        assert len(caught) == 1
        w = caught[0].message
        assert (w.frames_held, w.frames_promised) == (len(values), len(whole))
        got.append(values)
    assert same(got[0], got[1]) and 0 < len(got[0]) < len(whole)
    assert same(got[0], whole[:len(got[0])])
    for source in (cut, Unseekable(cut)):
        with pytest.raises(wavetools.Error) as e:
            wavetools.read(source, dtype="native", partial=False)
        assert e.value.code == 7
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            with wavetools.WaveFile(source if isinstance(source, bytes) else Unseekable(cut),
                                    partial=True) as f:
                values = f.read(dtype="native")
                assert f.frames_promised == len(whole) and f.frames == len(values)
        with warnings.catch_warnings():
            warnings.simplefilter("error", wavetools.CutFileWarning)
            with pytest.raises(wavetools.CutFileWarning):
                wavetools.read(source if isinstance(source, bytes) else Unseekable(cut))
    i = wavetools.info(cut)
    assert (i.frames, i.frames_promised) == (len(got[0]), len(whole))
    whole_info = wavetools.info(path)
    assert whole_info.frames == whole_info.frames_promised == len(whole)
    with wavetools.WaveFile(path) as f:
        assert f.frames_promised is None


@pytest.mark.parametrize("subtype", ["PCM_U8", "PCM_16", "PCM_24", "PCM_32", "FLOAT", "DOUBLE"])
def test_written_files_read_back_here_and_by_soundfile(tmp_path, subtype):
    rng = numpy.random.default_rng(7)
    for channels in range(1, 9):
        data = rng.uniform(-0.9, 0.9, size=(1001, channels))
        path = tmp_path / ("out_%d.wav" % channels)
        wavetools.write(path, data if channels > 1 else data[:, 0], 44100, subtype)
        back, rate = wavetools.read(path, always_2d=True)
        theirs, their_rate = soundfile.read(path, always_2d=True)
        assert rate == their_rate == 44100
        assert same(back, theirs), (subtype, channels)
        # Written times 2^(bits-1) - 1 and read over 2^(bits-1), as libsndfile does: off by
        # the scales' difference and half a step.
        bits = {"PCM_U8": 8, "PCM_16": 16, "PCM_24": 24, "PCM_32": 32}.get(subtype)
        error = 1.5 * 2.0 ** (1 - bits) if bits else 1e-7 if subtype == "FLOAT" else 0
        assert numpy.max(numpy.abs(back - data)) <= error
    buffer = io.BytesIO()
    wavetools.write(buffer, numpy.zeros((5, 2), numpy.int16), 8000, subtype)
    assert wavetools.read(buffer.getvalue(), always_2d=True)[0].shape == (5, 2)
    with pytest.raises(TypeError):
        wavetools.write(bytearray(buffer.getvalue()), numpy.zeros(5), 8000, subtype)


def damaged(tag=b"dat4"):
    """A 16-bit mono file whose data chunk has another name."""
    fmt = struct.pack("<HHIIHH", 1, 1, 44100, 88200, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + tag + struct.pack("<I", 4) + \
        struct.pack("<hh", 7, -7)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def test_errors_carry_the_librarys_words_and_questions_go_to_the_caller(tmp_path):
    cut = tmp_path / "cut.wav"
    cut.write_bytes(damaged(b"data")[:30])
    with pytest.raises(wavetools.Error) as e:
        wavetools.read(cut)
    assert e.value.code == 3
    assert e.value.message == "the input ends inside the fmt chunk's byte rate, at byte 28"
    assert isinstance(e.value, RuntimeError)
    question = ('chunk "dat4" stands where the data chunk should, and no data chunk follows '
                'it: read it as the samples?')
    with pytest.raises(wavetools.Error) as e:
        wavetools.read(damaged())
    assert e.value.code == 6
    assert e.value.message == ('chunk "dat4" at byte 36 stands where the data chunk should, '
                               'and no data chunk follows it')
    assert e.value.fault == 30  # WT_FAULT_DAMAGED_DATA_TAG
    asked = []
    data, _ = wavetools.read(damaged(), dtype="int16",
                             on_question=lambda q: asked.append(q) or True)
    assert [(q.kind, q.tag, str(q)) for q in asked] == [("damaged_data_tag", b"dat4", question)]
    assert list(data) == [7, -7]
    with pytest.raises(wavetools.Error):
        wavetools.read(damaged(), on_question=lambda q: False)


def peak_rss_kib(code, stdin=None):
    """The peak resident memory of a Python that runs `code`, as its kernel counts it (its
    VmHWM: ru_maxrss would start from the pytest process it was forked from)."""
    child = subprocess.run(
        [sys.executable, "-c", "import numpy, wavetools\n" + code +
         "\nprint([l.split()[1] for l in open('/proc/self/status') if "
         "l.startswith('VmHWM')][0])"],
        stdin=stdin, capture_output=True, check=True, env=dict(os.environ))
    return int(child.stdout.split()[-1])


def test_blocks_hold_one_block_of_a_pipe_at_a_time(tmp_path):
    # 48 MiB of 16-bit stereo through a pipe, in blocks of 4096 frames: the peak stays within a
    # few MiB of a Python that reads nothing, where one whole read holds it all.
    path = tmp_path / "long.wav"
    frames = 12 * 1024 * 1024
    wavetools.write(path, numpy.ones((frames, 2), numpy.int16), 44100)
    idle = peak_rss_kib("")
    blocks = peak_rss_kib(
        "import sys\nn = sum(len(b) for b in wavetools.blocks(sys.stdin.buffer, 4096, "
        "dtype='int16'))\nassert n == %d, n" % frames,
        stdin=subprocess.Popen(["cat", str(path)], stdout=subprocess.PIPE).stdout)
    whole = peak_rss_kib("d, r = wavetools.read(%r, dtype='int16')" % str(path))
    assert blocks - idle < 16 * 1024, (idle, blocks)
    assert whole - idle > 40 * 1024, (idle, whole)


@pytest.mark.parametrize("name,tags", [("gst_pipe.wav", 12), ("gst_rf64_pipe.wav", 26)])
def test_gstreamers_pipe_files_end_with_their_tags_not_noise(name, tags):
    """A placeholder size (DataSize, or RF64's ds64 size), then a LIST chunk that ends the file:
    the samples are those of the file cut before it, from a path, bytes and a pipe."""
    path = os.path.join(FIXTURES, name)
    with open(path, "rb") as f:
        whole = f.read()
    expected, _ = wavetools.read(whole[:-tags], dtype="native")
    assert len(expected) == 40
    assert same(wavetools.read(path, dtype="native")[0], expected)
    assert same(wavetools.read(whole, dtype="native")[0], expected)
    pipe = subprocess.Popen(["cat", path], stdout=subprocess.PIPE)
    try:
        assert same(wavetools.read(pipe.stdout, dtype="native")[0], expected)
    finally:
        pipe.stdout.close()
        pipe.wait()
    assert wavetools.info(path).frames == 40


class ShortReads:
    """A file object with read() alone, that gives at most 7 bytes a call."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def read(self, n=-1):
        n = 7 if n < 0 else min(n, 7)
        piece = self.data[self.at:self.at + n]
        self.at += len(piece)
        return piece


class ShortWrites(io.RawIOBase):
    """A file object whose write() takes fewer bytes than it is given, and says so."""

    def writable(self):
        return True

    def write(self, b):
        return max(len(b) - 1, 0)


def test_file_objects_that_read_and_write_in_part_and_the_seeks_of_a_reader(tmp_path):
    path = os.path.join(FIXTURES, "sox_s32_stereo.wav")
    with open(path, "rb") as f:
        data = f.read()
    expected, rate = wavetools.read(path, dtype="native")
    # 32-bit integers' native dtype is int32; a source of short reads gives the same values.
    assert expected.dtype == numpy.int32
    got, got_rate = wavetools.read(ShortReads(data), dtype="native")
    assert same(got, expected) and got_rate == rate
    # Into a BytesIO, which seeks: the final sizes, not a stream's placeholders.
    buffer = io.BytesIO()
    wavetools.write(buffer, numpy.zeros((5, 2), numpy.int16), 8000, "PCM_16")
    written = buffer.getvalue()
    assert struct.unpack_from("<I", written, 4)[0] == len(written) - 8
    at = written.index(b"data")
    assert struct.unpack_from("<I", written, at + 4)[0] == 20
    # A write() that takes fewer bytes than given fails the write.
    with pytest.raises(Exception):
        wavetools.write(ShortWrites(), numpy.zeros((5, 2), numpy.int16), 8000, "PCM_16")
    # A file object's own failure fails the read.
    class Failing:
        def read(self, n=-1):
            raise OSError("the disk is gone")
    with pytest.raises(Exception):
        wavetools.read(Failing())
    # Seeks: from the end, refused before the start and past the end.
    with wavetools.WaveFile(path) as f:
        frames = f.frames
        assert f.seek(-10, os.SEEK_END) == frames - 10
        assert f.tell() == frames - 10
        with pytest.raises(ValueError):
            f.seek(-1)
        with pytest.raises(Exception):
            f.seek(frames + 1)
        # A refused seek leaves the file where it was: it reads on.
        assert f.tell() == frames - 10
        assert f.seek(0) == 0
        assert same(f.read(dtype="native"), expected)


def _data_chunk(path):
    """The bytes of a WAV file's data chunk."""
    with open(path, "rb") as f:
        b = f.read()
    at = 12
    while at + 8 <= len(b):
        size = struct.unpack("<I", b[at + 4:at + 8])[0]
        if b[at:at + 4] == b"data":
            return b[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    raise AssertionError("no data chunk")


@pytest.mark.parametrize("subtype,encoding", [("ULAW", "u-law"), ("ALAW", "a-law")])
def test_g711_is_the_byte_sox_writes_for_every_value(tmp_path, subtype, encoding):
    values = numpy.arange(-32768, 32768, dtype=numpy.int16)
    raw = tmp_path / "all.raw"
    values.tofile(raw)
    theirs = tmp_path / "sox.wav"
    subprocess.run(["sox", "-D", "-t", "raw", "-r", "8000", "-e", "signed", "-b", "16", "-c", "1",
                    str(raw), "-e", encoding, str(theirs)], check=True, capture_output=True)
    ours = tmp_path / "ours.wav"
    wavetools.write(str(ours), values, 8000, subtype=subtype)
    assert _data_chunk(ours) == _data_chunk(theirs)


def test_gsm_is_the_bytes_sox_writes(tmp_path):
    # Speech-like noise and a loud sweep, 41 blocks and a part: sox's blocks to the byte (sox
    # counts the pad byte in its data size; the blocks are the same).
    rng = numpy.random.default_rng(3)
    t = numpy.arange(320 * 41 + 123) / 8000
    for signal in (8000 * numpy.sin(2 * math.pi * 300 * t) + 3000 * rng.standard_normal(t.size),
                   30000 * numpy.sin(2 * math.pi * (20 * t + 200 * t * t))):
        values = numpy.clip(signal, -32768, 32767).astype(numpy.int16)
        raw = tmp_path / "s.raw"
        values.tofile(raw)
        theirs = tmp_path / "sox.wav"
        subprocess.run(["sox", "-D", "-t", "raw", "-r", "8000", "-e", "signed", "-b", "16", "-c",
                        "1", str(raw), "-e", "gsm-full-rate", str(theirs)], check=True,
                       capture_output=True)
        ours = tmp_path / "ours.wav"
        wavetools.write(str(ours), values, 8000, subtype="GSM610")
        mine = _data_chunk(ours)
        assert len(mine) % 65 == 0
        assert _data_chunk(theirs)[:len(mine)] == mine


@pytest.mark.parametrize("subtype", ["ULAW", "ALAW", "IMA_ADPCM", "MS_ADPCM", "GSM610"])
def test_encodings_decode_alike_in_sox_ffmpeg_soundfile_and_here(tmp_path, subtype):
    # 1, 2 and 6 channels (GSM: mono): sox decodes every one as this module does; soundfile
    # (libsndfile) the channel counts it takes; ffmpeg, for one and two channels, its frames,
    # with its own rounding of ADPCM (it decodes libsndfile's files so too; past two channels
    # it refuses IMA and reads Microsoft's headers a channel at a time, as no other does).
    rng = numpy.random.default_rng(11)
    for channels in ((1,) if subtype == "GSM610" else (1, 2, 6)):
        data = (rng.standard_normal((3001, channels)) * 5000).clip(-32768, 32767)
        data = data.astype(numpy.int16)
        path = tmp_path / ("e%d.wav" % channels)
        wavetools.write(str(path), data, 8000, subtype=subtype)
        ours, _ = wavetools.read(str(path), dtype="int16", always_2d=True)
        sox = subprocess.run(["sox", str(path), "-t", "s16", "-"], check=True,
                             capture_output=True).stdout
        assert numpy.array_equal(numpy.frombuffer(sox, "<i2").reshape(-1, channels), ours)
        if channels <= 2 or subtype in ("ULAW", "ALAW"):
            theirs, _ = soundfile.read(str(path), dtype="int16", always_2d=True)
            assert numpy.array_equal(theirs, ours)
        if channels <= 2 or subtype in ("ULAW", "ALAW"):
            ff = subprocess.run(["ffmpeg", "-v", "error", "-i", str(path), "-f", "s16le", "-"],
                                check=True, capture_output=True).stdout
            got = numpy.frombuffer(ff, "<i2").reshape(-1, channels)
            assert got.shape == ours.shape
            if subtype in ("ULAW", "ALAW", "GSM610"):
                assert numpy.array_equal(got, ours)


def test_metadata_of_info_writes_again(tmp_path):
    # info()'s metadata, written with another file's samples, reads back the same; chunks of
    # the caller's bytes come back as given.
    source = tmp_path / "m.wav"
    meta = {"info": {"INAM": "Titre \u00e9t\u00e9", "IART": "x"},
            "bext": {"description": "d", "originator": "o", "version": 2,
                     "loudness_value": -23.0, "coding_history": ["A=PCM,F=8000"]},
            "cues": [{"id": 1, "frame": 5, "label": "here"}, {"id": 2, "frame": 9, "note": "n"}],
            "regions": [{"id": 2, "frame": 9, "length": 20, "purpose": "rgn ", "text": "r"}],
            "sampler": {"unity_note": 60, "pitch_fraction": 0, "period_ns": 125000,
                        "loops": [{"id": 0, "type": 0, "start": 1, "end": 50, "fraction": 0,
                                   "play_count": 0}]},
            "instrument": {"unshifted_note": 60, "fine_tune_cents": 0, "gain_db": 0,
                           "low_note": 0, "high_note": 127, "low_velocity": 1,
                           "high_velocity": 127},
            "acid": {"one_shot": False, "beats": 4, "meter": "3/4", "tempo": 120.0}}
    wavetools.write(str(source), numpy.zeros(100, numpy.int16), 8000, metadata=meta,
                    chunks={"iXML": b"<x/>"})
    got = wavetools.info(str(source)).metadata
    again = tmp_path / "again.wav"
    wavetools.write(str(again), numpy.ones(50, numpy.int16), 8000,
                    metadata={k: got[k] for k in meta})
    back = wavetools.info(str(again)).metadata
    for key in meta:
        assert back[key] == got[key], key
    assert got["info"] == meta["info"]
    assert got["bext"]["loudness_value"] == -23.0
    assert "iXML" in [c["tag"] for c in got["chunks"]]
    with pytest.raises(ValueError):
        wavetools.write(str(again), numpy.zeros(1, numpy.int16), 8000,
                        metadata={"info": {"TOOLONG": "x"}})
    with pytest.raises(TypeError):
        wavetools.write(str(again), numpy.zeros(1, numpy.int16), 8000,
                        metadata={"cues": [{"id": "one", "frame": 1}]})


def test_written_metadata_as_other_tools_show_it(tmp_path):
    # The tags, bext and markers as sndfile-info, ffprobe, exiftool and mediainfo read them.
    path = tmp_path / "tagged.wav"
    wavetools.write(str(path), numpy.zeros(8000, numpy.int16), 8000, metadata={
        "info": {"INAM": "A title", "IART": "An artist"},
        "bext": {"description": "The description", "originator": "wavetools",
                 "coding_history": ["A=PCM,F=8000"]},
        "cues": [{"id": 1, "frame": 100, "label": "mark one"}]})

    def shown(*argv):
        return subprocess.run([*argv, str(path)], check=True, capture_output=True,
                              text=True).stdout

    info = shown("sndfile-info")
    for text in ("INAM : A title", "IART : An artist", "bext", "labl : 1 : mark one",
                 "Pos :   100"):
        assert text in info, text
    probe = shown("ffprobe", "-v", "error", "-show_format")
    for text in ("TAG:title=A title", "TAG:artist=An artist", "TAG:comment=The description",
                 "TAG:encoded_by=wavetools", "TAG:coding_history=A=PCM,F=8000"):
        assert text in probe, text
    exif = shown("exiftool")
    for field, value in (("Title", "A title"), ("Artist", "An artist"),
                         ("Description", "The description"), ("Originator", "wavetools"),
                         ("Cue Point Label", "1 mark one")):
        assert any(line.split(":")[0].strip() == field and line.split(":", 1)[1].strip() == value
                   for line in exif.splitlines()), field
    media = shown("mediainfo")
    assert "A title" in media and "The description" in media
