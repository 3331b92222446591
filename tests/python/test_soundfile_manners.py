"""The module as soundfile users expect it: the integers soundfile writes, exceptions that come
out as themselves, arguments checked the Python way, soundfile's names, the incremental
writer, and a stream read into one array."""

import io
import os
import signal
import subprocess
import sys
import time

import numpy
import pytest
import soundfile

import wavetools

FIXTURES = os.environ["FIXTURES_PATH"]
FILES = sorted(os.path.join(FIXTURES, f) for f in os.listdir(FIXTURES) if f.endswith(".wav"))
PCM = ["PCM_U8", "PCM_16", "PCM_24", "PCM_32"]


def data_bytes(path):
    """The bytes of a RIFF file's data chunk."""
    raw = open(path, "rb").read()
    at = 12
    while at + 8 <= len(raw):
        size = int.from_bytes(raw[at + 4:at + 8], "little")
        if raw[at:at + 4] == b"data":
            return raw[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    raise AssertionError("no data chunk in " + path)


def arrays(dtype):
    """Random values past full scale, both ends exactly, the steps around them, and values
    half way between the steps of each width."""
    rng = numpy.random.default_rng(7)
    if numpy.dtype(dtype).kind == "i":
        info = numpy.iinfo(dtype)
        edges = numpy.array([info.min, info.min + 1, -1, 0, 1, info.max - 1, info.max])
        return numpy.concatenate([rng.integers(info.min, info.max, 20000, endpoint=True),
                                  edges]).astype(dtype)
    steps = numpy.concatenate([(numpy.arange(-40, 40) + 0.5) / 2.0 ** (bits - 1)
                               for bits in (8, 16, 24, 32)])
    edges = [-1.5, -1.0, -1.0 + 2.0 ** -31, -2.0 ** -40, 0.0, 2.0 ** -40, 1.0 - 2.0 ** -31, 1.0,
             1.5, 1e30, -1e30]
    return numpy.concatenate([rng.uniform(-1.3, 1.3, 20000), steps, edges]).astype(dtype)


@pytest.mark.parametrize("subtype", PCM)
@pytest.mark.parametrize("dtype", ["float64", "float32", "int16", "int32"])
def test_written_integers_are_soundfiles(tmp_path, subtype, dtype):
    # The same data bytes as soundfile.write of the same array, mono and stereo.
    for shape in ((-1,), (-1, 2)):
        data = arrays(dtype)
        data = data[:len(data) // 2 * 2].reshape(shape)
        ours, theirs = str(tmp_path / "ours.wav"), str(tmp_path / "theirs.wav")
        wavetools.write(ours, data, 44100, subtype)
        soundfile.write(theirs, data, 44100, subtype)
        assert data_bytes(ours) == data_bytes(theirs), (subtype, dtype, shape)


@pytest.mark.parametrize("subtype", PCM)
def test_what_is_read_writes_again_to_the_bit(tmp_path, subtype):
    # A file of every kind of value, read in each dtype that holds it and written again in
    # its subtype: the same data bytes (float32 holds 24 bits: PCM_32 through float64).
    source = str(tmp_path / "source.wav")
    soundfile.write(source, arrays("int32").reshape(-1, 1), 48000, subtype)
    for dtype in ("float64", "float32", "int32", "int16"):
        if (dtype == "float32" and subtype == "PCM_32") or (
                dtype == "int16" and subtype in ("PCM_24", "PCM_32")):
            continue
        data, rate = wavetools.read(source, dtype=dtype)
        again = str(tmp_path / "again.wav")
        wavetools.write(again, data, rate, subtype)
        assert data_bytes(again) == data_bytes(source), (subtype, dtype)
    # float32 into PCM_32 is exact: each float's own integer.
    floats = arrays("float32")
    wavetools.write(source, floats, 48000, "PCM_32")
    back, _ = wavetools.read(source, dtype="int32")
    expected = numpy.clip(numpy.rint(numpy.nan_to_num(floats.astype(numpy.float64)) * 2.0 ** 31),
                          -2.0 ** 31, 2.0 ** 31 - 1).astype(numpy.int64)
    assert numpy.array_equal(back.astype(numpy.int64), expected)


class Failing(io.RawIOBase):
    """A file object whose read (or write) raises `error` once `after` bytes have gone."""

    def __init__(self, data, after, error, seekable=True):
        self.inner = io.BytesIO(data)
        self.after = after
        self.error = error
        self._seekable = seekable

    def readable(self):
        return True

    def writable(self):
        return True

    def seekable(self):
        return self._seekable

    def seek(self, offset, whence=0):
        return self.inner.seek(offset, whence)

    def tell(self):
        return self.inner.tell()

    def readinto(self, b):
        if self.inner.tell() >= self.after:
            raise self.error
        n = min(len(b), self.after - self.inner.tell())
        return self.inner.readinto(memoryview(b)[:n])

    def write(self, b):
        if self.inner.tell() + len(b) > self.after:
            raise self.error
        return self.inner.write(b)


def test_exceptions_of_file_objects_and_callbacks_come_out_as_themselves(tmp_path):
    path = next(f for f in FILES if "s16_mono" in f)
    data = open(path, "rb").read()
    for seekable in (True, False):
        for after in (0, 30, 100, len(data) - 10):
            error = OSError(5, "the disk went away")
            source = Failing(data, after, error, seekable)
            with pytest.raises(OSError) as caught:
                wavetools.read(source)
            assert caught.value is error and source.tell() == after
            with pytest.raises(OSError) as caught:
                list(wavetools.blocks(Failing(data, after, error, seekable), 64))
            assert caught.value is error
    # A text-mode file's own exception.
    with pytest.raises(UnicodeDecodeError):
        wavetools.read(open(path, "r", encoding="utf-8"))
    # A write's.
    full = OSError(28, "No space left on device")
    with pytest.raises(OSError) as caught:
        wavetools.write(Failing(b"", 1000, full), numpy.zeros(4000, numpy.int16), 8000)
    assert caught.value is full
    # on_question's, whatever it raises.
    damaged = bytearray(data)
    damaged[data.find(b"data"):data.find(b"data") + 4] = b"dat4"

    class Refusal(Exception):
        pass

    def ask(question):
        raise Refusal(question.kind)

    for source in (bytes(damaged), Failing(bytes(damaged), 10 ** 9, None, False)):
        with pytest.raises(Refusal) as caught:
            wavetools.read(source, on_question=ask)
        assert str(caught.value) == "damaged_data_tag"


def test_ctrl_c_on_a_stalled_pipe_is_a_keyboard_interrupt():
    # A child reads a pipe that gives a header and stalls: SIGINT raises KeyboardInterrupt at
    # once, caught as itself, in read() and in blocks(), from the pipe as a file object and by
    # its path.
    frames = 8000 * 60  # a minute promised, a tenth of a second given
    header = (b"RIFF" + (36 + 2 * frames).to_bytes(4, "little") + b"WAVEfmt " +
              bytes.fromhex("10000000 0100 0100 401f0000 803e0000 0200 1000") + b"data" +
              (2 * frames).to_bytes(4, "little") + bytes(1600))
    for call in ("wavetools.read(sys.stdin.buffer)",
                 "list(wavetools.blocks(sys.stdin.buffer, 100))",
                 "wavetools.read('/dev/stdin')"):
        code = ("import sys, wavetools\nprint('reading', flush=True)\ntry:\n    %s\n"
                "except KeyboardInterrupt:\n    print('interrupted')\n    sys.exit(3)\n" % call)
        child = subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, env=os.environ)
        child.stdin.write(header)
        child.stdin.flush()
        assert child.stdout.readline() == b"reading\n"
        time.sleep(0.3)
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=10)
        child.stdin.close()
        assert (child.returncode, out) == (3, b"interrupted\n"), call


