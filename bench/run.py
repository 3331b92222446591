#!/usr/bin/env python3
"""Benchmarks generateur and read_wav against floor programs and sox, in one run.

Usage: bench/run [--runs N] [--minutes M ...] [--library-only | --python-only |
                 --generateur-only | --levels-only | --encoders-only | --convert-only |
                 --repair-only]
(run from anywhere; builds in build-bench/)
Defaults: 9 runs (sox -t dat, which takes half a minute a run, 5), 1 and 10 minutes.
Prints a Markdown table: median wall time over N runs, the program against its floor (x floor:
how many times the floor's time it takes) and against sox (sox / program: how many times faster
than sox it is), and the peak resident memory against its limit.

generateur's floor: one double-precision sine per sample into a float array of the piece's
length; sox: `sox -n ... synth` of the same length of 44100 Hz 16-bit sine. A second score
holds one note of 11025 Hz, whose samples mostly fall where the fast sine leaves them to libm;
the share it leaves for a few frequencies closes the output. The score again as 24-bit notes at
-18 dBFS with fades of 5 ms, made of plain sines in double precision, against the same floor
and sox's synth at that width and gain.
read_wav's floor: reading the file in blocks and printing channel 0 of each frame (for
`read_wav FILE all`, every channel of each frame) with std::to_chars (bench/floor_read_dump),
nothing else; its second floor, formatting as many integers of the same width without reading
anything (bench/floor_dump); sox: `sox FILE -t dat /dev/null`. read_wav's output goes to
/dev/null. Last, the time and peak memory of an hour of 16-bit stereo, from the file and
through a pipe. read_wav --info --levels against ffmpeg's ebur128 and sox stat, and
read_wav --envelope and wav-plot-dump against the dump. Then the library's reads against libsndfile's (bench/library_read), and the
Python module's against soundfile's and scipy's (bench/python_bench.py, python3-scipy where it
is installed).
"""
import argparse
import os
import platform
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")
INPUTS = os.path.join(BUILD, "inputs")


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                    "-DWAVETOOLS_TESTS=OFF", "-DWAVETOOLS_BENCH=ON"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j", str(os.cpu_count() or 2)], check=True,
                   stdout=subprocess.DEVNULL)


def program(*parts):
    return os.path.join(BUILD, *parts)


