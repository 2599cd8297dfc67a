#!/usr/bin/python3
"""Draws torvane-batch series (--series FILE) as curves in one PNG.

Two panels over the pass number: the mean angle between the face normals of
the working copy and of the original (degrees), and the RMS displacement of
the vertices. One line per series, labelled with --label or the file's name.
Reads CSV and JSON lines (.jsonl), as torvane-batch writes them.

usage: plot_series.py SERIES [SERIES ...] -o OUT.png [--label NAME ...] [--title TEXT]
"""

import argparse
import csv
import json
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)
from matplotlib.ticker import MaxNLocator  # noqa: E402

CURVES = (("normal_angle_mean_deg", "mean normal angle (deg)"),
          ("displacement_rms", "RMS displacement"))


def number(text):
    """A figure of the series; an empty CSV field or a JSON null has none."""
    if text is None or text == "":
        return float("nan")
    return float(text)


def read_series(path):
    """The records of one series as dicts with 'pass' and the curve keys."""
    records = []
    with open(path, newline="") as f:
        if path.endswith(".jsonl"):
            for line in f:
                if line.strip():
                    records.append(json.loads(line))
        else:
            records.extend(csv.DictReader(f))
    if not records:
        raise ValueError("%s holds no record" % path)
    for key in ("pass",) + tuple(k for k, _ in CURVES):
        if key not in records[0]:
            raise ValueError("%s has no field %r: not a torvane-batch series" % (path, key))
    return [{"pass": int(r["pass"]), **{k: number(r[k]) for k, _ in CURVES}} for r in records]


def plot(series, labels, out, title=None):
    fig, axes = plt.subplots(len(CURVES), 1, sharex=True, figsize=(7, 6), dpi=100)
    for records, label in zip(series, labels):
        passes = [r["pass"] for r in records]
        for ax, (key, _) in zip(axes, CURVES):
            ax.plot(passes, [r[key] for r in records], marker=".", label=label)
    for ax, (_, name) in zip(axes, CURVES):
        ax.set_ylabel(name)
        ax.grid(True, alpha=0.3)
    axes[0].legend()
    axes[-1].set_xlabel("pass")
    axes[-1].xaxis.set_major_locator(MaxNLocator(integer=True))
    if title:
        axes[0].set_title(title)
    fig.tight_layout()
    # No creation time or version in the file: the same series give the same bytes.
    fig.savefig(out, format="png", metadata={"Software": None})
    plt.close(fig)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("series", nargs="+", help="CSV or .jsonl files written by --series")
    parser.add_argument("-o", "--output", required=True, help="the PNG to write")
    parser.add_argument("--label", action="append", default=[], help="a name per series, in order")
    parser.add_argument("--title")
    args = parser.parse_args(argv)
    if args.label and len(args.label) != len(args.series):
        parser.error("give one --label per series (%d series, %d labels)" % (len(args.series), len(args.label)))
    labels = args.label or [os.path.splitext(os.path.basename(p))[0] for p in args.series]
    try:
        series = [read_series(p) for p in args.series]
    except (OSError, ValueError) as e:
        print("plot_series.py: %s" % e, file=sys.stderr)
        return 1
    plot(series, labels, args.output, args.title)
    return 0


if __name__ == "__main__":
    sys.exit(main())
