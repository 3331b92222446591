"""The module's calls in soundfile's manner: read, blocks, write and info."""

from __future__ import annotations

from typing import Any, Iterator, Optional, Tuple

import numpy

from . import _wavetools
from ._names import format_name, formats, subtype_name, subtypes
from ._sources import Source, channel_count, frame_count, name_of
from ._wavefile import _DTYPES, _WRITTEN, WaveFile


def _span(f: WaveFile, frames: int, start: int, stop: Optional[int]) -> int:
    """Seeks `f` to `start` and returns the frames to read: soundfile's rules (negative start
    and stop count from the end; frames and stop do not go together)."""
    frames = frame_count(frames)
    start = frame_count(start, "start")
    if stop is not None:
        stop = frame_count(stop, "stop")
        if frames >= 0:
            raise TypeError("Only one of {frames, stop} may be used")
    known = f._r.frames
    if (start < 0 or (stop is not None and stop < 0)) and known is None:
        raise _wavetools.Error("a stream's end is not known before it is read", 11)
    if start < 0:
        start = max(known + start, 0)
    if stop is not None:
        if stop < 0:
            stop += known
        frames = max(stop - start, 0)
    if start > 0:
        if known is not None:
            start = min(start, known)
        f.seek(start)
    return frames


def read(file: Any, frames: int = -1, start: int = 0, stop: Optional[int] = None,
         dtype: Any = None, always_2d: bool = False, fill_value: Any = None,
         out: Optional[numpy.ndarray] = None, samplerate: None = None, channels: None = None,
         format: Optional[str] = None, subtype: None = None, endian: Optional[str] = None,
         closefd: bool = True, *, on_question: Any = None,
         partial: Optional[bool] = None) -> Tuple[numpy.ndarray, int]:
    """(data, samplerate) of `file`: frames x channels (1-D for mono unless always_2d) from
    `start` to `stop` (or `frames` of them; negative start and stop count from the end);
    `dtype`, `fill_value` and `out` as WaveFile.read takes them; `file`, `on_question` and
    `partial` as WaveFile. As soundfile.read, but that `samplerate`, `channels` and `subtype`
    (for RAW files) are refused, a WAV file's header giving them; `dtype='native'`,
    `on_question` and `partial` are wavetools' own."""
    with WaveFile(file, "r", samplerate, channels, subtype, endian, format, closefd,
                  on_question=on_question, partial=partial) as f:
        frames = _span(f, frames, start, stop)
        return f.read(frames, dtype, always_2d, fill_value, out), f.samplerate


def blocks(file: Any, blocksize: Optional[int] = None, overlap: int = 0, frames: int = -1,
           start: int = 0, stop: Optional[int] = None, dtype: Any = None,
           always_2d: bool = False, fill_value: Any = None,
           out: Optional[numpy.ndarray] = None, samplerate: None = None,
           channels: None = None, format: Optional[str] = None, subtype: None = None,
           endian: Optional[str] = None, closefd: bool = True, *, on_question: Any = None,
           partial: Optional[bool] = None) -> Iterator[numpy.ndarray]:
    """The frames of `file` in blocks, as WaveFile.blocks gives them: one held at a time, so
    that a pipe of any length is read in constant memory. Arguments as read() and
    soundfile.blocks take them."""
    with WaveFile(file, "r", samplerate, channels, subtype, endian, format, closefd,
                  on_question=on_question, partial=partial) as f:
        frames = _span(f, frames, start, stop)
        yield from f.blocks(blocksize, overlap, frames, dtype, always_2d, fill_value, out)


