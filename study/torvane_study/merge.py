"""--merge: the shards' folders of one study made into the whole study's files.

Every shard's manifest lists the study's whole task list; the merge checks
that they agree, takes the rows of each shard's series.csv, puts them in the
tasks' order (the order of a run on one machine) and rebuilds best.csv,
summary.md, the plots and a manifest. A task that no shard ran, and the
shards' failed tasks, are failures of the merged study.
"""

import os

from .outputs import describe_entry, read_manifest, write_study
from .series import read_series, row_key


def merge(folders, out, command_line, jobs=1):
    """Writes the merged study into out; the number of failed or missing tasks.
    ValueError when the folders are not shards of one study."""
    manifests = [read_manifest(f) for f in folders]
    tasks = manifests[0]["tasks"]
    for folder, m in zip(folders, manifests):
        if m["tasks"] != tasks:
            raise ValueError("%s holds a shard of another study than %s" % (folder, folders[0]))
    index_of = {(t["mesh"], t["noise"], t["seed"], t["filter"], t["params"]): t["index"] for t in tasks}
    keys, by_task, ran, failed = None, {}, set(), []
    for folder, m in zip(folders, manifests):
        shard_keys, rows = read_series(os.path.join(folder, "series.csv"))
        if rows and keys is not None and shard_keys != keys:
            raise ValueError("%s has other columns than the shards before it" % folder)
        if rows:
            keys = shard_keys
        for row in rows:
            index = index_of.get(row_key(row))
            if index is None:
                raise ValueError("%s holds rows of a task the study does not have: %s" % (folder, row_key(row)))
            by_task.setdefault(index, (folder, []))
            if by_task[index][0] != folder:
                raise ValueError("task %s is in both %s and %s" % (describe_entry(tasks[index]), by_task[index][0],
                                                                    folder))
            by_task[index][1].append(row)
        overlap = ran & set(m["ran"])
        if overlap:
            raise ValueError("%s ran tasks another shard ran too" % folder)
        ran |= set(m["ran"])
        failed += m["failed"]
    for t in tasks:
        if t["index"] not in ran:
            failed.append({"index": t["index"], "task": describe_entry(t), "error": "no shard ran it"})
    failed.sort(key=lambda f: f["index"])
    rows = [row for index in sorted(by_task) for row in by_task[index][1]]
    manifest = dict(manifests[0])
    manifest.update(command_line=command_line, shard=None, merged_from=[os.path.abspath(f) for f in folders],
                    ran=sorted(ran), failed=failed)
    write_study(out, keys or [], rows, manifest, jobs)
    return len(failed)
