"""Every WAV file that read_wav reads, straight into numpy, with the calls soundfile users know.

    data, samplerate = wavetools.read("take.wav")            # float64, -1.0 to 1.0
    data, samplerate = wavetools.read("take.wav", dtype="native")   # the file's own values
    for block in wavetools.blocks(sys.stdin.buffer, 4096):   # a pipe, in constant memory
        ...
    wavetools.info("take.wav").metadata                      # what read_wav --info --json says
    wavetools.write("out.wav", data, 48000, subtype="PCM_24")

`file` is a path (str, bytes or path-like), an open binary file object (read through its
read/readinto and, where it seeks, seek: without seek it is read as a stream), or the bytes of
a WAV file (bytes, bytearray or memoryview that begin with a WAV container's tag).
"""

import os

import numpy

from . import _wavetools

__all__ = ["Error", "Info", "Question", "WaveFile", "blocks", "info", "read", "write",
           "__version__"]
__version__ = _wavetools.version

Error = _wavetools.Error
Error.__doc__ = ("The library's error: `message`, a line of English, `code`, the library's "
                 "number for it (wavetools.h's WT_ERROR_*), and `fault`, what exactly was found "
                 "(WT_FAULT_*).")
Error.message = property(lambda self: self.args[0])
Error.code = property(lambda self: self.args[1])
Error.fault = property(lambda self: self.args[2] if len(self.args) > 2 else 0)
Error.__str__ = lambda self: self.args[0]


class Question:
    """A question of a damaged file, as `on_question` is given it: `kind` ("damaged_data_tag":
    `tag`, the bytes of the chunk where the data chunk should be; "byte_rate": `byte_rate`,
    `rate` and `block_align` of a byte rate other than rate x block_align) and `text`, a line
    of English (also str() of it)."""

    def __init__(self, kind, tag, byte_rate, rate, block_align, text):
        self.kind = kind
        self.tag = tag
        self.byte_rate = byte_rate
        self.rate = rate
        self.block_align = block_align
        self.text = text

    def __str__(self):
        return self.text

    def __repr__(self):
        return "wavetools.Question(%r, %r)" % (self.kind, self.text)

_WAVE_TAGS = (b"RIFF", b"RF64", b"BW64", b"RIFX", b"riff")
_TYPED = {"float64": "read_float64", "float32": "read_float32", "int32": "read_int32",
          "int16": "read_int16"}
_SUBTYPES = ("PCM_U8", "PCM_16", "PCM_24", "PCM_32", "FLOAT", "DOUBLE", "ULAW", "ALAW",
             "IMA_ADPCM", "MS_ADPCM", "GSM610")


def _target(file):
    """The library's view of `file`: a path, bytes in memory or a file object."""
    if isinstance(file, (bytearray, memoryview)) or (
            isinstance(file, bytes) and file[:4] in _WAVE_TAGS):
        return _wavetools.Target("bytes", file)
    if isinstance(file, (str, bytes, os.PathLike)):
        return _wavetools.Target("path", os.fsdecode(file))
    if hasattr(file, "read") or hasattr(file, "write"):
        return _wavetools.Target("file", file)
    raise TypeError("file must be a path, a binary file object or bytes, not %s"
                    % type(file).__name__)


def _name_of(file):
    if isinstance(file, (str, os.PathLike)) or (
            isinstance(file, bytes) and file[:4] not in _WAVE_TAGS):
        return os.fsdecode(file)
    return str(getattr(file, "name", ""))


def _native_dtype(r):
    """The smallest numpy type that holds the file's values exactly, as the dump prints them."""
    if r.encoding == "float":
        return numpy.dtype(numpy.float32 if r.bits == 32 else numpy.float64)
    if r.encoding == "pcm_unsigned":
        return numpy.dtype(numpy.uint8)
    if r.encoding != "pcm_signed" or r.container_bytes == 2:
        return numpy.dtype(numpy.int16)  # G.711, ADPCM and GSM decode to 16-bit values
    return numpy.dtype(numpy.int32 if r.container_bytes <= 4 else numpy.int64)


class Info:
    """What a WAV file says about itself: the fields of soundfile's info, and `metadata`,
    everything `read_wav --info --json` reports (chunks, LIST/INFO, bext, cues, loops...).
    With `levels`, what `read_wav --info --json --levels` adds: `peaks`, each channel's
    `levels` (RMS, DC offset, clipped samples) and the `loudness` (BS.1770, EBU R 128), the
    samples decoded for them; else those are None."""

    def __init__(self, file, levels=False):
        self.name = _name_of(file)
        self.metadata = _wavetools.describe(_target(file), self.name, levels=levels)
        m = self.metadata
        self.samplerate = m.get("rate")
        self.channels = m.get("channels")
        self.frames = m.get("frames")
        self.duration = self.frames / self.samplerate if self.frames is not None and \
            self.samplerate else None
        self.container = m.get("container")
        self.encoding = m.get("encoding")
        self.bits = m.get("bits")
        self.channel_mask = m.get("channel_mask")
        self.peaks = m.get("signal_peak")
        self.levels = m.get("levels")
        self.loudness = m.get("loudness")

    def __repr__(self):
        return ("wavetools.Info(%r: %s, %s, %d channels, %s Hz, %s frames)"
                % (self.name, self.container, self.encoding, self.channels or 0,
                   self.samplerate, self.frames))


