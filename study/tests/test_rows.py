"""A study's rows are what single torvane-batch runs print; jobs do not change
them; a bad pair fails alone."""

import json
import os
import re
import shutil
import subprocess

from conftest import BATCH, STUDY, read_csv, run_study, torus_obj, without_seconds, write

from torvane_study.best import METRICS


def single_run(noisy, gt, passes_args, noise_args=()):
    """The ground-truth object of one torvane-batch run, numbers as the program wrote them."""
    out = subprocess.run([BATCH, noisy, "--quiet"] + list(noise_args) + passes_args +
                         ["--ground-truth", gt, "--metrics=json"], check=True, capture_output=True, text=True).stdout
    return json.loads(out, parse_float=str, parse_int=str)["ground_truth"]


def rows_of(rows, **where):
    return [r for r in rows if all(r[k] == v for k, v in where.items())]


def test_rows_equal_single_runs(dataset, tmp_path):
    out = tmp_path / "study"
    cube = str(dataset / "cube.obj")
    # The pairs, and the clean cube made noisy by the study itself.
    run_study(dataset, cube, "--noise-gauss", "0.25", "--seeds", "2", "--filters",
              "median:7,taubin:7:lambda=0.6:mu=-0.62", "--every", "3", "--out", out)
    rows = read_csv(out / "series.csv")
    cases = [
        # (mesh, noise, seed, filter, noisy, gt, noise args, batch flags)
        ("cube", "0.3", "", "median", dataset / "cube_n0.3.obj", cube, [], ["--median"]),
        ("torus", "", "", "taubin", dataset / "torus" / "Noisy.obj", dataset / "torus" / "Original.obj", [],
         ["--taubin", None, "--lambda", "0.6", "--mu", "-0.62"]),
        ("cube-2", "0.25", "2", "median", cube, cube, ["--noise-gauss", "0.25", "--seed", "2"], ["--median"]),
        ("cube-2", "0.25", "1", "taubin", cube, cube, ["--noise-gauss", "0.25", "--seed", "1"],
         ["--taubin", None, "--lambda", "0.6", "--mu", "-0.62"]),
    ]
    for mesh, noise, seed, name, noisy, gt, noise_args, flags in cases:
        task = rows_of(rows, mesh=mesh, noise=noise, seed=seed, filter=name)
        # Every third pass, and the last.
        assert [r["pass"] for r in task] == ["0", "3", "6", "7"], (mesh, name)
        for row in task:
            k = row["pass"]
            args = [k if f is None else f for f in flags] if None in flags else flags + [k]
            expected = single_run(str(noisy), str(gt), args, noise_args)
            got = {key: row[key] for key in expected}
            assert got == {key: "" if v is None else v for key, v in expected.items()}, (mesh, name, k)
            # Full precision: the text reads back as the same double.
            assert float(row["ea_mean_deg"]) == float(expected["ea_mean_deg"])
    assert rows_of(rows, mesh="torus", filter="taubin")[0]["params"] == "lambda=0.6;mu=-0.62"
    # A clean mesh's name taken by a pair's mesh gets a suffix: both cubes are in the study.
    assert {r["mesh"] for r in rows} == {"cube", "torus", "cube-2"}


def test_jobs_do_not_change_rows(dataset, tmp_path):
    filter_list = "median:6,weighted:6,laplacian:6:lambda=0.2|0.4|0.6,bilateral:6"
    outputs = []
    for jobs in (1, 4):
        out = tmp_path / ("jobs%d" % jobs)
        run_study(dataset, "--filters", filter_list, "--jobs", jobs, "--out", out)
        outputs.append(out)
    one, four = (read_csv(o / "series.csv") for o in outputs)
    assert len(one) == 2 * 6 * 7
    assert without_seconds(one) == without_seconds(four)
    for name in ("best.csv", "summary.md"):
        assert (outputs[0] / name).read_text() == (outputs[1] / name).read_text(), name


