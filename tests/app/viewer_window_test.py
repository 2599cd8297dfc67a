#!/usr/bin/env python3
"""Drives the real torvane program in a private X server.

Each case starts its own Xvfb (the server picks a free display through
-displayfd, so cases run in parallel), runs the viewer on small meshes, sends
keys, special keys, drags and menu choices with xdotool, and checks what the
program writes and what the window shows. Pictures are judged by properties
(lit or black regions, text present, change or no change), never by exact
pixels against a stored image; software rendering is deterministic, so two
pictures of the same state compare equal.

usage: viewer_window_test.py --exe PATH --golden DIR CASE
"""

import argparse
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

TITLE = b"Mesh Median Filter for Smoothing 3D Polygonal Surface - Vostrel & Aldemin"
SCREEN_W, SCREEN_H = 1024, 768
WIN_X, WIN_Y, WIN_W, WIN_H = 100, 100, 800, 600
LINE = 13  # pixels per text line
MARKER = b"touche 'z' non utilis\xe9e\n"
USAGE = b"Erreur d'utilisation\nprogramme.exe <fichier *.ply>\n"

GOLDEN_START = "octahedron.out"  # the whole start-up report on OCTAHEDRON below


def golden_help(golden_dir):
    """The console help as the golden start-up report ends with it: an empty
    line, "AIDE", nineteen lines, an empty line."""
    with open(os.path.join(golden_dir, GOLDEN_START), "rb") as f:
        golden = f.read()
    help_text = golden[golden.rindex(b"\nAIDE\n"):]
    check(help_text.count(b"\n") == 22 and help_text.endswith(b"\n\n"),
          "the golden report does not end with the console help")
    return help_text


HELP = None  # set from the golden report in main()

# Menu positions (top to bottom) of the entries used here, found by their
# labels in what "torvane --menu" lists (main() sets them): the viewer's six
# first, in their order, and Quitter last.
MENU_LABELS = {
    "MENU_MEDIAN_20": b"Median Filter 20 it\xe9rations",
    "MENU_WEIGHT_20": b"Median Filter Weight 20 it\xe9rations",
    "MENU_LAPLACIAN_20": b"Laplacian Filter 20 it\xe9rations",
    "MENU_MEDIAN_200": b"Median Filter 200 it\xe9rations",
    "MENU_WEIGHT_200": b"Median Filter Weight 200 it\xe9rations",
    "MENU_LAPLACIAN_200": b"Laplacian Filter 200 it\xe9rations",
    "MENU_MEAN_20": b"Mean Filter 20 it\xe9rations",
    "MENU_QUIT": b"Quitter",
}
MENU_MEDIAN_20 = MENU_WEIGHT_20 = MENU_LAPLACIAN_20 = None
MENU_MEDIAN_200 = MENU_WEIGHT_200 = MENU_LAPLACIAN_200 = None
MENU_MEAN_20 = MENU_QUIT = MENU_ENTRIES = None


