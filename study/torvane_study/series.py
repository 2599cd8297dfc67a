"""series.csv: one row per task and recorded pass.

Columns: mesh, noise, seed, filter, params, pass, then every ground-truth key
in the order torvane-batch writes them (its --metrics=json names, no prefix),
then seconds (the task's wall time, the same on each of its rows). Numbers
are the program's own text; a figure without a value is an empty field.
"""

import csv

KEY_COLUMNS = ["mesh", "noise", "seed", "filter", "params"]


def rows_of(results):
    """(metric keys, rows as dicts) of task results, in their order; failed tasks give none."""
    keys = None
    rows = []
    for r in results:
        if r.error:
            continue
        for pass_text, fields in r.records:
            if keys is None:
                keys = list(fields)
            elif list(fields) != keys:
                raise ValueError("task %s: its records have other fields than the study's" % r.task.describe())
            row = dict(zip(KEY_COLUMNS, r.task.key))
            row["pass"] = pass_text
            row.update(fields)
            row["seconds"] = repr(round(r.seconds, 6))
            rows.append(row)
    return keys or [], rows


def columns(keys):
    return KEY_COLUMNS + ["pass"] + keys + ["seconds"]


def write_series(path, keys, rows):
    with open(path, "w", newline="", encoding="utf-8") as f:
        writer = csv.DictWriter(f, fieldnames=columns(keys), lineterminator="\n")
        writer.writeheader()
        writer.writerows(rows)


def read_series(path):
    """(metric keys, rows) of a series.csv."""
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.DictReader(f)
        header = reader.fieldnames or []
        if header[:len(KEY_COLUMNS) + 1] != KEY_COLUMNS + ["pass"] or header[-1:] != ["seconds"]:
            raise ValueError("%s is not a study's series.csv (its columns: %s)" % (path, ",".join(header)))
        return header[len(KEY_COLUMNS) + 1:-1], list(reader)


def row_key(row):
    return tuple(row[c] for c in KEY_COLUMNS)


def number(text):
    """A field as a float; None for an empty field."""
    return float(text) if text != "" else None
