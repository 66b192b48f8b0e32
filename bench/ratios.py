#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

"""Prints one table of ratios from Google Benchmark JSON results.

Usage: ratios.py GOALS RESULT.json...

Each RESULT.json is the --benchmark_format=json output of one *_bench binary, named after it
(link_bench.json). GOALS lists the pairs to compare (see bench/goals.txt). The medians of the
repetitions are compared, so run the binaries with --benchmark_repetitions and, best, with
--benchmark_enable_random_interleaving so that both sides of a pair see the same machine.
"""

import json
import pathlib
import re
import sys

SUFFIXES = re.compile(r"/(iterations:\d+|manual_time|real_time|repeats:\d+|min_time:[\d.]+s?)")
TO_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load(paths):
    """Median figures keyed by binary:benchmark: {"time": seconds, counter: value} or None."""
    medians = {}
    for path in paths:
        binary = pathlib.Path(path).stem
        try:
            data = json.loads(pathlib.Path(path).read_text())
        except (OSError, ValueError) as error:
            print(f"warning: {path}: {error}", file=sys.stderr)
            continue
        for entry in data.get("benchmarks", []):
            name = binary + ":" + SUFFIXES.sub("", entry.get("run_name", entry["name"]))
            if entry.get("error_occurred"):
                medians[name] = None
                continue
            if entry.get("run_type") != "aggregate" or entry.get("aggregate_name") != "median":
                continue
            figures = {"time": entry["real_time"] * TO_SECONDS[entry.get("time_unit", "ns")]}
            for key, value in entry.items():
                if isinstance(value, (int, float)) and key not in figures:
                    figures[key] = value
            medians[name] = figures
    return medians


def goals(path):
    rows = []
    for line in pathlib.Path(path).read_text().splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            ours, floor, goal, measure = line.split()
            # "-": shown for comparison, with no goal to hold.
            rows.append((ours, floor, None if goal == "-" else float(goal), measure))
    return rows


NOT_RUN = object()


def figure(medians, name, measure):
    """The median of measure for name, None after an error, NOT_RUN when it was not measured.
    A name NAME@COUNTER stands for the counter COUNTER of NAME, whatever the measure: a floor
    measured in turns with ours in the same benchmark."""
    name, _, counter = name.partition("@")
    if name not in medians:
        return NOT_RUN
    figures = medians[name]
    if figures is None:
        return None
    return figures.get(counter or measure)


def shown(value, measure):
    if measure == "time":
        for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
            if value >= scale:
                return f"{value / scale:.1f} {unit}"
        return f"{value / 1e-9:.0f} ns"
    if measure.endswith("_ms"):
        return f"{value:.1f} ms"
    if measure.endswith("rss") or measure.endswith("bytes"):
        return f"{value / 2**20:.1f} MiB"
    return f"{value:.4g}"


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    medians = load(argv[2:])
    table = [("benchmark", "ours", "floor", "ratio", "goal", "holds")]
    rows = goals(argv[1])
    for ours, floor, goal, measure in rows:
        label = ours if measure == "time" else f"{ours} ({measure})"
        if sum(1 for r in rows if r[0] == ours and r[3] == measure) > 1:
            label += " vs " + floor.split(":", 1)[1]
        wanted = "-" if goal is None else f"{goal:.2f}"
        a, b = figure(medians, ours, measure), figure(medians, floor, measure)
        if a is NOT_RUN or b is NOT_RUN:
            table.append((label, "-", "-", "-", wanted, "not run"))
        elif a is None or b is None:
            table.append((label, "-", "-", "-", wanted, "error"))
        else:
            ratio = a / b
            holds = "-" if goal is None else "yes" if ratio <= goal else "no"
            table.append((label, shown(a, measure), shown(b, measure),
                          f"{ratio:.2f}", wanted, holds))
    widths = [max(len(row[i]) for row in table) for i in range(len(table[0]))]
    for n, row in enumerate(table):
        cells = [row[0].ljust(widths[0])] + [c.rjust(w) for c, w in zip(row[1:], widths[1:])]
        print("  ".join(cells))
        if n == 0:
            print("  ".join("-" * w for w in widths))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
