#!/usr/bin/python3
"""scripts/plot_series.py on series that torvane-batch wrote.

usage: plot_series_test.py --batch PATH --script PATH --mesh PATH
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError("%s is no PNG" % path)
    return struct.unpack(">II", head[16:24])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--batch", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--mesh", required=True)
    args = parser.parse_args()
    failures = []

    def expect(cond, what):
        if not cond:
            failures.append(what)

    with tempfile.TemporaryDirectory() as tmp:
        csv, jsonl = os.path.join(tmp, "median.csv"), os.path.join(tmp, "laplacian.jsonl")
        for option, path in (("--median", csv), ("--laplacian", jsonl)):
            subprocess.run([args.batch, args.mesh, "-q", "--noise", "0.02", option, "6", "--series", path],
                           check=True, timeout=120)
        out = os.path.join(tmp, "plot.png")
        run = lambda *a: subprocess.run([sys.executable, args.script] + list(a), stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, timeout=120)
        r = run(csv, jsonl, "-o", out, "--label", "median", "--label", "Laplacian", "--title", "test")
        expect(r.returncode == 0, "two series: status %d, %r" % (r.returncode, r.stderr))
        expect(os.path.exists(out) and png_size(out) == (700, 600), "the plot is a 700x600 PNG")
        first = open(out, "rb").read() if os.path.exists(out) else b""
        r = run(csv, jsonl, "-o", out, "--label", "median", "--label", "Laplacian", "--title", "test")
        expect(open(out, "rb").read() == first, "the same series give the same bytes")

        bad = os.path.join(tmp, "bad.csv")
        with open(bad, "w") as f:
            f.write("a,b\n1,2\n")
        r = run(bad, "-o", os.path.join(tmp, "bad.png"))
        expect(r.returncode == 1 and b"not a torvane-batch series" in r.stderr, "a foreign CSV: %r" % r.stderr)
        expect(not os.path.exists(os.path.join(tmp, "bad.png")), "no plot for a foreign CSV")
        r = run(os.path.join(tmp, "missing.csv"), "-o", out)
        expect(r.returncode == 1 and b"missing.csv" in r.stderr, "a missing file: %r" % r.stderr)
        r = run(csv, jsonl, "-o", out, "--label", "one")
        expect(r.returncode == 2 and b"one --label per series" in r.stderr, "labels: %r" % r.stderr)

    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
