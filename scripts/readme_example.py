#!/usr/bin/env python3
"""Makes the README's torvane-batch worked example from the program's output.

    scripts/readme_example.py [--batch PATH]          rewrite the example in README.md
                                                      and its pictures and plot in docs/
    scripts/readme_example.py [--batch PATH] --check  compare README.md with what the
                                                      program prints now; status 1 if stale

Every figure of the example is what the program printed in these runs; the
sentences that interpret them are checked against the figures, and a claim
that no longer holds stops the rewrite with the claim named (the text around
it then needs a person). The plot needs Debian's python3-matplotlib
(scripts/plot_series.py); --check needs neither it nor a display.
"""

import argparse
import difflib
import json
import os
import subprocess
import sys
import tempfile

from readme_section import Claims, run_batch, shell, split_section

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
README = os.path.join(ROOT, "README.md")
BEGIN = "<!-- worked example: begin. Written by scripts/readme_example.py from the program's output; do not edit by hand -->"
END = "<!-- worked example: end -->"

NOISE = ["--noise", "0.02"]
FILTERS = (("median", "--median"), ("weighted", "--weighted"), ("laplacian", "--laplacian"))
PASSES = "20"
VIEW = ["--flat", "--spin", "-25", "35", "--size", "320x240"]
PICTURES = (("noisy", []), ("median", ["--median", PASSES]), ("weighted", ["--weighted", PASSES]),
            ("laplacian", ["--laplacian", PASSES]))


def run(batch, args, cwd=ROOT):
    return run_batch(batch, args, cwd, timeout=600)


def metrics(batch, mesh, ops):
    return json.loads(run(batch, [mesh, "-q"] + NOISE + ops + ["--metrics=json"]))


def indent(text):
    return "".join("    " + line + "\n" for line in text.splitlines())


def example(batch):
    cube, torus = "examples/cube.ply", "examples/torus.ply"
    parts = [BEGIN, "### Worked example: the median filter keeps sharp edges", "",
             "`examples/cube.ply` is a cube with sharp edges and flat sides. Noise it with the viewer's "
             "default\namplitude and smooth it with %s passes of each filter; every run starts from the "
             "same noise:" % PASSES, ""]

    shown = [
        [cube, "--quiet"] + NOISE + ["--median", PASSES, "--metrics"],
        [cube, "--quiet"] + NOISE + ["--laplacian", PASSES, "--metrics"],
        [cube, "-q"] + NOISE + ["--weighted", PASSES, "-o", "smoothed.ply", "--metrics=json"],
    ]
    with tempfile.TemporaryDirectory() as tmp:
        for args in shown:
            real = [os.path.join(tmp, a) if a == "smoothed.ply" else a for a in args]
            parts.append(shell(args))
            parts.append(indent(run(batch, real)))

    rows = {}
    for name, mesh in (("cube", cube), ("torus", torus)):
        rows[(name, "none")] = metrics(batch, mesh, [])
        for filt, option in FILTERS:
            rows[(name, filt)] = metrics(batch, mesh, [option, PASSES])

    parts.append("All eight runs side by side (noise 0.02, then %s passes; normal angles in degrees, changes "
                 "in\nper cent), with the smooth `examples/torus.ply` for contrast:" % PASSES)
    parts.append("")
    parts.append("| mesh | filter | mean angle | max angle | RMS displacement | area | volume |")
    parts.append("|---|---|---|---|---|---|---|")
    for name in ("cube", "torus"):
        for filt, label in (("none", "none (noise only)"), ("median", "`--median %s`" % PASSES),
                            ("weighted", "`--weighted %s`" % PASSES), ("laplacian", "`--laplacian %s`" % PASSES)):
            m = rows[(name, filt)]
            parts.append("| %s | %s | %.2f | %.2f | %.5f | %+.2f | %+.2f |" % (
                name, label, m["normal_angle_mean_deg"], m["normal_angle_max_deg"], m["displacement_rms"],
                100 * m["area_relative_change"], 100 * m["volume_relative_change"]))
    parts.append("")

    c = Claims()
    mean = {k: v["normal_angle_mean_deg"] for k, v in rows.items()}
    peak = {k: v["normal_angle_max_deg"] for k, v in rows.items()}
    volume = {k: v["volume_relative_change"] for k, v in rows.items()}
    c.check(mean[("cube", "median")] < mean[("cube", "laplacian")] and
            mean[("cube", "weighted")] < mean[("cube", "laplacian")],
            "on the cube both medians end closer to the original normals than the Laplacian")
    c.check(peak[("cube", "median")] > peak[("cube", "laplacian")] and
            peak[("cube", "weighted")] > peak[("cube", "laplacian")],
            "on the cube both medians have the larger maximum angle")
    c.check(all(mean[("torus", "laplacian")] < mean[("torus", f)] for f in ("median", "weighted")),
            "on the torus the Laplacian ends closest")
    c.check(all(v > 0 for v in volume.values()), "the volume grows in every run")
    c.check(all(volume[(n, "laplacian")] < volume[(n, f)] for n in ("cube", "torus")
                for f in ("none", "median", "weighted")),
            "the Laplacian's runs grow the least")
    parts.append(
        "On the cube both median filters bring the face normals much closer to the original than the\n"
        "Laplacian filter (mean error %.2f and %.2f degrees against %.2f): the Laplacian rounds the edges\n"
        "off and tilts the faces along them, while the medians keep the sides flat up to the edges. Their\n"
        "larger maximum (%.2f and %.2f degrees against %.2f) comes from faces along the edges that end up\n"
        "turned towards the neighbouring side. On the smooth torus, with no edge to keep, the Laplacian\n"
        "filter is the closest. The noise only moves points outwards, hence the volume grows in every run;\n"
        "the Laplacian's shrinking shows as the smallest growth." % (
            mean[("cube", "median")], mean[("cube", "weighted")], mean[("cube", "laplacian")],
            peak[("cube", "median")], peak[("cube", "weighted")], peak[("cube", "laplacian")]))
    parts.append("")

    parts.append("The four cube states as the viewer shows them with face normals (F1), drawn by the tool:\n"
                 "noisy, `--median %s`, `--weighted %s`, `--laplacian %s`:" % (PASSES, PASSES, PASSES))
    parts.append("")
    parts.append(shell([cube, "-q"] + NOISE + ["--median", PASSES, "--snapshot", "docs/cube-median.png"] + VIEW))
    parts.append("")
    parts.append(" ".join("![%s](docs/cube-%s.png)" % (name, name) for name, _ in PICTURES))
    parts.append("")

    parts.append("How each filter gets there, pass by pass: `--series` records the metrics after every pass\n"
                 "(`--every K` for fewer records), and `scripts/plot_series.py` draws the records of the three\n"
                 "runs:")
    parts.append("")
    for filt, option in FILTERS:
        parts.append(shell([cube, "-q"] + NOISE + [option, PASSES, "--series", "%s.csv" % filt]))
    parts.append("    $ scripts/plot_series.py median.csv weighted.csv laplacian.csv -o docs/cube-convergence.png")
    parts.append("")
    parts.append("![mean normal angle and RMS displacement against passes](docs/cube-convergence.png)")
    parts.append("")
    parts.append("`scripts/readme_example.py` made this example, its pictures and its plot from the program's\n"
                 "output, and `ctest` checks that the figures above are still what the program prints: after a\n"
                 "change of results, run it again.")
    parts.append(END)
    return "\n".join(parts) + "\n", c.failed


