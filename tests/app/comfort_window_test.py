#!/usr/bin/env python3
"""The viewer's comforts in a real window under Xvfb.

The wheel's zoom, undo ('u'), stopping a menu run or a long median pass
('x'), the history in the status text, the second help page, the outlines of
polygons in line mode and the lighting look that does not saturate ('e'). Pictures are compared with
pictures of the same state, from the viewer itself or from torvane-batch:
torvane-batch writes no status text, which the window keeps to its top 100
pixels (lines 1 to 7), so inside that band a pixel may differ only by being
the text's pure white.

usage: comfort_window_test.py --exe VIEWER --batch BATCH CASE
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import viewer_window_test as wt  # noqa: E402  (its session: keys, drags, screenshots)

check = wt.check
Failure = wt.Failure
LINE = wt.LINE
BAND_H = LINE * 7 + 3
NOTHING_TO_UNDO = b"rien \xe0 annuler\n"


# ---------------------------------------------------------------- fixtures

def double_cone(sides=8, ring=0.3):
    """Two cones joined at a ring of radius `ring` in z = 0, tips at z = -1
    (towards the eye at the start) and z = +1. Its box's half-diagonal is
    hardly more than 1, so after the load's normalisation the tips lie close
    to the unit sphere: the first thing a near plane would cut."""
    import math
    coords = [(ring * math.cos(2 * math.pi * k / sides), ring * math.sin(2 * math.pi * k / sides), 0.0)
              for k in range(sides)]
    coords += [(0.0, 0.0, -1.0), (0.0, 0.0, 1.0)]
    near, far = sides, sides + 1
    faces = []
    for k in range(sides):
        a, b = k, (k + 1) % sides
        faces.append((a, b, near))  # counter-clockwise seen from -z
        faces.append((b, a, far))
    return coords, faces


def write(session, name, mesh, binary=False):
    path = os.path.join(session.workdir, name)
    (wt.write_binary_ply if binary else wt.write_ascii_ply)(path, *mesh)
    return name


def centre_lit(pic, half=6):
    x, y = pic.w // 2, pic.h // 2
    return pic.lit(x - half, y - half, x + half, y + half)


def line_right_edge(pic, k):
    """One past the rightmost white column of text line k over the whole
    width, or 0."""
    for x in range(pic.w - 1, -1, -1):
        if pic.white(x, LINE * k - 11, x + 1, LINE * k + 2):
            return x + 1
    return 0


def expect_text_length(pic, k, text, what):
    """Line k holds len(text) glyphs of 8 pixels: its last glyph ends in the
    last cell."""
    right = line_right_edge(pic, k)
    n = len(text)
    check(8 * (n - 1) < right <= 8 * n, "%s: line %d ends at x %d, not within glyph %d of %r"
          % (what, k, right, n, text))


def batch_picture(args, session, argv):
    png = os.path.join(session.workdir, "batch.png")
    if os.path.exists(png):
        os.remove(png)
    r = subprocess.run([args.batch] + argv + ["-q", "--snapshot", png], cwd=session.workdir,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    check(r.returncode == 0, "torvane-batch %r: status %d, %r" % (argv, r.returncode, r.stderr))
    rgb = subprocess.run(["convert", "png:" + png, "-depth", "8", "rgb:-"], stdout=subprocess.PIPE,
                         check=True, timeout=60).stdout
    check(len(rgb) == 3 * wt.WIN_W * wt.WIN_H, "%s: %d bytes" % (png, len(rgb)))
    return rgb


def expect_same_but_text(what, pic, snap):
    """Equal below the text band; inside it only the window's white text differs."""
    w = pic.w
    band = 3 * w * BAND_H
    check(pic.rgb[band:] == snap[band:], what + ": the window and torvane-batch differ below the text band")
    for i in range(0, band, 3):
        a, b = pic.rgb[i:i + 3], snap[i:i + 3]
        check(a == b or a == b"\xff\xff\xff",
              what + ": pixel (%d, %d) differs and is not text" % (i // 3 % w, i // 3 // w))


# ---------------------------------------------------------------- cases

def case_wheel(args, session):
    # A wheel step is a quarter of an Up press: four give Up's picture, and
    # one back out restores the start.
    pic0 = session.open_window(wt.fixture_cube(session))
    base = pic0.mesh_pixels()
    session.xdotool("click", 4)
    one = session.sync()
    check(one.mesh_pixels() > base, "wheel in: %d lit pixels against %d" % (one.mesh_pixels(), base))
    session.xdotool("click", 5)
    check(session.sync() == pic0, "wheel in and out does not return to the start")
    session.xdotool("click", "--repeat", 4, "--delay", 20, 4)
    four = session.sync()
    session.xdotool("click", "--repeat", 4, "--delay", 20, 5)
    session.keys("Up")
    check(session.sync() == four, "four wheel steps are not one Up press")
    check(base < one.mesh_pixels() < four.mesh_pixels(), "one wheel step is not finer than Up")
    session.keys("Escape")
    check(session.wait_exit() == 0, "exit")

    # Never through the model: however far the wheel turns, the tip nearest
    # the eye stays whole. Up presses, unbounded, do cut it (the test can
    # see a cut).
    cone = write(session, "cone.ply", double_cone())
    pic0 = session.open_window(cone)
    check(centre_lit(pic0) == 144, "the cone's tip is not in the middle")
    session.xdotool("click", "--repeat", 30, "--delay", 10, 4)
    near = session.sync()
    check(near.mesh_pixels() > 2 * pic0.mesh_pixels(), "thirty wheel steps do not come near")
    check(centre_lit(near) == 144, "the wheel brought the near plane through the tip")
    session.xdotool("click", "--repeat", 10, "--delay", 10, 4)
    check(session.sync() == near, "the wheel went on past its nearest distance")
    session.keys("Escape")
    check(session.wait_exit() == 0, "exit")
    session.open_window(cone)
    session.keys("Up", "Up")
    check(centre_lit(session.sync()) < 144, "two Up presses do not cut the tip: the check above proves nothing")
    session.keys("Escape")
    check(session.wait_exit() == 0, "exit")


def case_undo(args, session):
    # Each 'u' shows again the picture before the last operation, status
    # text included; noise made again after an undo draws the same.
    pics = [session.open_window(wt.fixture_cube(session))]
    for key in ("b", "f", "F4", "l", "g"):
        session.keys(key)
        pics.append(session.sync())
        check(pics[-1] != pics[-2], "'%s' changes nothing" % key)
    mark = len(session.out)
    for back in range(len(pics) - 2, -1, -1):
        session.keys("u")
        check(session.sync() == pics[back], "undo %d does not show the picture before it" % (len(pics) - 1 - back))
    check(session.output_since(mark).replace(wt.MARKER, b"") == b"", "undo printed %r" % session.output_since(mark))
    mark = len(session.out)
    session.keys("u")
    check(session.sync() == pics[0], "an undo with nothing kept changed the picture")
    check(session.output_since(mark) == NOTHING_TO_UNDO + wt.MARKER, "nothing to undo: %r" % session.output_since(mark))
    session.keys("b")
    check(session.sync() == pics[1], "noise after its undo draws other values")
    session.keys("Escape")
    check(session.wait_exit() == 0, "exit")


def case_history(args, session):
    # Far enough for the cube to stay below the text.
    prelude = ("Down",) * 5
    session.open_window(wt.fixture_cube(session))
    session.keys("h", *prelude)
    page_before = session.sync()
    session.keys("h", "h")
    empty = session.sync()
    check(empty.white(0, LINE * 4 + 3, empty.w, LINE * 7 + 3) == 0, "a history with nothing done")
    steps = (("b", "noise 0.02"), ("f", "noise 0.02, median x1"), ("f", "noise 0.02, median x2"),
             ("l", "noise 0.02, median x2, laplacian x1"), ("plus", None),
             ("b", "noise 0.02, median x2, laplacian x1, noise 0.021"), ("minus", None))
    for key, text in steps:
        session.keys(key)
        pic = session.sync()
        if text:
            expect_text_length(pic, 5, "History : " + text, "after '%s'" % key)
            check(pic.white(0, LINE * 5 + 3, pic.w, BAND_H) == 0, "text below the history line")
    # Hidden under the help's first page: the band as it was with no history.
    session.keys("h")
    with_help = session.sync()
    band = (0, 0, with_help.w, 200)
    check(with_help.region(*band) == page_before.region(*band), "the history shows through the help")
    session.keys("h", "h", "u")
    pic = session.sync()
    expect_text_length(pic, 5, "History : noise 0.02, median x2, laplacian x1", "after an undo")
    session.keys("i")
    pic = session.sync()
    check(pic.white(0, LINE * 4 + 3, pic.w, LINE * 7 + 3) == 0, "'i' leaves a history")
    session.keys("Escape")
    check(session.wait_exit() == 0, "exit")


def case_help_pages(args, session):
    # The second page holds, line by line, what torvane --help lists after
    # the console help: the other operations' keys, then the viewer's.
    r = subprocess.run([args.exe, "--help"], stdout=subprocess.PIPE, timeout=wt.WAIT)
    tail = r.stdout.split(wt.OTHER_HEADING, 1)[1]
    ops, keys = tail.split(wt.OTHER_KEYS_HEADING)
    lines = [l for l in ops.split(b"\n") + keys.split(b"\n") if l]
    check(len(lines) >= 8, "--help lists %r" % lines)
    session.open_window(wt.fixture_cube(session))
    session.keys(*(("Down",) * 5))
    off = session.sync()
    session.keys("h")
    first = session.sync()
    wt.expect_help_overlay(first, True, "first page")
    session.keys("h")
    second = session.sync()
    check(second != first, "the second page is the first")
    for k, text in enumerate(lines, start=5):
        expect_text_length(second, k, text, "second page")
    below = len(lines) + 5
    check(second.white(0, LINE * (below - 1) + 3, second.w, LINE * 19 + 3) == 0, "lines after the second page")
    session.keys("h")
    check(session.sync() == off, "a third 'h' does not hide the help")
    session.keys("Escape")
    check(session.wait_exit() == 0, "exit")


def case_stop(args, session):
    # 'x' during 200 median passes: the run ends after the passes made, the
    # console says how many, the status history names them, and the mesh is
    # torvane-batch's after that many passes; 'u' then undoes the whole run.
    path = wt.fixture_cube(session, n=60, binary=True)
    before = session.open_window(path)
    session.keys("b")
    noisy = session.sync()
    mark = len(session.out)
    session.menu(wt.MENU_MEDIAN_200)
    first = wt.wait_progress_frame(session, before)
    wt.wait_progress_frame(session, before, differing_from=first)
    session.keys("x")
    stopped = session.sync()
    out = session.output_since(mark).replace(wt.MARKER, b"")
    found = re.fullmatch(rb"Median Filter \(200 iterations\) stopped at (\d+)/200\n", out)
    check(found is not None, "the stop printed %r" % out)
    k = int(found.group(1))
    check(0 < k < 200, "stopped after %d passes" % k)
    expect_text_length(stopped, 5, "History : noise 0.02, median x%d" % k, "after the stop")
    session.keys("Escape")
    check(session.wait_exit() == 0, "exit")
    snap = batch_picture(args, session, [path, "--noise", "0.02", "--median", str(k)])
    expect_same_but_text("%d passes kept" % k, stopped, snap)

    # The run is one operation.
    session.open_window(path)
    session.keys("b")
    session.sync()
    session.menu(wt.MENU_MEDIAN_20)
    session.sync_after_run()
    session.keys("u")
    check(session.sync() == noisy, "'u' after a menu run does not show the noisy mesh")
    session.keys("Escape")
    check(session.wait_exit() == 0, "exit")


def fan_mesh(n):
    """A shallow cone of n triangles around one apex, which points at the eye
    at the start: every face's median candidates are the whole fan, so a
    pass is estimated long."""
    import math
    coords = [(0.0, 0.0, -0.3)]
    coords += [(math.cos(2 * math.pi * k / n), math.sin(2 * math.pi * k / n), -0.05 if k % 7 == 0 else 0.0)
               for k in range(n)]
    return coords, [(0, k + 1, (k + 1) % n + 1) for k in range(n)]


def case_long_pass(args, session):
    # A median pass estimated long runs beside the window: the window draws
    # what runs and its estimate (so it still answers), and 'x' abandons the
    # pass with the mesh as it was.
    path = write(session, "fan.ply", fan_mesh(30000), binary=True)
    before = session.open_window(path)
    check(before.mesh_pixels() > 1000, "the fan is not drawn")
    mark = len(session.out)
    session.keys("f")
    for _ in wt.deadline_loop("the frame of the long pass"):
        pic = session.shot()
        if pic.mesh_pixels() == 0 and pic.text_line(1) > 30 and pic.text_line(2) > 30:
            break
    check(b"torvane: warning: a median pass over 30000 faces walks" in session.err,
          "no estimate on standard error: %r" % bytes(session.err))
    session.keys("x")
    after = session.sync_after_run()
    check(after == before, "the abandoned pass left the picture changed")
    out = session.output_since(mark).replace(wt.MARKER, b"")
    check(out == b"Median Filter pass abandoned\n", "the stop printed %r" % out)
    session.keys("Escape")
    check(session.wait_exit() == 0, "exit")


def lit_mask(pic):
    region = pic.region(0, BAND_H, pic.w, pic.h)
    return [max(region[i:i + 3]) > 8 for i in range(0, len(region), 3)]


def case_line_edges(args, session):
    # In line mode a quad shows its four sides: the lines of a quad cube
    # are those of the same cells split into the quads' fan triangles, less
    # the diagonals; filled, both are the same pixels. Face normals, so that
    # a quad and its two triangles are lit alike.
    write(session, "quads.ply", wt.quad_cube_mesh(5))
    write(session, "tris.ply", wt.cube_mesh(5))
    pics = {}
    for argv in (("quads.ply",), ("--reference-draw", "quads.ply"), ("tris.ply",)):
        session.open_window(*argv)
        session.drag(300, 300, 335, 320)
        session.keys("F1")
        filled = session.sync()
        session.keys("F3")
        pics[argv] = (filled, session.sync())
        session.keys("Escape")
        check(session.wait_exit() == 0, "exit")
    quads_filled, quads = pics[("quads.ply",)]
    tris_filled, tris = pics[("tris.ply",)]
    below = (0, BAND_H, quads.w, quads.h)
    check(quads_filled.region(*below) == tris_filled.region(*below), "filled quads are not their fans' pixels")
    check(pics[("--reference-draw", "quads.ply")][1] == quads, "the arrays' outlines differ from the reference")
    q, t = lit_mask(quads), lit_mask(tris)
    # Lit alike, though not always the same colour: where a side meets a
    # diagonal, whichever is drawn last gives the pixel its shade.
    extra = sum(1 for a, b in zip(q, t) if a and not b)
    check(extra == 0, "%d line pixels of the quads are no line of the triangles" % extra)
    check(sum(t) > 3000, "the triangles' lines are hardly drawn")
    check(sum(q) < 0.8 * sum(t), "the quads show their diagonals: %d line pixels against %d" % (sum(q), sum(t)))


def case_lighting(args, session):
    # The standard look saturates to white where a face meets the light;
    # 'e' gives a look whose brightest pixel stays below white, and back.
    write(session, "torus.ply", wt.torus_mesh(60, 30))
    pic0 = session.open_window("torus.ply")
    session.drag(300, 300, 300, 340)
    standard = session.sync()
    white = standard.count(0, BAND_H, standard.w, standard.h, lambda r, g, b: min(r, g, b) == 255)
    check(white > 50, "the standard look has no saturated highlight (%d white pixels)" % white)
    session.keys("e")
    soft = session.sync()
    brightest = max(soft.region(0, BAND_H, soft.w, soft.h))
    check(brightest < 250, "the soft look reaches %d" % brightest)
    check(soft.mesh_pixels() == standard.mesh_pixels(), "the soft look does not light the same pixels")
    session.keys("e")
    check(session.sync() == standard, "'e' twice does not return to the standard look")
    check(standard != pic0, "the drag did not turn the torus")
    session.keys("Escape")
    check(session.wait_exit() == 0, "exit")


CASES = {
    "wheel": case_wheel,
    "undo": case_undo,
    "history": case_history,
    "help_pages": case_help_pages,
    "stop": case_stop,
    "line_edges": case_line_edges,
    "lighting": case_lighting,
    "long_pass": case_long_pass,
}


if __name__ == "__main__":
    sys.exit(wt.main_with_batch(CASES, "torvane-comfort-"))
