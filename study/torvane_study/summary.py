"""summary.md: per mesh, noise level and filter, the best normal error and the
best vertex error with their passes, and the normal error at the best-Ev pass;
the mean and standard deviation over seeds where there are several. Failed
tasks are listed under the table.

Ea is ea_mean_deg (the mean angle between face normals, degrees), Ev is
ev_le (Sun et al. 2007, in mean edge lengths of the ground truth).
"""

import math

from .best import best_row, group_by_task
from .series import number

EA, EV = "ea_mean_deg", "ev_le"


def task_figures(task_rows):
    """(best Ea, its pass, best Ev, its pass, Ea at the best-Ev pass), None where missing."""
    ea_row, ev_row = best_row(task_rows, EA), best_row(task_rows, EV)
    return (number(ea_row[EA]) if ea_row else None, int(ea_row["pass"]) if ea_row else None,
            number(ev_row[EV]) if ev_row else None, int(ev_row["pass"]) if ev_row else None,
            number(ev_row[EA]) if ev_row and ev_row[EA] != "" else None)


def mean_sd(values):
    """(mean, sample standard deviation or None) of the values that are not None."""
    values = [v for v in values if v is not None]
    if not values:
        return None, None
    mean = sum(values) / len(values)
    if len(values) < 2:
        return mean, None
    return mean, math.sqrt(sum((v - mean) ** 2 for v in values) / (len(values) - 1))


def groups(rows):
    """{(mesh, noise, filter, params): [figures of each seed's task]} in row order."""
    out = {}
    for (mesh, noise, _seed, name, params), task_rows in group_by_task(rows).items():
        out.setdefault((mesh, noise, name, params), []).append(task_figures(task_rows))
    return out


def _cell(values, digits):
    mean, sd = mean_sd(values)
    if mean is None:
        return "-"
    text = "%.*f" % (digits, mean)
    return text if sd is None else "%s \u00b1 %.*f" % (text, digits, sd)


def summary_text(rows, failures, title="Study summary"):
    lines = ["# " + title, "",
             "Ea: mean angle between face normals and the ground truth's (ea_mean_deg, degrees); "
             "Ev: vertex error (ev_le, mean edge lengths of the ground truth). "
             "Mean \u00b1 standard deviation over seeds where there are several.", "",
             "| mesh | noise | filter | params | seeds | best Ea | at pass | best Ev | at pass | Ea at best-Ev pass |",
             "|---|---|---|---|---|---|---|---|---|---|"]
    for (mesh, noise, name, params), figures in groups(rows).items():
        column = list(zip(*figures))
        lines.append("| %s | %s | %s | %s | %d | %s | %s | %s | %s | %s |" % (
            mesh, noise or "-", name, params or "-", len(figures),
            _cell(column[0], 2), _cell(column[1], 0), _cell(column[2], 4), _cell(column[3], 0),
            _cell(column[4], 2)))
    lines.append("")
    if failures:
        lines += ["## Failed tasks", ""]
        lines += ["- %s: %s" % (what, error) for what, error in failures]
        lines.append("")
    return "\n".join(lines)


def write_summary(path, rows, failures):
    with open(path, "w", encoding="utf-8") as f:
        f.write(summary_text(rows, failures))
