"""best.csv: per task, the pass with the lowest value of each headline metric.

Columns: mesh, noise, seed, filter, params (the task, as in series.csv),
metric, best_value (the text of series.csv), best_pass. The lowest value
wins, the earlier pass on a tie; a metric without any value gives empty
fields.
"""

import csv

from .series import KEY_COLUMNS, number, row_key

METRICS = ["ea_mean_deg", "ea_rms_deg", "ev_le", "hausdorff_le"]


def group_by_task(rows):
    """{task key: its rows in pass order}, keys in the order they first come."""
    tasks = {}
    for row in rows:
        tasks.setdefault(row_key(row), []).append(row)
    return tasks


def best_row(task_rows, metric):
    """The row of the lowest value of metric, or None."""
    best = None
    for row in task_rows:
        value = number(row.get(metric, ""))
        if value is not None and (best is None or value < number(best[metric])):
            best = row
    return best


def best_rows(rows):
    out = []
    for key, task_rows in group_by_task(rows).items():
        for metric in METRICS:
            row = best_row(task_rows, metric)
            entry = dict(zip(KEY_COLUMNS, key))
            entry.update(metric=metric, best_value=row[metric] if row else "", best_pass=row["pass"] if row else "")
            out.append(entry)
    return out


def write_best(path, rows):
    with open(path, "w", newline="", encoding="utf-8") as f:
        writer = csv.DictWriter(f, fieldnames=KEY_COLUMNS + ["metric", "best_value", "best_pass"],
                                lineterminator="\n")
        writer.writeheader()
        writer.writerows(best_rows(rows))