def run_once(argv, stdout, output=None):
    """Wall time in seconds and peak RSS in MiB of one run, the RSS counted by the kernel
    through bench/peak_rss (a child of this Python would start with its pages counted). An
    output file left by an earlier run is removed first, so that no run pays for dropping the
    last one's pages."""
    if output and os.path.exists(output):
        os.remove(output)
    peak_file = os.path.join(INPUTS, "peak_rss")
    start = time.perf_counter()
    child = subprocess.Popen([program("bench", "peak_rss"), peak_file, *argv], stdout=stdout,
                             stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    status = child.wait()
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit("failed: %s" % " ".join(argv))
    with open(peak_file) as f:
        return elapsed, int(f.read()) / 1024.0


def measure(commands, runs, stdout=subprocess.DEVNULL, output=None):
    """Median wall time and largest peak RSS of each command over the runs. The commands take
    turns, run after run, so that a slow spell of the machine falls on all of them alike."""
    times = [[] for _ in commands]
    peaks = [0.0] * len(commands)
    for _ in range(runs):
        for i, argv in enumerate(commands):
            elapsed, rss = run_once(argv, stdout, output)
            times[i].append(elapsed)
            peaks[i] = max(peaks[i], rss)
    return [(statistics.median(t), p) for t, p in zip(times, peaks)]


def make_inputs(minutes):
    os.makedirs(INPUTS, exist_ok=True)
    made = {}
    for m in minutes:
        beats = 120 * m  # 120 bpm
        score = os.path.join(INPUTS, "score_%dm.txt" % m)
        with open(score, "w") as f:
            f.write("%d\n" % beats)
            notes = [262, 294, 330, 349, 392, 440, 494, 523]
            for i in range(beats):
                f.write("%d\n" % notes[i % len(notes)])
        stereo = os.path.join(INPUTS, "s16_stereo_%dm.wav" % m)
        mono24 = os.path.join(INPUTS, "s24_mono_%dm.wav" % m)
        seconds = str(60 * m)
        if not os.path.exists(stereo):
            subprocess.run(["sox", "-D", "-n", "-r", "44100", "-b", "16", "-c", "2", stereo,
                            "synth", seconds, "sine", "440", "sine", "660"], check=True)
        if not os.path.exists(mono24):
            subprocess.run(["sox", "-D", "-n", "-r", "44100", "-b", "24", "-c", "1", "-t",
                            "wavpcm", mono24, "synth", seconds, "sine", "440"], check=True)
        made[m] = (score, stereo, mono24)
    return made


# read_wav keeps no more than a few blocks of frames, whatever the length of its input;
# generateur its notes (32 bytes each at the most) besides.
READ_WAV_RSS_LIMIT = 16
GENERATEUR_RSS_LIMIT = 16


def beats_of(minutes):
    return 120 * minutes


def make_hour():
    """An hour of 16-bit stereo (635 MB), for the memory rows."""
    hour = os.path.join(INPUTS, "s16_stereo_60m.wav")
    if not os.path.exists(hour):
        subprocess.run(["sox", "-D", "-n", "-r", "44100", "-b", "16", "-c", "2", hour, "synth",
                        "3600", "sine", "440", "sine", "660"], check=True)
    return hour


def row(name, work, own, floor, sox, limit_mib, second=None):
    """One line of the table: the program, its floors and sox measured in the same run."""
    (t, rss), (ft, _), (st, _) = own, floor, sox
    second_ratio = "%.2f" % (t / second[0]) if second else "-"
    sox_cells = "%.3f s | %.2f" % (st, st / t) if st else "- | -"
    return "| %s | %s | %.3f s | %.3f s | %.2f | %s | %s | %.0f MiB | %.0f MiB |" % (
        name, work, t, ft, t / ft, second_ratio, sox_cells, rss, limit_mib)


def shell(command, threads=None):
    """A shell command line, with WAVETOOLS_THREADS set where threads is given."""
    prefix = "WAVETOOLS_THREADS=%d " % threads if threads else ""
    return ["sh", "-c", prefix + command]


def output_path_table(inputs, minutes, runs, every_cpu):
    """Both programs against cat writing the very bytes they write, into a file and into a pipe,
    with one thread and with the default; then generateur against sox and ffmpeg's sine source
    making the same length of 16-bit 44100 Hz sine."""
    if every_cpu is not None:
        os.sched_setaffinity(0, every_cpu)
    score, stereo, _ = inputs
    generateur = program("generateur", "generateur")
    read_wav = program("read_wav", "read_wav")
    out = os.path.join(INPUTS, "path_out.wav")
    reference = os.path.join(INPUTS, "path_reference")
    lines = []
    # Each program's command: generateur names its output (- for standard output), read_wav
    # prints on standard output.
    jobs = [("generateur", "%d min score" % minutes,
             lambda to: '"%s" "%s" %s 120 0' % (generateur, score, to)),
            ("read_wav", "%d min 16-bit stereo, canal 0" % minutes,
             lambda to: '"%s" "%s" 0' % (read_wav, stereo)),
            ("read_wav all", "%d min 16-bit stereo" % minutes,
             lambda to: '"%s" "%s" all' % (read_wav, stereo))]
    for name, work, command in jobs:
        names_output = name == "generateur"
        # The program's own output, for cat to write.
        if names_output:
            subprocess.run(shell(command('"%s"' % reference)), check=True)
        else:
            subprocess.run(shell(command("") + ' > "%s"' % reference), check=True)
        for place in ("file", "pipe"):
            if place == "file":
                mine = (command('"%s"' % out) if names_output
                        else command("") + ' > "%s"' % out)
            else:
                mine = command("-" if names_output else "") + " | cat > /dev/null"
            cat = ('cat "%s" > "%s"' % (reference, out) if place == "file"
                   else 'cat "%s" | cat > /dev/null' % reference)
            for threads in (1, None):
                (t, _), (c, _) = measure([shell(mine, threads), shell(cat)], runs, output=out)
                lines.append("| %s | %s, into a %s | %s | %.3f s | %.3f s | %.2f |"
                             % (name, work, place, threads or "default", t, c, t / c))
    seconds = str(60 * minutes)
    sine = ["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=44100:duration=" + seconds, "-c:a", "pcm_s16le",
            "-f", "wav", out]
    sox = ["sox", "-D", "-n", "-r", "44100", "-b", "16", "-c", "1", out, "synth", seconds, "sine",
           "440"]
    (g, _), (f, _), (x, _) = measure([[generateur, score, out, "120", "0"], sine, sox],
                                      min(runs, 5), output=out)
    lines.append("| generateur | against ffmpeg's sine source (%.3f s) | default | %.3f s | - | "
                 "ffmpeg / generateur %.1f |" % (f, g, f / g))
    lines.append("| generateur | against sox synth (%.3f s) | default | %.3f s | - | "
                 "sox / generateur %.1f |" % (x, g, x / g))
    return lines


def library_table(inputs, minutes, runs):
    """libwavetools' typed reads against libsndfile's sf_readf_* of the same files into the same
    types, and against reading their bytes into a buffer (the floor), in one run."""
    _, stereo, mono24 = inputs
    lines = []
    reader = program("bench", "library_read")
    for label, wav in (("16-bit stereo", stereo), ("24-bit mono", mono24)):
        for kind in ("short", "int", "float"):
            ours, theirs, floor = measure([[reader, "wavetools", kind, wav],
                                           [reader, "sndfile", kind, wav],
                                           [reader, "floor", kind, wav]], runs)
            lines.append("| %d min %s | %s | %.3f s | %.3f s | %.2f | %.3f s | %.2f | %.0f MiB |"
                         % (minutes, label, {"short": "int16_t", "int": "int32_t",
                                             "float": "float"}[kind], ours[0], theirs[0],
                            theirs[0] / ours[0], floor[0], ours[0] / floor[0], ours[1]))
    return lines


def encoders_table(inputs, minutes, runs):
    """The library's encoders (bench/library_write: 16-bit frames read and written in the
    encoding) and generateur --encoding, against sox and ffmpeg encoding the same file, in one
    run; GSM of a mono file, as sox and ffmpeg take it."""
    score, stereo, _ = inputs
    mono = os.path.join(INPUTS, "s16_mono_8k_%dm.wav" % minutes)
    if not os.path.exists(mono):
        subprocess.run(["sox", "-D", stereo, "-c", "1", "-r", "8000", mono], check=True)
    writer = program("bench", "library_write")
    generateur = program("generateur", "generateur")
    out = os.path.join(INPUTS, "encoded.wav")
    codecs = (("mu-law", "u-law", "pcm_mulaw", stereo), ("a-law", "a-law", "pcm_alaw", stereo),
              ("ima-adpcm", "ima-adpcm", "adpcm_ima_wav", stereo),
              ("ms-adpcm", "ms-adpcm", "adpcm_ms", stereo), ("gsm", "gsm-full-rate", "libgsm_ms", mono))
    lines = []
    for name, sox_name, ffmpeg_name, wav in codecs:
        rate = ["--rate", "8000"] if name == "gsm" else []
        ours, sox, ffmpeg, gen, plain = measure(
            [[writer, name, wav, out],
             ["sox", "-D", wav, "-e", sox_name, out],
             ["ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", ffmpeg_name, out],
             [generateur, *rate, "--encoding", name, score, out, "120", "0"],
             [generateur, *rate, score, out, "120", "0"]], runs)
        label = "%d min 16-bit %s" % (minutes, "mono 8 kHz" if wav == mono else "stereo")
        lines.append("| %s | %s | %.3f s | %.3f s | %.2f | %.3f s | %.2f | %.3f s | %.3f s |"
                     % (name, label, ours[0], sox[0], sox[0] / ours[0], ffmpeg[0],
                        ffmpeg[0] / ours[0], gen[0], plain[0]))
    return lines


def convert_table(inputs, minutes, runs):
    """wavedit convert of the 16-bit stereo file (its mono 8 kHz copy for GSM) into each
    encoding, against sox and ffmpeg converting the same file, and the pipe to pipe run
    (cat into wavedit convert - -): time and peak memory."""
    _, stereo, _ = inputs
    mono = os.path.join(INPUTS, "s16_mono_8k_%dm.wav" % minutes)
    if not os.path.exists(mono):
        subprocess.run(["sox", "-D", stereo, "-c", "1", "-r", "8000", mono], check=True)
    wavedit = program("wavedit", "wavedit")
    out = os.path.join(INPUTS, "converted.wav")
    targets = ((["--bits", "24"], ["-b", "24"], "pcm_s24le", stereo, "24-bit"),
               (["--bits", "32"], ["-b", "32"], "pcm_s32le", stereo, "32-bit"),
               (["--float"], ["-e", "floating-point", "-b", "32"], "pcm_f32le", stereo, "float"),
               (["--bits", "8"], ["-b", "8"], "pcm_u8", stereo, "8-bit"),
               (["--encoding", "mu-law"], ["-e", "u-law"], "pcm_mulaw", stereo, "mu-law"),
               (["--encoding", "a-law"], ["-e", "a-law"], "pcm_alaw", stereo, "a-law"),
               (["--encoding", "ima-adpcm"], ["-e", "ima-adpcm"], "adpcm_ima_wav", stereo,
                "IMA ADPCM"),
               (["--encoding", "ms-adpcm"], ["-e", "ms-adpcm"], "adpcm_ms", stereo, "MS ADPCM"),
               (["--encoding", "gsm"], ["-e", "gsm-full-rate"], "libgsm_ms", mono, "GSM 6.10"))
    lines = []
    for ours, sox_options, ffmpeg_codec, wav, name in targets:
        mine, piped, sox, ffmpeg = measure(
            [[wavedit, "convert", *ours, wav, out],
             ["sh", "-c", 'cat "$1" | "$2" convert %s - - > "$3"' % " ".join(ours), "sh", wav,
              wavedit, out],
             ["sox", "-D", wav, *sox_options, out],
             ["ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", ffmpeg_codec, out]], runs,
            output=out)
        label = "%d min %s" % (minutes, "mono 8 kHz" if wav == mono else "stereo")
        lines.append("| %s | %s | %.3f s | %.0f MiB | %.3f s | %.0f MiB | %.3f s | %.2f | "
                     "%.3f s | %.2f |"
                     % (name, label, mine[0], mine[1], piped[0], piped[1], sox[0],
                        sox[0] / mine[0], ffmpeg[0], ffmpeg[0] / mine[0]))
    return lines


def print_convert_table(lines, runs):
    print_table("wavedit convert of a 16-bit file into each encoding, on one core, against sox "
                "and ffmpeg converting the same file (sox / wavedit, ffmpeg / wavedit: how many "
                "times faster; GSM of the file in mono at 8 kHz), and from a pipe into a pipe; "
                "peak RSS by the kernel; medians of %d runs, taking turns:" % runs,
                ["into", "file", "wavedit", "peak RSS", "pipe to pipe", "peak RSS", "sox",
                 "sox / wavedit", "ffmpeg", "ffmpeg / wavedit"], lines)


def repair_table(runs):
    """wavedit repair of a file of 4 GiB of 16-bit stereo whose sizes are a pipe writer's
    placeholders (sparse: its samples are zeros), against ffmpeg -c copy and sox --ignore-length
    making a mended copy of it: the time, and the bytes each writes."""
    import struct
    path = os.path.join(INPUTS, "placeholder_4g.wav")
    data = (4 << 30) - 100
    header = (b"RIFF" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE" + b"fmt " +
              struct.pack("<IHHIIHH", 16, 1, 2, 44100, 176400, 4, 16) + b"data" +
              struct.pack("<I", 0xFFFFFFFF))
    out = os.path.join(INPUTS, "mended.wav")
    wavedit = program("wavedit", "wavedit")

    def damaged():
        with open(path, "wb") as f:
            f.write(header)
            f.truncate(len(header) + data)

    times = {"repair": [], "ffmpeg": [], "sox": []}
    for _ in range(runs):
        damaged()
        times["repair"].append(run_once([wavedit, "repair", path], subprocess.DEVNULL, None)[0])
        damaged()
        times["ffmpeg"].append(run_once(["ffmpeg", "-v", "error", "-y", "-i", path, "-c", "copy",
                                         out], subprocess.DEVNULL, None)[0])
        ffmpeg_bytes = os.path.getsize(out)
        times["sox"].append(run_once(["sox", "--ignore-length", path, out], subprocess.DEVNULL,
                                     None)[0])
        sox_bytes = os.path.getsize(out)
    os.remove(out)
    os.remove(path)
    repair = statistics.median(times["repair"])
    lines = ["| wavedit repair | %.3f s | 8 bytes (the data and RIFF sizes, in place) | - |"
             % repair]
    for name, written in (("ffmpeg -c copy", ffmpeg_bytes), ("sox --ignore-length", sox_bytes)):
        t = statistics.median(times[name.split()[0]])
        lines.append("| %s | %.3f s | %d bytes (a copy) | %.0f |" % (name, t, written, t / repair))
    return lines


def print_repair_table(lines, runs):
    print_table("A file of 4 GiB of 16-bit stereo with a pipe writer's placeholder sizes, mended: "
                "wavedit repair in place against ffmpeg and sox copying it (x wavedit: how many "
                "times longer); medians of %d runs:" % runs,
                ["program", "time", "written", "x wavedit"], lines)


def print_encoders_table(lines, runs):
    print_table("The library's encoders, on one core: a 16-bit file read and encoded through "
                "libwavetools against sox and ffmpeg encoding the same file (sox / wavetools, "
                "ffmpeg / wavetools: how many times faster; GSM of the file in mono at 8 kHz, "
                "the rate ffmpeg's encoder takes), and generateur --encoding against its plain "
                "16-bit run of the same score; medians of %d runs, taking turns:" % runs,
                ["encoding", "file", "wavetools", "sox", "sox / wavetools", "ffmpeg",
                 "ffmpeg / wavetools", "generateur --encoding", "generateur"], lines)


def print_table(intro, columns, lines):
    """A Markdown table after its introduction: the column names, then the lines."""
    print(intro)
    print()
    print("| " + " | ".join(columns) + " |")
    print("|" + "---|" * len(columns))
    for line in lines:
        print(line)


def print_library_table(lines, runs):
    print_table("The library's reads, on one core: libwavetools against libsndfile (sndfile / "
                "wavetools: how many times faster) and against reading the bytes alone (x floor); "
                "medians of %d runs, taking turns:" % runs,
                ["file", "into", "wavetools", "libsndfile", "sndfile / wavetools", "floor",
                 "x floor", "peak RSS"], lines)


def python_table(inputs, minutes, runs):
    """The Python module against soundfile and scipy.io.wavfile in the same run, each case in
    a fresh Python and timed inside it (imports apart), medians over runs taking turns: the
    files read whole into each dtype (and against numpy.fromfile of their data bytes, the
    floor), through a pipe, in blocks, written as PCM_16 and FLOAT, and info() of 1,000 files."""
    import shutil
    _, stereo, mono24 = inputs
    env = dict(os.environ, PYTHONPATH=os.path.join(BUILD, "python"))
    script = os.path.join(ROOT, "bench", "python_bench.py")
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    many = os.path.join(INPUTS, "thousand")
    if not os.path.isdir(many):
        os.makedirs(many)
        fixtures = os.path.join(ROOT, "tests", "fixtures")
        sources = sorted(f for f in os.listdir(fixtures) if f.endswith(".wav")
                         and "s64" not in f)
        for n in range(1000):
            shutil.copyfile(os.path.join(fixtures, sources[n % len(sources)]),
                            os.path.join(many, "%04d.wav" % n))

    def timed(who, case, *args, stdin=None):
        """The case's median seconds; with `stdin`, that file through a pipe (cat)."""
        times = []
        for _ in range(runs):
            cat = subprocess.Popen(["cat", stdin], stdout=subprocess.PIPE) if stdin else None
            out = subprocess.run([python, script, who, case, *args], env=env,
                                 stdin=cat.stdout if cat else subprocess.DEVNULL,
                                 capture_output=True, text=True).stdout.split()
            if cat:
                cat.stdout.close()
                cat.wait()
            if not out or out[0] == "-":
                return None
            times.append(float(out[0]))
        return statistics.median(times)

    cases = []
    for label, wav in (("16-bit stereo", stereo), ("24-bit mono", mono24)):
        for dtype in ("float64", "float32", "int32", "int16"):
            cases.append(("%d min %s" % (minutes, label), "read into " + dtype,
                          ("read", dtype, wav), None))
    cases.append(("%d min 16-bit stereo" % minutes, "read from a pipe into int16",
                  ("pipe", "int16", stereo), stereo))
    cases.append(("%d min 16-bit stereo" % minutes, "blocks of 4096, float64",
                  ("blocks", stereo), None))
    for subtype in ("PCM_16", "FLOAT"):
        cases.append(("%d min 16-bit stereo" % minutes, "write " + subtype,
                      ("write", subtype, stereo), None))
    cases.append(("1,000 small files", "info()", ("info", many), None))
    lines = []
    for label, work, args, stdin in cases:
        t = {}
        for who in ("wavetools", "soundfile", "scipy", "floor"):
            if who == "floor" and args[0] not in ("read", "pipe"):
                t[who] = None
                continue
            t[who] = timed(who, *args, stdin=stdin)
        cell = lambda who: "%.3f s" % t[who] if t[who] else "-"
        ratio = lambda who: "%.2f" % (t[who] / t["wavetools"]) if t[who] else "-"
        lines.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s |"
                     % (label, work, cell("wavetools"), cell("soundfile"), ratio("soundfile"),
                        cell("scipy"), ratio("scipy"), cell("floor"),
                        "%.2f" % (t["wavetools"] / t["floor"]) if t["floor"] else "-"))
    return lines