def pictures_and_plot(batch):
    docs = os.path.join(ROOT, "docs")
    os.makedirs(docs, exist_ok=True)
    cube = "examples/cube.ply"
    for name, ops in PICTURES:
        run(batch, [cube, "-q"] + NOISE + ops + ["--snapshot", os.path.join(docs, "cube-%s.png" % name)] + VIEW)
    with tempfile.TemporaryDirectory() as tmp:
        series = []
        for filt, option in FILTERS:
            path = os.path.join(tmp, "%s.csv" % filt)
            run(batch, [cube, "-q"] + NOISE + [option, PASSES, "--series", path])
            series.append(path)
        plot = os.path.join(ROOT, "scripts", "plot_series.py")
        subprocess.run([plot] + series + ["-o", os.path.join(docs, "cube-convergence.png"),
                                          "--title", "examples/cube.ply, noise 0.02"], check=True, timeout=300)


def split_readme(text):
    return split_section(text, BEGIN, END, "worked example")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--batch", default=os.path.join(ROOT, "build", "release", "batch", "torvane-batch"))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    batch = os.path.abspath(args.batch)

    with open(README, encoding="utf-8") as f:
        before, current, after = split_readme(f.read())
    fresh, failed = example(batch)
    for claim in failed:
        print("readme_example.py: the text says \"%s\"; the figures no longer show it" % claim, file=sys.stderr)
    if args.check:
        if fresh != current:
            sys.stdout.writelines(difflib.unified_diff(current.splitlines(True), fresh.splitlines(True),
                                                       "README.md", "program output"))
            print("readme_example.py: the README's worked example is stale: run scripts/readme_example.py",
                  file=sys.stderr)
            return 1
        return 1 if failed else 0
    if failed:
        return 1
    with open(README, "w", encoding="utf-8") as f:
        f.write(before + fresh + after)
    pictures_and_plot(batch)
    return 0


if __name__ == "__main__":
    sys.exit(main())
