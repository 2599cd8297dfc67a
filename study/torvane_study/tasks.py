"""The study's tasks: one torvane-batch run each, with the whole list in a fixed order.

A task is a pair (or a clean mesh with one noise level and seed) and one
filter run. The list runs pair by pair (noise level by level, seed by seed),
then filter by filter as --filters gives them; shard I of N holds the tasks at
positions I-1, I-1+N, I-1+2N, ... so that every shard gets a share of every
mesh.
"""

import os


class Task:
    def __init__(self, index, mesh, noise, seed, run, noisy, ground_truth, noise_args=()):
        self.index = index
        self.mesh = mesh
        self.noise = noise
        self.seed = seed
        self.run = run
        self.noisy = noisy
        self.ground_truth = ground_truth
        self.noise_args = list(noise_args)

    @property
    def key(self):
        """What names the task's rows: (mesh, noise, seed, filter, params)."""
        return (self.mesh, self.noise, self.seed, self.run.name, self.run.params)

    def describe(self):
        parts = [self.mesh]
        if self.noise:
            parts.append("noise " + self.noise)
        if self.seed:
            parts.append("seed " + self.seed)
        parts.append(self.run.name)
        if self.run.params:
            parts.append(self.run.params)
        return " ".join(parts)

    def command(self, batch, series, every):
        """The torvane-batch command line that gives the task's records in series (.jsonl)."""
        return ([batch, self.noisy, "--quiet"] + self.noise_args + self.run.arguments() +
                ["--ground-truth", self.ground_truth, "--series", series, "--every", str(every)])


def make_tasks(pairs, clean, levels, seeds, runs):
    """Every task of the study, indexed in order. levels: the noise texts for the
    clean meshes; seeds: their count (seeds 1 to seeds)."""
    tasks = []

    def add(**kw):
        for run in runs:
            tasks.append(Task(len(tasks), run=run, **kw))

    for pair in pairs:
        add(mesh=pair.mesh, noise=pair.noise, seed="", noisy=pair.noisy, ground_truth=pair.ground_truth)
    names = _clean_names(clean, {p.mesh for p in pairs})
    for path, name in zip(clean, names):
        for level in levels:
            for seed in range(1, seeds + 1):
                add(mesh=name, noise=level, seed=str(seed), noisy=path, ground_truth=path,
                    noise_args=["--noise-gauss", level, "--seed", str(seed)])
    return tasks


def _clean_names(paths, taken):
    names = []
    for path in paths:
        name = os.path.splitext(os.path.basename(path))[0]
        base, n = name, 1
        while name in taken:
            n += 1
            name = "%s-%d" % (base, n)
        taken.add(name)
        names.append(name)
    return names


def parse_shard(text):
    """(I, N) of "I/N", I from 1 to N; ValueError otherwise."""
    i, slash, n = text.partition("/")
    if not slash or not i.isdigit() or not n.isdigit() or not 1 <= int(i) <= int(n):
        raise ValueError("--shard takes I/N with I from 1 to N, not '%s'" % text)
    return int(i), int(n)


def shard_of(tasks, shard):
    i, n = shard
    return [t for t in tasks if t.index % n == i - 1]
