"""Shards: together they hold the whole study's rows, and their merge is the local run."""

import json
import shutil

from conftest import read_csv, run_study, without_seconds

FILTERS = "median:4,weighted:4,laplacian:4:lambda=0.2|0.5"


def keyed(rows):
    return sorted(tuple(sorted(r.items())) for r in without_seconds(rows))


def test_shards_add_up_and_merge(dataset, tmp_path):
    local = tmp_path / "local"
    run_study(dataset, "--filters", FILTERS, "--out", local)
    whole = read_csv(local / "series.csv")
    for n in (1, 3, 5):
        folders = [tmp_path / ("n%d-%d" % (n, i)) for i in range(1, n + 1)]
        for i, folder in enumerate(folders, 1):
            run_study(dataset, "--filters", FILTERS, "--shard", "%d/%d" % (i, n), "--out", folder)
        parts = [read_csv(f / "series.csv") for f in folders]
        # No task in two shards, none left out.
        tasks = [{(r["mesh"], r["filter"], r["params"]) for r in part} for part in parts]
        assert sum(len(t) for t in tasks) == len(set().union(*tasks)) == 8
        assert keyed([r for part in parts for r in part]) == keyed(whole)
        merged = tmp_path / ("merged%d" % n)
        run_study("--merge", *folders, "--out", merged)
        assert without_seconds(read_csv(merged / "series.csv")) == without_seconds(whole), n
        for name in ("best.csv", "summary.md"):
            assert (merged / name).read_text() == (local / name).read_text(), (n, name)
        assert sorted(p.name for p in (merged / "plots").iterdir()) == \
            sorted(p.name for p in (local / "plots").iterdir())


def test_merge_reports_what_is_missing(dataset, tmp_path):
    folders = [tmp_path / ("s%d" % i) for i in (1, 2, 3)]
    for i, folder in enumerate(folders, 1):
        run_study(dataset, "--filters", FILTERS, "--shard", "%d/3" % i, "--out", folder)
    # A shard that never came back: its tasks are failures of the merge.
    done = run_study("--merge", folders[0], folders[2], "--out", tmp_path / "m", check=False)
    assert done.returncode == 1
    manifest = json.loads((tmp_path / "m" / "manifest.json").read_text())
    missing = [f for f in manifest["failed"] if f["error"] == "no shard ran it"]
    assert [f["index"] for f in missing] == [1, 4, 7]
    assert "no shard ran it" in (tmp_path / "m" / "summary.md").read_text()
    # The same shard twice, and a shard of another study, are refused.
    done = run_study("--merge", folders[0], folders[0], "--out", tmp_path / "twice", check=False)
    assert done.returncode == 1 and "ran tasks another shard ran too" in done.stderr
    other = tmp_path / "other"
    run_study(dataset, "--filters", "mean:2", "--shard", "1/3", "--out", other)
    done = run_study("--merge", folders[0], other, "--out", tmp_path / "mixed", check=False)
    assert done.returncode == 1 and "another study" in done.stderr
    shutil.rmtree(folders[1] / "plots")
    (folders[1] / "manifest.json").unlink()
    done = run_study("--merge", *folders, "--out", tmp_path / "broken", check=False)
    assert done.returncode == 1 and "not a study's folder" in done.stderr
