#!/usr/bin/python3
"""Tables from the JSON output of bench_mesh and bench_filters run with
--benchmark_repetitions (and --benchmark_enable_random_interleaving, so that a
machine's drift spreads over every benchmark alike).

  order_table.py order RUN.json [...]      each operation's time on the
      scattered kinds (1 shuffled, 2 subdivided) against the same mesh in
      Z-order (kinds 4 and 5): min and median ms, and the ratio of the minima
  order_table.py threads ONE.json MANY.json  the same benchmarks run with
      --parts 1 and with --parts 8: min and median ms, and many / one

Only the repetitions are read (aggregates are recomputed here: the minimum is
the figure least disturbed by other work on a shared machine).
"""

import json
import re
import statistics
import sys

NAME = re.compile(r"^(?P<op>BM_\w+)/faces:(?P<faces>\d+)/kind:(?P<kind>\d+)(?P<rest>.*)$")
PAIRS = {1: 4, 2: 5}
KIND_NAMES = {1: "shuffled", 2: "subdivided", 4: "z-shuffled", 5: "z-subdivided"}


def load(paths):
    """{(op, faces, kind, rest): [ms per repetition]} over the given runs."""
    times = {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data["benchmarks"]:
            if b.get("run_type") == "aggregate":
                continue
            m = NAME.match(b["run_name"])
            if not m:
                continue
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
            key = (m["op"], int(m["faces"]), int(m["kind"]), m["rest"].replace("/manual_time", ""))
            times.setdefault(key, []).append(b["real_time"] * scale)
    return times


def summary(values):
    return min(values), statistics.median(values)


def order(paths):
    times = load(paths)
    print("| operation | faces | kind | min ms | median ms | Z-order min ms | median ms | x (min/min) |")
    print("|---|---|---|---|---|---|---|---|")
    for key in sorted(times):
        op, faces, kind, rest = key
        if kind not in PAIRS:
            continue
        other = (op, faces, PAIRS[kind], rest)
        if other not in times:
            continue
        a, b = summary(times[key]), summary(times[other])
        print(f"| {op[3:]}{rest} | {faces} | {KIND_NAMES[kind]} | {a[0]:.3f} | {a[1]:.3f} | "
              f"{b[0]:.3f} | {b[1]:.3f} | {a[0] / b[0]:.2f} |")


def threads(one, many):
    a_times, b_times = load([one]), load([many])
    print("| operation | faces | kind | 1 part min ms | median ms | many min ms | median ms | many/one (min) |")
    print("|---|---|---|---|---|---|---|---|")
    for key in sorted(a_times):
        if key not in b_times:
            continue
        op, faces, kind, rest = key
        a, b = summary(a_times[key]), summary(b_times[key])
        print(f"| {op[3:]}{rest} | {faces} | {KIND_NAMES.get(kind, kind)} | {a[0]:.3f} | {a[1]:.3f} | "
              f"{b[0]:.3f} | {b[1]:.3f} | {b[0] / a[0]:.2f} |")


def main(argv):
    if len(argv) >= 3 and argv[1] == "order":
        order(argv[2:])
    elif len(argv) == 4 and argv[1] == "threads":
        threads(argv[2], argv[3])
    else:
        sys.stderr.write(__doc__)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
