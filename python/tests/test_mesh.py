"""torvane's Python module against torvane-batch: the same operations give the
same files, metrics and errors; arrays in the file's order; errors as exceptions."""
import json
import os
import subprocess
import threading

import numpy as np
import pytest

import torvane

BATCH = os.environ["TORVANE_BATCH"]
EXAMPLES = os.environ["TORVANE_EXAMPLES"]
CUBE = os.path.join(EXAMPLES, "cube.ply")
TORUS = os.path.join(EXAMPLES, "torus.ply")


def batch(*args):
    run = subprocess.run([BATCH, *args], capture_output=True, check=True)
    return run.stdout.decode()


def read(path):
    with open(path, "rb") as f:
        return f.read()


SAME_BITS = [
    ("median", CUBE, ["--median", "3"], lambda m: m.median(3), {}),
    ("noise_weighted_obj", TORUS, ["--noise", "0.02", "--weighted", "2"], lambda m: m.noise(0.02).weighted(2), {}),
    ("gauss_laplacian", CUBE, ["--noise-gauss", "0.3", "--laplacian", "3", "--lambda", "0.2"],
     lambda m: m.gauss_noise(0.3).laplacian(3, lam=0.2), {}),
    ("gauss_seeded_random_taubin", TORUS,
     ["--noise-gauss", "0.2", "--noise-dir", "random", "--impulsive", "0.25", "--seed", "11", "--taubin", "2"],
     lambda m: m.gauss_noise(0.2, direction="random", impulsive=0.25, seed=11).taubin(2), {}),
    ("noise_edge_mean_bilateral_ascii", CUBE,
     ["--noise-edge", "0.4", "--mean", "1", "--bilateral", "1", "--sigma-s", "0.3", "--ascii"],
     lambda m: m.noise_edge(0.4).mean(1).bilateral(1, sigma_s=0.3), {"ascii": True}),
    ("flip_normalise_unit_sphere", CUBE, ["--noise", "0.04", "--flip", "--normalise", "--unit-sphere"],
     lambda m: m.noise(0.04).flip().normalise(), {"unit_sphere": True}),
]


@pytest.mark.parametrize("name,mesh_path,options,apply,save", SAME_BITS, ids=[c[0] for c in SAME_BITS])
def test_saved_file_and_metrics_equal_the_batch(tmp_path, name, mesh_path, options, apply, save):
    ext = ".obj" if name.endswith("_obj") else ".ply"
    batch_out, lib_out = str(tmp_path / ("batch" + ext)), str(tmp_path / ("lib" + ext))
    text = batch(mesh_path, "-q", *options, "-o", batch_out, "--metrics=json", "--ground-truth", mesh_path)

    mesh = torvane.Mesh.load(mesh_path)
    assert apply(mesh) is mesh, "operations chain on the same mesh"
    mesh.save(lib_out, **save)
    mesh.set_ground_truth(mesh_path)
    assert read(lib_out) == read(batch_out)
    expected = json.loads(text)
    assert mesh.metrics() == expected
    assert set(mesh.metrics()["ground_truth"]) == set(expected["ground_truth"])


def test_errors_are_the_batchs_errors_file(tmp_path):
    csv = tmp_path / "errors.csv"
    batch(TORUS, "-q", "--noise-gauss", "0.3", "--median", "2", "--ground-truth", TORUS, "--errors", str(csv))
    rows = [line.split(",") for line in csv.read_text().splitlines()[1:]]
    faces = np.array([float(v) for e, _, v in rows if e == "face"])
    points = np.array([float(v) for e, _, v in rows if e == "point"])

    mesh = torvane.Mesh.load(TORUS)
    with pytest.raises(torvane.Error, match="SetGroundTruth first"):
        mesh.errors()
    mesh.gauss_noise(0.3).median(2)
    mesh.set_ground_truth(TORUS)
    face_err, point_err = mesh.errors()
    assert face_err.shape == (mesh.face_count,) and point_err.shape == (mesh.point_count,)
    np.testing.assert_array_equal(face_err, faces)
    np.testing.assert_array_equal(point_err, points)


def test_points_are_a_view_of_the_working_copy_in_file_order():
    mesh = torvane.Mesh.load(CUBE)
    points, normals = mesh.points, mesh.normals
    assert points.shape == (mesh.point_count, 3) and points.dtype == np.float32
    assert normals.shape == points.shape and normals.dtype == np.float32
    assert not points.flags.writeable
    before = points.copy()
    mesh.median(1)
    assert not np.array_equal(points, before), "the view follows the working copy"
    # In the unit sphere, the input's units one map away, in the file's order.
    assert np.linalg.norm(before, axis=1).max() == pytest.approx(1.0, abs=1e-3)
    np.testing.assert_allclose(np.linalg.norm(normals, axis=1), 1.0, atol=1e-5)
    after = points.copy()
    del mesh
    np.testing.assert_array_equal(points, after)  # the view keeps its mesh alive


