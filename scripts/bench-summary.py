#!/usr/bin/env python3
"""The summary table of a benchmark run (scripts/bench.sh): for each pair of peers.txt whose
program has a JSON file in the results folder, each run of ours beside the peer's run with the
same arguments, the medians of both with their range over the repetitions (lowest-highest), the
ratio of the medians ours / peer, and the goal when the line gives one.

A pair's names may carry arguments ("BM_HandleCacheFind/threads:4") and a measure (":cpu" for
the timing thread's CPU time, ":real" for real time; by default real time for the rows timed by
the clock or by hand, CPU time otherwise). Runs are paired on their arguments less the timing
suffixes ("/real_time", "/manual_time", "/iterations:N"), so a peer with a fixed iteration
count or another timing still meets its row.

A pair whose program ran but that gives no row is listed after the table with the reason: a run
that failed (with the benchmark's own error message), or a benchmark missing from the program's
output.

Usage: bench-summary.py <peers.txt> <results folder>
"""
import json
import os
import re
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
TIMING_SUFFIX = re.compile(r"/(real_time|manual_time|iterations:\d+)(?=/|$)")


def read_peers(path):
    """(program, ours, peer, goal) for each line; goal is "" or the line's fourth field."""
    pairs = []
    with open(path) as lines:
        for line in lines:
            fields = line.split("#", 1)[0].split()
            if len(fields) in (3, 4):
                pairs.append((fields[0], fields[1], fields[2], fields[3] if len(fields) == 4 else ""))
    return pairs


