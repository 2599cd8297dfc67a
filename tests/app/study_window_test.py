#!/usr/bin/env python3
"""The viewer's study keys in a real window under Xvfb, against torvane-batch.

The colour modes ('c', the menu's ranges), the saved picture ('s'), the
ground truth (--ground-truth, space, the measures line) and side by side
('v'). Each window picture is compared pixel by pixel with torvane-batch's
picture of the same state: they must be equal but for the status text, which
the window writes in the top 100 pixels (lines 1 to 7, 64 glyphs of 8
pixels) and torvane-batch leaves out; inside that band a pixel may differ
only by being the text's pure white.

usage: study_window_test.py --exe VIEWER --batch BATCH CASE
"""

import csv
import os
import random
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import viewer_window_test as wt  # noqa: E402  (its session: keys, drags, screenshots)

check = wt.check
Failure = wt.Failure
BAND_W, BAND_H = 8 * 64, 13 * 7 + 3


# ---------------------------------------------------------------- fixtures

def jittered_cube(n, seed, amount):
    """The welded cube of the window test with its points moved a little but
    kept in [-1, 1]^3 and its corners kept: a noisy mesh whose clean version
    is cube_mesh(n), with the same bounding box, so the same normalisation."""
    coords, tris = wt.cube_mesh(n)
    rnd = random.Random(seed)
    moved = []
    for p in coords:
        if all(abs(c) == 1.0 for c in p):
            moved.append(p)
        else:
            moved.append(tuple(max(-1.0, min(1.0, c + rnd.uniform(-amount, amount))) for c in p))
    return moved, tris


def write_coloured_ply(path, coords, tris):
    """ASCII PLY whose points carry red, green and blue bytes made from their
    position: the file's own colours."""
    with open(path, "w", newline="\n") as f:
        f.write("ply\nformat ascii 1.0\nelement vertex %d\n" % len(coords))
        f.write("property float x\nproperty float y\nproperty float z\n")
        f.write("property uchar red\nproperty uchar green\nproperty uchar blue\n")
        f.write("element face %d\nproperty list uchar uint vertex_indices\nend_header\n" % len(tris))
        for (x, y, z) in coords:
            rgb = [max(0, min(255, int(round(127.5 * (c + 1.0))))) for c in (x, y, z)]
            f.write("%.6f %.6f %.6f %d %d %d\n" % (x, y, z, rgb[0], rgb[1], rgb[2]))
        for t in tris:
            f.write("3 %d %d %d\n" % t)


def fixtures(session):
    """noisy.ply (coloured), and clean.ply, its ground truth."""
    coords, tris = wt.cube_mesh(6)
    wt.write_ascii_ply(os.path.join(session.workdir, "clean.ply"), coords, tris)
    noisy, _ = jittered_cube(6, 7, 0.06)
    write_coloured_ply(os.path.join(session.workdir, "noisy.ply"), noisy, tris)
    return "noisy.ply", "clean.ply"


# ---------------------------------------------------------------- pictures

