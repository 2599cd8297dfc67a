#!/usr/bin/env python3
"""Makes the README's section on the filter family from the program's output.

    scripts/readme_family.py [--batch PATH]          rewrite the section in README.md
                                                     and its pictures in docs/
    scripts/readme_family.py [--batch PATH] --check  compare README.md with what the
                                                     program prints now; status 1 if stale

Every figure is what torvane-batch printed in these runs, and every sentence
that reads them is checked against them: a claim that no longer holds stops
the rewrite with the claim named.
"""

import argparse
import csv
import difflib
import json
import os
import sys
import tempfile

from readme_section import Claims, run_batch, shell, split_section

ROOT = os.path.dirname(os.path.abspath(os.path.dirname(os.path.abspath(__file__))))
README = os.path.join(ROOT, "README.md")
BEGIN = "<!-- filter family: begin. Written by scripts/readme_family.py from the program's output; do not edit by hand -->"
END = "<!-- filter family: end -->"

CUBE, TORUS = "examples/cube.ply", "examples/torus.ply"
NOISE = ["--noise-gauss", "0.3"]
PASSES = 60
# name, flag, what it is
FILTERS = (
    ("median", "--median", "median filter of face normals"),
    ("weighted", "--weighted", "weighted median"),
    ("mean", "--mean", "mean filter of face normals"),
    ("bilateral", "--bilateral", "bilateral normal filter"),
    ("laplacian", "--laplacian", "uniform Laplacian"),
    ("taubin", "--taubin", "Taubin smoothing"),
)
VIEW = ["--flat", "--spin", "-25", "35", "--size", "320x240"]


def run(batch, args, cwd=ROOT):
    return run_batch(batch, args, cwd, timeout=900)


def quad_cube(path, n=6):
    """A closed cube of n x n quads a side, welded, wound outward."""
    index, points, quads = {}, [], []

    def vid(p):
        if p not in index:
            index[p] = len(points)
            points.append(p)
        return index[p]

    for axis in range(3):
        for side in (0, n):
            u, v = (axis + 1) % 3, (axis + 2) % 3
            for i in range(n):
                for j in range(n):
                    q = []
                    for du, dv in ((0, 0), (1, 0), (1, 1), (0, 1)):
                        g = [0, 0, 0]
                        g[axis], g[u], g[v] = side, i + du, j + dv
                        q.append(vid(tuple(g)))
                    if side == 0:
                        q.reverse()
                    quads.append(q)
    with open(path, "w") as f:
        for p in points:
            f.write("v %g %g %g\n" % tuple(-1 + 2 * c / n for c in p))
        for q in quads:
            f.write("f %s\n" % " ".join(str(i + 1) for i in q))


def best_passes(batch, mesh, flag, tmp):
    """The series of a noisy run against the clean mesh: (best Ea, its pass, Ev there, best Ev, its pass)."""
    path = os.path.join(tmp, "series.csv")
    run(batch, [mesh, "-q"] + NOISE + [flag, str(PASSES), "--ground-truth", mesh, "--series", path])
    with open(path) as f:
        rows = [r for r in csv.DictReader(f) if int(r["pass"]) > 0]
    ea = min(rows, key=lambda r: float(r["gt_ea_mean_deg"]))
    ev = min(rows, key=lambda r: float(r["gt_ev_le"]))
    return (float(ea["gt_ea_mean_deg"]), int(ea["pass"]), float(ea["gt_ev_le"]),
            float(ev["gt_ev_le"]), int(ev["pass"]))