def write(file: Any, data: Any, samplerate: int, subtype: Optional[str] = None,
          endian: Optional[str] = None, format: Optional[str] = None, closefd: bool = True,
          *, metadata: Optional[dict] = None, chunks: Optional[dict] = None) -> None:
    """Writes `data` (frames, or frames x channels, of float32, float64, int16 or int32, as
    soundfile takes them) as a WAV file of `subtype` (available_subtypes(); PCM_16 by
    default): floats of full scale -1.0 to 1.0 into integers as soundfile writes them (what
    read() gives writes again to the bit), integers left-justified. IMA_ADPCM and MS_ADPCM are
    written in blocks of libsndfile's size, the last filled with silence; GSM610 is mono.

    `metadata` (wavetools' own) is written before the data, in the keys and units
    info().metadata gives it ("info": {"INAM": ...}, "bext", "cues", "regions", "sampler",
    "instrument", "acid"), so that a file's metadata writes again; `chunks` ({"iXML":
    b"..."}) are chunks of those bytes. A path is written under a temporary name and takes its
    name only when the file is whole. `file` is a path, a file descriptor or a binary file
    object; `format` WAV, WAVEX or RF64 (the writer chooses: RF64 past 4 GiB)."""
    data = numpy.asarray(data)
    if data.dtype not in _WRITTEN:
        raise ValueError("%s, not %s" % (_DTYPES, data.dtype))
    if data.ndim not in (1, 2):
        raise ValueError("data must be frames, or frames x channels, not of %d dimensions"
                         % data.ndim)
    channels = 1 if data.ndim == 1 else channel_count(data.shape[1])
    with WaveFile(file, "w", samplerate, channels, subtype, endian, format, closefd,
                  metadata=metadata, chunks=chunks) as f:
        f.write(data)


class Info:
    """What a WAV file says about itself: soundfile's info fields (name, samplerate,
    channels, frames, duration, format, subtype, endian, sections, extra_info, format_info,
    subtype_info) and `metadata`, everything `read_wav --info --json` reports (chunks,
    LIST/INFO, bext, cues, loops...). `frames` are those held, `frames_promised` those the
    header's sizes say (the same but for a cut file). With `levels`, what `read_wav --info
    --json --levels` adds: `peaks`, each channel's `levels` (RMS, DC offset, clipped samples)
    and the `loudness` (BS.1770, EBU R 128); else those are None."""

    def __init__(self, file: Any, levels: bool = False):
        self.name = name_of(file)
        source = Source(file, "r")
        try:
            self.metadata, facts = _wavetools.describe(source.target, self.name,
                                                       levels=bool(levels))
        finally:
            source.close()
        m = self.metadata
        self.samplerate = m.get("rate")
        self.channels = m.get("channels")
        self.frames_promised = facts["frames"]
        self.frames = facts["frames_held"]
        self.duration = (self.frames / self.samplerate
                         if self.frames is not None and self.samplerate else None)
        self.container = m.get("container")
        self.encoding = m.get("encoding")
        self.bits = m.get("bits")
        self.channel_mask = m.get("channel_mask")
        self.format = format_name(self.container, facts["extensible"])
        self.format_info = formats().get(self.format, self.format)
        self.subtype = (subtype_name(facts["encoding"], self.bits, facts["container_bytes"])
                        if facts["encoding"] else None)
        self.subtype_info = subtypes().get(self.subtype, self.subtype)
        self.endian = "BIG" if self.container == "RIFX" else "FILE"
        self.sections = 1
        self.peaks = m.get("signal_peak")
        self.levels = m.get("levels")
        self.loudness = m.get("loudness")

    @property
    def extra_info(self) -> str:
        """The header's facts, a line each (libsndfile's log, in soundfile)."""
        lines = []
        for key, value in self.metadata.items():
            if key == "chunks":
                lines += ["chunk: %s %s at %s" % (c.get("tag"), c.get("size"), c.get("offset"))
                          for c in value]
            elif not isinstance(value, (dict, list)):
                lines.append("%s: %s" % (key.replace("_", " "), value))
        return "\n".join(lines) + "\n"

    def __repr__(self) -> str:
        return ("%s\nsamplerate: %s Hz\nchannels: %s\nduration: %s\nformat: %s [%s]\n"
                "subtype: %s [%s]" % (self.name, self.samplerate, self.channels,
                                      "%.3f s" % self.duration if self.duration is not None
                                      else "unknown", self.format_info, self.format,
                                      self.subtype_info, self.subtype))


def info(file: Any, verbose: bool = False, *, levels: bool = False) -> Info:
    """The Info of `file`; with `levels` (wavetools' own), its peaks, levels and loudness
    measured too. `verbose` is soundfile's and changes nothing here: every fact is given."""
    return Info(file, levels)


def available_subtypes(format: Optional[str] = None) -> dict:
    """The subtypes the writer writes, with their descriptions, as soundfile lists them."""
    if format is not None and str(format).upper() not in formats():
        return {}
    return subtypes()


def available_formats() -> dict:
    """The formats the reader reads (the writer writes WAV, and RF64 past 4 GiB)."""
    return formats()


def default_subtype(format: str) -> Optional[str]:
    """PCM_16, soundfile's default for WAV files, for every format read here."""
    return "PCM_16" if str(format).upper() in formats() else None


