"""Every WAV file that read_wav reads, straight into numpy, with the calls soundfile users know.

    data, samplerate = wavetools.read("take.wav")            # float64, -1.0 to 1.0
    data, samplerate = wavetools.read("take.wav", dtype="native")   # the file's own values
    for block in wavetools.blocks(sys.stdin.buffer, 4096):   # a pipe, in constant memory
        ...
    wavetools.info("take.wav").metadata                      # what read_wav --info --json says
    wavetools.write("out.wav", data, 48000, subtype="PCM_24")
    with wavetools.WaveFile("long.wav", "w", 48000, 2, "FLOAT") as f:
        f.write(block)                                        # a block at a time
    rows = wavetools.describe_files(paths)                   # a DataFrame's rows, errors too

`file` is a path (str, bytes or path-like), a file descriptor, an open binary file object
(read through its readinto or read and, where it seeks, seek: without seek it is read as a
stream), or the bytes of a WAV file (bytes, bytearray or memoryview that begin with a WAV
container's tag). An exception a file object or a callback raises (OSError, KeyboardInterrupt
from Ctrl-C, anything on_question raises) comes out as itself; the library's own errors are
wavetools.Error. doc/python.md lists every call and how it differs from soundfile's.
"""

from . import _wavetools
from ._batch import COLUMNS, describe_files
from ._errors import CutFileWarning, Error
from ._functions import (Info, available_formats, available_subtypes, blocks, default_subtype,
                         info, read, write)
from ._question import Question
from ._wavefile import WaveFile

__all__ = ["COLUMNS", "CutFileWarning", "Error", "Info", "Question", "WaveFile",
           "available_formats", "available_subtypes", "blocks", "default_subtype",
           "describe_files", "info", "read", "write", "__version__"]
__version__ = _wavetools.version
