"""The torvane-study command line."""

import argparse
import os
import subprocess
import sys

from . import VERSION
from .filterspec import parse_filters
from .merge import merge
from .operations import load_operations
from .outputs import load_plots_early, task_entry, write_study
from .pairs import find_inputs
from .runner import run_tasks
from .series import rows_of
from .slurm import submit, wait
from .tasks import make_tasks, parse_shard, shard_of

USAGE = """torvane-study INPUT... --filters FILTERS --out DIR [options]
       torvane-study --merge DIR... --out DIR"""

DESCRIPTION = """Runs every filter of FILTERS over noisy meshes and their ground truths, records
the error against the ground truth at every pass, and writes DIR/series.csv,
best.csv, summary.md, manifest.json and plots/.

INPUT: a folder (pairs found by name, subfolders searched: Noisy.* with
Original.*, noisy.* with groundtruth.*, NAME_nK.* or NAME_noisy.* beside
NAME.*, NAME_noisy.* with NAME_gt.*), NOISY=GT, or a clean mesh that
--noise-gauss makes noisy copies of.

FILTERS: OPERATION:PASSES[:PARAM=VALUE[|VALUE...]]..., items parted by commas,
for example median:100,laplacian:100:lambda=0.3|0.5 ('|' sweeps a value).
The operations in passes of torvane-batch's table and their parameters:
"""

EPILOG = """Exit status: 0 when every task gave its rows, 1 when a task failed (the
others finish; summary.md and manifest.json name it) or a file cannot be
read or written, 2 for a bad option or value."""


class UsageError(Exception):
    pass


def find_batch(launcher, given):
    """The torvane-batch beside the launcher (installed) or in the build tree's batch/."""
    if given:
        return given
    here = os.path.dirname(os.path.abspath(launcher))
    for candidate in (os.path.join(here, "torvane-batch"), os.path.join(here, os.pardir, "batch", "torvane-batch")):
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return os.path.normpath(candidate)
    raise UsageError("cannot find torvane-batch beside %s or in its build tree; give --batch PATH" % launcher)