def test_arguments_are_checked_the_python_way(tmp_path):
    path = str(tmp_path / "x.wav")
    dtypes = "dtype must be one of ['float32', 'float64', 'int16', 'int32']"
    for bad in (numpy.full(10, 100, numpy.int8), numpy.full(10, 200, numpy.uint8),
                numpy.full(10, 2 ** 40, numpy.int64), numpy.ones(10, bool),
                numpy.ones(10, complex), [1, 2, 3]):
        with pytest.raises(ValueError, match=r"dtype must be one of \['float32'"):
            wavetools.write(path, bad, 8000)
        assert dtypes in str(pytest.raises(ValueError, wavetools.write, path, bad, 8000).value)
    good = numpy.zeros((10, 2))
    for rate, kind in ((44100.7, TypeError), (44100.0, TypeError), ("44100", TypeError),
                       (True, TypeError), (0, ValueError), (-1, ValueError),
                       (2 ** 32, ValueError)):
        with pytest.raises(kind, match="samplerate"):
            wavetools.write(path, good, rate)
    wavetools.write(path, good, numpy.int64(8000))  # numpy's integers are integers
    for shape in ((2, 70000), (10, 0), (2, 3, 4)):
        with pytest.raises(ValueError):
            wavetools.write(path, numpy.zeros(shape), 8000)
    with pytest.raises(ValueError, match="subtype"):
        wavetools.write(path, good, 8000, "PCM_12")
    # out: its shape, dtype, layout; its dtype where dtype is not given.
    stereo = next(f for f in FILES if "s16_stereo" in f or "pipe_stereo" in f)
    with wavetools.WaveFile(stereo) as f:
        for out, kind in ((numpy.zeros((500, 3)), ValueError), (numpy.zeros(1000), ValueError),
                          (numpy.zeros((500, 2), numpy.int64), ValueError),
                          (numpy.zeros((2, 500)).T, ValueError), ([0.0] * 10, TypeError)):
            with pytest.raises(kind):
                f.read(out=out)
        with pytest.raises(TypeError):
            f.read(dtype="float64", out=numpy.zeros((10, 2), numpy.float32))
        out = numpy.zeros((10, 2), numpy.int16)
        got = f.read(out=out)
        assert got.dtype == numpy.int16 and f.tell() == len(got)
        for frames in (1.5, "3", None):
            with pytest.raises(TypeError):
                f.read(frames)
    # Bytes that are no WAV file, and nothing of the binding's words.
    for junk in (os.urandom(5000), b"\0" * 100, bytes(range(256)) * 3):
        with pytest.raises(wavetools.Error) as e:
            wavetools.read(junk)
        assert "pybind" not in str(e.value) and "incompatible" not in str(e.value)
    with pytest.raises(TypeError, match="file must be"):
        wavetools.read(3.5)


