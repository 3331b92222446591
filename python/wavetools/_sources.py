"""What a caller's `file` is to the library: a path, a WAV file's bytes, or a file object; and
the checks of arguments every call shares."""

from __future__ import annotations

import io
import operator
import os
import stat
from typing import Any

from . import _wavetools

WAVE_TAGS = (b"RIFF", b"RF64", b"BW64", b"RIFX", b"riff")
CLOSED = "I/O operation on closed file"


def is_wave_bytes(file: Any) -> bool:
    """Bytes in memory, not a path: a buffer, or bytes that begin with a WAV container's tag,
    hold a NUL (no path does) or are longer than any path."""
    if isinstance(file, (bytearray, memoryview)):
        return True
    return isinstance(file, bytes) and (file[:4] in WAVE_TAGS or b"\0" in file
                                        or len(file) > 4096)


def name_of(file: Any) -> str:
    if isinstance(file, (str, os.PathLike)) or (isinstance(file, bytes)
                                                and not is_wave_bytes(file)):
        return os.fsdecode(file)
    if isinstance(file, int) and not isinstance(file, bool):
        return "<file descriptor %d>" % file
    return str(getattr(file, "name", ""))


class Source:
    """The library's view of `file`, and what was opened for it (closed by close()): a FIFO or
    a device named by path is read through a Python file object, so that a signal (Ctrl-C)
    interrupts a read that waits; a file descriptor through one made for it."""

    def __init__(self, file: Any, mode: str, closefd: bool = True):
        self.opened = None
        if is_wave_bytes(file):
            if mode != "r":
                raise TypeError("a file's bytes are read, not written: give a path or a binary "
                                "file object")
            self.target = _wavetools.Target("bytes", file)
        elif isinstance(file, (str, bytes, os.PathLike)):
            path = os.fsdecode(file)
            if mode == "r" and _waits(path):
                self.opened = open(path, "rb", buffering=0)
                self.target = _wavetools.Target("file", self.opened)
                _widen_pipe(self.opened)
            else:
                if mode == "x" and os.path.lexists(path):
                    raise FileExistsError("File exists: %r" % path)
                self.target = _wavetools.Target("path", path)
        elif isinstance(file, int) and not isinstance(file, bool):
            self.opened = os.fdopen(file, "rb" if mode == "r" else "wb", buffering=0,
                                    closefd=closefd)
            self.target = _wavetools.Target("file", self.opened)
            if mode == "r":
                _widen_pipe(self.opened)
        elif hasattr(file, "read" if mode == "r" else "write"):
            # (A text-mode file's own exception, UnicodeDecodeError, or the module's TypeError
            # where it gives text, comes at the first read.)
            self.target = _wavetools.Target("file", file)
            if mode == "r":
                _widen_pipe(file)
        else:
            raise TypeError("file must be a path, a file descriptor, a binary file object%s, "
                            "not %s" % (" or bytes" if mode == "r" else "", type(file).__name__))

    def close(self) -> None:
        if self.opened is not None:
            self.opened.close()
            self.opened = None


def _widen_pipe(file: Any) -> None:
    """A pipe read from holds 1 MiB (Linux's F_SETPIPE_SZ, to what the system allows) rather
    than 64 KiB: the writer runs on while the reader decodes, and a read takes a megabyte.
    Nothing else changes; where it cannot be done, nothing does."""
    try:
        fd = file.fileno()
        if stat.S_ISFIFO(os.fstat(fd).st_mode):
            import fcntl
            fcntl.fcntl(fd, getattr(fcntl, "F_SETPIPE_SZ", 1031), 1 << 20)
    except (AttributeError, OSError, ValueError, io.UnsupportedOperation):
        pass


def _waits(path: str) -> bool:
    """A FIFO or a character device: a read may wait."""
    try:
        mode = os.stat(path).st_mode
    except OSError:
        return False
    return stat.S_ISFIFO(mode) or stat.S_ISCHR(mode)


def frame_count(frames: Any, name: str = "frames") -> int:
    """An integer (a numpy integer too), not a bool or a float: TypeError otherwise."""
    if isinstance(frames, bool):
        raise TypeError("%s must be an integer, not bool" % name)
    try:
        return operator.index(frames)
    except TypeError:
        raise TypeError("%s must be an integer, not %s" % (name, type(frames).__name__)) from None


def sample_rate(samplerate: Any) -> int:
    """A positive integer that a WAV header holds (32 bits)."""
    rate = frame_count(samplerate, "samplerate")
    if not 0 < rate < 2 ** 32:
        raise ValueError("samplerate must be 1 to 4294967295, not %d" % rate)
    return rate


def channel_count(channels: Any) -> int:
    n = frame_count(channels, "channels")
    if not 0 < n < 65536:
        raise ValueError("channels must be 1 to 65535, not %d" % n)
    return n


def only_wav(samplerate: Any = None, channels: Any = None, format: Any = None,
             subtype: Any = None, endian: Any = None) -> None:
    """soundfile's arguments for RAW files, which a WAV file's header gives."""
    given = [n for n, v in (("samplerate", samplerate), ("channels", channels),
                            ("subtype", subtype)) if v is not None]
    if given:
        raise TypeError("%s: a WAV file's header gives them (they are for RAW files)"
                        % ", ".join(given))
    if format is not None and str(format).upper() not in ("WAV", "WAVEX", "RF64", "W64"):
        raise ValueError("format %r: wavetools reads WAV, WAVEX, RF64 and W64 files" % (format,))
    if endian is not None and str(endian).upper() not in ("FILE", "LITTLE", "BIG", "CPU"):
        raise ValueError("endian must be 'FILE', 'LITTLE', 'BIG' or 'CPU', not %r" % (endian,))
