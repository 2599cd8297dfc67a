#!/usr/bin/env python3
"""A torvane-batch picture against the real viewer's window in the same state.

Drives the viewer under Xvfb with the window test's own session (keys, drags,
screenshots), then asks torvane-batch for the same state with --snapshot and
compares the two pictures pixel by pixel. The viewer writes its status lines
over the model; snapshots have no text. So inside the text band at the top
(lines 1 to 7, the status lines and the history: 100 glyphs of 8 pixels,
baselines 13 to 91) a pixel may differ only by being the text's pure white;
everywhere else the pictures must be equal.

usage: snapshot_viewer_test.py --viewer PATH --batch PATH --window-test PATH
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

TEXT_W, TEXT_H = 8 * 100, 13 * 7 + 3


def load_window_test(path):
    # The viewer's own window test knows how to start, drive and photograph it.
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    import viewer_window_test
    return viewer_window_test


def png_rgb(path, w, h):
    rgb = subprocess.run(["convert", "png:" + path, "-depth", "8", "rgb:-"], stdout=subprocess.PIPE,
                         check=True, timeout=60).stdout
    if len(rgb) != 3 * w * h:
        raise RuntimeError("%s: %d bytes, not %dx%d" % (path, len(rgb), w, h))
    return rgb


def compare(window, snapshot, w, h):
    """Differences outside the text band, and inside it other than white text."""
    outside = inside = text = 0
    for y in range(h):
        row = 3 * w * y
        for x in range(w):
            i = row + 3 * x
            a, b = window[i:i + 3], snapshot[i:i + 3]
            if a == b:
                continue
            if x < TEXT_W and y < TEXT_H:
                if a == b"\xff\xff\xff":
                    text += 1
                else:
                    inside += 1
            else:
                outside += 1
    return outside, inside, text


# The viewer's keys and drags, and torvane-batch's options for the same state.
STATES = [
    ("start", [], None, []),
    ("noise, 3 median passes, flat, turned", ["b", "f", "f", "f", "F1"], (300, 300, 340, 320),
     ["--noise", "0.02", "--median", "3", "--flat", "--spin", "40", "20"]),
    ("noise, 2 weighted passes, smooth, turned back", ["b", "w", "w"], (400, 350, 375, 340),
     ["--noise", "0.02", "--weighted", "2", "--spin", "-25", "-10"]),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--batch", required=True)
    parser.add_argument("--window-test", required=True)
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "xwd", "convert"):
        if shutil.which(tool) is None:
            print("missing tool: " + tool)
            return 1
    wt = load_window_test(args.window_test)
    workdir = tempfile.mkdtemp(prefix="torvane-snapshot-")
    failures = []
    session = None
    try:
        session = wt.Session(argparse.Namespace(exe=args.viewer), workdir)
        mesh = wt.fixture_cube(session, n=6, binary=True)
        for name, keys, drag, options in STATES:
            session.open_window(mesh)
            if keys:
                session.keys(*keys)
            if drag:
                session.drag(*drag)
            pic = session.sync()
            session.keys("Escape")
            session.wait_exit()

            png = os.path.join(workdir, "snapshot.png")
            r = subprocess.run([args.batch, os.path.join(workdir, mesh), "-q", "--snapshot", png] + options,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
            if r.returncode != 0:
                failures.append("%s: torvane-batch status %d: %r" % (name, r.returncode, r.stderr))
                continue
            snap = png_rgb(png, wt.WIN_W, wt.WIN_H)
            outside, inside, text = compare(pic.rgb, snap, wt.WIN_W, wt.WIN_H)
            print("%s: %d pixels differ outside the text, %d inside it other than text, %d text pixels"
                  % (name, outside, inside, text))
            if outside or inside:
                failures.append(name)
            if text == 0:
                failures.append(name + ": no status text found in the window")
    except wt.Failure as e:
        failures.append(str(e))
    finally:
        if session is not None:
            session.close()
        shutil.rmtree(workdir, ignore_errors=True)
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
