"""A WaveFile's frames into numpy arrays: the dtype asked, an `out` checked, the typed and
native reads, and a stream of unknown length read whole."""

from __future__ import annotations

from typing import Any, Iterator, Optional

import numpy

from ._sources import frame_count

_TYPED = ("float64", "float32", "int32", "int16")  # the dtypes read converted


def dtype_of(f: Any, dtype: Any, out: Optional[numpy.ndarray]) -> tuple:
    """The dtype asked ('native' kept as such) and the numpy dtype of the array."""
    if dtype is None:
        dtype = "float64" if out is None else out.dtype.name
    if isinstance(dtype, str) and dtype == "native":
        t = f.native_dtype
    else:
        try:
            t = numpy.dtype(dtype)
        except TypeError:
            raise TypeError("dtype must be a dtype, not %r" % (dtype,)) from None
        if t.name not in _TYPED:
            raise ValueError("dtype must be 'float64', 'float32', 'int32', 'int16' or "
                             "'native', not %r" % (dtype,))
        dtype = t.name
    if out is not None and out.dtype != t:
        raise TypeError("out is %s, where dtype asks %s" % (out.dtype, t))
    return dtype, t


def check_out(f: Any, out: Any) -> None:
    if not isinstance(out, numpy.ndarray):
        raise TypeError("out must be a numpy array, not %s" % type(out).__name__)
    if not (out.ndim == 2 and out.shape[1] == f.channels) and not (
            out.ndim == 1 and f.channels == 1):
        raise ValueError("out must be frames x %d channels%s, not of shape %s"
                         % (f.channels, " (or frames)" if f.channels == 1 else "",
                            out.shape))
    if not out.flags.c_contiguous or not out.flags.writeable:
        raise ValueError("out must be C-contiguous and writeable")


def _straight(f: Any, dtype: str) -> Optional[tuple]:
    """The extension's read of `dtype` straight into an array of it, as (type's name, native);
    None for native 8- and 24-bit values, which go through int64."""
    if dtype != "native":
        return dtype, False
    t = f.native_dtype
    if t.kind == "f":
        return t.name, True  # the file's floats as they are
    if t == numpy.dtype(numpy.int16) or (t == numpy.dtype(numpy.int32)
                                         and f._r.container_bytes == 4):
        return t.name, False  # 16- and 32-bit values read as they are
    if t == numpy.dtype(numpy.int64):
        return "int64", True
    return None


def read_into(f: Any, out: numpy.ndarray, dtype: str) -> int:
    """Fills `out` (frames x channels values) from the reader; the frames it got."""
    r = f._r
    straight = _straight(f, dtype)
    if straight is not None:
        name, native = straight
        return getattr(r, "read_" + name)(out, native)
    # 8-bit and 24-bit values: through int64, a block at a time.
    flat = out.reshape(-1)
    done = 0
    step = 65536
    wide = numpy.empty(min(step, len(out)) * f.channels, numpy.int64)
    while done * f.channels < flat.size:
        k = min(step, flat.size // f.channels - done)
        n = r.read_int64(wide[:k * f.channels], True)
        flat[done * f.channels:(done + n) * f.channels] = wide[:n * f.channels]
        done += n
        if n < k:
            break
    return done


def read_stream(f: Any, dtype: str, t: numpy.dtype, always_2d: bool) -> tuple:
    """A stream of unknown length read whole: into one array the extension grows in place
    (about the array's size at its peak); 8- and 24-bit native values through numpy."""
    straight = _straight(f, dtype)
    if straight is None:
        return read_grown(f, dtype, t, always_2d)
    name, native = straight
    rest = getattr(f._r, "read_rest_" + name)(native)
    return rest.reshape(f._shape(len(rest), always_2d)), len(rest)


def read_grown(f: Any, dtype: str, t: numpy.dtype, always_2d: bool) -> tuple:
    """A stream of unknown length read whole into one array grown in place (realloc, whose
    new room numpy fills with zeros), so that it takes about its own size: its header's
    count and a frame more where the sizes are real (the end then shows at once), else
    half again each time it fills."""
    header = f._r.header_frames
    size = header + 1 if header is not None else 1 << 16
    data = numpy.empty(f._shape(size, always_2d), t)
    n = 0
    while True:
        got = read_into(f, data[n:], dtype)
        n += got
        if n < len(data):
            break
        size += max(size // 2, 1 << 16)
        data.resize(f._shape(size, always_2d), refcheck=False)
    data.resize(f._shape(n, always_2d), refcheck=False)
    return data, n


def blocks_of(f: Any, blocksize: Optional[int], overlap: int, frames: int, dtype: Any,
              always_2d: bool, fill_value: Any,
              out: Optional[numpy.ndarray]) -> Iterator[numpy.ndarray]:
    """WaveFile.blocks' generator (its arguments checked at the first block)."""
    if out is not None:
        check_out(f, out)
        blocksize = len(out) if blocksize is None else blocksize
    if blocksize is None:
        raise TypeError("blocksize is required without out")
    blocksize = frame_count(blocksize, "blocksize")
    overlap = frame_count(overlap, "overlap")
    frames = frame_count(frames)
    if blocksize <= 0 or not 0 <= overlap < blocksize:
        raise ValueError("blocksize must be positive and overlap from 0 to blocksize - 1")
    if out is not None and blocksize > len(out):
        raise ValueError("blocksize is more than the frames of out")
    dtype, t = dtype_of(f, dtype, out)
    left = frames
    kept = None
    while left != 0:
        want = blocksize - (0 if kept is None else overlap)
        if left > 0:
            want = min(want, left)
        fresh = f.read(want, dtype, always_2d)
        if len(fresh) == 0:
            break
        if left > 0:
            left -= len(fresh)
        block = fresh if kept is None else numpy.concatenate((kept, fresh))
        short = len(fresh) < want
        if short and fill_value is not None:
            block = numpy.concatenate((block, numpy.full(
                f._shape(blocksize - len(block), always_2d), fill_value, t)))
        if out is not None:
            out[:len(block)] = block
            yield out[:len(block)]
        else:
            yield block
        if short:
            break
        kept = block[len(block) - overlap:].copy() if overlap else None
