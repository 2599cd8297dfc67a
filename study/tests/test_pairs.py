"""The data sets' naming rules: which files pair up, and each pair's mesh name and noise level."""

import os

import pytest

from conftest import run_study

from torvane_study.pairs import find_inputs, split_level

# (files of the data set, expected pairs as (noisy, ground truth, mesh, noise)), in the order found.
NAMING = [
    ("generic Noisy/Original, folder label",
     ["Fandisk0.3/Noisy.obj", "Fandisk0.3/Original.obj"],
     [("Fandisk0.3/Noisy.obj", "Fandisk0.3/Original.obj", "Fandisk", "0.3")]),
    ("generic noisy/groundtruth, any extension",
     ["block/noisy.ply", "block/groundtruth.off"],
     [("block/noisy.ply", "block/groundtruth.off", "block", "")]),
    ("NAME_nK beside NAME, several levels",
     ["bunny.ply", "bunny_n1.ply", "bunny_n2.ply", "bunny_n0.5.obj"],
     [("bunny_n0.5.obj", "bunny.ply", "bunny", "0.5"), ("bunny_n1.ply", "bunny.ply", "bunny", "1"),
      ("bunny_n2.ply", "bunny.ply", "bunny", "2")]),
    ("NAME_noisy beside NAME",
     ["sphere.stl", "sphere_noisy.stl"],
     [("sphere_noisy.stl", "sphere.stl", "sphere", "")]),
    ("NAME_noisy with NAME_gt, level in the name",
     ["part2.5_noisy.obj", "part2.5_gt.obj"],
     [("part2.5_noisy.obj", "part2.5_gt.obj", "part", "2.5")]),
    ("subfolders searched, each its own pair",
     ["set/a/Noisy.obj", "set/a/Original.obj", "set/b/c/x_noisy.obj", "set/b/c/x_gt.obj"],
     [("set/a/Noisy.obj", "set/a/Original.obj", "a", ""), ("set/b/c/x_noisy.obj", "set/b/c/x_gt.obj", "x", "")]),
    ("clashing labels get their folder's name",
     ["p/m/Noisy.obj", "p/m/Original.obj", "q/m/Noisy.obj", "q/m/Original.obj"],
     [("p/m/Noisy.obj", "p/m/Original.obj", "p-m", ""), ("q/m/Noisy.obj", "q/m/Original.obj", "q-m", "")]),
    ("no partner, other extensions and trailing digits without a point are no pairs",
     ["lone_noisy.obj", "model2.obj", "model2_n.obj", "notes.txt", "Noisy.png", "Original.png", "x_n3.obj"],
     []),
]


@pytest.mark.parametrize("what,files,expected", NAMING, ids=[c[0] for c in NAMING])
def test_naming(tmp_path, what, files, expected):
    for name in files:
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("")
    pairs, clean, _ = find_inputs([str(tmp_path)])
    got = [(os.path.relpath(p.noisy, tmp_path), os.path.relpath(p.ground_truth, tmp_path), p.mesh, p.noise)
           for p in pairs]
    assert got == expected
    assert clean == []


@pytest.mark.parametrize("label,mesh,noise", [
    ("Fandisk0.3", "Fandisk", "0.3"), ("bunny_n2", "bunny", "2"), ("bunny_n0.25", "bunny", "0.25"),
    ("block.5", "block", ".5"), ("model2", "model2", ""), ("v1.0_n3", "v1.0", "3"), ("n2", "n2", ""),
])
def test_noise_level_in_labels(label, mesh, noise):
    assert split_level(label) == (mesh, noise)


def test_explicit_pairs_and_clean_meshes(tmp_path):
    for name in ("scans/Noisy.obj", "scans/ref.obj", "blob_n4.ply", "blob.ply", "clean.obj"):
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text("")
    pairs, clean, _ = find_inputs([str(tmp_path / "scans/Noisy.obj") + "=" + str(tmp_path / "scans/ref.obj"),
                                   str(tmp_path / "blob_n4.ply") + "=" + str(tmp_path / "blob.ply"),
                                   str(tmp_path / "clean.obj")])
    assert [(p.mesh, p.noise) for p in pairs] == [("scans", ""), ("blob", "4")]
    assert clean == [str(tmp_path / "clean.obj")]
    with pytest.raises(ValueError, match="missing.obj"):
        find_inputs([str(tmp_path / "missing.obj") + "=" + str(tmp_path / "blob.ply")])


@pytest.mark.parametrize("args,message", [
    (["{d}/clean.obj", "--filters", "median:3"], "has no ground truth"),
    (["{d}", "--filters", "median:3", "--noise-gauss", "0.3"], "needs a clean mesh"),
    (["{d}/clean.obj", "--filters", "median:3", "--noise-gauss", "-1"], "--noise-gauss"),
    (["{d}/nothing-here", "--filters", "median:3"], "no such file or folder"),
    (["{d}", "--filters", "median:3", "--shard", "3/2"], "--shard"),
    (["{d}", "--filters", "median:3", "--wait"], "--wait go with --slurm"),
    (["{d}", "--filters", "median:3", "--jobs", "0"], "--jobs"),
    (["{d}", "--filters", "median:3", "--every", "0"], "--every"),
])
def test_usage_errors(programs, tmp_path, args, message):
    (tmp_path / "clean.obj").write_text("v 0 0 0\n")
    args = [a.format(d=tmp_path) for a in args] + ["--out", str(tmp_path / "out")]
    done = run_study(*args, check=False)
    assert done.returncode == 2, done.stderr
    assert message in done.stderr
    assert not (tmp_path / "out").exists()