def batch_picture(args, session, argv, w=wt.WIN_W, h=wt.WIN_H, original=False):
    png = os.path.join(session.workdir, "batch.png")
    if os.path.exists(png):
        os.remove(png)
    flag = "--snapshot-original" if original else "--snapshot"
    r = subprocess.run([args.batch] + argv + ["-q", flag, png, "--size", "%dx%d" % (w, h)], cwd=session.workdir,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    check(r.returncode == 0, "torvane-batch %r: status %d, %r" % (argv, r.returncode, r.stderr))
    return png_rgb(png, w, h)


def png_rgb(path, w, h):
    rgb = subprocess.run(["convert", "png:" + path, "-depth", "8", "rgb:-"], stdout=subprocess.PIPE,
                         check=True, timeout=60).stdout
    check(len(rgb) == 3 * w * h, "%s: %d bytes, not %dx%d" % (path, len(rgb), w, h))
    return rgb


def compare(what, pic, snap, x0, w, h):
    """Window columns x0 .. x0 + w against a w x h snapshot: equal outside the
    text band, only white text inside it. Returns the text pixels seen."""
    outside = inside = text = 0
    for y in range(h):
        wrow = pic.rgb[3 * (y * pic.w + x0):3 * (y * pic.w + x0 + w)]
        srow = snap[3 * w * y:3 * w * (y + 1)]
        if wrow == srow:
            continue
        for x in range(w):
            a, b = wrow[3 * x:3 * x + 3], srow[3 * x:3 * x + 3]
            if a == b:
                continue
            if x0 + x < BAND_W and y < BAND_H:
                if a == b"\xff\xff\xff":
                    text += 1
                else:
                    inside += 1
            else:
                outside += 1
    print("%s: %d pixels differ outside the text, %d inside it other than text, %d text pixels"
          % (what, outside, inside, text))
    check(outside == 0 and inside == 0, what + ": the window and torvane-batch differ")
    return text


def coloured_share(pic, x0, x1, y0=wt.WIN_H // 2 - 60, y1=wt.WIN_H // 2 + 60):
    """Pixels of the middle whose channels are not all equal: colour, not grey."""
    return pic.count(x0, y0, x1, y1, lambda r, g, b: max(abs(r - g), abs(g - b), abs(r - b)) > 12)


def bar_pixels(pic, x0, x1):
    """Lit pixels in the colour bar's place: right of x0, below the text band."""
    return pic.lit(x0, 110, x1, 380)


# The submenu of colour ranges, top to bottom.
RANGES = [b"5 degrees, 0.05 l_e", b"10 degrees, 0.1 l_e", b"30 degrees, 0.3 l_e", b"90 degrees, 1 l_e"]


def choose_range(session, label):
    """Opens the menu, goes to its "Colour range" entry and clicks the range
    in the submenu that opens beside it."""
    r = subprocess.run([session.args.exe, "--menu"], stdout=subprocess.PIPE, timeout=wt.WAIT)
    labels = r.stdout.split(b"\n")[:-1]
    check(b"Colour range" in labels, "no entry 'Colour range' in %r" % labels)
    check(labels[-1] == b"Quitter", "Quitter is not last: %r" % labels)
    position = labels.index(b"Colour range")
    x, y = wt.WIN_X + 40, wt.WIN_Y + 300
    session.xdotool("mousemove", x, y)
    session.xdotool("click", 3)
    known = {session.window}

    def visible_windows():
        out = {}
        r = session.xdotool("search", "--onlyvisible", "--name", "")
        for wid in r.stdout.decode().split():
            g = session.xdotool("getwindowgeometry", "--shell", wid).stdout.decode()
            vals = dict(line.split("=", 1) for line in g.split() if "=" in line)
            if "X" in vals:
                out[wid] = tuple(int(vals[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        return out

    main = None
    for _ in wt.deadline_loop("the menu to open"):
        for wid, g in visible_windows().items():
            if wid not in known and g[0] == x and g[1] == y:
                main = (wid, g)
        if main:
            break
    known.add(main[0])
    _, (_, _, w, h) = main
    row = y + h * (2 * position + 1) // (2 * len(labels))
    session.xdotool("mousemove", x + w // 2, row + 1)
    session.xdotool("mousemove", x + w // 2, row)
    sub = None
    for _ in wt.deadline_loop("the submenu to open"):
        for wid, g in visible_windows().items():
            if wid not in known and g[0] >= x + w // 2 and g[2] < wt.SCREEN_W:
                sub = g
        if sub:
            break
    sx, sy, sw, sh = sub
    k = RANGES.index(label)
    target = sy + sh * (2 * k + 1) // (2 * len(RANGES))
    session.xdotool("mousemove", sx + sw // 2, target + 1)
    session.xdotool("mousemove", sx + sw // 2, target)
    session.xdotool("click", 1)
    session.xdotool("mousemove", wt.WIN_X + wt.WIN_W - 20, wt.WIN_Y + wt.WIN_H - 20)


# ---------------------------------------------------------------- cases

# Viewer keys and drag, and torvane-batch's options for the same state.
COLOUR_STATES = [
    ("angle colours after noise and 2 median passes, turned", ["b", "f", "f", "c"], (300, 300, 340, 320),
     ["--noise", "0.02", "--median", "2", "--colour", "angle", "--spin", "40", "20"], True),
    ("distance colours after noise and a weighted pass, flat", ["b", "w", "c", "c", "F1"], (400, 350, 375, 340),
     ["--noise", "0.02", "--weighted", "1", "--colour", "distance", "--flat", "--spin", "-25", "-10"], True),
    ("the file's own colours, nearer", ["c", "c", "c", "Up"], None,
     ["--colour", "file", "--zoom", "1.5"], False),
    ("back to the plain look after a fourth 'c'", ["b", "c", "c", "c", "c"], None, ["--noise", "0.02"], False),
]


def case_colours(args, session):
    noisy, _ = fixtures(session)
    for name, keys, drag, options, bar in COLOUR_STATES:
        session.open_window(noisy)
        session.keys(*keys)
        if drag:
            session.drag(*drag)
        pic = session.sync()
        session.keys("Escape")
        session.wait_exit()
        snap = batch_picture(args, session, [noisy] + options)
        check(compare(name, pic, snap, 0, wt.WIN_W, wt.WIN_H) > 0, name + ": no status text in the window")
        if "--colour" in options:
            check(coloured_share(pic, wt.WIN_W // 2 - 60, wt.WIN_W // 2 + 60) > 2000, name + ": the mesh is grey")
        else:
            check(coloured_share(pic, 0, wt.WIN_W, 0, wt.WIN_H) == 0, name + ": colours left in the plain look")
        check((bar_pixels(pic, wt.WIN_W - 90, wt.WIN_W) > 1000) == bar, name + ": colour bar shown: %s" % (not bar))

    # A range from the menu: the bar's label and the colours follow it.
    session.open_window(noisy)
    session.keys("b", "f")
    session.sync()
    choose_range(session, b"10 degrees, 0.1 l_e")
    pic = session.sync()
    session.keys("Escape")
    session.wait_exit()
    snap = batch_picture(args, session, [noisy, "--noise", "0.02", "--median", "1", "--colour", "angle",
                                         "--colour-range", "10"])
    compare("angle colours, range 10 from the menu", pic, snap, 0, wt.WIN_W, wt.WIN_H)
    default = batch_picture(args, session, [noisy, "--noise", "0.02", "--median", "1", "--colour", "angle"])
    check(default != snap, "the range of 10 degrees draws as the default range")
    check(pic.text_line(7) > 30, "no colour status line after the menu's range")


def case_save(args, session):
    noisy, _ = fixtures(session)
    # The first free number: 0001 is taken.
    taken = os.path.join(session.workdir, "torvane-0001.png")
    with open(taken, "wb") as f:
        f.write(b"not mine")
    session.open_window(noisy)
    session.keys("b", "c")
    before = session.sync()
    mark = len(session.out)
    session.keys("s")
    after = session.sync()
    check(session.output_since(mark) == b"Picture saved : torvane-0002.png\n" + wt.MARKER,
          "'s' printed %r" % session.output_since(mark))
    check(after == before, "'s' changed the window")
    saved = png_rgb(os.path.join(session.workdir, "torvane-0002.png"), wt.WIN_W, wt.WIN_H)
    check(saved == before.rgb, "the saved picture is not the window")
    with open(taken, "rb") as f:
        check(f.read() == b"not mine", "an existing picture was overwritten")
    # The next press takes the next number, with the help shown as it is.
    session.keys("h")
    helped = session.sync()
    mark = len(session.out)
    session.keys("s")
    session.sync()
    check(b"Picture saved : torvane-0003.png\n" in session.output_since(mark), "second 's': %r"
          % session.output_since(mark))
    check(png_rgb(os.path.join(session.workdir, "torvane-0003.png"), wt.WIN_W, wt.WIN_H) == helped.rgb,
          "the second saved picture is not the window")
    leftovers = [n for n in os.listdir(session.workdir) if n.startswith(".") or n.endswith(".tmp")]
    check(not leftovers, "temporaries left: %r" % leftovers)
    session.keys("Escape")
    session.wait_exit()


def gt_series(args, session, noisy, clean, steps):
    """The batch's ea_mean_deg and ev_le after every pass, as the viewer's line gives them."""
    series = os.path.join(session.workdir, "series.csv")
    r = subprocess.run([args.batch, noisy, "-q", "--ground-truth", clean, "--series", series] + steps,
                       cwd=session.workdir, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    check(r.returncode == 0, "torvane-batch series: %r" % r.stderr)
    with open(series) as f:
        rows = list(csv.DictReader(f))
    return [("Ground truth : ea_mean_deg %.2f, ev_le %.4f\n" % (float(row["gt_ea_mean_deg"]),
                                                                float(row["gt_ev_le"]))).encode()
            for row in rows]


def case_ground_truth(args, session):
    noisy, clean = fixtures(session)
    expected = gt_series(args, session, noisy, clean, ["--median", "2", "--weighted", "1", "--laplacian", "1"])
    check(len(expected) == 5, "the batch's series has %d records" % len(expected))

    for argv in ([noisy, "--ground-truth", clean], ["--ground-truth=" + clean, noisy]):
        start = session.open_window(*argv)
        # Line 6, the measures, below the history's line 5.
        check(start.text_line(6) > 30, "%r: no measures line in the window" % argv)
        check(expected[0] in bytes(session.out), "%r: the start's measure %r is not in %r"
              % (argv, expected[0], bytes(session.out)))
        mark = len(session.out)
        session.keys("f", "f", "w", "l")
        pic = session.sync()
        lines = [l + b"\n" for l in session.output_since(mark).split(b"\n") if l.startswith(b"Ground truth")]
        check(lines == expected[1:], "%r: after the passes %r, the batch gives %r" % (argv, lines, expected[1:]))
        check(pic.region(0, 66, wt.WIN_W, 80) != start.region(0, 66, wt.WIN_W, 80),
              "%r: line 6 did not follow the measures" % argv)
        session.keys("Escape")
        session.wait_exit()

    # Space: the working copy, the original, the ground truth, and back.
    session.open_window(noisy, "--ground-truth", clean)
    session.keys("f")
    working = session.sync()
    shots = [working]
    for _ in range(3):
        session.keys("space")
        shots.append(session.sync())
    check(shots[3] == working, "three presses of space do not return to the working copy")
    below = [s.region(0, 100, wt.WIN_W, wt.WIN_H) for s in shots[:3]]
    check(len(set(below)) == 3, "the working copy, the original and the ground truth do not all differ")
    lines2 = [s.region(0, 14, wt.WIN_W, 28) for s in shots[:3]]
    check(len(set(lines2)) == 3, "line 2 does not name each of the three meshes")
    # The ground truth is drawn in the file's normalisation, here its own
    # (the same box): torvane-batch's picture of it alone.
    compare("the ground truth shown", shots[2], batch_picture(args, session, [clean]), 0, wt.WIN_W, wt.WIN_H)

    # Colours against the ground truth are torvane-batch's.
    session.keys("c")
    angle = session.sync()
    session.keys("c")
    distance = session.sync()
    session.keys("Escape")
    session.wait_exit()
    for pic, mode in ((angle, "angle"), (distance, "distance")):
        snap = batch_picture(args, session, [noisy, "--ground-truth", clean, "--median", "1", "--colour", mode])
        compare(mode + " colours against the ground truth", pic, snap, 0, wt.WIN_W, wt.WIN_H)
    # Without it, they are against the original: another picture.
    plain = batch_picture(args, session, [noisy, "--median", "1", "--colour", "angle"])
    check(plain != batch_picture(args, session, [noisy, "--ground-truth", clean, "--median", "1", "--colour",
                                                 "angle"]), "angle colours ignore the ground truth")


def case_large_ground_truth(args, session):
    """From 50 000 faces the measure runs beside the main loop: the lines
    still come, one per change, with the batch's figures."""
    coords, tris = wt.cube_mesh(92)  # 101 568 triangles
    wt.write_binary_ply(os.path.join(session.workdir, "big-clean.ply"), coords, tris)
    noisy, _ = jittered_cube(92, 3, 0.004)
    wt.write_binary_ply(os.path.join(session.workdir, "big-noisy.ply"), noisy, tris)
    expected = gt_series(args, session, "big-noisy.ply", "big-clean.ply", ["--median", "2"])
    session.open_window("big-noisy.ply", "--ground-truth", "big-clean.ply")
    session.keys("f", "f")
    session.sync()  # the window answered the keys; the measures may still be running
    for _ in wt.deadline_loop("the measure of the last pass"):
        lines = [l + b"\n" for l in bytes(session.out).split(b"\n") if l.startswith(b"Ground truth")]
        if lines and lines[-1] == expected[-1]:
            break
    # A change made while one is measured may replace the one waiting: the
    # lines are the batch's, in order, the last one that of the last pass.
    check(lines[0] == expected[0] and lines[-1] == expected[-1] and all(l in expected for l in lines),
          "measures %r, the batch gives %r" % (lines, expected))
    pic = session.stable()
    check(pic.text_line(6) > 30, "no measures line at the end")
    session.keys("Escape")
    session.wait_exit()


SIDE_STATES = [
    ("side by side after noise and a median pass", ["b", "f", "v"], []),
    ("side by side in angle colours, flat", ["b", "f", "v", "c", "F1"], ["--colour", "angle", "--flat"]),
]


def case_side_by_side(args, session):
    noisy, clean = fixtures(session)
    half = wt.WIN_W // 2
    for name, keys, options in SIDE_STATES:
        session.open_window(noisy)
        session.keys(*keys)
        session.drag(300, 300, 330, 310)
        pic = session.sync()
        session.keys("v")
        single = session.sync()
        session.keys("Escape")
        session.wait_exit()
        argv = [noisy, "--noise", "0.02", "--median", "1", "--spin", "30", "10"] + options
        left = batch_picture(args, session, argv, half, wt.WIN_H, original=True)
        right = batch_picture(args, session, argv, half, wt.WIN_H)
        compare(name + ", left half: the original", pic, left, 0, half, wt.WIN_H)
        compare(name + ", right half: the working copy", pic, right, half, half, wt.WIN_H)
        check(single.region(0, 100, wt.WIN_W, wt.WIN_H) != pic.region(0, 100, wt.WIN_W, wt.WIN_H),
              name + ": a second 'v' does not go back to one view")
        whole = batch_picture(args, session, argv)
        compare(name + ", after a second 'v': one view", single, whole, 0, wt.WIN_W, wt.WIN_H)

    # With a ground truth, it is the reference on the left.
    session.open_window(noisy, "--ground-truth", clean)
    session.keys("v")
    pic = session.sync()
    session.keys("Escape")
    session.wait_exit()
    truth = batch_picture(args, session, [clean], half, wt.WIN_H)
    compare("side by side with a ground truth, left half: the ground truth", pic, truth, 0, half, wt.WIN_H)


def case_arguments(args, session):
    noisy, clean = fixtures(session)
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    for argv in ([noisy, "--ground-truth"], ["--ground-truth", clean], [noisy, "--ground-truth=", clean],
                 [noisy, "--ground-truth", clean, "--ground-truth", clean], [noisy, noisy, "--ground-truth", clean]):
        r = subprocess.run([args.exe] + argv, cwd=session.workdir, env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=wt.WAIT)
        check(r.stdout == wt.USAGE and r.returncode == 2, "%r: status %d, %r" % (argv, r.returncode, r.stdout))
    session.start(noisy, "--ground-truth", "missing.ply")
    rc = session.wait_exit()
    check(rc == 1 and b"missing.ply" in bytes(session.err), "a missing ground truth: status %d, %r"
          % (rc, bytes(session.err)))


def case_run_colours(args, session):
    """A menu run in angle colours: its progress frames show the colours of
    the working copy as it goes, and the frame it ends on, or is stopped on,
    is torvane-batch's picture after as many passes."""
    noisy, _ = fixtures(session)
    session.open_window(noisy)
    session.keys("b", "c")
    session.sync()
    session.menu(wt.MENU_MEDIAN_20)
    pic = session.sync_after_run()
    session.keys("Escape")
    session.wait_exit()
    for passes, same in ((20, True), (19, False)):
        snap = batch_picture(args, session, [noisy, "--noise", "0.02", "--median", str(passes), "--colour", "angle"])
        if same:
            compare("angle colours after 20 median passes from the menu", pic, snap, 0, wt.WIN_W, wt.WIN_H)
        else:
            check(snap != pic.rgb, "one pass fewer gives the same picture: the comparison cannot tell")
    check(coloured_share(pic, wt.WIN_W // 2 - 60, wt.WIN_W // 2 + 60) > 2000, "the run ended in grey")

    # Over a larger mesh the run is seen as it goes: two progress frames in
    # colour with the bar, the colours changing with the passes; stopped,
    # the frame is the batch's after the passes made.
    path = wt.fixture_cube(session, n=60, binary=True)
    before = session.open_window(path)
    session.keys("b", "c")
    coloured = session.sync()
    session.menu(wt.MENU_MEDIAN_200)
    first = wt.wait_progress_frame(session, coloured)
    later = wt.wait_progress_frame(session, coloured, differing_from=first)
    for frame in (first, later):
        check(coloured_share(frame, 0, wt.WIN_W, 110, wt.WIN_H) > 2000, "a progress frame in grey")
        check(bar_pixels(frame, wt.WIN_W - 90, wt.WIN_W) > 1000, "a progress frame without the colour bar")
    check(later.region(0, 110, wt.WIN_W - 90, wt.WIN_H) != first.region(0, 110, wt.WIN_W - 90, wt.WIN_H),
          "the progress frames' colours do not follow the passes")
    session.keys("x")
    stopped = session.sync()
    session.keys("Escape")
    session.wait_exit()
    done = re.search(rb"stopped at (\d+)/200", bytes(session.out))
    check(done is not None, "no stop line in %r" % bytes(session.out)[-200:])
    k = int(done.group(1))
    snap = batch_picture(args, session, [path, "--noise", "0.02", "--median", str(k), "--colour", "angle"])
    compare("angle colours stopped after %d of 200 passes" % k, stopped, snap, 0, wt.WIN_W, wt.WIN_H)
    check(stopped != before, "the run changed nothing")


CASES = {
    "colours": case_colours,
    "save": case_save,
    "ground_truth": case_ground_truth,
    "large_ground_truth": case_large_ground_truth,
    "side_by_side": case_side_by_side,
    "arguments": case_arguments,
    "run_colours": case_run_colours,
}


if __name__ == "__main__":
    sys.exit(wt.main_with_batch(CASES, "torvane-study-"))
