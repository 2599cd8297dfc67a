#!/usr/bin/python3
"""Makes the README's study example from torvane-study's output.

    study/readme_study.py [--study PATH]          rewrite the example in README.md
                                                  and its plots in docs/study-*.png
    study/readme_study.py [--study PATH] --check  compare README.md with what the
                                                  program writes now; status 1 if stale

The pairs are made by the project: the sample meshes (examples/) are the
ground truths, and torvane-batch writes their noisy copies at two levels in
the data sets' naming (cube_n0.2.ply beside cube.ply). Every figure of the
example is the study's own summary.md; the sentence that reads it is computed
from best.csv.
"""

import argparse
import csv
import difflib
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
README = os.path.join(ROOT, "README.md")
BEGIN = "<!-- study example: begin. Written by study/readme_study.py from the program's output; do not edit by hand -->"
END = "<!-- study example: end -->"
MESHES = ("cube", "torus")
LEVELS = ("0.2", "0.4")
FILTERS = "median:40,weighted:40,bilateral:40,laplacian:40:lambda=0.3|0.6"
PLOTS = ("convergence-cube.png", "convergence-torus.png", "pareto.png", "robustness.png")


def run(command, cwd):
    done = subprocess.run(command, cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit("%s: status %d\n%s" % (" ".join(command), done.returncode, done.stderr))
    return done.stdout


def make_study(study, work):
    batch = os.path.join(os.path.dirname(study), os.pardir, "batch", "torvane-batch")
    if not os.path.exists(batch):
        batch = os.path.join(os.path.dirname(study), "torvane-batch")
    data = os.path.join(work, "study-data")
    os.makedirs(data)
    for mesh in MESHES:
        shutil.copy(os.path.join(ROOT, "examples", mesh + ".ply"), data)
        for level in LEVELS:
            run([batch, os.path.join(ROOT, "examples", mesh + ".ply"), "-q", "--noise-gauss", level,
                 "-o", os.path.join(data, "%s_n%s.ply" % (mesh, level))], work)
    run(["/usr/bin/python3", study, "study-data", "--filters", FILTERS, "--out", "study-out"], work)
    return os.path.join(work, "study-out")


def section(out):
    with open(os.path.join(out, "summary.md"), encoding="utf-8") as f:
        table = [line for line in f.read().splitlines() if line.startswith("|")]
    with open(os.path.join(out, "best.csv"), newline="") as f:
        best = [r for r in csv.DictReader(f) if r["metric"] == "ea_mean_deg"]
    with open(os.path.join(out, "best.csv"), newline="") as f:
        passes = {}
        for r in csv.DictReader(f):
            passes.setdefault((r["mesh"], r["noise"], r["filter"], r["params"]), {})[r["metric"]] = r["best_pass"]
    apart = sum(1 for p in passes.values() if p["ea_mean_deg"] != p["ev_le"])
    readings = []
    for mesh in MESHES:
        for level in LEVELS:
            rows = [r for r in best if r["mesh"] == mesh and r["noise"] == level]
            top = min(rows, key=lambda r: float(r["best_value"]))
            readings.append("%s %s: %s%s, %.2f degrees at pass %s" % (
                mesh, level, top["filter"], " " + top["params"] if top["params"] else "",
                float(top["best_value"]), top["best_pass"]))
    loop = ("for m in cube torus; do cp examples/$m.ply study-data/; for k in %s; do\n"
            "        torvane-batch examples/$m.ply -q --noise-gauss $k -o study-data/${m}_n$k.ply; done; done"
            % " ".join(LEVELS))
    lines = [
        BEGIN,
        "### Example: four filters over generated pairs",
        "",
    ] + textwrap.wrap(
        "The sample meshes are the ground truths; torvane-batch writes their noisy copies at two levels of "
        "Gaussian noise (%s mean edge lengths) in the data sets' naming, and the study runs every filter "
        "over the four pairs, recording every pass (from the project's folder, with the build's "
        "`build/release/batch` and `build/release/study` on the PATH):" % " and ".join(LEVELS), 98) + [
        "",
        "    $ mkdir study-data",
        "    $ " + loop,
        "    $ torvane-study study-data --filters '%s' --out study-out" % FILTERS,
        "",
        "`study-out/summary.md`:",
        "",
    ] + table + [""] + textwrap.wrap(
        "The lowest normal error per pair: " + "; ".join(readings) + ". In %d of the %d rows the best Ev "
        "comes at another pass than the best Ea: the last column is the normal error that a study "
        "picking the pass by Ev would report." % (apart, len(passes)), 98) + [
        "",
        "![Ea and Ev against passes on the cube](docs/study-convergence-cube.png)",
        "![Ea and Ev against passes on the torus](docs/study-convergence-torus.png)",
        "![Ea against Ev](docs/study-pareto.png)",
        "![best Ea against the noise level](docs/study-robustness.png)",
        "",
        "`study/readme_study.py` made this example and its plots from the program's output, and",
        "`ctest` checks that the table is still what the program writes.",
        END,
    ]
    return "\n".join(lines) + "\n"


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--study", default=os.path.join(ROOT, "build", "release", "study", "torvane-study"))
    p.add_argument("--check", action="store_true")
    args = p.parse_args()
    with open(README, encoding="utf-8") as f:
        readme = f.read()
    if BEGIN not in readme or END not in readme:
        raise SystemExit("README.md has no study example between its markers")
    start, end = readme.index(BEGIN), readme.index(END) + len(END) + 1
    with tempfile.TemporaryDirectory(prefix="readme-study-") as work:
        out = make_study(os.path.abspath(args.study), work)
        text = section(out)
        if args.check:
            if readme[start:end] != text:
                sys.stdout.writelines(difflib.unified_diff(readme[start:end].splitlines(True), text.splitlines(True),
                                                           "README.md", "now"))
                print("README.md's study example is stale: run study/readme_study.py", file=sys.stderr)
                return 1
            return 0
        for name in PLOTS:
            shutil.copy(os.path.join(out, "plots", name), os.path.join(ROOT, "docs", "study-" + name))
    with open(README, "w", encoding="utf-8") as f:
        f.write(readme[:start] + text + readme[end:])
    return 0


if __name__ == "__main__":
    sys.exit(main())