def read_runs(path):
    """Maps each benchmark's run name to {"median": {measure: ns}, "reps": {measure: [ns]},
    "clock": timed by the clock}, from a Google Benchmark JSON file. The runs that failed are
    kept under the key None, as {run name: error message}."""
    runs = {None: {}}
    try:
        with open(path) as stream:
            report = json.load(stream)
    except (OSError, ValueError) as error:
        print("%s: not read (%s)" % (os.path.basename(path), error))
        return runs
    for run in report.get("benchmarks", []):
        name = run["run_name"]
        if run.get("error_occurred"):
            runs[None].setdefault(name, run.get("error_message", "failed"))
            continue
        # The fitted complexity ("_BigO", "_RMS") has no times of its own.
        if "real_time" not in run:
            continue
        entry = runs.setdefault(name, {"median": {}, "reps": {"real": [], "cpu": []},
                                       "clock": "/real_time" in name or "/manual_time" in name})
        scale = UNIT_NS.get(run.get("time_unit", "ns"), 1.0)
        values = {"real": run["real_time"] * scale, "cpu": run["cpu_time"] * scale}
        if run.get("run_type") == "aggregate":
            if run.get("aggregate_name") == "median":
                entry["median"] = values
        else:
            for measure, value in values.items():
                entry["reps"][measure].append(value)
    for name, entry in runs.items():
        if name is None:
            continue
        if not entry["median"] and entry["reps"]["real"]:
            # One repetition: no aggregates; the run is its own median.
            entry["median"] = {m: sorted(v)[len(v) // 2] for m, v in entry["reps"].items()}
    return runs


def split_name(name):
    """(base, measure) of a peers.txt name such as "BM_Draws:cpu"."""
    for measure in ("cpu", "real"):
        if name.endswith(":" + measure):
            return name[: -len(measure) - 1], measure
    return name, None


def arguments(run_name, base):
    """The arguments of `run_name` less its timing suffixes when it is a run of `base`, else None."""
    key = TIMING_SUFFIX.sub("", run_name)
    if key == base:
        return ""
    if key.startswith(base + "/"):
        return key[len(base):]
    return None


def runs_of(runs, base):
    """{arguments: (run name, entry)} of the successful runs of `base`."""
    found = {}
    for run_name, entry in runs.items():
        if run_name is None:
            continue
        args = arguments(run_name, base)
        if args is not None:
            found.setdefault(args, (run_name, entry))
    return found


def why_no_row(runs, ours_base, peer_base, ours_found, peer_found):
    """Why a pair gave no row: the failed runs' messages or the missing benchmark."""
    reasons = []
    for base, found in ((ours_base, ours_found), (peer_base, peer_found)):
        failed = {name: message for name, message in runs[None].items() if arguments(name, base) is not None}
        if failed:
            name, message = sorted(failed.items())[0]
            more = " (and %d more runs)" % (len(failed) - 1) if len(failed) > 1 else ""
            reasons.append("%s failed: %s%s" % (name, message, more))
        elif not found:
            reasons.append("%s is not in the program's output" % base)
    if not reasons:
        reasons.append("no run of %s has the arguments of a run of %s" % (ours_base, peer_base))
    return "; ".join(reasons)


def measured(entry, measure):
    """(median, lowest, highest, measure) of a run in the given or its default measure."""
    measure = measure or ("real" if entry["clock"] else "cpu")
    median = entry["median"].get(measure)
    reps = entry["reps"][measure] or [median]
    return median, min(reps), max(reps), measure


def format_time(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return "%.3g %s" % (ns / scale, unit)
    return "%.3g ns" % ns


def format_range(low, high):
    return "%s-%s" % (format_time(low), format_time(high))


def judge(ratio, goal):
    """"ok" or "behind" against a goal "10x" (ratio at most 10) or ">=2x" (at least 2)."""
    if not goal:
        return ""
    try:
        if goal.startswith(">="):
            return "ok" if ratio >= float(goal[2:].rstrip("x")) else "behind"
        return "ok" if ratio <= float(goal.lstrip("<=").rstrip("x")) else "behind"
    except ValueError:
        return "?"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    peers_path, folder = sys.argv[1], sys.argv[2]
    for when in ("before", "after"):
        path = os.path.join(folder, "load-%s.txt" % when)
        if os.path.exists(path):
            print("load %s: %s" % (when, open(path).read().strip()))
    rows = []
    missing = []
    cache = {}
    for program, ours_name, peer_name, goal in read_peers(peers_path):
        path = os.path.join(folder, "bench_%s.json" % program)
        if not os.path.exists(path):
            continue
        if path not in cache:
            cache[path] = read_runs(path)
        runs = cache[path]
        ours_base, ours_measure = split_name(ours_name)
        peer_base, peer_measure = split_name(peer_name)
        peers = runs_of(runs, peer_base)
        ours_found = runs_of(runs, ours_base)
        rows_before = len(rows)
        for args, (run_name, entry) in ours_found.items():
            if args not in peers:
                continue
            peer_run, peer_entry = peers[args]
            if peer_run == run_name and ours_measure == peer_measure:
                continue
            ours = measured(entry, ours_measure)
            peer = measured(peer_entry, peer_measure)
            if ours[0] is None or peer[0] is None or peer[0] <= 0:
                continue
            label = lambda name, m, default: name + (" [%s]" % m if m != default else "")
            rows.append((program, label(run_name, ours[3], "real" if entry["clock"] else "cpu"),
                         label(peer_run, peer[3], "real" if peer_entry["clock"] else "cpu"), ours, peer, goal))
        if len(rows) == rows_before:
            missing.append((program, ours_name, peer_name,
                            why_no_row(runs, ours_base, peer_base, ours_found, peers)))
    if not rows:
        print("no benchmark with a peer in %s" % folder)
    else:
        print_table(rows)
    if missing:
        print("pairs that gave no row:")
        for program, ours_name, peer_name, reason in missing:
            print("  %s %s / %s: %s" % (program, ours_name, peer_name, reason))


def print_table(rows):
    header = ("program", "benchmark", "peer", "ours", "range", "peer time", "range", "ratio", "goal", "")
    table = [header]
    for program, ours_run, peer_run, ours, peer, goal in rows:
        ratio = ours[0] / peer[0]
        table.append((program, ours_run, peer_run, format_time(ours[0]), format_range(ours[1], ours[2]),
                      format_time(peer[0]), format_range(peer[1], peer[2]), "%.2fx" % ratio, goal, judge(ratio, goal)))
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    for row in table:
        print("  ".join(cell.ljust(widths[i]) if i < 3 or i >= 8 else cell.rjust(widths[i])
                        for i, cell in enumerate(row)).rstrip())


if __name__ == "__main__":
    main()