def load_menu(exe):
    r = subprocess.run([exe, "--menu"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=WAIT)
    check(r.returncode == 0 and r.stderr == b"", "--menu: status %d, %r" % (r.returncode, r.stderr))
    labels = r.stdout.split(b"\n")[:-1]
    positions = {}
    for name, label in MENU_LABELS.items():
        check(label in labels, "no menu entry %r in %r" % (label, labels))
        positions[name] = labels.index(label)
    check([positions[n] for n in ("MENU_MEDIAN_20", "MENU_WEIGHT_20", "MENU_LAPLACIAN_20", "MENU_MEDIAN_200",
                                  "MENU_WEIGHT_200", "MENU_LAPLACIAN_200")] == list(range(6)),
          "the viewer's six entries are not first, in their order: %r" % labels)
    check(positions["MENU_QUIT"] == len(labels) - 1, "Quitter is not last: %r" % labels)
    globals().update(positions)
    globals()["MENU_ENTRIES"] = len(labels)


# The keys of the operations beyond the console help: Gaussian noise and the
# mean, Taubin and bilateral filters. torvane --help lists them after the
# help, under a heading.
NEW_KEYS = ("g", "m", "t", "n")
OTHER_HEADING = b"AUTRES OP\xc9RATIONS\n"
NEW_KEY_LINES = (b"'g' : bruit gaussien, sigma = 0.3 x longueur moyenne des ar\xeates\n",
                 b"'m' : filtrer le model 'MEAN'\n",
                 b"'t' : filtrer le model 'TAUBIN'\n",
                 b"'n' : filtrer le model 'BILATERAL'\n")

# The viewer's own keys beyond the console help, under their heading.
OTHER_KEYS_HEADING = b"AUTRES TOUCHES\n"
OTHER_KEY_LINES = (b"'u' : annuler la derni\xe8re op\xe9ration\n",
                   b"'x' : arr\xeater le calcul en cours (les passes faites restent)\n",
                   b"'e' : \xe9clairage sans saturation/standard\n",
                   b"'molette' : zoomer/d\xe9zoomer par petits pas\n")

WAIT = float(os.environ.get("TORVANE_TEST_WAIT", "60"))  # bound of every wait, seconds


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def deadline_loop(what, timeout=WAIT, step=0.05):
    """Yields until the caller breaks; fails after timeout seconds."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        yield
        time.sleep(step)
    raise Failure("timed out waiting for " + what)


# ---------------------------------------------------------------- fixtures

def cube_mesh(n):
    """Closed cube [-1,1]^3 welded along its edges, n by n cells per side,
    wound counter-clockwise seen from outside."""
    index = {}
    points = []
    tris = []

    def vid(p):
        if p not in index:
            index[p] = len(points)
            points.append(p)
        return index[p]

    for axis in range(3):
        for side in (0, n):
            u_axis, v_axis = (axis + 1) % 3, (axis + 2) % 3
            for i in range(n):
                for j in range(n):
                    quad = []
                    for (du, dv) in ((0, 0), (1, 0), (1, 1), (0, 1)):
                        g = [0, 0, 0]
                        g[axis] = side
                        g[u_axis] = i + du
                        g[v_axis] = j + dv
                        quad.append(vid(tuple(g)))
                    # (u, v, axis) is right-handed: u x v points along +axis.
                    if side == 0:
                        quad.reverse()
                    tris.append((quad[0], quad[1], quad[2]))
                    tris.append((quad[0], quad[2], quad[3]))
    coords = [tuple(-1.0 + 2.0 * c / n for c in p) for p in points]
    return coords, tris


def write_ascii_ply(path, coords, faces):
    """Faces of any number of corners."""
    with open(path, "w", newline="\n") as f:
        f.write("ply\nformat ascii 1.0\n")
        f.write("element vertex %d\nproperty float x\nproperty float y\nproperty float z\n" % len(coords))
        f.write("element face %d\nproperty list uchar uint vertex_indices\nend_header\n" % len(faces))
        for p in coords:
            f.write("%g %g %g\n" % p)
        for face in faces:
            f.write("%d %s\n" % (len(face), " ".join(str(v) for v in face)))


def write_obj(path, coords, faces):
    with open(path, "w", newline="\n") as f:
        f.write("# a cube\no cube\n")
        for p in coords:
            f.write("v %g %g %g\n" % p)
        f.write("vt 0 0\ng sides\n")
        for face in faces:
            f.write("f %s\n" % " ".join("%d/1" % (v + 1) for v in face))


def write_off(path, coords, faces):
    with open(path, "w", newline="\n") as f:
        f.write("OFF\n# a cube\n%d %d 0\n" % (len(coords), len(faces)))
        for p in coords:
            f.write("%g %g %g\n" % p)
        for face in faces:
            f.write("%d %s\n" % (len(face), " ".join(str(v) for v in face)))


def write_binary_ply(path, coords, tris):
    with open(path, "wb") as f:
        f.write(b"ply\nformat binary_little_endian 1.0\n")
        f.write(b"element vertex %d\nproperty float x\nproperty float y\nproperty float z\n" % len(coords))
        f.write(b"element face %d\nproperty list uchar uint vertex_indices\nend_header\n" % len(tris))
        f.write(b"".join(struct.pack("<3f", *p) for p in coords))
        f.write(b"".join(struct.pack("<B3I", 3, *t) for t in tris))


# A regular octahedron, small enough that its whole console report is golden.
OCTAHEDRON = """ply
format ascii 1.0
comment the golden console report of the viewer is made from this file
element vertex 6
property float x
property float y
property float z
element face 8
property list uchar uint vertex_indices
end_header
1 0 0
-1 0 0
0 1 0
0 -1 0
0 0 1
0 0 -1
3 0 2 4
3 2 1 4
3 1 3 4
3 3 0 4
3 2 0 5
3 1 2 5
3 3 1 5
3 0 3 5
"""


# ---------------------------------------------------------------- pictures

class Picture:
    """The viewer window's pixels as RGB bytes, origin at the top left."""

    def __init__(self, width, height, rgb):
        self.w, self.h, self.rgb = width, height, rgb

    def __eq__(self, other):
        return self.rgb == other.rgb

    def count(self, x0, y0, x1, y1, pred):
        n = 0
        for y in range(max(0, y0), min(self.h, y1)):
            row = self.rgb[3 * (y * self.w + x0):3 * (y * self.w + x1)]
            for i in range(0, len(row), 3):
                if pred(row[i], row[i + 1], row[i + 2]):
                    n += 1
        return n

    def white(self, x0, y0, x1, y1):
        return self.count(x0, y0, x1, y1, lambda r, g, b: r == 255 and g == 255 and b == 255)

    def lit(self, x0, y0, x1, y1, level=8):
        return self.count(x0, y0, x1, y1, lambda r, g, b: max(r, g, b) > level)

    def text_line(self, k):
        """White pixels of text line k (1-based), in its 13-pixel band at the left."""
        return self.white(0, LINE * k - 11, 8 * 64, LINE * k + 2)

    def text_right_edge(self, k):
        """One past the rightmost white column of text line k, or 0."""
        for x in range(8 * 64 - 1, -1, -1):
            if self.white(x, LINE * k - 11, x + 1, LINE * k + 2):
                return x + 1
        return 0

    def mesh_pixels(self):
        """Lit pixels below the tallest help overlay."""
        return self.lit(0, 240, self.w, self.h)

    def region(self, x0, y0, x1, y1):
        rows = [self.rgb[3 * (y * self.w + x0):3 * (y * self.w + x1)] for y in range(y0, y1)]
        return b"".join(rows)


# ---------------------------------------------------------------- session

class Session:
    """One private X server and, at most, one viewer process on it."""

    def __init__(self, args, workdir):
        self.args = args
        self.workdir = workdir
        self.xvfb = None
        self.viewer = None
        self.out = bytearray()
        self.err = bytearray()
        self.display = None
        self.window = None
        self.markers = 0
        self._start_x()

    # --- the X server
    def _start_x(self):
        rfd, wfd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(wfd), "-screen", "0", "%dx%dx24" % (SCREEN_W, SCREEN_H), "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        os.close(wfd)
        number = b""
        end = time.monotonic() + WAIT
        while not number.endswith(b"\n"):
            left = end - time.monotonic()
            ready, _, _ = select.select([rfd], [], [], max(0.0, left))
            chunk = os.read(rfd, 64) if ready else b""
            if not chunk:
                os.close(rfd)
                raise Failure("Xvfb did not report a display")
            number += chunk
        os.close(rfd)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("XAUTHORITY", None)

    def xdotool(self, *words):
        r = subprocess.run(["xdotool"] + [str(w) for w in words], env=self.env,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=WAIT)
        return r

    # --- the viewer
    def viewer_env(self):
        env = dict(self.env)
        # In a sanitizer build: Mesa's driver keeps allocations until exit and
        # is unloaded before the leak check runs, so its leaks cannot be told
        # apart by a suppression. Leak checking is off for the viewer process
        # alone; every other AddressSanitizer and UBSan check stays on.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""),
                                                      "detect_leaks=0"]))
        env.setdefault("LIBGL_ALWAYS_SOFTWARE", "1")
        return env

    def start(self, *argv):
        self.out, self.err = bytearray(), bytearray()
        self.markers = 0
        self.viewer = subprocess.Popen([self.args.exe] + list(argv), cwd=self.workdir,
                                       env=self.viewer_env(), stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, start_new_session=True)
        self.pumps = []
        for stream, sink in ((self.viewer.stdout, self.out), (self.viewer.stderr, self.err)):
            t = threading.Thread(target=self._pump, args=(stream, sink), daemon=True)
            t.start()
            self.pumps.append(t)

    @staticmethod
    def _pump(stream, sink):
        while True:
            chunk = stream.read1(65536)
            if not chunk:
                return
            sink.extend(chunk)

    def wait_exit(self):
        try:
            rc = self.viewer.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("the viewer did not exit")
        # The pumps end when the pipes close: then all the output is in.
        for t in self.pumps:
            t.join(timeout=WAIT)
            check(not t.is_alive(), "the viewer's output did not close")
        return rc

    def open_window(self, *argv):
        """Starts the viewer with argv (the file last) and waits for its first frame."""
        self.start(*argv)
        for _ in deadline_loop("the viewer's window"):
            check(self.viewer.poll() is None, "the viewer ended early: %r" % bytes(self.err))
            r = self.xdotool("search", "--name", "^" + TITLE.decode() + "$")
            if r.returncode == 0 and r.stdout.split():
                self.window = r.stdout.split()[0].decode()
                break
        for _ in deadline_loop("the first frame"):
            pic = self.shot()
            if pic.text_line(1) > 0:
                break
        # Keyboard focus follows the pointer (there is no window manager).
        self.xdotool("mousemove", WIN_X + WIN_W - 20, WIN_Y + WIN_H - 20)
        return self.stable()

    def title(self):
        r = self.xdotool("getwindowname", self.window)
        return r.stdout.rstrip(b"\n")

    def shot(self):
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, stdout=subprocess.PIPE,
                             timeout=WAIT, check=True).stdout
        rgb = subprocess.run(["convert", "xwd:-", "-depth", "8", "rgb:-"], input=xwd,
                             stdout=subprocess.PIPE, timeout=WAIT, check=True).stdout
        w, h = SCREEN_W, SCREEN_H
        check(len(rgb) == 3 * w * h, "screenshot of %d bytes" % len(rgb))
        rows = [rgb[3 * ((WIN_Y + y) * w + WIN_X):3 * ((WIN_Y + y) * w + WIN_X + WIN_W)]
                for y in range(WIN_H)]
        return Picture(WIN_W, WIN_H, b"".join(rows))

    def stable(self):
        """The picture once two successive frames agree."""
        last = self.shot()
        for _ in deadline_loop("a stable picture"):
            pic = self.shot()
            if pic == last:
                return pic
            last = pic

    def keys(self, *names):
        check(self.viewer.poll() is None, "the viewer ended early")
        self.xdotool("key", "--delay", "5", *names)

    def sync(self):
        """Waits until every event sent so far is handled, then for a stable
        frame: an unassigned key is answered on standard output in order."""
        self.keys("z")
        self.markers += 1
        for _ in deadline_loop("the viewer to handle its input"):
            check(self.viewer.poll() is None, "the viewer ended early")
            if self.out.count(MARKER) >= self.markers:
                break
        return self.stable()

    def sync_after_run(self):
        """sync() after a menu entry: keys are ignored while its run is
        pending, so the marker key is sent again until one is answered."""
        check(self.viewer.poll() is None, "the viewer ended early")
        mark = len(self.out)
        for _ in deadline_loop("the menu run to end"):
            self.xdotool("key", "z")
            answered = False
            for _ in range(20):
                if MARKER in self.out[mark:]:
                    answered = True
                    break
                time.sleep(0.05)
            if answered:
                break
        self.markers = self.out.count(MARKER)
        return self.stable()

    def output_since(self, mark):
        return bytes(self.out[mark:])

    def drag(self, x0, y0, x1, y1, steps=4):
        self.xdotool("mousemove", WIN_X + x0, WIN_Y + y0)
        self.xdotool("mousedown", 1)
        for s in range(1, steps + 1):
            self.xdotool("mousemove", WIN_X + x0 + (x1 - x0) * s // steps,
                         WIN_Y + y0 + (y1 - y0) * s // steps)
        self.xdotool("mouseup", 1)

    def menu(self, position):
        """Opens the right-button menu in the window and clicks an entry.
        Opened near the window's top, so that a long menu fits on the screen
        where it was asked for."""
        x, y = WIN_X + 40, WIN_Y + 20
        self.xdotool("mousemove", x, y)
        self.xdotool("click", 3)
        geometry = None
        for _ in deadline_loop("the menu to open"):
            r = self.xdotool("search", "--onlyvisible", "--name", "")
            for wid in r.stdout.decode().split():
                if wid == self.window:
                    continue
                g = self.xdotool("getwindowgeometry", "--shell", wid).stdout.decode()
                vals = dict(line.split("=", 1) for line in g.split() if "=" in line)
                if int(vals.get("X", -1)) == x and int(vals.get("Y", -1)) == y:
                    geometry = (int(vals["WIDTH"]), int(vals["HEIGHT"]))
                    break
            if geometry:
                break
        w, h = geometry
        target_y = y + h * (2 * position + 1) // (2 * MENU_ENTRIES)
        self.xdotool("mousemove", x + w // 2, target_y + 1)
        self.xdotool("mousemove", x + w // 2, target_y)
        self.xdotool("click", 1)
        # Back over the window, clear of the menu, for the keyboard focus.
        self.xdotool("mousemove", WIN_X + WIN_W - 20, WIN_Y + WIN_H - 20)

    def close(self):
        for p in (self.viewer, self.xvfb):
            if p is not None and p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    pass


# ---------------------------------------------------------------- checks

def expect_mesh_picture(pic, what):
    """Lit mesh in the middle on black, four status lines, no help."""
    centre = pic.lit(WIN_W // 2 - 60, WIN_H // 2 - 60, WIN_W // 2 + 60, WIN_H // 2 + 60)
    check(centre > 0.9 * 120 * 120, what + ": the middle is not lit (%d)" % centre)
    for (x0, y0, x1, y1) in ((0, WIN_H - 60, WIN_W, WIN_H), (0, 240, 80, WIN_H),
                             (WIN_W - 80, 0, WIN_W, WIN_H)):
        check(pic.lit(x0, y0, x1, y1) == 0, what + ": the border is not black")
    for k in (1, 2, 3, 4):
        check(pic.text_line(k) > 30, what + ": status line %d is missing" % k)


def expect_help_overlay(pic, on, what):
    lines = [pic.text_line(k) for k in range(5, 19)]
    if on:
        check(all(n > 10 for n in lines), what + ": help lines missing: %r" % lines)
    else:
        check(pic.white(0, LINE * 4 + 3, 80, LINE * 18 + 3) == 0, what + ": help lines shown")


def fixture_cube(session, n=6, binary=False, name=None):
    coords, tris = cube_mesh(n)
    path = os.path.join(session.workdir, name or ("cube%d.ply" % n))
    (write_binary_ply if binary else write_ascii_ply)(path, coords, tris)
    return os.path.basename(path)


# ---------------------------------------------------------------- cases

def case_usage(args, session):
    env = dict(os.environ)
    env.pop("DISPLAY", None)  # a window would fail to open without a server
    for argv in ([], ["a.ply", "b.ply"]):
        r = subprocess.run([args.exe] + argv, env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=WAIT)
        check(r.returncode == 2, "usage with %r: status %d" % (argv, r.returncode))
        check(r.stdout == USAGE, "usage with %r: %r" % (argv, r.stdout))
        check(r.stderr == b"", "usage with %r wrote to stderr: %r" % (argv, r.stderr))


def case_missing_file(args, session):
    session.start("no-such-file.ply")
    rc = session.wait_exit()
    check(rc == 1, "missing file: status %d" % rc)
    expected = (b"ReadPLY 2.0 beta\n"
                b"Machine format : little-endian\n"
                b"Input PLY file : no-such-file.ply\n")
    check(bytes(session.out) == expected, "missing file: stdout %r" % bytes(session.out))
    check(bytes(session.err) == b"Error: (ReadPly) Cannot open file : no-such-file.ply\n"
          b"torvane: cannot open no-such-file.ply: No such file or directory\n",
          "missing file: stderr %r" % bytes(session.err))
    # A folder gets the system's reason as well, after what the reader says.
    os.mkdir(os.path.join(session.workdir, "folder.ply"))
    session.start("folder.ply")
    rc = session.wait_exit()
    check(rc == 1, "folder: status %d" % rc)
    check(bytes(session.err).endswith(b"\ntorvane: cannot open folder.ply: Is a directory\n"),
          "folder: stderr %r" % bytes(session.err))


def case_formats(args, session):
    # The same cube as PLY, OBJ and OFF: the same mesh, so the same picture.
    coords, tris = cube_mesh(4)
    write_ascii_ply(os.path.join(session.workdir, "cube.ply"), coords, tris)
    write_obj(os.path.join(session.workdir, "cube.obj"), coords, tris)
    write_off(os.path.join(session.workdir, "cube.off"), coords, tris)
    pics = {}
    for name in ("cube.ply", "cube.obj", "cube.off"):
        pics[name] = session.open_window(name)
        check(session.err == b"", "%s: stderr %r" % (name, bytes(session.err)))
        expect_mesh_picture(pics[name], name)
        session.keys("Escape")
        check(session.wait_exit() == 0, "%s: Escape did not end the viewer" % name)
    # The first status line names the file; everything below it is the mesh.
    below = (0, LINE + 3, WIN_W, WIN_H)
    for name in ("cube.obj", "cube.off"):
        check(pics[name].region(*below) == pics["cube.ply"].region(*below),
              "%s is not drawn as the same cube in PLY" % name)


def case_start(args, session):
    path = os.path.join(session.workdir, "octahedron.ply")
    with open(path, "w", newline="\n") as f:
        f.write(OCTAHEDRON)
    pic = session.open_window("octahedron.ply")
    with open(os.path.join(args.golden, "octahedron.out"), "rb") as f:
        golden = f.read()
    check(bytes(session.out) == golden,
          "start-up report differs from the golden one:\n%r" % bytes(session.out))
    check(session.err == b"", "stderr: %r" % bytes(session.err))
    check(session.title() == TITLE, "window title %r" % session.title())
    expect_mesh_picture(pic, "start")
    expect_help_overlay(pic, False, "start")


def case_glut_option(args, session):
    # GLUT takes "-sync" as its own option: nothing is loaded, the window
    # shows the status lines of an empty mesh, and every command is harmless.
    pic = session.open_window("-sync")
    check(bytes(session.out) == HELP, "with nothing loaded: %r" % bytes(session.out))
    for k in (1, 2, 3, 4):
        check(pic.text_line(k) > 30, "status line %d is missing" % k)
    check(pic.lit(0, 60, WIN_W, WIN_H) == 0, "something is drawn with nothing loaded")
    mark = len(session.out)
    session.keys("b", "f", "w", "l", "i", "F4", "F5")
    session.menu(MENU_MEDIAN_20)
    after = session.sync_after_run()
    check(session.output_since(mark).replace(MARKER, b"") == b"", "commands on empty meshes printed %r" %
          session.output_since(mark))
    check(after == pic, "commands on empty meshes changed the picture")


def case_keys(args, session):
    pic0 = session.open_window(fixture_cube(session))
    expect_mesh_picture(pic0, "start")

    # 'h' prints the whole help on every press and steps the overlay: the
    # first page, the second, none.
    mark = len(session.out)
    session.keys("h")
    pic = session.sync()
    check(session.output_since(mark) == HELP + MARKER, "first 'h': %r" % session.output_since(mark))
    expect_help_overlay(pic, True, "after 'h'")
    # The accented letters are drawn: "'bas' : d\xe9zoomer" is 16 glyphs of
    # 8 pixels, and its last glyph, 'r', reaches into the last cell.
    right = pic.text_right_edge(16)
    check(8 * 15 < right <= 8 * 16, "help line 16 ends at x %d: a letter is missing" % right)
    first_page = pic
    for press in ("second", "third"):
        mark = len(session.out)
        session.keys("h")
        pic = session.sync()
        check(session.output_since(mark) == HELP + MARKER, "%s 'h': %r" % (press, session.output_since(mark)))
        if press == "second":
            check(pic.text_line(5) > 10 and pic != first_page, "'h' twice: no second page")
    expect_help_overlay(pic, False, "after 'h' three times")
    check(pic == pic0, "'h' three times does not return to the first picture")

    # Space switches line 2 only (both meshes are the same until noise).
    session.keys("space")
    pic = session.sync()
    check(pic.region(0, 14, WIN_W, 28) != pic0.region(0, 14, WIN_W, 28), "space: line 2 unchanged")
    check(pic.region(0, 0, WIN_W, 14) == pic0.region(0, 0, WIN_W, 14), "space: line 1 changed")
    session.keys("space")
    check(session.sync() == pic0, "space twice does not return")

    # '+' and '-' change the shown amplitude.
    session.keys("plus")
    pic = session.sync()
    check(pic.region(0, 27, WIN_W, 41) != pic0.region(0, 27, WIN_W, 41), "'+': line 3 unchanged")
    session.keys("minus")
    check(session.sync() == pic0, "'+' then '-' does not show the first amplitude")
    session.keys("minus")
    pic = session.sync()
    check(pic.region(0, 27, WIN_W, 41) != pic0.region(0, 27, WIN_W, 41), "'-': line 3 unchanged")
    session.keys("plus")
    check(session.sync() == pic0, "'-' then '+' does not return")

    # Unassigned keys and special keys: one message each, nothing else.
    mark = len(session.out)
    session.keys("q", "F6", "Left", "Prior", "B")
    pic = session.sync()
    expected = (b"touche 'q' non utilis\xe9e\n"
                b"touche sp\xe9ciale '6' non utilis\xe9e\n"
                b"touche sp\xe9ciale '100' non utilis\xe9e\n"
                b"touche sp\xe9ciale '104' non utilis\xe9e\n"
                # GLUT reports the Shift key itself as special key 112.
                b"touche sp\xe9ciale '112' non utilis\xe9e\n"
                b"touche 'B' non utilis\xe9e\n") + MARKER
    check(session.output_since(mark) == expected, "unassigned keys: %r" % session.output_since(mark))
    check(pic == pic0, "an unassigned key changed the picture")

    # F1, F2 and F3 change the picture and come back after 2, 2 and 3 presses.
    for key, cycle in (("F1", 2), ("F2", 2), ("F3", 3)):
        seen = []
        for _ in range(cycle - 1):
            session.keys(key)
            seen.append(session.sync())
        session.keys(key)
        back = session.sync()
        for i, p in enumerate(seen):
            check(p != pic0, "%s pressed %d times: no change" % (key, i + 1))
            check(p.text_line(1) > 30, "%s: status lines lost" % key)
        check(back == pic0, "%s pressed %d times does not return" % (key, cycle))

    # Up brings the model nearer (larger), Down takes it away (smaller).
    base = pic0.mesh_pixels()
    session.keys("Up")
    near = session.sync().mesh_pixels()
    session.keys("Down", "Down")
    far = session.sync().mesh_pixels()
    check(near > base * 1.3, "Up: %d lit pixels against %d" % (near, base))
    check(far < base * 0.8, "Down: %d lit pixels against %d" % (far, base))
    session.keys("Up")
    check(session.sync() == pic0, "Up and Down do not return")

    mark = len(session.out)
    session.keys("Escape")
    rc = session.wait_exit()
    check(rc == 0, "Escape: status %d, stderr %r" % (rc, bytes(session.err)))
    check(session.output_since(mark) == b"", "Escape printed %r" % session.output_since(mark))


def case_drag(args, session):
    pic0 = session.open_window(fixture_cube(session))
    session.drag(300, 300, 340, 300)
    pic1 = session.sync()
    check(pic1 != pic0, "a drag does not turn the model")
    check(pic1.text_line(1) > 30, "status lines lost after the drag")
    # Two drags far from where the first one ended, the second undoing the
    # other: no turn is left, since each press resets the drag position.
    session.drag(600, 500, 620, 520, steps=2)
    session.drag(620, 520, 600, 500, steps=2)
    check(session.sync() == pic1, "a drag starts with a jump")
    # Dragging back the first drag's way restores the first view.
    session.drag(340, 300, 300, 300)
    check(session.sync() == pic0, "dragging back does not restore the view")


def run_passes(session, path, prelude, key, counts, menu=None):
    """Pictures after prelude then, for each count in increasing order, that
    many presses of key in total; or after prelude and one menu entry."""
    session.open_window(path)
    session.keys(*prelude)
    session.sync()
    if menu is not None:
        session.menu(menu)
        pic = session.sync_after_run()
        session.keys("Escape")
        check(session.wait_exit() == 0, "exit after the menu")
        return pic
    pics, done = [], 0
    for c in counts:
        if c > done:
            session.xdotool("key", "--delay", "2", *([key] * (c - done)))
            done = c
        pics.append(session.sync())
    session.keys("Escape")
    check(session.wait_exit() == 0, "exit after the key presses")
    return pics


def case_menu_passes(args, session):
    # The picture after a menu entry is the picture after exactly its number of
    # key presses of the same filter, and not after one fewer or one more.
    path = fixture_cube(session, n=6)
    prelude = ("Up", "b", "b")  # larger on screen, and something to smooth
    for entry, key, passes, line in (
            (MENU_MEDIAN_20, "f", 20, b"Computing Median Filter (20 iterations)"),
            (MENU_WEIGHT_20, "w", 20, b"Computing Median Filter with Weight (20 iterations)"),
            (MENU_LAPLACIAN_200, "l", 200, b"Computing Laplacian Filter (200 iterations)")):
        menu_pic = run_passes(session, path, prelude, None, None, menu=entry)
        check(menu_pic.text_line(1) > 30, "status lines missing after the menu")
        fewer, exact, more = run_passes(session, path, prelude, key, (passes - 1, passes, passes + 1))
        check(fewer != exact and exact != more, "%s: one pass more or fewer shows no change" % line)
        check(menu_pic == exact, "%s: not the picture of %d passes" % (line.decode(), passes))
        check(menu_pic != fewer and menu_pic != more, "%s: pass count off by one" % line.decode())


def case_new_filters(args, session):
    # Each key of the new operations changes the picture and prints nothing;
    # a new menu entry runs to its end and shows the picture of as many
    # presses of its key.
    path = fixture_cube(session, n=6)
    pic = session.open_window(path)
    session.keys("b")
    pic = session.sync()
    mark = len(session.out)
    for key in NEW_KEYS:
        session.keys(key)
        after = session.sync()
        check(after != pic, "'%s' does not change the picture" % key)
        expect_mesh_picture(after, "after '%s'" % key)
        pic = after
    check(session.output_since(mark).replace(MARKER, b"") == b"",
          "the new keys printed %r" % session.output_since(mark))
    session.keys("Escape")
    check(session.wait_exit() == 0, "exit after the new keys")

    prelude = ("Up", "b", "b")
    menu_pic = run_passes(session, path, prelude, None, None, menu=MENU_MEAN_20)
    check(menu_pic.text_line(1) > 30, "status lines missing after the menu")
    fewer, exact = run_passes(session, path, prelude, "m", (19, 20))
    check(fewer != exact, "Mean Filter: one pass fewer shows no change")
    check(menu_pic == exact, "Mean Filter 20 it\xe9rations: not the picture of 20 presses of 'm'")


def is_progress_frame(pic, before):
    """A frame of a pending run: the mesh, and one line of text at the top
    left that is not status line 1; no status lines 2 to 4."""
    return (pic.mesh_pixels() > 0 and pic.text_line(1) > 30
            and pic.white(0, LINE + 3, 8 * 64, LINE * 4 + 3) == 0
            and pic.region(0, 0, WIN_W, 14) != before.region(0, 0, WIN_W, 14))


def wait_progress_frame(session, before, differing_from=None):
    for _ in deadline_loop("a progress frame"):
        pic = session.shot()
        if is_progress_frame(pic, before) and (
                differing_from is None or pic.region(0, 0, WIN_W, 14) != differing_from.region(0, 0, WIN_W, 14)):
            return pic


def case_menu_run(args, session):
    # 200 weighted passes over a larger mesh: the window shows the working
    # copy and a progress line that counts up, ignores other input, and
    # Escape ends the program between two passes.
    path = fixture_cube(session, n=60, binary=True)
    before = session.open_window(path)
    session.keys("b")
    before = session.sync()
    started = time.monotonic()
    mark = len(session.out)
    session.menu(MENU_WEIGHT_200)
    first = wait_progress_frame(session, before)
    later = wait_progress_frame(session, before, differing_from=first)
    check(later.mesh_pixels() > 0, "the progress frame does not show the mesh")
    # Ignored while the run is pending: an unassigned key prints nothing,
    # space does not switch the mesh, a zoom does not move it.
    session.keys("q", "space", "Up")
    after = session.sync_after_run()
    run_time = time.monotonic() - started
    check(session.output_since(mark).replace(MARKER, b"") == b"",
          "keys during the run printed %r" % session.output_since(mark))
    expect_mesh_picture(after, "after 200 weighted passes")
    check(after.region(0, 0, WIN_W, 3 * LINE + 3) == before.region(0, 0, WIN_W, 3 * LINE + 3),
          "a key during the run changed the status lines")
    check(after != before, "200 weighted passes changed nothing")

    # A second run, and Escape during it.
    session.menu(MENU_WEIGHT_200)
    wait_progress_frame(session, after)
    asked = time.monotonic()
    session.keys("Escape")
    rc = session.wait_exit()
    check(rc == 0, "Escape during a run: status %d, stderr %r" % (rc, bytes(session.err)))
    quit_time = time.monotonic() - asked
    check(quit_time < 0.5 * run_time,
          "Escape took %.2f s against %.2f s for a whole run: it waited for the run" % (quit_time, run_time))


def case_menu_quit(args, session):
    session.open_window(fixture_cube(session))
    session.menu(MENU_QUIT)
    rc = session.wait_exit()
    check(rc == 0, "Quitter: status %d, stderr %r" % (rc, bytes(session.err)))


def cpu_seconds(pid):
    """User and system time of the process and all its threads."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def case_idle(args, session):
    # At rest the viewer waits for events: over a few idle seconds it uses a
    # small fraction of one core; a key still shows its result at once.
    pic0 = session.open_window(fixture_cube(session, n=20))
    cpu0, wall0 = cpu_seconds(session.viewer.pid), time.monotonic()
    time.sleep(3.0)
    cpu1, wall1 = cpu_seconds(session.viewer.pid), time.monotonic()
    share = (cpu1 - cpu0) / (wall1 - wall0)
    check(share < 0.05, "idle viewer used %.0f%% of a core" % (100 * share))
    session.keys("F1")
    check(session.sync() != pic0, "F1 after a rest shows nothing new")


# Meshes drawn both ways, pixel for pixel.
def cylinder_mesh(sides, rings):
    """Closed cylinder around z: quad sides and two caps of `sides` corners."""
    import math
    coords = []
    for r in range(rings + 1):
        z = -1.0 + 2.0 * r / rings
        for k in range(sides):
            a = 2 * math.pi * k / sides
            coords.append((math.cos(a), math.sin(a), z))
    faces = []
    for r in range(rings):
        for k in range(sides):
            a, b = r * sides + k, r * sides + (k + 1) % sides
            faces.append((a, b, b + sides, a + sides))
    faces.append(tuple(reversed(range(sides))))
    faces.append(tuple(rings * sides + k for k in range(sides)))
    return coords, faces


def torus_mesh(rings, sides):
    """Closed torus around z, wound counter-clockwise seen from outside: dense
    enough, at rest, for most of its triangles to fall between pixel centres."""
    import math
    coords = []
    for r in range(rings):
        a = 2 * math.pi * r / rings
        for k in range(sides):
            b = 2 * math.pi * k / sides
            d = 1.0 + 0.35 * math.cos(b)
            coords.append((d * math.cos(a), d * math.sin(a), 0.35 * math.sin(b)))
    tris = []
    for r in range(rings):
        for k in range(sides):
            a, b = r * sides + k, r * sides + (k + 1) % sides
            c, d = (a + sides) % len(coords), (b + sides) % len(coords)
            tris.append((a, c, d))
            tris.append((a, d, b))
    return coords, tris


def quad_cube_mesh(n):
    """cube_mesh with each cell one quad: its triangles are the quad's fan."""
    coords, tris = cube_mesh(n)
    return coords, [(a[0], a[1], a[2], b[2]) for a, b in zip(tris[0::2], tris[1::2])]


def shuffled(coords, faces, seed):
    import random
    rng = random.Random(seed)
    order = list(range(len(coords)))
    rng.shuffle(order)
    new_index = {old: new for new, old in enumerate(order)}
    faces = [tuple(new_index[v] for v in f) for f in faces]
    rng.shuffle(faces)
    return [coords[old] for old in order], faces


def settled(session):
    """sync() twice: a frame of a dense mesh may still be drawing when the
    first marker is answered, and two shots of the old picture agree; the
    second marker is answered only after that frame."""
    session.sync()
    return session.sync()


def every_state(session):
    """Pictures in each normal mode, polygon mode and winding, after noise
    and a turn so that several sides show."""
    session.keys("b", "Up")
    session.drag(300, 300, 335, 320)
    pics = []
    for _flat in range(2):
        for _mode in range(3):
            for _winding in range(2):
                pics.append(settled(session))
                session.keys("F2")
            session.keys("F3")
        session.keys("F1")
    # Closer, until the near plane and then the eye cut into the mesh.
    for _step in range(2):
        session.keys("Up")
        pics.append(settled(session))
    session.keys("Escape")
    check(session.wait_exit() == 0, "exit after the pictures")
    return pics


def case_draw_paths(args, session):
    # The arrays the viewer draws from give the pixels of the immediate-mode
    # reference, in every mode, on triangles, quads and larger polygons.
    meshes = {
        "cube.ply": cube_mesh(6),
        "quads.ply": quad_cube_mesh(5),
        "cylinder.ply": cylinder_mesh(12, 4),
        # Large enough that its vertex normals are drawn from corners.
        "shuffled.ply": shuffled(*cube_mesh(30), seed=7),
        # Triangles below a pixel, of both layouts.
        "dense.ply": torus_mesh(400, 180),
        "dense_shuffled.ply": shuffled(*torus_mesh(300, 120), seed=5),
    }
    for name, (coords, faces) in meshes.items():
        if name.startswith("dense"):
            write_binary_ply(os.path.join(session.workdir, name), coords, faces)
        else:
            write_ascii_ply(os.path.join(session.workdir, name), coords, faces)
        session.open_window(name)
        arrays = every_state(session)
        session.open_window("--reference-draw", name)
        reference = every_state(session)
        for i, (a, r) in enumerate(zip(arrays, reference)):
            check(a.mesh_pixels() > 0 or i % 2 == 1, "%s state %d: nothing drawn" % (name, i))
            check(a == r, "%s state %d (flat %d, mode %d, winding %d, zoom %d): the arrays differ from the reference"
                  % (name, i, i // 6 % 2, i // 2 % 3, i % 2, i // 12))


def case_fans(args, session):
    # A quad mesh covers what the same cells split into the quads' fan
    # triangles cover, in both drawing paths; half the quads would not.
    write_ascii_ply(os.path.join(session.workdir, "quads.ply"), *quad_cube_mesh(5))
    write_ascii_ply(os.path.join(session.workdir, "tris.ply"), *cube_mesh(5))
    lit = {}
    for argv in (("quads.ply",), ("--reference-draw", "quads.ply"), ("tris.ply",)):
        session.open_window(*argv)
        session.drag(300, 300, 335, 320)
        session.keys("F1")  # face normals
        pic = session.sync()
        lit[argv] = pic.region(0, 240, WIN_W, WIN_H)
        session.keys("Escape")
        check(session.wait_exit() == 0, "exit")

    def mask(region):
        return bytes(1 if max(region[i:i + 3]) > 8 else 0 for i in range(0, len(region), 3))

    tris = mask(lit[("tris.ply",)])
    check(sum(tris) > 20000, "the triangle cube is hardly drawn")
    for argv in (("quads.ply",), ("--reference-draw", "quads.ply")):
        check(mask(lit[argv]) == tris, "%r: the quads do not cover what their triangles cover" % (argv,))


def run_to_terminal(args, argv, lang):
    """Runs the program with its standard output on a pseudo-terminal."""
    import pty
    import termios
    master, slave = pty.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST  # the bytes as written, no CR added
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    env = dict(os.environ, LC_ALL=lang)
    p = subprocess.Popen([args.exe] + argv, stdout=slave, stderr=subprocess.PIPE, env=env)
    os.close(slave)
    out = bytearray()
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: the program's end closed the terminal
            break
        if not chunk:
            break
        out.extend(chunk)
    os.close(master)
    return p.wait(timeout=WAIT), bytes(out)


def case_options(args, session):
    # --help, -h and --version answer and end with status 0; through a pipe
    # the texts are Latin-1 bytes whatever the locale, on a UTF-8 terminal
    # they are UTF-8, on another terminal Latin-1 again.
    # After the usage line and the console help, the other operations' keys,
    # then the viewer's other keys.
    r = subprocess.run([args.exe, "--help"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=WAIT)
    head = USAGE.split(b"\n")[1] + b"\n" + HELP
    check(r.stdout.startswith(head + OTHER_HEADING), "--help: %r" % r.stdout)
    others = r.stdout[len(head) + len(OTHER_HEADING):]
    check(others.count(OTHER_KEYS_HEADING) == 1, "--help, other keys: %r" % others)
    others, keys = others.split(OTHER_KEYS_HEADING)
    check(others.endswith(b"\n\n") and all(line in others for line in NEW_KEY_LINES),
          "--help, other operations: %r" % others)
    check(keys.endswith(b"\n\n") and all(line in keys for line in OTHER_KEY_LINES),
          "--help, other keys: %r" % keys)
    for line in others.split(b"\n")[:-2] + keys.split(b"\n")[:-2]:
        check(line.startswith(b"'") and b"' : " in line, "--help, other operations and keys: line %r" % line)
    help_out = r.stdout
    for argv, expected in ((["--help"], help_out), (["-h"], help_out)):
        for lang in ("C.UTF-8", "C"):
            r = subprocess.run([args.exe] + argv, env=dict(os.environ, LC_ALL=lang),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=WAIT)
            check(r.returncode == 0, "%r: status %d" % (argv, r.returncode))
            check(r.stdout == expected, "%r through a pipe (%s): %r" % (argv, lang, r.stdout))
            check(r.stderr == b"", "%r wrote to stderr: %r" % (argv, r.stderr))
    r = subprocess.run([args.exe, "--version"], stdout=subprocess.PIPE, timeout=WAIT)
    check(r.returncode == 0 and r.stdout.startswith(b"torvane ") and r.stdout.endswith(b"\n")
          and len(r.stdout.split(b"\n")) == 2, "--version: %r" % r.stdout)

    rc, out = run_to_terminal(args, ["--help"], "C.UTF-8")
    check(rc == 0, "--help on a terminal: status %d" % rc)
    check(out == help_out.decode("latin-1").encode("utf-8"), "--help on a UTF-8 terminal: %r" % out)
    check(b"d\xc3\xa9zoomer" in out, "no UTF-8 letter on a UTF-8 terminal")
    rc, out = run_to_terminal(args, ["--help"], "C")
    check(rc == 0 and out == help_out, "--help on a terminal without UTF-8: %r" % out)
    # A file argument is still a file, whatever its name looks like.
    r = subprocess.run([args.exe, "--helpme"], env=dict(os.environ, DISPLAY=session.display),
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=WAIT)
    check(r.returncode == 1 and b"Cannot open file : --helpme" in r.stderr, "--helpme: %r" % r.stderr)


CASES = {
    "usage": case_usage,
    "missing_file": case_missing_file,
    "formats": case_formats,
    "start": case_start,
    "glut_option": case_glut_option,
    "keys": case_keys,
    "drag": case_drag,
    "menu_passes": case_menu_passes,
    "menu_run": case_menu_run,
    "menu_quit": case_menu_quit,
    "new_filters": case_new_filters,
    "idle": case_idle,
    "draw_paths": case_draw_paths,
    "fans": case_fans,
    "options": case_options,
}


def run_case(case, exe, prefix):
    """Runs case(session) in a fresh viewer session; prints ok or FAIL."""
    for tool in ("Xvfb", "xdotool", "xwd", "convert"):
        if shutil.which(tool) is None:
            print("missing tool: " + tool)
            return 1
    name = case.__name__
    try:
        load_menu(exe)
    except Failure as e:
        print("FAIL %s: %s" % (name, e))
        return 1
    workdir = tempfile.mkdtemp(prefix=prefix)
    session = None
    try:
        session = Session(argparse.Namespace(exe=exe), workdir)
        case(session)
    except Failure as e:
        print("FAIL %s: %s" % (name, e))
        if session is not None:
            sys.stdout.write("viewer stderr: %r\n" % bytes(session.err))
        return 1
    finally:
        if session is not None:
            session.close()
        shutil.rmtree(workdir, ignore_errors=True)
    print("ok " + name)
    return 0


def main_with_batch(cases, prefix):
    """The main of a window test whose cases also run torvane-batch."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--batch", required=True)
    parser.add_argument("case", choices=sorted(cases))
    args = parser.parse_args()

    def case(session):
        cases[args.case](args, session)
    case.__name__ = args.case
    return run_case(case, args.exe, prefix)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--golden", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    global HELP
    HELP = golden_help(args.golden)

    def case(session):
        CASES[args.case](args, session)
    case.__name__ = args.case
    return run_case(case, args.exe, "torvane-window-")


if __name__ == "__main__":
    sys.exit(main())