def levels_table(inputs, minutes, runs):
    """read_wav --info --levels of the 16-bit stereo file against ffmpeg's ebur128 filter (with
    its true peak) and sox's stat, and against read_wav's dump of every channel to /dev/null,
    medians over runs taking turns, on every core the process may use."""
    _, stereo, _ = inputs
    read_wav = program("read_wav", "read_wav")
    commands = [[read_wav, "--info", "--levels", stereo],
                ["ffmpeg", "-nostats", "-hide_banner", "-i", stereo, "-af", "ebur128=peak=true",
                 "-f", "null", "-"],
                ["sox", stereo, "-n", "stat"],
                [read_wav, stereo, "all"]]
    with open(os.devnull, "w") as null:
        (ours, _), (ffmpeg, _), (sox, _), (dump, _) = measure(commands, runs, null)
    return ["| %d min 16-bit stereo | %.3f s | %.3f s | %.2f | %.3f s | %.2f | %.3f s | %.2f |"
            % (minutes, ours, ffmpeg, ffmpeg / ours, sox, sox / ours, dump, ours / dump)]


def envelope_table(inputs, minutes, runs):
    """read_wav --envelope of the 16-bit stereo file, with runs of a picture's column (1200 of
    them) and of one frame, against the dump of every channel, and wav-plot-dump drawing it;
    medians over runs taking turns."""
    _, stereo, _ = inputs
    read_wav = program("read_wav", "read_wav")
    column = str(minutes * 60 * 44100 // 1200)
    plot = os.path.join(ROOT, "examples", "wav-plot-dump")
    picture = os.path.join(INPUTS, "envelope.png")
    env_path = os.path.dirname(read_wav) + os.pathsep + os.environ.get("PATH", "")
    commands = [[read_wav, stereo, "all"],
                [read_wav, "--envelope", column, stereo, "all"],
                [read_wav, "--envelope", "1", stereo, "all"],
                ["env", "PATH=" + env_path, plot, stereo, picture]]
    with open(os.devnull, "w") as null:
        (dump, _), (columns, _), (frames, _), (drawn, _) = measure(commands, runs, null)
    return ["| %d min 16-bit stereo | %.3f s | %.3f s (%.2f) | %.3f s (%.2f) | %.3f s |"
            % (minutes, dump, columns, columns / dump, frames, frames / dump, drawn)]


def print_envelope_table(lines, runs):
    print_table("read_wav --envelope against the dump of every channel to /dev/null (x dump in "
                "brackets): runs of one picture column (1200 of them) and of one frame (two "
                "values a sample); and wav-plot-dump drawing the file; medians of %d runs, taking "
                "turns:" % runs,
                ["file", "dump", "--envelope (a column)", "--envelope 1", "wav-plot-dump"], lines)


def print_levels_table(lines, runs):
    print_table("read_wav --info --levels against ffmpeg's ebur128 (true peak on) and sox stat "
                "(ffmpeg / read_wav, sox / read_wav: how many times faster), and against the dump "
                "of every channel to /dev/null (x dump); medians of %d runs, taking turns:" % runs,
                ["file", "--levels", "ffmpeg ebur128", "ffmpeg / read_wav", "sox stat",
                 "sox / read_wav", "dump", "x dump"], lines)


def print_python_table(lines, runs):
    print_table("The Python module, on one core, each case in a fresh Python: wavetools against "
                "soundfile and scipy.io.wavfile (soundfile / wavetools, scipy / wavetools: how "
                "many times faster; scipy reads and writes the file's own type alone) and, for "
                "reads, numpy.fromfile of the data bytes (x floor); medians of %d runs, taking "
                "turns:" % runs,
                ["file", "work", "wavetools", "soundfile", "soundfile / wavetools", "scipy",
                 "scipy / wavetools", "floor", "x floor"], lines)


def one_core():
    """This process and its children on the last core it may use, where the OS lets it."""
    if hasattr(os, "sched_setaffinity"):
        os.sched_setaffinity(0, {max(os.sched_getaffinity(0))})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--minutes", type=int, nargs="+", default=[1, 10])
    parser.add_argument("--library-only", action="store_true",
                        help="only the library's table, of the longest input")
    parser.add_argument("--python-only", action="store_true",
                        help="only the Python module's table, of the longest input")
    parser.add_argument("--generateur-only", action="store_true",
                        help="only generateur's rows of the first table")
    parser.add_argument("--repair-only", action="store_true",
                        help="only wavedit repair against ffmpeg and sox, of a 4 GiB file")
    parser.add_argument("--convert-only", action="store_true",
                        help="only wavedit convert against sox and ffmpeg, of the longest input")
    parser.add_argument("--encoders-only", action="store_true",
                        help="only the encoders' table, of the longest input")
    parser.add_argument("--levels-only", action="store_true",
                        help="only read_wav --levels against ffmpeg and sox, of the longest input")
    args = parser.parse_args()
    build()
    inputs = make_inputs(args.minutes)
    longest = max(args.minutes)
    if args.levels_only:
        print_levels_table(levels_table(inputs[longest], longest, args.runs), args.runs)
        print()
        print_envelope_table(envelope_table(inputs[longest], longest, args.runs), args.runs)
        return
    if args.repair_only:
        print_repair_table(repair_table(3), 3)
        return
    # The tables of one core, of the longest input, alone.
    alone = ((args.python_only, python_table, print_python_table),
             (args.convert_only, convert_table, print_convert_table),
             (args.encoders_only, encoders_table, print_encoders_table),
             (args.library_only, library_table, print_library_table))
    for asked, table, print_it in alone:
        if asked:
            one_core()
            print_it(table(inputs[longest], longest, args.runs), args.runs)
            return
    every_cpu = os.sched_getaffinity(0) if hasattr(os, "sched_getaffinity") else None
    output_lines = [] if args.generateur_only else output_path_table(
        inputs[longest], longest, args.runs, every_cpu)
    levels_lines = [] if args.generateur_only else levels_table(
        inputs[longest], longest, args.runs)
    envelope_lines = [] if args.generateur_only else envelope_table(
        inputs[longest], longest, args.runs)
    # Every run on one core, the last: no migration between cores in the middle of a run. On
    # one core the programs take one thread.
    one_core()
    generateur = program("generateur", "generateur")
    read_wav = program("read_wav", "read_wav")
    out = os.path.join(INPUTS, "out.wav")
    if args.generateur_only:
        library_lines = python_lines = encoder_lines = convert_lines = []
    else:
        library_lines = library_table(inputs[longest], longest, args.runs)
        encoder_lines = encoders_table(inputs[longest], longest, args.runs)
        convert_lines = convert_table(inputs[longest], longest, args.runs)
        python_lines = python_table(inputs[longest], longest, args.runs)
    lines = []
    for m in args.minutes:
        score, stereo, mono24 = inputs[m]
        samples = 120 * m * 22050
        gen, floor, sox = measure(
            [[generateur, score, out, "120", "0"], [program("bench", "floor_synth"), str(samples)],
             ["sox", "-D", "-n", "-r", "44100", "-b", "16", "-c", "1", out, "synth", str(60 * m),
              "sine", "440"]], args.runs, output=out)
        lines.append(row("generateur", "%d min score, 120 bpm" % m, gen, floor, sox,
                         GENERATEUR_RSS_LIMIT + beats_of(m) * 32 / 2**20))
        # A score of 11025 Hz, whose samples fall on or next to whole values: most go to libm.
        whole = os.path.join(INPUTS, "score_11025_%dm.txt" % m)
        with open(whole, "w") as f:
            f.write("%d\n11025:%d\n" % (beats_of(m), beats_of(m)))
        gen, floor = measure([[generateur, whole, out, "120", "0"],
                              [program("bench", "floor_synth"), str(samples)]], args.runs,
                             output=out)
        lines.append(row("generateur", "%d min of 11025 Hz, 120 bpm" % m, gen, floor, (0.0, 0.0),
                         GENERATEUR_RSS_LIMIT + 32 / 2**20))
        # Plain sines: 24-bit notes at a level, with fades.
        gen, floor, sox = measure(
            [[generateur, "--bits", "24", "--level", "-18", "--fade", "5", score, out, "120", "0"],
             [program("bench", "floor_synth"), str(samples)],
             ["sox", "-D", "-n", "-r", "44100", "-b", "24", "-c", "1", out, "synth", str(60 * m),
              "sine", "440", "gain", "-18"]], args.runs, output=out)
        lines.append(row("generateur", "%d min score, 24-bit, -18 dBFS, 5 ms fades" % m, gen,
                         floor, sox, GENERATEUR_RSS_LIMIT + beats_of(m) * 32 / 2**20))
        if args.generateur_only:
            continue
        for label, wav, channels, bits, canal in (("16-bit stereo", stereo, 2, 16, "0"),
                                                  ("24-bit mono", mono24, 1, 24, "0"),
                                                  ("16-bit stereo", stereo, 2, 16, "all")):
            frames = 44100 * 60 * m
            values = frames * (channels if canal == "all" else 1)
            floor_argv = [program("bench", "floor_read_dump"), wav, str(channels), str(bits // 8)]
            if canal == "all":
                floor_argv.append("all")
            with open(os.devnull, "w") as null:
                dump, floor, second = measure(
                    [[read_wav, wav, canal], floor_argv,
                     [program("bench", "floor_dump"), str(values), str(bits)]], args.runs, null)
                sox = ((0.0, 0.0) if canal == "all" else
                       measure([["sox", wav, "-t", "dat", "/dev/null"]], min(args.runs, 5), null)[0])
            lines.append(row("read_wav" + (" all" if canal == "all" else ""),
                             "%d min %s" % (m, label), dump, floor, sox, READ_WAV_RSS_LIMIT,
                             second))
    if args.generateur_only:
        print("| program | input | median | floor | x floor | x 2nd floor | sox | sox / program "
              "| peak RSS | RSS limit |")
        print("|---|---|---|---|---|---|---|---|---|---|")
        for line in lines:
            print(line)
        return
    # Memory at any length: an hour of score, and an hour of 16-bit stereo, from the file and
    # through a pipe (whose frames read_wav holds in its temporary file until the end).
    hour_score = os.path.join(INPUTS, "score_60m.txt")
    with open(hour_score, "w") as f:
        f.write("%d\n" % beats_of(60))
        f.writelines("%d\n" % (262 + 37 * (i % 8)) for i in range(beats_of(60)))
    (gen_hour,) = measure([[generateur, hour_score, out, "120", "0"]], min(args.runs, 3),
                          output=out)
    lines.append("| generateur | 60 min score, 120 bpm | %.3f s | - | - | - | - | - | %.0f MiB "
                 "| %.0f MiB |" % (gen_hour[0], gen_hour[1],
                                   GENERATEUR_RSS_LIMIT + beats_of(60) * 32 / 2**20))
    hour = make_hour()
    with open(os.devnull, "w") as null:
        for canal in ("0", "all"):
            (file_run,) = measure([[read_wav, hour, canal]], min(args.runs, 3), null)
            (stream_run,) = measure([["sh", "-c", 'cat "$1" | "$2" - "$3"', "sh", hour, read_wav,
                                      canal]], min(args.runs, 3), null)
            for work, (t, rss) in (("file", file_run), ("stream", stream_run)):
                lines.append("| read_wav%s | 60 min 16-bit stereo, %s | %.3f s | - | - | - | - "
                             "| - | %.0f MiB | %.0f MiB |" % (" all" if canal == "all" else "",
                                                            work, t, rss, READ_WAV_RSS_LIMIT))
    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    print("Machine: %s, %d cores, %s; medians of %d runs (sox -t dat: %d)."
          % (cpu, os.cpu_count() or 0, platform.platform(), args.runs, min(args.runs, 5)))
    print()
    print("| program | input | median | floor | x floor | x 2nd floor | sox | sox / program "
          "| peak RSS | RSS limit |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for line in lines:
        print(line)
    print()
    print("On every core the process may use (%d), against `cat` writing the program's own output "
          "to the same place, and against the peers; medians of %d runs, taking turns:"
          % (len(every_cpu) if every_cpu else 0, args.runs))
    print()
    print("| program | output | threads | median | cat | x cat |")
    print("|---|---|---|---|---|---|")
    for line in output_lines:
        print(line)
    print()
    print_levels_table(levels_lines, args.runs)
    print()
    print_envelope_table(envelope_lines, args.runs)
    print()
    print_library_table(library_lines, args.runs)
    if encoder_lines:
        print()
        print_encoders_table(encoder_lines, args.runs)
    if convert_lines:
        print()
        print_convert_table(convert_lines, args.runs)
    print()
    print_python_table(python_lines, args.runs)
    print()
    print("Samples the fast sine leaves to libm, over 10 minutes of one frequency:")
    print()
    print("| frequency | left to libm |")
    print("|---|---|")
    for frequency in (440, 11025, 22050):
        share = subprocess.run([program("bench", "libm_share"), str(frequency), str(26460000)],
                               check=True, capture_output=True, text=True).stdout.strip()
        print("| %d Hz | %.2f %% |" % (frequency, 100 * float(share)))


if __name__ == "__main__":
    main()
