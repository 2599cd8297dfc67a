"""The study's plots, readable without the data: titles, axis names with units, legends.

    plots/convergence-MESH.png  Ea and Ev against passes, a curve per filter
                                (and noise level), the mean over seeds
    plots/pareto.png            Ea against Ev along each filter's passes, the
                                best-Ea and best-Ev passes marked
    plots/robustness.png        best Ea against noise level, when there are
                                several levels
"""

import os
import re

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

from .best import group_by_task  # noqa: E402
from .series import number  # noqa: E402
from .summary import EA, EV, groups, mean_sd  # noqa: E402

EA_LABEL = "Ea, mean normal error (degrees)"
EV_LABEL = "Ev, vertex error (mean edge lengths)"
PASS_LABEL = "filter passes"


def _curve_name(noise, name, params, several_levels):
    text = name + (" " + params if params else "")
    return text + (" (noise %s)" % noise if several_levels and noise else "")


def mean_curves(rows):
    """{(mesh, noise, filter, params): (passes, mean Ea, mean Ev)}, averaged over seeds."""
    sums = {}
    for (mesh, noise, _seed, name, params), task_rows in group_by_task(rows).items():
        per_pass = sums.setdefault((mesh, noise, name, params), {})
        for row in task_rows:
            per_pass.setdefault(int(row["pass"]), []).append((number(row[EA]), number(row[EV])))
    curves = {}
    for key, per_pass in sums.items():
        passes = sorted(per_pass)
        ea = [mean_sd([v[0] for v in per_pass[p]])[0] for p in passes]
        ev = [mean_sd([v[1] for v in per_pass[p]])[0] for p in passes]
        curves[key] = (passes, [float("nan") if v is None else v for v in ea],
                       [float("nan") if v is None else v for v in ev])
    return curves


def meshes(rows):
    seen = {}
    for row in rows:
        seen.setdefault(row["mesh"], None)
    return list(seen)


def convergence_figure(rows, mesh):
    curves = {k: v for k, v in mean_curves(rows).items() if k[0] == mesh}
    several = len({k[1] for k in curves}) > 1
    fig, (top, bottom) = plt.subplots(2, 1, figsize=(10, 7), sharex=True)
    # A colour per filter, a line style per noise level.
    colours, styles = {}, {}
    for (_, noise, name, params), (passes, ea, ev) in curves.items():
        label = _curve_name(noise, name, params, several)
        look = dict(color=colours.setdefault((name, params), "C%d" % (len(colours) % 10)),
                    linestyle=styles.setdefault(noise, ("-", "--", ":", "-.")[len(styles) % 4]))
        top.plot(passes, ea, label=label, **look)
        bottom.plot(passes, ev, label=label, **look)
    top.set_title("Convergence on %s: error against the ground truth after each pass" % mesh)
    top.set_ylabel(EA_LABEL)
    bottom.set_ylabel(EV_LABEL)
    bottom.set_xlabel(PASS_LABEL)
    for ax in (top, bottom):
        ax.grid(True, alpha=0.3)
    top.legend(title="filter", fontsize="small", loc="upper left", bbox_to_anchor=(1.01, 1))
    # A fixed layout, the legend at the right: tight_layout measures every text
    # and costs a tenth of a second a figure.
    fig.subplots_adjust(left=0.08, right=0.72, top=0.94, bottom=0.08, hspace=0.08)
    return fig


