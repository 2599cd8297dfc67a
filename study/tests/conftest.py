"""Shared fixtures: the built programs, and small clean meshes with noisy copies
made by torvane-batch itself."""

import csv
import math
import os
import subprocess
import sys

import pytest

STUDY = os.environ.get("TORVANE_STUDY", "")
BATCH = os.environ.get("TORVANE_BATCH", "")
# The package under test is the build tree's copy beside the launcher.
if STUDY:
    sys.path.insert(0, os.path.dirname(STUDY))


def grid_cube_obj(n):
    """A closed cube of side 2 with n x n quads a side, as triangles: sharp edges, flat sides."""
    index, points, faces = {}, [], []

    def point(p):
        key = tuple(round(c, 9) for c in p)
        if key not in index:
            index[key] = len(points) + 1
            points.append(key)
        return index[key]

    for axis in range(3):
        for sign in (-1.0, 1.0):
            u, v = (axis + 1) % 3, (axis + 2) % 3
            for i in range(n):
                for j in range(n):
                    corners = []
                    for di, dj in ((0, 0), (1, 0), (1, 1), (0, 1)):
                        p = [0.0, 0.0, 0.0]
                        p[axis] = sign
                        p[u] = -1.0 + 2.0 * (i + di) / n
                        p[v] = -1.0 + 2.0 * (j + dj) / n
                        corners.append(point(p))
                    if sign < 0:
                        corners.reverse()
                    faces += [(corners[0], corners[1], corners[2]), (corners[0], corners[2], corners[3])]
    return _obj(points, faces)


def torus_obj(rings, sides, big=1.0, small=0.4):
    points, faces = [], []
    for i in range(rings):
        a = 2.0 * math.pi * i / rings
        for j in range(sides):
            b = 2.0 * math.pi * j / sides
            r = big + small * math.cos(b)
            points.append((r * math.cos(a), r * math.sin(a), small * math.sin(b)))
    for i in range(rings):
        for j in range(sides):
            p = lambda di, dj: ((i + di) % rings) * sides + (j + dj) % sides + 1  # noqa: E731
            faces += [(p(0, 0), p(1, 0), p(1, 1)), (p(0, 0), p(1, 1), p(0, 1))]
    return _obj(points, faces)


def _obj(points, faces):
    return "".join("v %.9g %.9g %.9g\n" % p for p in points) + "".join("f %d %d %d\n" % f for f in faces)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    return path


def make_noisy(clean, noisy, level, seed):
    """A noisy copy of clean written by torvane-batch, as a data set holds one."""
    subprocess.run([BATCH, clean, "--quiet", "--noise-gauss", str(level), "--seed", str(seed), "-o", noisy],
                   check=True)
    return noisy


def run_study(*args, check=True):
    done = subprocess.run(["/usr/bin/python3", STUDY] + [str(a) for a in args], capture_output=True, text=True)
    if check and done.returncode != 0:
        raise AssertionError("torvane-study %s: status %d\n%s" % (" ".join(map(str, args)), done.returncode,
                                                                 done.stderr))
    return done


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def without_seconds(rows):
    return [{k: v for k, v in r.items() if k != "seconds"} for r in rows]


@pytest.fixture(scope="session")
def programs():
    if not (STUDY and BATCH and os.path.exists(STUDY) and os.path.exists(BATCH)):
        pytest.fail("TORVANE_STUDY and TORVANE_BATCH must name the built programs (ctest sets them)")
    return STUDY, BATCH


@pytest.fixture(scope="session")
def dataset(tmp_path_factory, programs):
    """Two small pairs in the data sets' naming: cube_n0.3 beside cube, and
    torus/Noisy.obj with torus/Original.obj."""
    root = tmp_path_factory.mktemp("data")
    cube = write(str(root / "cube.obj"), grid_cube_obj(6))
    make_noisy(cube, str(root / "cube_n0.3.obj"), 0.3, 7)
    torus = write(str(root / "torus" / "Original.obj"), torus_obj(16, 8))
    make_noisy(torus, str(root / "torus" / "Noisy.obj"), 0.3, 9)
    return root