def section(batch, tmp):
    c = Claims()
    parts = [BEGIN, "### How the filters compare", ""]

    start = {}
    for mesh in (CUBE, TORUS):
        out = json.loads(run(batch, [mesh, "-q"] + NOISE + ["--ground-truth", mesh, "--metrics=json"]))
        start[mesh] = out["ground_truth"]
    best = {(mesh, name): best_passes(batch, mesh, flag, tmp) for mesh in (CUBE, TORUS) for name, flag, _ in FILTERS}

    parts.append("Gaussian noise of 0.3 mean edge lengths along the normals (the default seed), then up to %d\n"
                 "passes of each filter with its default parameters, measured after every pass against the clean\n"
                 "mesh: the best mean normal error `ea_mean_deg` and its pass, the vertex error `ev_le` at that\n"
                 "pass, and the best `ev_le` with its pass. The noise alone gives %.2f degrees and %.4f l_e on the\n"
                 "sharp-edged cube, %.2f degrees and %.4f l_e on the smooth torus." % (
                     PASSES, start[CUBE]["ea_mean_deg"], start[CUBE]["ev_le"], start[TORUS]["ea_mean_deg"],
                     start[TORUS]["ev_le"]))
    parts.append("")
    parts.append(shell([CUBE, "-q"] + NOISE + ["--bilateral", str(PASSES), "--ground-truth", CUBE,
                                               "--series", "bilateral.csv"]))
    parts.append("")
    parts.append("| filter | cube: best Ea (pass) | Ev at it | best Ev (pass) | torus: best Ea (pass) | Ev at it | best Ev (pass) |")
    parts.append("|---|---|---|---|---|---|---|")
    for name, flag, what in FILTERS:
        cells = []
        for mesh in (CUBE, TORUS):
            ea, p, ev_at, ev, q = best[(mesh, name)]
            cells += ["%.2f (%d)" % (ea, p), "%.4f" % ev_at, "%.4f (%d)" % (ev, q)]
        parts.append("| `%s` %s | %s |" % (flag, what, " | ".join(cells)))
    parts.append("")

    cube_ea = {name: best[(CUBE, name)][0] for name, _, _ in FILTERS}
    torus_ea = {name: best[(TORUS, name)][0] for name, _, _ in FILTERS}
    top = min(cube_ea.values())
    c.check(cube_ea["bilateral"] <= 1.1 * top, "on the cube the bilateral filter is the best or close to it")
    c.check(all(cube_ea[n] < cube_ea["laplacian"] for n in ("median", "weighted", "bilateral")),
            "on the cube the feature-keeping filters beat the Laplacian")
    c.check(torus_ea["laplacian"] < torus_ea["median"], "on the torus the Laplacian beats the median")
    c.check(all(cube_ea[n] > 2 * cube_ea["weighted"] for n in ("mean", "taubin", "laplacian")),
            "on the cube the mean filter and Taubin's smoothing round the edges as the Laplacian does")
    c.check(any(best[k][1] != best[k][4] for k in best), "the best Ea and the best Ev come at different passes")
    parts.append(
        "On the cube, whose edges are what these filters are about, the bilateral filter ends closest\n"
        "(%.2f degrees) and both medians keep far more of the edges than the Laplacian (%.2f and %.2f\n"
        "against %.2f); the mean filter and Taubin's smoothing round the edges as the Laplacian does. On\n"
        "the smooth torus there is no edge to keep and the Laplacian (%.2f) beats the median (%.2f). The\n"
        "best normal error and the best vertex error often come at different passes: a study reports\n"
        "both." % (cube_ea["bilateral"], cube_ea["median"], cube_ea["weighted"], cube_ea["laplacian"],
                   torus_ea["laplacian"], torus_ea["median"]))
    parts.append("")

    quads = os.path.join(tmp, "quadcube.obj")
    quad_cube(quads)
    own = json.loads(run(batch, [quads, "-q", "--median", "20", "--metrics=json"]))
    cube_ea = {name: best[(CUBE, name)][0] for name, _, _ in FILTERS}
    sample = json.loads(run(batch, [CUBE, "-q", "--median", "20", "--metrics=json"]))
    c.check(own["normal_angle_mean_deg"] > 5 * sample["normal_angle_mean_deg"],
            "the coarse cube's own error is far above the sample's")
    c.check(own["volume_relative_change"] < -0.1, "the coarse cube shrinks by more than a tenth")
    c.check(sample["normal_angle_mean_deg"] > 0.5 * cube_ea["median"],
            "most of the median's error after noise on the cube is its own")
    parts.append(
        "The median filter has an error of its own, without any noise: 20 passes on a clean coarse cube\n"
        "of 6 x 6 quads a side give a mean normal error of %.1f degrees, a maximum of %.0f and %+.0f %%\n"
        "volume, as the faces at the corners fold over; on the clean sample cube 20 passes give %.1f\n"
        "degrees mean and %.0f maximum. Most of the error after noise and smoothing at a sharp edge or\n"
        "corner is the filter's own: the candidates of a face at an edge come from both sides, and at a\n"
        "corner the median may pick a normal of another side." % (
            own["normal_angle_mean_deg"], own["normal_angle_max_deg"], 100 * own["volume_relative_change"],
            sample["normal_angle_mean_deg"], sample["normal_angle_max_deg"]))
    parts.append("")
    parts.append(shell(["quadcube.obj", "-q", "--median", "20", "--snapshot", "docs/quadcube-median.png"] + VIEW))
    parts.append("")
    parts.append("![a clean cube of 6 x 6 quads after 20 median passes](docs/quadcube-median.png)")
    parts.append("")
    parts.append("`scripts/readme_family.py` made this section and its picture from the program's output, and\n"
                 "`ctest` checks that the figures are still what the program prints.")
    parts.append(END)
    return "\n".join(parts) + "\n", c.failed, quads


def split_readme(text):
    return split_section(text, BEGIN, END, "filter family section")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--batch", default=os.path.join(ROOT, "build", "release", "batch", "torvane-batch"))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    batch = os.path.abspath(args.batch)

    with open(README, encoding="utf-8") as f:
        before, current, after = split_readme(f.read())
    with tempfile.TemporaryDirectory() as tmp:
        fresh, failed, quads = section(batch, tmp)
        for claim in failed:
            print("readme_family.py: the text says \"%s\"; the figures no longer show it" % claim, file=sys.stderr)
        if args.check:
            if fresh != current:
                sys.stdout.writelines(difflib.unified_diff(current.splitlines(True), fresh.splitlines(True),
                                                           "README.md", "program output"))
                print("readme_family.py: the README's filter family section is stale: run scripts/readme_family.py",
                      file=sys.stderr)
                return 1
            return 1 if failed else 0
        if failed:
            return 1
        with open(README, "w", encoding="utf-8") as f:
            f.write(before + fresh + after)
        run(batch, [quads, "-q", "--median", "20", "--snapshot", os.path.join(ROOT, "docs", "quadcube-median.png")]
            + VIEW)
    return 0


if __name__ == "__main__":
    sys.exit(main())
