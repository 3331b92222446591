"""WaveFile: a WAV file opened for reading in pieces or for writing a block at a time, with
soundfile's SoundFile names."""

from __future__ import annotations

import io
import os
import warnings
from typing import Any, Iterator, Optional

import numpy

from . import _wavetools
from ._errors import CutFileWarning, Error
from ._frames import blocks_of, check_out, dtype_of, read_into, read_stream
from ._names import format_name, native_dtype, subtype_name, subtypes
from ._sources import (CLOSED, Source, channel_count, frame_count, name_of, only_wav,
                       sample_rate)

_WRITTEN = {numpy.dtype(numpy.int16): "write_int16", numpy.dtype(numpy.int32): "write_int32",
            numpy.dtype(numpy.float32): "write_float32",
            numpy.dtype(numpy.float64): "write_float64"}
_DTYPES = "dtype must be one of ['float32', 'float64', 'int16', 'int32']"


class WaveFile:
    """A WAV file opened for reading in pieces (mode 'r'), or written a block at a time (mode
    'w', or 'x' where the file must not exist yet), as soundfile's SoundFile; a context manager.

    Reading: `file` is a path (str, bytes or path-like; a FIFO is read as a stream), a file
    descriptor, an open binary file object (read through readinto or read and, where it seeks,
    seek: without seek it is read as a stream), or a WAV file's bytes (bytes, bytearray or
    memoryview). `on_question`, where given, is called with the reader's question (a Question:
    a damaged data tag, a wrong byte rate) and answers it: true goes on; without it the open
    raises Error (code 6). `partial`: data that ends before its size says is read as far as it
    goes with a CutFileWarning (None, the default), quietly (True), or raises Error (code 7,
    False): a file's at open, a stream's when its end is read.

    Writing: `samplerate` and `channels` are required; `subtype` is one of
    available_subtypes() (PCM_16 by default); `metadata` and `chunks` as write() takes them. A
    path is written under a temporary name and takes its name at close(); the `with` block
    that raises leaves no file (a file object or a pipe keeps the bytes it took).

    Differences from soundfile.SoundFile: no 'r+', 'w+' or RAW files (`samplerate`,
    `channels` and `subtype` are refused when reading: the header gives them); `format` is
    WAV, WAVEX, RF64 or W64 and `endian` FILE, LITTLE or CPU when writing (the writer writes
    RIFF, RF64 past 4 GiB); no seek while writing, no flush; the `partial`, `on_question`,
    `metadata` and `chunks` arguments and the `container`, `encoding`, `bits`,
    `channel_mask`, `native_dtype`, `frames_provisional` and `frames_promised` attributes are
    wavetools' own."""

    def __init__(self, file: Any, mode: str = "r", samplerate: Optional[int] = None,
                 channels: Optional[int] = None, subtype: Optional[str] = None,
                 endian: Optional[str] = None, format: Optional[str] = None,
                 closefd: bool = True, *, on_question: Any = None,
                 partial: Optional[bool] = None, metadata: Optional[dict] = None,
                 chunks: Optional[dict] = None):
        self._r = None
        self._w = None
        self._source = None
        self.closed = True
        if not isinstance(mode, str):
            raise TypeError("mode must be a str, not %s" % type(mode).__name__)
        if mode not in ("r", "w", "x"):
            raise ValueError("mode must be 'r', 'w' or 'x', not %r" % mode)
        self.name = name_of(file)
        self.mode = mode
        if mode == "r":
            self._open_reader(file, samplerate, channels, subtype, endian, format, closefd,
                              on_question, partial)
        else:
            self._open_writer(file, samplerate, channels, subtype, endian, format, closefd,
                              metadata, chunks)
        self.closed = False

    def _open_reader(self, file, samplerate, channels, subtype, endian, format, closefd,
                     on_question, partial):
        only_wav(samplerate, channels, format, subtype, endian)
        if partial is not None and not isinstance(partial, bool):
            raise TypeError("partial must be None, True or False")
        if on_question is not None and not callable(on_question):
            raise TypeError("on_question must be callable")
        self._source = Source(file, "r", closefd)
        try:
            self._r = _wavetools.Reader(self._source.target, on_question, partial is not False)
        except BaseException:
            self._source.close()
            raise
        self._warn = partial is None
        self._warned = False
        r = self._r
        self.samplerate = r.samplerate
        self.channels = r.channels
        self.container = r.container
        self.encoding = r.encoding
        self.bits = r.bits
        self.channel_mask = r.channel_mask
        self.native_dtype = native_dtype(r)
        self.subtype = subtype_name(r.encoding, r.bits, r.container_bytes)
        self.format = format_name(r.container, r.valid_bits is not None)
        self.endian = "BIG" if r.big_endian else "FILE"
        self._check_cut(3)

    def _open_writer(self, file, samplerate, channels, subtype, endian, format, closefd,
                     metadata, chunks):
        if samplerate is None or channels is None:
            raise TypeError("samplerate and channels are required to write")
        self.samplerate = sample_rate(samplerate)
        self.channels = channel_count(channels)
        subtype = "PCM_16" if subtype is None else subtype
        if subtype not in subtypes():
            raise ValueError("subtype must be one of %s, not %r" % (list(subtypes()), subtype))
        if format is not None and str(format).upper() not in ("WAV", "WAVEX", "RF64"):
            raise ValueError("format %r: wavetools writes WAV files (RF64 past 4 GiB)"
                             % (format,))
        if endian is not None and str(endian).upper() not in ("FILE", "LITTLE", "CPU"):
            raise ValueError("endian %r: WAV files are little-endian" % (endian,))
        self.subtype = subtype
        self.format = "WAV"
        self.endian = "FILE"
        self.container = "RIFF"
        self.channel_mask = None
        self.native_dtype = None
        self._source = Source(file, self.mode, closefd)
        try:
            self._w = _wavetools.Writer(self._source.target, self.channels, self.samplerate,
                                        subtype, dict(metadata or {}), dict(chunks or {}))
        except BaseException:
            self._source.close()
            raise
        self._written = 0

    # What soundfile's SoundFile gives besides.
    sections = 1

    @property
    def frames(self) -> Optional[int]:
        """The frames of the data: a stream's are its header's where the sizes are real
        (frames_provisional until its end is read, for it may be cut), else None until its
        end; the frames written, when writing."""
        self._live()
        if self._w is not None:
            return self._written
        known = self._r.frames
        return known if known is not None else self._r.header_frames

    @property
    def frames_provisional(self) -> bool:
        """frames is a stream's header's, not yet borne out by its end."""
        self._live()
        return self._r is not None and self._r.frames is None

    @property
    def frames_promised(self) -> Optional[int]:
        """Where the data was cut short: the frames its sizes promised (frames: those held)."""
        self._live()
        return None if self._r is None else self._r.promised_frames

    @property
    def promised_frames(self) -> Optional[int]:
        """frames_promised, by the name of wavetools 2."""
        return self.frames_promised

    @property
    def extra_info(self) -> str:
        """The header's report, as `read_wav --info` gives it (libsndfile's log, in soundfile)."""
        self._live()
        lines = ["container: %s" % self.container, "format: %s" % self.format,
                 "subtype: %s" % self.subtype, "channels: %d" % self.channels,
                 "samplerate: %d" % self.samplerate]
        if self._r is not None:
            lines += ["bits: %d" % self.bits, "block align: %d" % self._r.block_align,
                      "frames: %s" % self.frames]
            if self.channel_mask is not None:
                lines.append("channel mask: 0x%x" % self.channel_mask)
        return "\n".join(lines) + "\n"

    def seekable(self) -> bool:
        self._live()
        return self._r is not None and self._r.seekable

    def __repr__(self) -> str:
        return ("WaveFile(%r, mode=%r, samplerate=%d, channels=%d, format=%r, subtype=%r, "
                "endian=%r)" % (self.name, self.mode, self.samplerate, self.channels,
                                self.format, self.subtype, self.endian))

    def __len__(self) -> int:
        return self.frames or 0

    def __enter__(self) -> "WaveFile":
        return self

    def __exit__(self, kind, value, traceback) -> None:
        if kind is not None and self._w is not None:
            self.abandon()
        else:
            self.close()

    def __del__(self):
        # Never closed: finished, as soundfile finishes it (an error is lost then).
        try:
            self.close()
        except Exception:  # pylint: disable=broad-except
            pass

    def close(self) -> None:
        """Ends reading, or finishes the file written (its sizes, and its name for a path)."""
        if self.closed:
            return
        self.closed = True
        try:
            if self._w is not None:
                self._w.close()
        finally:
            self._r = None
            self._w = None
            self._source.close()

    def abandon(self) -> None:
        """Gives up the file being written: a path's is removed (wavetools' own)."""
        if self._w is not None:
            self._w.abandon()
        self._w = None
        self.close()

    def _live(self) -> None:
        if self.closed:
            raise ValueError(CLOSED)

    def _reading(self) -> None:
        self._live()
        if self._r is None:
            raise io.UnsupportedOperation("not readable: opened for writing")

    def _check_cut(self, stacklevel: int) -> None:
        """The warning of data cut short, once, where the reader knows it."""
        promised = self._r.promised_frames
        if self._warn and not self._warned and promised is not None:
            self._warned = True
            warnings.warn(CutFileWarning(self.name, self._r.frames, promised),
                          stacklevel=stacklevel + 1)

    def tell(self) -> int:
        self._live()
        return self._written if self._w is not None else self._r.tell()

    def seek(self, frames: int, whence: int = os.SEEK_SET) -> int:
        """Moves to a frame (forward only in a stream); returns it."""
        self._reading()
        frames = frame_count(frames)
        if whence == os.SEEK_CUR:
            frames += self.tell()
        elif whence == os.SEEK_END:
            if self._r.frames is None:
                raise Error("a stream's end is not known before it is read", 11)
            frames += self._r.frames
        elif whence != os.SEEK_SET:
            raise ValueError("whence must be SEEK_SET, SEEK_CUR or SEEK_END")
        if frames < 0:
            raise ValueError("a frame before the start")
        self._r.seek(frames)
        return self.tell()

    def _shape(self, frames: int, always_2d: bool) -> tuple:
        return (frames, self.channels) if always_2d or self.channels != 1 else (frames,)

    def read(self, frames: int = -1, dtype: Any = None, always_2d: bool = False,
             fill_value: Any = None, out: Optional[numpy.ndarray] = None) -> numpy.ndarray:
        """Up to `frames` frames from here (all the rest where negative), as a numpy array of
        frames x channels (1-D for a mono file unless always_2d): dtype 'float64' (the
        default, or out's dtype) and 'float32' scaled to -1.0 .. 1.0, 'int32' and 'int16'
        left-justified (as soundfile reads them), 'native' the file's own values in the
        smallest type that holds them (wavetools' own). With `fill_value`, frames past the end
        are that value and the array has `frames` frames; `out` is filled instead of a new
        array (its frames at most), and returned (a view of the frames read, without
        fill_value, where fewer remained)."""
        self._reading()
        frames = frame_count(frames)
        if out is not None:
            check_out(self, out)
            if frames < 0 or frames > len(out):
                frames = len(out)
        dtype, t = dtype_of(self, dtype, out)
        if frames < 0:
            known = self._r.frames
            if known is not None:
                frames = max(known - self.tell(), 0)
        if frames >= 0:
            data = out[:frames] if out is not None else numpy.empty(
                self._shape(frames, always_2d), t)
            n = read_into(self, data, dtype)
        else:
            data, n = read_stream(self, dtype, t, always_2d)
            frames = n
        self._check_cut(2)
        if n < frames and fill_value is not None:
            data[n:] = fill_value
            return out if out is not None else data
        return data if n == len(data) else data[:n]

    def blocks(self, blocksize: Optional[int] = None, overlap: int = 0, frames: int = -1,
               dtype: Any = None, always_2d: bool = False, fill_value: Any = None,
               out: Optional[numpy.ndarray] = None) -> Iterator[numpy.ndarray]:
        """A generator of arrays of `blocksize` frames (the last may be shorter, or filled with
        fill_value), each beginning with the last `overlap` frames of the one before; one block
        held at a time. With `out`, each block is read into it (blocksize: its frames)."""
        self._reading()
        return blocks_of(self, blocksize, overlap, frames, dtype, always_2d, fill_value, out)

    def write(self, data: Any) -> None:
        """Writes `data`, frames (a 1-D array, one channel) or frames x channels, of float32,
        float64, int16 or int32 (as write() converts them)."""
        self._live()
        if self._w is None:
            raise io.UnsupportedOperation("not writable: opened for reading")
        data = numpy.asarray(data)
        method = _WRITTEN.get(data.dtype)
        if method is None:
            raise ValueError("%s, not %s" % (_DTYPES, data.dtype))
        if data.ndim == 1 and self.channels == 1:
            data = data.reshape(len(data), 1)
        if data.ndim != 2 or data.shape[1] != self.channels:
            raise ValueError("data must be frames x %d channels%s, not of shape %s"
                             % (self.channels, " (or frames)" if self.channels == 1 else "",
                                data.shape))
        getattr(self._w, method)(numpy.ascontiguousarray(data))
        self._written += len(data)
