"""The launcher finds its package and torvane-batch by its own location: in the
build tree (../batch/torvane-batch) and installed (bin/ beside torvane-batch,
the package under share/torvane/study/)."""

import json
import os
import shutil
import subprocess

from conftest import BATCH, STUDY


def study_in(launcher, dataset, out):
    done = subprocess.run(["/usr/bin/python3", launcher, str(dataset / "torus"), "--filters", "mean:2",
                           "--out", str(out)], capture_output=True, text=True, cwd="/")
    assert done.returncode == 0, done.stderr
    return json.loads((out / "manifest.json").read_text())


def test_build_tree(dataset, tmp_path):
    manifest = study_in(STUDY, dataset, tmp_path / "out")
    assert os.path.samefile(manifest["batch"], BATCH)
    # One version for the project's programs.
    assert manifest["batch_version"] == "torvane-batch " + manifest["version"]


def test_installed_layout(dataset, tmp_path):
    prefix = tmp_path / "prefix"
    (prefix / "bin").mkdir(parents=True)
    shutil.copy(STUDY, prefix / "bin" / "torvane-study")
    shutil.copy(BATCH, prefix / "bin" / "torvane-batch")
    shutil.copytree(os.path.join(os.path.dirname(STUDY), "torvane_study"),
                    prefix / "share" / "torvane" / "study" / "torvane_study")
    # Through a link elsewhere, as a user's ~/bin may hold it.
    (tmp_path / "links").mkdir()
    link = tmp_path / "links" / "torvane-study"
    link.symlink_to(prefix / "bin" / "torvane-study")
    manifest = study_in(str(link), dataset, tmp_path / "out")
    assert manifest["batch"] == str(prefix / "bin" / "torvane-batch")


def test_without_batch(tmp_path):
    lone = tmp_path / "bin"
    shutil.copytree(os.path.dirname(STUDY), lone, ignore=shutil.ignore_patterns("CMakeFiles", "pytest"))
    done = subprocess.run(["/usr/bin/python3", str(lone / "torvane-study"), str(tmp_path), "--filters", "mean:2",
                           "--out", str(tmp_path / "out")], capture_output=True, text=True)
    assert done.returncode == 2
    assert "cannot find torvane-batch" in done.stderr and "--batch PATH" in done.stderr