def test_a_closed_file_and_a_refused_seek(tmp_path):
    path = next(f for f in FILES if "s16_mono" in f)
    f = wavetools.WaveFile(path)
    with pytest.raises(wavetools.Error):
        f.seek(10 ** 9)
    assert len(f.read(5)) == 5  # the refused seek left the file working
    f.close()
    f.close()  # twice is nothing
    for call in (f.read, f.tell, lambda: f.seek(0), lambda: f.frames, f.seekable,
                 lambda: list(f.blocks(10))):
        with pytest.raises(ValueError, match="I/O operation on closed file"):
            call()
    w = wavetools.WaveFile(str(tmp_path / "w.wav"), "w", 8000, 1)
    w.close()
    with pytest.raises(ValueError, match="I/O operation on closed file"):
        w.write(numpy.zeros(3))


def test_soundfiles_names_on_every_fixture():
    compared = 0
    for path in FILES:
        try:
            theirs = soundfile.SoundFile(path)
        except Exception:
            continue  # a file soundfile does not read
        with theirs, wavetools.WaveFile(path) as ours:
            for name in ("samplerate", "channels", "format", "subtype", "endian", "sections",
                         "mode"):
                assert getattr(ours, name) == getattr(theirs, name), (path, name)
            assert ours.seekable() == (theirs.seekable() or "gsm" in path), path
            if "pipe" not in path and "gsm" not in path:
                assert ours.frames == theirs.frames, path
            assert ours.extra_info.startswith("container: ")
        i = wavetools.info(path)
        assert (i.format, i.subtype, i.endian) == (theirs.format, theirs.subtype, theirs.endian)
        assert i.extra_info.startswith("file: ")
        compared += 1
    assert compared > 30
    # What soundfile has no name for, and RIFX.
    assert wavetools.WaveFile(next(f for f in FILES if "s64" in f)).subtype == "PCM_64"
    riff = open(next(f for f in FILES if "s16_mono" in f), "rb").read()
    with wavetools.WaveFile(riff) as f:
        assert (f.format, f.endian, f.seekable()) == ("WAV", "FILE", True)


def test_fill_value_and_a_stream_header_count():
    path = next(f for f in FILES if "s16_mono" in f)
    whole, _ = wavetools.read(path, dtype="int16")
    data, _ = wavetools.read(path, frames=len(whole) + 7, dtype="int16", fill_value=-5)
    assert len(data) == len(whole) + 7 and (data[len(whole):] == -5).all()
    blocks = list(wavetools.blocks(path, 100, dtype="int16", fill_value=0))
    assert all(len(b) == 100 for b in blocks)
    assert numpy.array_equal(numpy.concatenate(blocks)[:len(whole)], whole)


