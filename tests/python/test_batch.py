"""Many files at once: describe_files' rows (errors as rows) for pandas, and the documented
recipe that spreads them over a Dask cluster, against the plain loop."""

import os

import dask.bag as dask_bag
import distributed
import pandas

import wavetools

FIXTURES = os.environ["FIXTURES_PATH"]


def paths(tmp_path):
    files = sorted(os.path.join(FIXTURES, f) for f in os.listdir(FIXTURES)
                   if f.endswith(".wav"))
    junk = tmp_path / "junk.wav"
    junk.write_bytes(os.urandom(3000))
    return files + [str(junk), str(tmp_path / "missing.wav")]


def test_rows_of_every_file_errors_too(tmp_path):
    files = paths(tmp_path)
    rows = wavetools.describe_files(files, levels=True)
    assert [r["file"] for r in rows] == files
    assert all(list(r) == list(wavetools.COLUMNS) for r in rows)
    table = pandas.DataFrame(rows)
    assert len(table) == len(files)
    junk, missing = rows[-2], rows[-1]
    assert junk["error"] and junk["error_code"] is not None and junk["channels"] is None
    assert "No such file" in missing["error"]
    good = table[table["error"].isna()]
    assert len(good) > 30 and (good["samplerate"] > 0).all()
    s24 = next(r for r in rows if r["file"].endswith("sox_s24_stereo.wav"))
    assert (s24["format"], s24["subtype"], s24["channels"], s24["samplerate"]) == (
        "WAVEX", "PCM_24", 2, 8000)
    assert s24["loudness_lufs"] is not None or s24["peak_dbfs"] is not None


def test_the_dask_recipe_gives_the_plain_loops_rows(tmp_path):
    # doc/python.md's recipe: a LocalCluster of two worker processes over a folder of files.
    files = paths(tmp_path)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster):
        rows = dask_bag.from_sequence(files, npartitions=8).map_partitions(
            wavetools.describe_files).compute()
    assert pandas.DataFrame(rows).equals(pandas.DataFrame(wavetools.describe_files(files)))