def test_bad_pair_fails_alone(dataset, tmp_path):
    data = tmp_path / "data"
    shutil.copytree(dataset, data)
    # A noisy file that is not a mesh, and a pair whose meshes differ in size.
    write(str(data / "broken_noisy.obj"), "v 0 0 0\nf 1 2 3\n")
    write(str(data / "broken_gt.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
    out = tmp_path / "study"
    done = run_study(data, "--filters", "median:4,mean:4", "--jobs", "3", "--out", out, check=False)
    assert done.returncode == 1
    assert "broken" in done.stderr
    rows = read_csv(out / "series.csv")
    assert sorted({(r["mesh"], r["filter"]) for r in rows}) == [
        ("cube", "mean"), ("cube", "median"), ("torus", "mean"), ("torus", "median")]
    summary = (out / "summary.md").read_text()
    assert "## Failed tasks" in summary
    assert summary.count("- broken ") == 2, summary
    manifest = json.loads((out / "manifest.json").read_text())
    assert sorted(f["task"] for f in manifest["failed"]) == ["broken mean", "broken median"]
    assert all("exit status" in f["error"] for f in manifest["failed"])


def test_best_picks_the_lowest_pass(dataset, tmp_path):
    out = tmp_path / "study"
    run_study(str(dataset / "torus" / "Noisy.obj") + "=" + str(dataset / "torus" / "Original.obj"),
              "--filters", "laplacian:12:lambda=0.5", "--out", out)
    rows = read_csv(out / "series.csv")
    best = read_csv(out / "best.csv")
    assert [b["metric"] for b in best] == METRICS
    for b in best:
        values = [float(r[b["metric"]]) for r in rows]
        lowest = min(values)
        assert float(b["best_value"]) == lowest
        assert b["best_value"] == rows[values.index(lowest)][b["metric"]]
        assert b["best_pass"] == rows[values.index(lowest)]["pass"]
    # The smooth torus: the Laplacian's normal error is lowest late, its vertex error early.
    by_metric = {b["metric"]: int(b["best_pass"]) for b in best}
    assert by_metric["ea_mean_deg"] > by_metric["ev_le"]


def test_synthetic_levels_and_seeds(programs, tmp_path):
    clean = write(str(tmp_path / "ring.obj"), torus_obj(12, 6))
    out = tmp_path / "study"
    run_study(clean, "--noise-gauss", "0.1,0.4", "--seeds", "3", "--filters", "mean:3", "--out", out)
    rows = read_csv(out / "series.csv")
    groups = sorted({(r["noise"], r["seed"]) for r in rows})
    assert groups == [(n, s) for n in ("0.1", "0.4") for s in ("1", "2", "3")]
    start = {(r["noise"], r["seed"]): float(r["ea_mean_deg"]) for r in rows if r["pass"] == "0"}
    # Different seeds draw different noise; more noise, larger error.
    assert len(set(start.values())) == 6
    assert max(start[("0.1", s)] for s in "123") < min(start[("0.4", s)] for s in "123")
    summary = (out / "summary.md").read_text()
    # The summary's best Ea: mean and sample standard deviation over the seeds' best values.
    best = [float(b["best_value"]) for b in read_csv(out / "best.csv")
            if b["noise"] == "0.4" and b["metric"] == "ea_mean_deg"]
    mean = sum(best) / 3
    sd = (sum((v - mean) ** 2 for v in best) / 2) ** 0.5
    row = [line for line in summary.splitlines() if line.startswith("| ring | 0.4 | mean | - | 3 |")]
    assert len(row) == 1 and row[0].split(" | ")[5] == "%.2f \u00b1 %.2f" % (mean, sd), row
    assert os.path.exists(out / "plots" / "robustness.png")
    manifest = json.loads((out / "manifest.json").read_text())
    assert manifest["seeds"] == [1, 2, 3] and manifest["noise_levels"] == ["0.1", "0.4"]
    assert manifest["clean"] == [os.path.abspath(clean)]


def test_progress_on_a_terminal_only(dataset, tmp_path):
    import pty

    filter_list = "median:2,mean:2"
    master, slave = pty.openpty()
    done = subprocess.run(["/usr/bin/python3", STUDY, str(dataset), "--filters", filter_list, "--jobs", "2",
                           "--out", str(tmp_path / "tty")], stderr=slave, stdout=subprocess.DEVNULL)
    os.close(slave)
    text = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        text += chunk
    os.close(master)
    assert done.returncode == 0
    lines = [re.match(r"torvane-study: (\d)/4 (.+), [0-9.]+ s, (\d+) records\r?$", l)
             for l in text.decode().splitlines() if "/4 " in l]
    # One line per finished task, counted up, each naming its task and its records.
    assert all(lines), text
    assert [m.group(1) for m in lines] == ["1", "2", "3", "4"]
    assert sorted(m.group(2) for m in lines) == ["cube noise 0.3 mean", "cube noise 0.3 median", "torus mean",
                                                 "torus median"]
    assert {m.group(3) for m in lines} == {"3"}
    piped = run_study(dataset, "--filters", filter_list, "--out", tmp_path / "pipe")
    assert "/4 " not in piped.stderr