def test_the_incremental_writer_is_write_to_the_byte(tmp_path):
    rng = numpy.random.default_rng(3)
    data = rng.uniform(-1, 1, (10007, 3))
    for subtype in ("PCM_16", "PCM_24", "FLOAT", "IMA_ADPCM", "ULAW"):
        whole = str(tmp_path / "whole.wav")
        wavetools.write(whole, data, 22050, subtype)
        pieces = str(tmp_path / "pieces.wav")
        with wavetools.WaveFile(pieces, "w", 22050, 3, subtype) as f:
            for at in range(0, len(data), 997):
                f.write(data[at:at + 997])
            assert f.frames == len(data)
        assert open(pieces, "rb").read() == open(whole, "rb").read(), subtype
        # Into a file object that seeks, and into a pipe (its sizes as a pipe writer's).
        target = io.BytesIO()
        with wavetools.WaveFile(target, "w", 22050, 3, subtype) as f:
            f.write(data)
        assert target.getvalue() == open(whole, "rb").read(), subtype
    r, w = os.pipe()
    reader = subprocess.Popen(["cat"], stdin=r, stdout=subprocess.PIPE)
    os.close(r)
    with wavetools.WaveFile(w, "w", 22050, 3, "PCM_16") as f:
        f.write(data)
    out = reader.communicate()[0]
    back, rate = wavetools.read(out, dtype="int16")
    assert rate == 22050 and back.shape == data.shape
    # A block that raises leaves no file; 'x' refuses a file that is there.
    gone = tmp_path / "gone.wav"
    with pytest.raises(ZeroDivisionError):
        with wavetools.WaveFile(str(gone), "w", 8000, 1) as f:
            f.write(numpy.zeros(100))
            1 / 0
    assert not gone.exists() and os.listdir(tmp_path) == [
        n for n in os.listdir(tmp_path) if not n.startswith(".")]
    with pytest.raises(FileExistsError):
        wavetools.WaveFile(whole, "x", 8000, 1)
    with pytest.raises(TypeError):
        wavetools.WaveFile(str(gone), "w")
    with pytest.raises(ValueError):
        wavetools.WaveFile(str(gone), "w", 8000, 1).write(numpy.zeros((5, 2)))


def test_a_long_pipe_reads_into_one_array():
    # Ten minutes of 16-bit stereo (101 MiB) through a pipe into int16: the peak is the
    # array's size and the module's own, not twice the array.
    code = ("import resource, sys, wavetools\n"
            "d, r = wavetools.read(sys.stdin.buffer, dtype='int16')\n"
            "print(d.shape[0], d.nbytes, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)\n")
    for header_count in (True, False):
        frames = 44100 * 600
        size = 4 * frames
        header = (b"RIFF" + (size + 36).to_bytes(4, "little") + b"WAVEfmt " +
                  (16).to_bytes(4, "little") + (1).to_bytes(2, "little") +
                  (2).to_bytes(2, "little") + (44100).to_bytes(4, "little") +
                  (176400).to_bytes(4, "little") + (4).to_bytes(2, "little") +
                  (16).to_bytes(2, "little") + b"data" +
                  (size if header_count else 0xFFFFFFFF).to_bytes(4, "little"))
        child = subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, env=os.environ)
        block = bytes(4 * 65536)
        child.stdin.write(header)
        for _ in range(frames // 65536):
            child.stdin.write(block)
        child.stdin.write(bytes(4 * (frames % 65536)))
        child.stdin.close()
        n, nbytes, peak_kib = map(int, child.stdout.read().split())
        assert child.wait() == 0
        assert n == frames
        baseline_kib = 60 * 1024  # Python, numpy and the module
        assert peak_kib < nbytes / 1024 + baseline_kib, (header_count, peak_kib)


class Stream(io.RawIOBase):
    """Bytes read as a pipe gives them: no seek, and reads of a few odd sizes."""

    def __init__(self, data):
        self.inner = io.BytesIO(data)
        self.turn = 0

    def readable(self):
        return True

    def readinto(self, b):
        self.turn += 1
        return self.inner.readinto(memoryview(b)[:(7919, 65537, 1 << 20)[self.turn % 3]])


@pytest.mark.parametrize("frames", [65535, 65536, 65537, 131071, 131073, 196609])
def test_a_stream_read_whole_across_its_buffers_growth(tmp_path, frames):
    # A stream read whole grows its array from 65536 frames by half again (placeholder sizes)
    # or takes its header's count (real sizes, cut short or not): across each size it passes,
    # with 3, 5 and 7 channels of 16 and 24 bits, in a straight and a converted read, the
    # values of the file read by path.
    rng = numpy.random.default_rng(frames)
    channels = (3, 5, 7)[frames % 3]
    for subtype in ("PCM_16", "PCM_24"):
        path = str(tmp_path / "s.wav")
        wavetools.write(path, rng.integers(-2 ** 31, 2 ** 31 - 1, (frames, channels),
                                           dtype=numpy.int32), 8000, subtype)
        whole = open(path, "rb").read()
        at = whole.find(b"data") + 4
        placeholder = whole[:at] + b"\xff\xff\xff\xff" + whole[at + 4:]
        frame_bytes = channels * (2 if subtype == "PCM_16" else 3)
        cut = whole[:at + 4 + (frames - 6) * frame_bytes + frame_bytes // 2]  # 5.5 frames short
        for dtype in ("native", "int32", "float32"):
            expected, _ = wavetools.read(path, dtype=dtype)
            for data, count in ((placeholder, frames), (whole, frames), (cut, frames - 6)):
                got, _ = wavetools.read(Stream(data), dtype=dtype, partial=True)
                assert got.dtype == expected.dtype and got.shape == (count, channels)
                assert numpy.array_equal(got, expected[:count]), (subtype, dtype, count)
