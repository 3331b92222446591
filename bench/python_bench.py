#!/usr/bin/env python3
"""One case of the Python module's benchmark, timed inside its own fresh Python (imports
apart): prints the seconds it took, then a checksum so that nothing is left out; "-" where
that reader cannot do it.

Usage: python_bench.py WHO CASE ARG... where WHO is wavetools, soundfile, scipy or floor and
  read DTYPE FILE     the file whole into an array of DTYPE (the floor: numpy.fromfile of its
                      data bytes)
  pipe DTYPE FILE     the same from standard input (a pipe)
  blocks FILE         float64 blocks of 4096 frames, each summed
  write SUBTYPE FILE  the file's frames (read first, as float64) written as SUBTYPE
  info FOLDER         info() of every file in FOLDER
"""
import os
import sys
import time

import numpy

who, case = sys.argv[1:3]
args = sys.argv[3:]
if who in ("wavetools", "floor"):
    import wavetools
elif who == "soundfile":
    import soundfile
else:
    import scipy.io.wavfile


def data_range(path):
    chunk = [c for c in wavetools.info(path).metadata["chunks"] if c["tag"] == "data"][0]
    return chunk["offset"] + 8, chunk["size"]


def unable():
    print("-")
    sys.exit(0)


total = 0.0
if case in ("read", "pipe"):
    dtype, path = args
    source = sys.stdin.buffer if case == "pipe" else path
    if who == "floor":
        offset, size = data_range(path)
    start = time.perf_counter()
    if who == "wavetools":
        data, _ = wavetools.read(source, dtype=dtype)
    elif who == "soundfile":
        if case == "pipe":
            unable()
        data, _ = soundfile.read(source, dtype=dtype)
    elif who == "scipy":
        _, data = scipy.io.wavfile.read(source)
        if data.dtype != numpy.dtype(dtype):
            unable()
    elif case == "pipe":
        # The pipe widened to 1 MiB as wavetools widens it, then its bytes read whole.
        import fcntl
        fcntl.fcntl(0, getattr(fcntl, "F_SETPIPE_SZ", 1031), 1 << 20)
        sys.stdin.buffer.read(offset)
        data = numpy.empty(size, numpy.uint8)
        sys.stdin.buffer.readinto(data)
    else:
        data = numpy.fromfile(path, dtype=numpy.uint8, count=size, offset=offset)
    elapsed = time.perf_counter() - start
    total = float(data[-1:].astype(numpy.float64).sum())
elif case == "blocks":
    path, = args
    if who not in ("wavetools", "soundfile"):
        unable()
    module = wavetools if who == "wavetools" else soundfile
    start = time.perf_counter()
    for block in module.blocks(path, 4096):
        total += float(block[0].sum())
    elapsed = time.perf_counter() - start
elif case == "write":
    subtype, path = args
    out = os.path.join(os.path.dirname(path), "written_%s_%d.wav" % (who, os.getpid()))
    if who == "wavetools":
        data, rate = wavetools.read(path)
    elif who == "soundfile":
        data, rate = soundfile.read(path)
    elif who == "scipy" and subtype == "FLOAT":
        rate, data = scipy.io.wavfile.read(path)
        data = (data / 32768.0).astype(numpy.float32)
    else:
        unable()
    start = time.perf_counter()
    if who == "wavetools":
        wavetools.write(out, data, rate, subtype)
    elif who == "soundfile":
        soundfile.write(out, data, rate, subtype)
    else:
        scipy.io.wavfile.write(out, rate, data)
    elapsed = time.perf_counter() - start
    total = os.path.getsize(out)
    os.remove(out)
elif case == "info":
    folder, = args
    paths = sorted(os.path.join(folder, f) for f in os.listdir(folder))
    if who not in ("wavetools", "soundfile"):
        unable()
    start = time.perf_counter()
    for p in paths:
        i = wavetools.info(p) if who == "wavetools" else soundfile.info(p)
        total += i.frames
    elapsed = time.perf_counter() - start
print(elapsed, total)
