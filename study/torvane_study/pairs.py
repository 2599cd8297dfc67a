"""Pairs of a noisy mesh and its ground truth, found by the data sets' naming.

In a folder (and its subfolders), by stem, any mesh extension:

    Noisy.*  with Original.*        label: the folder's name
    noisy.*  with groundtruth.*     label: the folder's name
    NAME_nK.* or NAME_noisy.*  beside NAME.*
    NAME_noisy.* with NAME_gt.*

Given on the command line: NOISY=GT. A pair's label gives its mesh name and
its noise level where the name states one: a trailing "_nK" (bunny_n2 -> 2) or
a trailing decimal number (Fandisk0.3 -> 0.3); the mesh name is the label
without it, so that the levels of one mesh line up.
"""

import os
import re

MESH_EXTENSIONS = (".ply", ".obj", ".off", ".stl")
_GENERIC = {"noisy": ("original", "groundtruth")}
_LEVEL = re.compile(r"^(?P<name>.+?)(?:_n(?P<n>\d+(?:\.\d+)?)|(?P<d>\d*\.\d+))$")


class Pair:
    def __init__(self, noisy, ground_truth, label, noise=""):
        self.noisy = noisy
        self.ground_truth = ground_truth
        self.mesh, level = split_level(label)
        self.noise = noise or level

    def __repr__(self):
        return "Pair(%r, %r, mesh=%r, noise=%r)" % (self.noisy, self.ground_truth, self.mesh, self.noise)


def split_level(label):
    """(mesh name, noise level text or "") of a label."""
    m = _LEVEL.match(label)
    if not m:
        return label, ""
    return m.group("name"), m.group("n") or m.group("d")


def is_mesh(path):
    return os.path.splitext(path)[1].lower() in MESH_EXTENSIONS


def _stem(path):
    return os.path.splitext(os.path.basename(path))[0]


def _folder_label(folder):
    return os.path.basename(os.path.normpath(os.path.abspath(folder)))


def pairs_in_folder(folder, files):
    """The pairs among files (names in folder), in name order; and the names left unpaired."""
    by_stem = {}
    for name in sorted(files):
        if is_mesh(name):
            by_stem.setdefault(_stem(name), []).append(name)
    stems = {s: names[0] for s, names in by_stem.items()}
    lower = {s.lower(): s for s in stems}
    used = set()
    pairs = []

    def add(noisy, gt, label, noise=""):
        used.update((noisy, gt))
        pairs.append(Pair(os.path.join(folder, stems[noisy]), os.path.join(folder, stems[gt]), label, noise))

    for stem in sorted(stems):
        low = stem.lower()
        if low in _GENERIC:
            for gt in _GENERIC[low]:
                if gt in lower:
                    add(stem, lower[gt], _folder_label(folder))
                    break
            continue
        m = re.match(r"^(?P<name>.+)_(?:n(?P<level>\d+(?:\.\d+)?)|noisy)$", stem)
        if not m:
            continue
        name = m.group("name")
        if name in stems:
            add(stem, name, name, m.group("level") or "")
        elif m.group("level") is None and name + "_gt" in stems:
            add(stem, name + "_gt", name)
    left = [stems[s] for s in sorted(stems) if s not in used]
    return pairs, left


def pair_for_files(noisy, gt):
    """An explicit NOISY=GT pair, labelled as a folder's pair would be."""
    stem = _stem(noisy)
    if stem.lower() in _GENERIC:
        return Pair(noisy, gt, _folder_label(os.path.dirname(noisy) or "."))
    m = re.match(r"^(?P<name>.+)_(?:n(?P<level>\d+(?:\.\d+)?)|noisy)$", stem)
    if m:
        return Pair(noisy, gt, m.group("name"), m.group("level") or "")
    return Pair(noisy, gt, stem)


def find_inputs(arguments):
    """(pairs, clean meshes, notes) of the study's inputs, in the order given.

    A folder gives its pairs, subfolders searched; NOISY=GT a pair; any other
    file a clean mesh (the synthetic study's). Labels that clash get their
    folder's name in front. ValueError when an input does not exist.
    """
    pairs, clean, notes = [], [], []
    for argument in arguments:
        if "=" in argument and not os.path.exists(argument):
            noisy, _, gt = argument.partition("=")
            for path in (noisy, gt):
                if not os.path.isfile(path):
                    raise ValueError("no such file: %s (in %s)" % (path, argument))
            pairs.append(pair_for_files(noisy, gt))
        elif os.path.isdir(argument):
            found = []
            for folder, subfolders, files in os.walk(argument):
                subfolders.sort()
                folder_pairs, left = pairs_in_folder(folder, files)
                found += folder_pairs
                if left:
                    notes.append("%s: no pair for %s" % (folder, ", ".join(left)))
            if not found:
                notes.append("%s: no pair found" % argument)
            pairs += found
        elif os.path.isfile(argument):
            clean.append(argument)
        else:
            raise ValueError("no such file or folder: %s" % argument)
    _unique_labels(pairs)
    return pairs, clean, notes


def _unique_labels(pairs):
    seen = {}
    for p in pairs:
        seen.setdefault((p.mesh, p.noise), []).append(p)
    for clash in seen.values():
        if len(clash) < 2:
            continue
        for p in clash:
            folder = os.path.dirname(os.path.abspath(p.noisy))
            if _stem(p.noisy).lower() in _GENERIC:  # the folder is the label already
                folder = os.path.dirname(folder)
            p.mesh = _folder_label(folder) + "-" + p.mesh
    count = {}
    for p in pairs:
        key = (p.mesh, p.noise)
        count[key] = count.get(key, 0) + 1
        if count[key] > 1:
            p.mesh = "%s-%d" % (p.mesh, count[key])
