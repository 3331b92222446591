"""Many files described at once: a row each, errors as rows, for a DataFrame or a cluster."""

from __future__ import annotations

import os
from typing import Any, Dict, Iterable, List

from ._errors import Error
from ._functions import Info

# The columns of every row, in their order: a file that cannot be read has its error and None.
COLUMNS = ("file", "error", "error_code", "format", "subtype", "container", "endian",
           "channels", "samplerate", "frames", "frames_promised", "duration", "bits",
           "channel_mask", "file_size", "chunks", "tags", "loudness_lufs", "true_peak_dbtp",
           "peak_dbfs")


def _row(file: Any, levels: bool) -> Dict[str, Any]:
    row: Dict[str, Any] = dict.fromkeys(COLUMNS)
    row["file"] = os.fsdecode(file) if isinstance(file, (str, bytes, os.PathLike)) else str(file)
    try:
        i = Info(file, levels)
    except Error as e:
        row["error"], row["error_code"] = e.message, e.code
        return row
    except OSError as e:  # the path's own failure, as a row too
        row["error"], row["error_code"] = str(e), None
        return row
    m = i.metadata
    row.update(format=i.format, subtype=i.subtype, container=i.container, endian=i.endian,
               channels=i.channels, samplerate=i.samplerate, frames=i.frames,
               frames_promised=i.frames_promised, duration=i.duration, bits=i.bits,
               channel_mask=i.channel_mask, file_size=m.get("file_size"),
               chunks=" ".join(c["tag"].strip() for c in m.get("chunks", [])),
               tags=len(m.get("info", {})))
    if m.get("refusal") and i.frames == i.frames_promised:
        row["error"] = m["refusal"]  # read as far as the header, its samples not decoded
    if levels and i.loudness:
        row["loudness_lufs"] = i.loudness.get("integrated_lufs")
        row["true_peak_dbtp"] = i.loudness.get("true_peak_dbtp")
    if levels and i.peaks:
        row["peak_dbfs"] = max((p.get("dbfs") for p in i.peaks
                                if isinstance(p.get("dbfs"), (int, float))), default=None)
    return row


def describe_files(files: Iterable[Any], levels: bool = False) -> List[Dict[str, Any]]:
    """A row (a dict of the same keys, wavetools.COLUMNS) for each file, in their order: its
    format, subtype, container, channels, rate, frames (held and promised), duration, chunk
    tags and INFO tag count, and with `levels` its integrated loudness, true peak and largest
    sample peak (the samples decoded and measured). A file that cannot be read gives a row of
    its `error` (and `error_code`), never an exception, so that a batch of a million files
    goes through: pandas.DataFrame(describe_files(paths)) takes the rows, and a cluster
    (dask.bag.from_sequence(paths).map_partitions(describe_files)) spreads them."""
    return [_row(f, levels) for f in files]
