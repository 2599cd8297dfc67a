"""The plots: written, and readable without the data (titles, axis names with units, legends)."""

import matplotlib.image

from conftest import read_csv, run_study, torus_obj, write

from torvane_study import plots


def texts(fig):
    return [(ax.get_title(), ax.get_xlabel(), ax.get_ylabel()) for ax in fig.axes]


def legend_entries(ax):
    return [t.get_text() for t in ax.get_legend().get_texts()]


def test_figures_name_their_axes(programs, tmp_path):
    clean = write(str(tmp_path / "ring.obj"), torus_obj(12, 6))
    out = tmp_path / "study"
    run_study(clean, "--noise-gauss", "0.2,0.5", "--seeds", "2", "--filters", "mean:4,laplacian:4:lambda=0.4",
              "--out", out)
    rows = read_csv(out / "series.csv")

    fig = plots.convergence_figure(rows, "ring")
    (top, top_x, top_y), (_, bottom_x, bottom_y) = texts(fig)
    assert "ring" in top and top_y == plots.EA_LABEL and bottom_y == plots.EV_LABEL
    assert bottom_x == plots.PASS_LABEL
    assert "degrees" in top_y and "mean edge lengths" in bottom_y
    assert sorted(legend_entries(fig.axes[0])) == sorted([
        "mean (noise 0.2)", "mean (noise 0.5)", "laplacian lambda=0.4 (noise 0.2)",
        "laplacian lambda=0.4 (noise 0.5)"])
    # A curve per filter and level, a point per recorded pass: the mean of the two seeds.
    line = fig.axes[0].get_lines()[0]
    assert list(line.get_xdata()) == [0, 1, 2, 3, 4]
    first = [float(r["ea_mean_deg"]) for r in rows if r["noise"] == "0.2" and r["filter"] == "mean"
             and r["pass"] == "0"]
    assert len(first) == 2 and line.get_ydata()[0] == sum(first) / 2

    fig = plots.pareto_figure(rows)
    ((_, x, y),) = texts(fig)
    assert (x, y) == (plots.EV_LABEL, plots.EA_LABEL)
    assert len(legend_entries(fig.axes[0])) == 4

    fig = plots.robustness_figure(rows)
    ((title, x, y),) = texts(fig)
    assert "noise level" in x and "degrees" in y and "Robustness" in title
    lines = fig.axes[0].get_lines()
    assert [list(l.get_xdata()) for l in lines] == [[0.2, 0.5], [0.2, 0.5]]

    # One level: no robustness plot.
    assert plots.robustness_figure([r for r in rows if r["noise"] == "0.2"]) is None

    # The files: pictures of the figures' size, titled in their metadata.
    written = sorted(p.name for p in (out / "plots").iterdir())
    assert written == ["convergence-ring.png", "pareto.png", "robustness.png"]
    for name in written:
        picture = matplotlib.image.imread(str(out / "plots" / name))
        assert picture.shape[0] >= 600 and picture.shape[1] >= 800, name
        # Not a blank canvas: curves and text in several colours.
        assert len({tuple(p) for p in picture.reshape(-1, picture.shape[2])[::97]}) > 20, name
    from PIL import Image  # noqa: F401  (matplotlib's own dependency)
    with Image.open(out / "plots" / "robustness.png") as im:
        assert im.info.get("Title", "").startswith("Robustness")
