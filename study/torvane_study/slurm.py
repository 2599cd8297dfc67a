"""--slurm N: the study as a Slurm job array of N shards and a merge job after them.

Shard I runs as "--shard I/N --out OUT/shards/I"; the merge job depends on
the whole array (afterany: it runs when a shard failed too, and reports the
tasks it lacks) and writes the study into OUT. Everything goes under OUT,
which a cluster's nodes must share. The scripts and the jobs' logs are kept
in OUT/slurm/.
"""

import os
import shlex
import subprocess
import time

FINAL_STATES = {"COMPLETED", "FAILED", "CANCELLED", "TIMEOUT", "NODE_FAIL", "OUT_OF_MEMORY", "PREEMPTED",
                "BOOT_FAIL", "DEADLINE"}


def _script(path, lines):
    with open(path, "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\n" + "\n".join(lines) + "\n")
    os.chmod(path, 0o755)


def _sbatch(arguments):
    try:
        done = subprocess.run(["sbatch", "--parsable"] + arguments, capture_output=True, text=True)
    except OSError as e:
        raise RuntimeError("cannot run sbatch: %s" % e) from None
    if done.returncode != 0:
        raise RuntimeError("sbatch failed: %s" % done.stderr.strip())
    return done.stdout.strip().split(";")[0]


def submit(launcher, study_arguments, out, shards, jobs, partition=None):
    """Submits the shards and the merge; (array job id, merge job id)."""
    out = os.path.abspath(out)
    folder = os.path.join(out, "slurm")
    os.makedirs(folder, exist_ok=True)
    command = ["/usr/bin/python3", launcher] + study_arguments
    shard_folder = os.path.join(out, "shards")
    _script(os.path.join(folder, "shard.sh"), [
        'exec %s --jobs %d --shard "$SLURM_ARRAY_TASK_ID/%d" --out "%s/$SLURM_ARRAY_TASK_ID"'
        % (" ".join(shlex.quote(a) for a in command), jobs, shards, shard_folder)])
    merge_command = ["/usr/bin/python3", launcher, "--merge"] + \
        [os.path.join(shard_folder, str(i)) for i in range(1, shards + 1)] + ["--out", out]
    status = os.path.join(folder, "merge.status")
    _script(os.path.join(folder, "merge.sh"), [
        " ".join(shlex.quote(a) for a in merge_command),
        "status=$?",
        'echo $status > %s' % shlex.quote(status),
        "exit $status"])
    if os.path.exists(status):
        os.remove(status)
    common = ["--partition", partition] if partition else []
    array = _sbatch(common + ["--job-name", "torvane-study", "--array", "1-%d" % shards,
                              "--cpus-per-task", str(jobs),
                              "--output", os.path.join(folder, "shard-%a.log"), os.path.join(folder, "shard.sh")])
    merge_job = _sbatch(common + ["--job-name", "torvane-study-merge", "--dependency", "afterany:" + array,
                                  "--output", os.path.join(folder, "merge.log"), os.path.join(folder, "merge.sh")])
    return array, merge_job


def job_state(job):
    """(state, exit code) of a job as scontrol tells it; (None, None) once Slurm has forgotten it."""
    done = subprocess.run(["scontrol", "-o", "show", "job", job], capture_output=True, text=True)
    if done.returncode != 0:
        return None, None
    fields = dict(f.split("=", 1) for f in done.stdout.split() if "=" in f)
    code = fields.get("ExitCode", "0:0").split(":")[0]
    return fields.get("JobState"), int(code) if code.isdigit() else None


def wait(merge_job, out, poll=1.0):
    """Waits for the merge job; its exit status (1 when it ended without one)."""
    status = os.path.join(os.path.abspath(out), "slurm", "merge.status")
    while True:
        state, code = job_state(merge_job)
        if state is None or state in FINAL_STATES:
            break
        time.sleep(poll)
    try:
        with open(status, encoding="ascii") as f:
            return int(f.read().strip())
    except (OSError, ValueError):
        return code if code else 1