def test_from_arrays_is_the_same_mesh_as_its_file(tmp_path):
    # A quad and a triangle: mixed polygons come back as one array per face.
    off = tmp_path / "house.off"
    off.write_text("OFF\n5 2 0\n0 0 0\n2 0 0\n2 2 0\n0 2 0\n1 3 0.5\n4 0 1 2 3\n3 3 2 4\n")
    pts = np.array([[0, 0, 0], [2, 0, 0], [2, 2, 0], [0, 2, 0], [1, 3, 0.5]], dtype=np.float64)
    a = torvane.Mesh.from_arrays(pts, [[0, 1, 2, 3], [3, 2, 4]])
    b = torvane.Mesh.load(str(off))
    assert [list(f) for f in a.faces] == [list(f) for f in b.faces]
    assert [len(f) for f in a.faces] == [4, 3]
    np.testing.assert_array_equal(a.points, b.points)
    np.testing.assert_allclose(a.points_in_input_units(), pts, atol=1e-6)
    a.noise(0.1).laplacian(2).save(str(tmp_path / "a.ply"))
    b.noise(0.1).laplacian(2).save(str(tmp_path / "b.ply"))
    assert read(tmp_path / "a.ply") == read(tmp_path / "b.ply")

    # Triangles as an (M, 3) array give an (M, 3) array back.
    tet = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], dtype=np.float32)
    tris = np.array([[0, 2, 1], [0, 1, 3], [1, 2, 3], [0, 3, 2]])
    t = torvane.Mesh.from_arrays(tet, tris)
    assert t.faces.shape == (4, 3) and t.faces.dtype == np.uint32


def test_set_points_writes_back():
    mesh = torvane.Mesh.load(CUBE)
    clean = mesh.points.copy()
    mesh.noise(0.05)
    assert mesh.metrics()["displacement_rms"] > 0
    mesh.set_points(clean)
    m = mesh.metrics()
    assert m["displacement_rms"] == 0 and m["normal_angle_max_deg"] == 0
    with pytest.raises(torvane.Error, match="points must be an"):
        mesh.set_points(clean[:-1])


@pytest.mark.parametrize("call,message", [
    (lambda d: torvane.Mesh.load(os.path.join(d, "missing.obj")), "No such file or directory"),
    (lambda d: torvane.Mesh.load(write(d, "bad.obj", "v 0 0 0\nv 1 0\n")),
     r'\(ReadOBJ\) .*bad.obj line 2 : expected 3 numbers after "v", found 2'),
    (lambda d: torvane.Mesh.load(write(d, "bad.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float w\n")),
     r"\(ReadPly\) : invalid PLY header \(ScanPlyHeader ERROR"),
    (lambda d: torvane.Mesh.from_arrays(np.zeros((3, 3)), [[0, 1, 5]]), "corner 5 is not below the point count 3"),
    (lambda d: torvane.Mesh.from_arrays(np.zeros((3, 2)), [[0, 1, 2]]), r"points must be an \(N, 3\) array"),
    (lambda d: torvane.Mesh.load(CUBE).taubin(1, mu=0.5), "mu 0.5 is not from -1 to 0"),
    (lambda d: torvane.Mesh.load(CUBE).gauss_noise(0.3, direction="up"), "'up' is not 'normal' or 'random'"),
])
def test_failures_raise_the_programs_message(tmp_path, call, message):
    with pytest.raises(torvane.Error, match=message) as caught:
        call(str(tmp_path))
    assert isinstance(caught.value, RuntimeError)


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def test_two_meshes_on_two_threads_give_the_sequential_bits(tmp_path):
    def run(path, out):
        torvane.Mesh.load(path).gauss_noise(0.3).median(4).bilateral(2).save(out)

    jobs = [(CUBE, "cube"), (TORUS, "torus")]
    for path, name in jobs:
        run(path, str(tmp_path / (name + "_seq.ply")))
    threads = [threading.Thread(target=run, args=(path, str(tmp_path / (name + "_par.ply")))) for path, name in jobs]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for _, name in jobs:
        assert read(tmp_path / (name + "_seq.ply")) == read(tmp_path / (name + "_par.ply"))


def test_each_mesh_has_its_own_generators():
    a, b = torvane.Mesh.load(CUBE), torvane.Mesh.load(CUBE)
    a.noise(0.02).gauss_noise(0.3)
    b.noise(0.02).gauss_noise(0.3)
    np.testing.assert_array_equal(a.points, b.points)
    c = a.copy()
    a.gauss_noise(0.1)
    c.gauss_noise(0.1)
    np.testing.assert_array_equal(a.points, c.points)


def test_version_is_the_programs():
    assert batch("--version") == "torvane-batch " + torvane.__version__ + "\n"