def parser(operations_text):
    p = argparse.ArgumentParser(prog="torvane-study", usage=USAGE,
                                description=DESCRIPTION + operations_text, epilog=EPILOG,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("inputs", nargs="*", metavar="INPUT")
    p.add_argument("--filters", metavar="FILTERS", help="the filters, their parameters and passes")
    p.add_argument("--out", metavar="DIR", help="the study's folder")
    p.add_argument("--every", type=int, default=1, metavar="K", help="a row every K passes (default 1)")
    p.add_argument("--noise-gauss", metavar="K[,K2...]",
                   help="noise levels (sigma in mean edge lengths) for the clean meshes")
    p.add_argument("--seeds", type=int, default=1, metavar="N", help="seeds 1 to N per noise level (default 1)")
    p.add_argument("--jobs", type=int, metavar="N", help="tasks at once (default: the cores this may use)")
    p.add_argument("--shard", metavar="I/N", help="run every N-th task only, from the I-th")
    p.add_argument("--merge", nargs="+", metavar="DIR", help="merge the shards' folders into --out")
    p.add_argument("--slurm", type=int, metavar="N", help="submit to Slurm as N shard jobs and a merge job")
    p.add_argument("--partition", metavar="P", help="the Slurm partition")
    p.add_argument("--wait", action="store_true", help="with --slurm: return when the merge is done, with its status")
    p.add_argument("--batch", metavar="PATH", help="the torvane-batch to run (default: found beside this program)")
    p.add_argument("--version", action="version", version="torvane-study " + VERSION)
    return p


def operations_text(operations):
    lines = []
    for op in operations.values():
        if op.in_passes:
            params = ", ".join(p.name for p in op.parameters if p.flag)
            lines.append("  %-12s %s" % (op.name, params and "parameters: " + params))
    return "\n".join(lines) + "\n"


def plan(args, operations, batch, launcher):
    """(tasks, manifest) of a study's options."""
    if not args.inputs:
        raise UsageError("no input: give folders, NOISY=GT pairs or clean meshes")
    if not args.filters:
        raise UsageError("--filters is needed, as median:100,laplacian:100:lambda=0.3|0.5")
    if args.every < 1:
        raise UsageError("--every needs a whole number from 1")
    if args.seeds < 1:
        raise UsageError("--seeds needs a whole number from 1")
    try:
        runs = parse_filters(args.filters, operations)
        pairs, clean, notes = find_inputs(args.inputs)
    except ValueError as e:
        raise UsageError(str(e)) from None
    for note in notes:
        print("torvane-study: %s" % note, file=sys.stderr)
    levels = []
    if args.noise_gauss is not None:
        factor = operations["noise-gauss"].parameters[0]
        try:
            levels = [factor.check(k.strip()) for k in args.noise_gauss.split(",")]
        except ValueError as e:
            raise UsageError("--noise-gauss: %s" % e) from None
        if not clean:
            raise UsageError("--noise-gauss needs a clean mesh among the inputs")
    elif clean:
        raise UsageError("%s has no ground truth: give NOISY=GT, or --noise-gauss K to make noisy copies" % clean[0])
    tasks = make_tasks(pairs, clean, levels, args.seeds, runs)
    if not tasks:
        raise UsageError("no pair found in %s" % " ".join(args.inputs))
    version = subprocess.run([batch, "--version"], capture_output=True, text=True).stdout.strip()
    manifest = {
        "program": "torvane-study", "version": VERSION, "batch": batch, "batch_version": version,
        "command_line": [launcher] + sys.argv[1:], "filters": args.filters, "every": args.every,
        "noise_levels": levels, "seeds": list(range(1, args.seeds + 1)) if levels else [],
        "inputs": [{"mesh": p.mesh, "noise": p.noise, "noisy": os.path.abspath(p.noisy),
                    "ground_truth": os.path.abspath(p.ground_truth)} for p in pairs],
        "clean": [os.path.abspath(c) for c in clean],
        "tasks": [task_entry(t) for t in tasks],
    }
    return tasks, manifest


def run_local(args, tasks, manifest, batch):
    shard = parse_shard(args.shard) if args.shard else None
    mine = shard_of(tasks, shard) if shard else tasks
    jobs = args.jobs or len(os.sched_getaffinity(0))
    os.makedirs(args.out, exist_ok=True)
    load_plots_early()
    results = run_tasks(mine, batch, args.every, jobs, args.out)
    failed = [r for r in results if r.error]
    for r in failed:
        print("torvane-study: task %s (%s) failed: %s" % (r.task.describe(), r.task.noisy, r.error), file=sys.stderr)
    keys, rows = rows_of(results)
    manifest.update(shard=args.shard, ran=[t.index for t in mine],
                    failed=[{"index": r.task.index, "task": r.task.describe(), "error": r.error} for r in failed])
    write_study(args.out, keys, rows, manifest, jobs)
    print("torvane-study: %d of %d tasks done, %d failed; %s" % (len(mine) - len(failed), len(mine), len(failed),
                                                                 os.path.join(args.out, "summary.md")),
          file=sys.stderr)
    return 1 if failed else 0


def study_arguments(args):
    """The options that make the same study again, with absolute paths, for the shard jobs."""
    out = []
    for i in args.inputs:
        if "=" in i and not os.path.exists(i):
            noisy, _, gt = i.partition("=")
            out.append(os.path.abspath(noisy) + "=" + os.path.abspath(gt))
        else:
            out.append(os.path.abspath(i))
    out += ["--filters", args.filters, "--every", str(args.every), "--seeds", str(args.seeds)]
    if args.noise_gauss is not None:
        out += ["--noise-gauss", args.noise_gauss]
    if args.batch:
        out += ["--batch", os.path.abspath(args.batch)]
    return out


def main(argv, launcher):
    try:
        return _main(argv, launcher)
    except UsageError as e:
        print("torvane-study: %s (see torvane-study --help)" % e, file=sys.stderr)
        return 2
    except (RuntimeError, ValueError, OSError) as e:
        print("torvane-study: %s" % e, file=sys.stderr)
        return 1


def _main(argv, launcher):
    pre = argparse.ArgumentParser(add_help=False)
    pre.add_argument("--batch")
    known, _ = pre.parse_known_args(argv)
    try:
        batch = find_batch(launcher, known.batch)
        operations = load_operations(batch)
        text = operations_text(operations)
    except UsageError:
        if any(a in ("-h", "--help", "--version") for a in argv) or argv[:1] == ["--merge"]:
            batch, operations, text = None, {}, "  (torvane-batch not found)\n"
        else:
            raise
    args = parser(text).parse_args(argv)
    if not args.out:
        raise UsageError("--out DIR is needed")
    if args.merge:
        if args.inputs or args.filters or args.shard or args.slurm:
            raise UsageError("--merge takes shard folders and --out only")
        load_plots_early()
        failed = merge(args.merge, args.out, [launcher] + argv, args.jobs or len(os.sched_getaffinity(0)))
        print("torvane-study: merged %d folders into %s, %d tasks failed or missing" %
              (len(args.merge), args.out, failed), file=sys.stderr)
        return 1 if failed else 0
    if args.jobs is not None and args.jobs < 1:
        raise UsageError("--jobs needs a whole number from 1")
    if args.shard:
        try:
            parse_shard(args.shard)
        except ValueError as e:
            raise UsageError(str(e)) from None
    if (args.partition or args.wait) and not args.slurm:
        raise UsageError("--partition and --wait go with --slurm N")
    tasks, manifest = plan(args, operations, batch, launcher)
    if args.slurm is not None:
        if args.slurm < 1:
            raise UsageError("--slurm needs a number of shards from 1")
        if args.shard:
            raise UsageError("--slurm makes its own shards: leave out --shard")
        array, merge_job = submit(launcher, study_arguments(args), args.out, args.slurm, args.jobs or 1,
                                  args.partition)
        print("shards: job %s (%d array tasks)" % (array, args.slurm))
        print("merge: job %s" % merge_job)
        sys.stdout.flush()
        if not args.wait:
            return 0
        status = wait(merge_job, args.out)
        print("merge: job %s ended with status %d" % (merge_job, status))
        return status
    return run_local(args, tasks, manifest, batch)
