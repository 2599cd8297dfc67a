"""The study's folder: series.csv, best.csv, summary.md, manifest.json, plots/.

A local run, a shard and a merge all write the same files the same way, so
that a merged study is the same as one run on one machine (seconds aside).
"""

import json
import os
import pickle
import traceback

from .best import write_best
from .series import write_series
from .summary import write_summary


class _Plotter:
    """A process that imports matplotlib (a quarter of a second of work) while
    the tasks run, then draws the plots of the rows it is sent."""

    def __init__(self):
        read, self.write = os.pipe()
        self.pid = os.fork()
        if self.pid == 0:
            os.close(self.write)
            code = 1
            try:
                from . import plots

                with os.fdopen(read, "rb") as f:
                    data = f.read()
                if data:  # nothing: the study ended before its plots
                    plots.write_plots(*pickle.loads(data))
                code = 0
            except BaseException:
                traceback.print_exc()
            finally:
                os._exit(code)
        os.close(read)

    def draw(self, folder, rows, jobs):
        with os.fdopen(self.write, "wb") as f:
            f.write(pickle.dumps((folder, rows, jobs)))
        if os.waitpid(self.pid, 0)[1] != 0:
            raise RuntimeError("cannot draw the plots into %s" % folder)


_plotter = None


def load_plots_early():
    """Starts the plotting process; before any thread, as it forks."""
    global _plotter
    if _plotter is None:
        _plotter = _Plotter()


def task_entry(task):
    return {"index": task.index, "mesh": task.mesh, "noise": task.noise, "seed": task.seed,
            "filter": task.run.name, "params": task.run.params, "noisy": os.path.abspath(task.noisy),
            "ground_truth": os.path.abspath(task.ground_truth)}


def describe_entry(entry):
    parts = [entry["mesh"]]
    if entry["noise"]:
        parts.append("noise " + entry["noise"])
    if entry["seed"]:
        parts.append("seed " + entry["seed"])
    parts.append(entry["filter"])
    if entry["params"]:
        parts.append(entry["params"])
    return " ".join(parts)


def write_study(out, keys, rows, manifest, jobs=1):
    """Writes every file of the study into out; manifest["failed"] lists the
    failed tasks ({"task": description, "error": text}); jobs: plots drawn at once."""
    os.makedirs(out, exist_ok=True)
    write_series(os.path.join(out, "series.csv"), keys, rows)
    write_best(os.path.join(out, "best.csv"), rows)
    failures = [(f["task"], f["error"]) for f in manifest["failed"]]
    write_summary(os.path.join(out, "summary.md"), rows, failures)
    with open(os.path.join(out, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=1)
        f.write("\n")
    global _plotter
    if _plotter is not None:
        plotter, _plotter = _plotter, None
        plotter.draw(os.path.join(out, "plots"), rows, jobs)
    else:
        from .plots import write_plots

        write_plots(os.path.join(out, "plots"), rows, jobs)


def read_manifest(folder):
    path = os.path.join(folder, "manifest.json")
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        raise ValueError("%s: not a study's folder (%s)" % (folder, e)) from None
