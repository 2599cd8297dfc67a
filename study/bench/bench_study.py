#!/usr/bin/python3
"""torvane-study's speed: 16 tasks of small meshes (the sample cube and torus,
two seeds of Gaussian noise each, four filters of PASSES passes).

    bench_study.py [--study PATH] [--jobs 8] [--passes 100] [--repeat 3]

A hundred passes, as the README's studies run; at 40 the study's own writing of
tables and plots (about a quarter of a second) weighs on --jobs 8.

Prints, best of --repeat runs: the wall time with --jobs 1 and with --jobs N
and their ratio (goal: at most 1/(0.7 N)), and the --jobs 1 time against the
sum of the same 16 torvane-batch runs made one after another (goal: at most
10 % more), with the machine's load average before and after and, for a
loaded machine, the same 16 runs N at a time without the study.
"""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))


def timed(command):
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - start


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--study", default=os.path.join(ROOT, "build", "release", "study", "torvane-study"))
    p.add_argument("--jobs", type=int, default=8)
    p.add_argument("--passes", type=int, default=100)
    p.add_argument("--repeat", type=int, default=3)
    args = p.parse_args()
    study = os.path.abspath(args.study)
    sys.path.insert(0, os.path.dirname(study))
    from torvane_study.cli import find_batch  # noqa: E402
    from torvane_study.filterspec import parse_filters  # noqa: E402
    from torvane_study.operations import load_operations  # noqa: E402
    from torvane_study.pairs import find_inputs  # noqa: E402
    from torvane_study.tasks import make_tasks  # noqa: E402

    batch = find_batch(study, None)
    filter_list = ",".join("%s:%d" % (f, args.passes) for f in ("median", "weighted", "laplacian", "bilateral"))
    meshes = [os.path.join(ROOT, "examples", m) for m in ("cube.ply", "torus.ply")]
    inputs = meshes + ["--noise-gauss", "0.3", "--seeds", "2", "--filters", filter_list]
    pairs, clean, _ = find_inputs(meshes)
    tasks = make_tasks(pairs, clean, ["0.3"], 2, parse_filters(filter_list, load_operations(batch)))
    assert len(tasks) == 16
    work = tempfile.mkdtemp(prefix="bench-study-")
    load_before = os.getloadavg()
    try:
        singles, ones, many, raw = [], [], [], []
        for _ in range(args.repeat):
            singles.append(sum(timed(t.command(batch, os.path.join(work, "s.jsonl"), 1)) for t in tasks))
            # The same runs N at a time without the study: what the machine allows now.
            start = time.monotonic()
            with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
                list(pool.map(lambda t: timed(t.command(batch, os.path.join(work, "r%d.jsonl" % t.index), 1)),
                              tasks))
            raw.append(time.monotonic() - start)
            for jobs, times in ((1, ones), (args.jobs, many)):
                out = os.path.join(work, "out%d" % jobs)
                times.append(timed(["/usr/bin/python3", study] + inputs + ["--jobs", str(jobs), "--out", out]))
    finally:
        shutil.rmtree(work)
    load_after = os.getloadavg()
    single, one, parallel, alone = min(singles), min(ones), min(many), min(raw)
    # On a shared machine the load drifts between runs: each repeat's own ratios, their median.
    overheads = sorted(o / s for o, s in zip(ones, singles))
    speedups = sorted(o / m for o, m in zip(ones, many))
    print("16 tasks (cube.ply and torus.ply, 2 seeds, %s), %d cores usable, best of %d"
          % (filter_list, len(os.sched_getaffinity(0)), args.repeat))
    print("load average before %.1f, after %.1f" % (load_before[0], load_after[0]))
    print("sum of the 16 single torvane-batch runs : %7.2f s" % single)
    print("torvane-study --jobs 1                  : %7.2f s  (%+.1f %% over the single runs; goal <= 10 %%)"
          % (one, 100.0 * (one / single - 1.0)))
    print("torvane-study --jobs %-2d                 : %7.2f s  (1/%.2f of --jobs 1; goal 1/%.1f)"
          % (args.jobs, parallel, one / parallel, 0.7 * args.jobs))
    print("median of the repeats' own ratios      : %+.1f %% over the single runs, 1/%.2f with --jobs %d"
          % (100.0 * (overheads[len(overheads) // 2] - 1.0), speedups[len(speedups) // 2], args.jobs))
    print("the 16 runs %d at a time, no study      : %7.2f s  (1/%.2f of their sum: the machine's share now)"
          % (args.jobs, alone, single / alone))


if __name__ == "__main__":
    main()
