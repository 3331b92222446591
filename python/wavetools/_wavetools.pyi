"""libwavetools's reader and writer for Python: the extension under the wavetools package."""

from typing import Any, Callable, Dict, Optional, Tuple

import numpy

version: str


class Error(RuntimeError):
    message: str
    code: int
    fault: int


class Target:
    def __init__(self, kind: str, what: Any) -> None: ...


class Reader:
    def __init__(self, target: Target, on_question: Optional[Callable[[Any], Any]],
                 partial: bool) -> None: ...
    samplerate: int
    channels: int
    frames: Optional[int]
    promised_frames: Optional[int]
    header_frames: Optional[int]
    seekable: bool
    block_align: int
    big_endian: bool
    bits: int
    container_bytes: int
    valid_bits: Optional[int]
    channel_mask: Optional[int]
    container: str
    encoding: str
    def tell(self) -> int: ...
    def seek(self, frame: int) -> None: ...
    def read_int16(self, out: numpy.ndarray, native: bool) -> int: ...
    def read_int32(self, out: numpy.ndarray, native: bool) -> int: ...
    def read_float32(self, out: numpy.ndarray, native: bool) -> int: ...
    def read_float64(self, out: numpy.ndarray, native: bool) -> int: ...
    def read_int64(self, out: numpy.ndarray, native: bool) -> int: ...


class Writer:
    def __init__(self, target: Target, channels: int, rate: int, subtype: str,
                 metadata: Dict[str, Any] = ..., chunks: Dict[str, bytes] = ...) -> None: ...
    def write_int16(self, frames: numpy.ndarray) -> None: ...
    def write_int32(self, frames: numpy.ndarray) -> None: ...
    def write_float32(self, frames: numpy.ndarray) -> None: ...
    def write_float64(self, frames: numpy.ndarray) -> None: ...
    def close(self) -> None: ...
    def abandon(self) -> None: ...


def describe(target: Target, name: str, peaks: bool = ...,
             levels: bool = ...) -> Tuple[Dict[str, Any], Dict[str, Any]]: ...
