"""Runs tasks, several at once, each as one torvane-batch process.

One process per task: it loads the pair once and records every K passes of
one pipeline in a JSON-lines series; the records' ground-truth fields ("gt_"
+ key) become the task's rows, their numbers kept as the program wrote them
(shortest round-trip text), so a row is exactly what a single run prints.
"""

import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile
import time


class TaskResult:
    def __init__(self, task, records=None, seconds=0.0, error=""):
        self.task = task
        self.records = records or []  # [(pass text, {ground-truth key: number text or ""})]
        self.seconds = seconds
        self.error = error


def read_series(path):
    """The records of a torvane-batch JSON-lines series, ground-truth fields only."""
    records = []
    with open(path, encoding="ascii") as f:
        for line in f:
            if not line.strip():
                continue
            record = json.loads(line, parse_float=str, parse_int=str)
            fields = {k[3:]: ("" if v is None else v) for k, v in record.items() if k.startswith("gt_")}
            if not fields:
                raise ValueError("%s: a record without ground-truth fields" % path)
            records.append((record["pass"], fields))
    return records


def run_task(task, batch, every, workdir):
    series = os.path.join(workdir, "task-%d.jsonl" % task.index)
    command = task.command(batch, series, every)
    start = time.monotonic()
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True, errors="replace")
    except OSError as e:
        return TaskResult(task, error="cannot run %s: %s" % (batch, e))
    seconds = time.monotonic() - start
    if done.returncode != 0:
        message = " ".join(done.stderr.strip().splitlines()[-3:]) or "no message"
        return TaskResult(task, seconds=seconds,
                          error="torvane-batch exit status %d: %s" % (done.returncode, message))
    try:
        records = read_series(series)
    except (OSError, ValueError, KeyError) as e:
        return TaskResult(task, seconds=seconds, error="unreadable series: %s" % e)
    finally:
        if os.path.exists(series):
            os.remove(series)
    if not records:
        return TaskResult(task, seconds=seconds, error="no records in the series")
    return TaskResult(task, records, seconds)


def run_tasks(tasks, batch, every, jobs, workdir, progress=None):
    """The results of tasks, in the tasks' order, running jobs at once. progress:
    a stream for a line per finished task (None: a terminal's standard error only)."""
    if progress is None and sys.stderr.isatty():
        progress = sys.stderr
    results = [None] * len(tasks)
    work = tempfile.mkdtemp(prefix="tasks-", dir=workdir)
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
            futures = {pool.submit(run_task, t, batch, every, work): n for n, t in enumerate(tasks)}
            done = 0
            for future in concurrent.futures.as_completed(futures):
                n = futures[future]
                results[n] = future.result()
                done += 1
                if progress:
                    r = results[n]
                    state = "failed: " + r.error if r.error else "%d records" % len(r.records)
                    progress.write("torvane-study: %d/%d %s, %.2f s, %s\n" %
                                   (done, len(tasks), r.task.describe(), r.seconds, state))
                    progress.flush()
    finally:
        for name in os.listdir(work):
            os.remove(os.path.join(work, name))
        os.rmdir(work)
    return results