def info(file, levels=False):
    """The Info of `file`; with `levels`, its peaks, levels and loudness measured too."""
    return Info(file, levels)


class WaveFile:
    """A WAV file opened for reading in pieces: read, seek, tell; a context manager.

    `on_question`, where given, is called with the reader's question (a Question: a damaged
    data tag, a wrong byte rate) and answers it: true goes on. Without it the open raises
    Error (code 6).

    Data that ends before its size says raises Error (code 7) where the end is met, a file's
    at open, a stream's when it is read; with `partial` the frames held are read, `frames`
    counts them and `promised_frames` says how many the sizes promised (else None)."""

    def __init__(self, file, mode="r", on_question=None, partial=False):
        if mode != "r":
            raise ValueError("WaveFile reads (mode 'r'); wavetools.write writes")
        self.name = _name_of(file)
        self._r = _wavetools.Reader(_target(file), on_question, bool(partial))
        self.samplerate = self._r.samplerate
        self.channels = self._r.channels
        self.container = self._r.container
        self.encoding = self._r.encoding
        self.bits = self._r.bits
        self.channel_mask = self._r.channel_mask
        self.native_dtype = _native_dtype(self._r)
        self.closed = False

    @property
    def frames(self):
        """The frames of the data: None for a stream until its end has been read."""
        return self._r.frames

    @property
    def promised_frames(self):
        """With partial, where the data was cut short: the frames its sizes promised."""
        return self._r.promised_frames

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self._r = None
        self.closed = True

    def tell(self):
        return self._r.tell()

    def seek(self, frames, whence=os.SEEK_SET):
        """Moves to a frame (forward only in a stream); returns it."""
        if whence == os.SEEK_CUR:
            frames += self.tell()
        elif whence == os.SEEK_END:
            if self.frames is None:
                raise Error("a stream's end is not known before it is read", 11)
            frames += self.frames
        if frames < 0:
            raise ValueError("a frame before the start")
        self._r.seek(frames)
        return self.tell()

    def _shape(self, frames, always_2d):
        return (frames, self.channels) if always_2d or self.channels != 1 else (frames,)

    def _read_into(self, out, dtype):
        """Fills `out` (frames x channels values) from the reader; the frames it got."""
        if dtype == "native":
            t = self.native_dtype
            if t in (numpy.dtype(numpy.float32), numpy.dtype(numpy.float64)):
                return getattr(self._r, "read_" + t.name)(out, True)
            if t == numpy.dtype(numpy.int16):
                return self._r.read_int16(out, False)  # 16-bit values read as they are
            if t == numpy.dtype(numpy.int32) and self._r.container_bytes == 4:
                return self._r.read_int32(out, False)  # so are 32-bit ones
            if t == numpy.dtype(numpy.int64):
                return self._r.read_int64(out, True)
            # 8-bit and 24-bit values: through int64, a block at a time.
            flat = out.reshape(-1)
            done = 0
            step = 65536
            wide = numpy.empty(min(step, len(out)) * self.channels, numpy.int64)
            while done * self.channels < flat.size:
                k = min(step, flat.size // self.channels - done)
                n = self._r.read_int64(wide[:k * self.channels], True)
                flat[done * self.channels:(done + n) * self.channels] = wide[:n * self.channels]
                done += n
                if n < k:
                    break
            return done
        return getattr(self._r, _TYPED[dtype])(out, False)

    def _dtype_of(self, dtype):
        if dtype == "native":
            return self.native_dtype
        if dtype not in _TYPED:
            raise ValueError("dtype must be 'float64', 'float32', 'int32', 'int16' or "
                             "'native', not %r" % (dtype,))
        return numpy.dtype(dtype)

    def read(self, frames=-1, dtype="float64", always_2d=False, out=None):
        """Up to `frames` frames from here (all the rest where negative), as a numpy array of
        frames x channels (1-D for a mono file unless always_2d): dtype 'float64' and
        'float32' scaled to -1.0 .. 1.0, 'int32' and 'int16' left-justified (as soundfile
        reads them), 'native' the file's own values in the smallest type that holds them."""
        t = self._dtype_of(dtype)
        if out is not None:
            frames = out.shape[0]
        known = self.frames
        if frames < 0 and known is not None:
            frames = known - self.tell()
        if frames >= 0:
            data = out if out is not None else numpy.empty(self._shape(frames, always_2d), t)
            n = self._read_into(data, dtype)
            return data if n == frames else data[:n]
        # A stream of unknown length: pieces, joined at its end.
        pieces = []
        while True:
            piece = numpy.empty(self._shape(65536, always_2d), t)
            n = self._read_into(piece, dtype)
            pieces.append(piece[:n])
            if n < 65536:
                break
        return numpy.concatenate(pieces) if len(pieces) > 1 else pieces[0]

    def blocks(self, blocksize, overlap=0, frames=-1, dtype="float64", always_2d=False):
        """A generator of arrays of `blocksize` frames (the last may be shorter), each
        beginning with the last `overlap` frames of the one before; one block held at a time."""
        if blocksize <= 0 or not 0 <= overlap < blocksize:
            raise ValueError("blocksize must be positive and overlap from 0 to blocksize - 1")
        left = frames
        kept = None
        while left != 0:
            want = blocksize - (0 if kept is None else overlap)
            if left > 0:
                want = min(want, left)
            fresh = self.read(want, dtype, always_2d)
            if len(fresh) == 0:
                break
            if left > 0:
                left -= len(fresh)
            block = fresh if kept is None else numpy.concatenate((kept, fresh))
            yield block
            if len(fresh) < want:
                break
            kept = block[len(block) - overlap:] if overlap else None
            if kept is not None and len(kept) == 0:
                kept = None


def _span(f, frames, start, stop):
    """Seeks `f` to `start` and returns the frames to read: soundfile's rules (negative start
    and stop count from the end; frames and stop do not go together)."""
    if stop is not None and frames >= 0:
        raise TypeError("frames and stop are not given together")
    if (start < 0 or (stop is not None and stop < 0)) and f.frames is None:
        raise Error("a stream's end is not known before it is read", 11)
    if start < 0:
        start = max(f.frames + start, 0)
    if stop is not None:
        if stop < 0:
            stop += f.frames
        frames = max(stop - start, 0)
    if start > 0:
        if f.frames is not None:
            start = min(start, f.frames)
        f.seek(start)
    return frames


def read(file, frames=-1, start=0, stop=None, dtype="float64", always_2d=False,
         on_question=None, partial=False):
    """(data, samplerate) of `file`: frames x channels (1-D for mono unless always_2d) from
    `start` to `stop` (or `frames` of them); dtype as WaveFile.read; partial as WaveFile."""
    with WaveFile(file, on_question=on_question, partial=partial) as f:
        frames = _span(f, frames, start, stop)
        return f.read(frames, dtype, always_2d), f.samplerate


def blocks(file, blocksize, overlap=0, frames=-1, start=0, stop=None, dtype="float64",
           always_2d=False, on_question=None, partial=False):
    """The frames of `file` in blocks, as WaveFile.blocks gives them: one held at a time, so
    that a pipe of any length is read in constant memory."""
    with WaveFile(file, on_question=on_question, partial=partial) as f:
        frames = _span(f, frames, start, stop)
        yield from f.blocks(blocksize, overlap, frames, dtype, always_2d)


def write(file, data, samplerate, subtype="PCM_16", metadata=None, chunks=None):
    """Writes `data` (frames, or frames x channels) as a WAV file of `subtype`: PCM_U8,
    PCM_16, PCM_24, PCM_32, FLOAT or DOUBLE; ULAW or ALAW (G.711), IMA_ADPCM or MS_ADPCM (of
    any channel count, in blocks of libsndfile's size, the last one filled with silence), or
    GSM610 (mono), each of the data's 16-bit values. Floats of full scale -1.0 to 1.0, int16
    and int32 left-justified, are converted as soundfile converts them. `metadata` is written
    before the data, in the keys and units info().metadata gives it ("info": {"INAM": ...},
    "bext", "cues", "regions", "sampler", "instrument", "acid"), so that a file's metadata
    writes again; `chunks` ({"iXML": b"..."}) are chunks of those bytes. soundfile has neither. A path is written under a
    temporary name and takes its name only when the file is whole."""
    data = numpy.asarray(data)
    if data.ndim not in (1, 2):
        raise ValueError("data must be frames, or frames x channels")
    if subtype not in _SUBTYPES:
        raise ValueError("subtype must be one of %s, not %r" % (", ".join(_SUBTYPES), subtype))
    channels = 1 if data.ndim == 1 else data.shape[1]
    kinds = {numpy.dtype(numpy.int16): "write_int16", numpy.dtype(numpy.int32): "write_int32",
             numpy.dtype(numpy.float32): "write_float32"}
    method = kinds.get(data.dtype, "write_float64")
    if method == "write_float64":
        data = data.astype(numpy.float64, copy=False)
    data = numpy.ascontiguousarray(data)
    if isinstance(file, (bytearray, memoryview)) or (
            isinstance(file, bytes) and file[:4] in _WAVE_TAGS):
        raise TypeError("write takes a path or a binary file object, not a file's bytes")
    w = _wavetools.Writer(_target(file), channels, int(samplerate), subtype,
                          dict(metadata or {}), dict(chunks or {}))
    try:
        getattr(w, method)(data.reshape(len(data), channels))
        w.close()
    except BaseException:
        w.abandon()
        raise