def pareto_figure(rows):
    fig, ax = plt.subplots(figsize=(10, 6))
    markers = "osD^v<>ph*"
    mesh_names = meshes(rows)
    colours = {}
    several = len({k[1] for k in mean_curves(rows)}) > 1
    for (mesh, noise, name, params), (passes, ea, ev) in mean_curves(rows).items():
        colour = colours.setdefault((name, params), "C%d" % (len(colours) % 10))
        marker = markers[mesh_names.index(mesh) % len(markers)]
        label = "%s, %s" % (mesh, _curve_name(noise, name, params, several))
        ax.plot(ev, ea, color=colour, alpha=0.5, linewidth=1)
        finite = [i for i in range(len(passes)) if ea[i] == ea[i] and ev[i] == ev[i]]
        if finite:
            best_ea = min(finite, key=lambda i: ea[i])
            best_ev = min(finite, key=lambda i: ev[i])
            ax.plot([ev[best_ea], ev[best_ev]], [ea[best_ea], ea[best_ev]], linestyle="none",
                    marker=marker, color=colour, label=label)
    ax.set_title("Normal error against vertex error along the passes (marks: best Ea and best Ev)")
    ax.set_xlabel(EV_LABEL)
    ax.set_ylabel(EA_LABEL)
    ax.grid(True, alpha=0.3)
    ax.legend(title="mesh, filter", fontsize="small", loc="upper left", bbox_to_anchor=(1.01, 1))
    fig.subplots_adjust(left=0.08, right=0.64, top=0.93, bottom=0.1)
    return fig


def noise_levels(rows):
    levels = set()
    for row in rows:
        try:
            levels.add(float(row["noise"]))
        except ValueError:
            pass
    return sorted(levels)


def robustness_figure(rows):
    """Best Ea against the noise level, a curve per mesh and filter; None with fewer than two levels."""
    if len(noise_levels(rows)) < 2:
        return None
    fig, ax = plt.subplots(figsize=(10, 6))
    lines = {}
    for (mesh, noise, name, params), figures in groups(rows).items():
        try:
            level = float(noise)
        except ValueError:
            continue
        mean, _ = mean_sd([f[0] for f in figures])
        if mean is not None:
            lines.setdefault((mesh, name, params), []).append((level, mean))
    for (mesh, name, params), points in lines.items():
        points.sort()
        ax.plot([p[0] for p in points], [p[1] for p in points], marker="o",
                label="%s, %s%s" % (mesh, name, " " + params if params else ""))
    ax.set_title("Robustness: best normal error against the noise level")
    ax.set_xlabel("noise level (as the pair names state it; synthetic: sigma in mean edge lengths)")
    ax.set_ylabel("best " + EA_LABEL)
    ax.grid(True, alpha=0.3)
    ax.legend(title="mesh, filter", fontsize="small", loc="upper left", bbox_to_anchor=(1.01, 1))
    fig.subplots_adjust(left=0.08, right=0.72, top=0.93, bottom=0.1)
    return fig


def file_name(mesh):
    return "convergence-%s.png" % re.sub(r"[^A-Za-z0-9._+-]", "_", mesh)


def write_plots(folder, rows, jobs=1):
    """Writes the plots into folder, up to jobs of them at once (each in a
    forked process: a figure takes a tenth of a second to draw); the paths
    written."""
    os.makedirs(folder, exist_ok=True)
    figures = [(file_name(m), convergence_figure, (rows, m)) for m in meshes(rows)]
    if rows:
        figures.append(("pareto.png", pareto_figure, (rows,)))
    if len(noise_levels(rows)) >= 2:
        figures.append(("robustness.png", robustness_figure, (rows,)))
    paths = [os.path.join(folder, name) for name, _, _ in figures]
    if jobs <= 1 or len(figures) < 2:
        for path, (_, make, args) in zip(paths, figures):
            _save(make(*args), path)
        return paths
    running, failed = {}, []
    for path, (_, make, args) in zip(paths, figures):
        while len(running) >= jobs:
            pid, status = os.wait()
            if status != 0 and pid in running:
                failed.append(running[pid])
            running.pop(pid, None)
        pid = os.fork()
        if pid == 0:
            code = 1
            try:
                _save(make(*args), path)
                code = 0
            finally:
                os._exit(code)
        running[pid] = path
    for pid, path in running.items():
        if os.waitpid(pid, 0)[1] != 0:
            failed.append(path)
    if failed:
        raise RuntimeError("cannot draw %s" % ", ".join(failed))
    return paths


def _save(fig, path):
    fig.savefig(path, dpi=100, metadata={"Title": fig.axes[0].get_title()})
    plt.close(fig)
