"""The study on a real one-node Slurm cluster gives the rows of the local run."""

import os
import subprocess
import time

import pytest

from conftest import STUDY, read_csv, run_study, without_seconds
from slurm_cluster import ClusterError, SlurmCluster


@pytest.fixture(scope="module")
def cluster(programs):
    if os.geteuid() != 0:
        # ctest reports this status as skipped, with the reason in the output.
        print("SKIP: the Slurm test starts munged and the Slurm daemons, which needs root")
        pytest.exit("not root", returncode=77)
    try:
        with SlurmCluster(cpus=4) as c:
            yield c
    except ClusterError as e:
        pytest.fail("the test cluster did not start: %s" % e)


def test_slurm_equals_local(dataset, tmp_path, cluster):
    filter_list = "median:5,laplacian:5:lambda=0.3|0.6"
    local = tmp_path / "local"
    run_study(dataset, "--filters", filter_list, "--every", "2", "--out", local)
    out = tmp_path / "cluster"
    start = time.monotonic()
    done = subprocess.run(["/usr/bin/python3", STUDY, str(dataset), "--filters", filter_list, "--every", "2",
                           "--slurm", "3", "--partition", "study", "--wait", "--out", str(out)],
                          capture_output=True, text=True, env=cluster.env, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr + cluster.log_tail()
    lines = done.stdout.splitlines()
    assert lines[0].startswith("shards: job ") and lines[1].startswith("merge: job "), done.stdout
    assert lines[-1].endswith("ended with status 0")
    # Each array task wrote its shard; the merge job wrote the study.
    assert sorted(os.listdir(out / "shards")) == ["1", "2", "3"]
    assert without_seconds(read_csv(out / "series.csv")) == without_seconds(read_csv(local / "series.csv"))
    assert (out / "best.csv").read_text() == (local / "best.csv").read_text()
    assert (out / "summary.md").read_text() == (local / "summary.md").read_text()
    assert os.path.getsize(out / "plots" / "pareto.png") > 10000
    print("slurm study: %.1f s" % (time.monotonic() - start))


def test_slurm_reports_a_failed_shard(dataset, tmp_path, cluster):
    # Without --wait: the ids come back at once; the merge's status says the rest.
    data = tmp_path / "data"
    data.mkdir()
    (data / "bad_noisy.obj").write_text("v 0 0 0\nf 1 2 3\n")
    (data / "bad_gt.obj").write_text("v 0 0 0\nf 1 2 3\n")
    out = tmp_path / "cluster"
    done = subprocess.run(["/usr/bin/python3", STUDY, str(data), str(dataset / "torus"), "--filters", "mean:3",
                           "--slurm", "2", "--out", str(out)], capture_output=True, text=True, env=cluster.env,
                          timeout=60)
    assert done.returncode == 0, done.stderr
    merge_job = done.stdout.splitlines()[1].split()[-1]
    status = out / "slurm" / "merge.status"
    end = time.monotonic() + 90
    while not status.exists() and time.monotonic() < end:
        time.sleep(0.5)
    assert status.read_text().strip() == "1", (out / "slurm" / "merge.log").read_text()
    state = subprocess.run(["scontrol", "-o", "show", "job", merge_job], capture_output=True, text=True,
                           env=cluster.env).stdout
    assert "JobState=FAILED" in state or "JobState=COMPLETING" in state, state
    assert "bad mean" in (out / "summary.md").read_text()
    assert {r["mesh"] for r in read_csv(out / "series.csv")} == {"torus"}
