#!/usr/bin/env python3
"""Reads a WAV file whole into a numpy array, for the Python module's benchmark: through
wavetools.read, soundfile.read or scipy.io.wavfile.read, or (the floor) numpy.fromfile of its
data bytes. Prints the seconds the read took, its imports apart, then a checksum, so that
nothing is left out; "-" where the reader cannot give that dtype.

Usage: python_read.py wavetools|soundfile|scipy|floor int16|int32|float32 FILE
"""
import sys
import time

import numpy

who, dtype, path = sys.argv[1:4]
if who == "wavetools" or who == "floor":
    import wavetools
elif who == "soundfile":
    import soundfile
else:
    import scipy.io.wavfile

if who == "floor":
    data_chunk = [c for c in wavetools.info(path).metadata["chunks"] if c["tag"] == "data"][0]
    offset, size = data_chunk["offset"] + 8, data_chunk["size"]
start = time.perf_counter()
if who == "wavetools":
    data, _ = wavetools.read(path, dtype=dtype)
elif who == "soundfile":
    data, _ = soundfile.read(path, dtype=dtype)
elif who == "scipy":
    _, data = scipy.io.wavfile.read(path)
    if data.dtype != numpy.dtype(dtype):
        print("-")
        sys.exit(0)
else:
    data = numpy.fromfile(path, dtype=numpy.uint8, count=size, offset=offset)
elapsed = time.perf_counter() - start
print(elapsed, float(data[-1:].astype(numpy.float64).sum()))
