"""--filters against torvane-batch's own table of operations."""

import re
import subprocess

import pytest

from conftest import BATCH

from torvane_study.filterspec import parse_filters
from torvane_study.operations import load_operations


@pytest.fixture(scope="module")
def operations(programs):
    return load_operations(BATCH)


GOOD = [
    ("median:100", [("median", "", ["--median", "100"])]),
    ("weighted:5,mean:2", [("weighted", "", ["--weighted", "5"]), ("mean", "", ["--mean", "2"])]),
    ("laplacian:10:lambda=0.3|0.5", [("laplacian", "lambda=0.3", ["--laplacian", "10", "--lambda", "0.3"]),
                                     ("laplacian", "lambda=0.5", ["--laplacian", "10", "--lambda", "0.5"])]),
    # A sweep of two parameters: every combination, in the order given.
    ("taubin:4:mu=-0.5|-0.6:lambda=0.4|0.7",
     [("taubin", "mu=-0.5;lambda=0.4", ["--taubin", "4", "--mu", "-0.5", "--lambda", "0.4"]),
      ("taubin", "mu=-0.5;lambda=0.7", ["--taubin", "4", "--mu", "-0.5", "--lambda", "0.7"]),
      ("taubin", "mu=-0.6;lambda=0.4", ["--taubin", "4", "--mu", "-0.6", "--lambda", "0.4"]),
      ("taubin", "mu=-0.6;lambda=0.7", ["--taubin", "4", "--mu", "-0.6", "--lambda", "0.7"])]),
    # A parameter by its name or by its flag.
    ("bilateral:3:sigma-s=0.2", [("bilateral", "sigma_s=0.2", ["--bilateral", "3", "--sigma-s", "0.2"])]),
]

BAD = [
    ("medain:10", "unknown filter 'medain'"),
    ("median", "needs a number of passes"),
    ("median:0", "needs a number of passes"),
    ("median:ten", "needs a number of passes"),
    ("flip:1", "does not run in passes"),
    ("noise-gauss:1", "does not run in passes"),
    ("median:10:lambda=0.3", "median has no parameter 'lambda'"),
    ("laplacian:10:lambda", "needs a value"),
    ("laplacian:10:lambda=", "needs a value"),
    ("laplacian:10:lambda=abc", "needs a number"),
    ("laplacian:10:lambda=nan", "finite"),
    ("taubin:10:lambda=1.5", "lambda is from 0 to 1"),
    ("bilateral:10:sigma_s=0.001", "sigma_s is from 0.01 to 10"),
    ("laplacian:10:lambda=0.1:lambda=0.2", "given twice"),
    ("median:3,,mean:3", "an empty item"),
]


@pytest.mark.parametrize("text,expected", GOOD, ids=[g[0] for g in GOOD])
def test_good(operations, text, expected):
    runs = parse_filters(text, operations)
    assert [(r.name, r.params, r.arguments()) for r in runs] == expected


@pytest.mark.parametrize("text,message", BAD, ids=[b[0] for b in BAD])
def test_bad(operations, text, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        parse_filters(text, operations)


def test_every_filter_of_the_table_is_usable(operations):
    """Each operation in passes that torvane-batch documents runs in a study by its flag's name."""
    table = subprocess.run([BATCH, "--operations-markdown"], check=True, capture_output=True, text=True).stdout
    documented = re.findall(r"^\| `--([a-z-]+) N[ `]", table, re.M)
    assert "median" in documented and "bilateral" in documented
    for name in documented:
        runs = parse_filters(name + ":2", operations)
        assert runs[0].arguments() == ["--" + name, "2"]
        params = [p.name for p in operations[name].parameters if p.flag]
        flags = re.search(r"^\| `--%s N((?: \[--[a-z-]+ [A-Z]\])*)`" % name, table, re.M).group(1)
        assert ["--" + f for f in re.findall(r"\[--([a-z-]+)", flags)] == \
            [p.flag for p in operations[name].parameters if p.flag], name
        assert len(params) == flags.count("[")
