#!/usr/bin/env python3
"""The summary table of a benchmark run (scripts/bench.sh): for each pair of peers.txt whose
program has a JSON file in the results folder, each run of ours beside the peer's run with the
same arguments, the medians of both and the ratio ours / peer.

Usage: bench-summary.py <peers.txt> <results folder>
"""
import json
import os
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def read_peers(path):
    pairs = []
    with open(path) as lines:
        for line in lines:
            fields = line.split("#", 1)[0].split()
            if len(fields) == 3:
                pairs.append(tuple(fields))
    return pairs


def read_medians(path):
    """Maps each benchmark's run name to its median in nanoseconds, taken from real time when
    the benchmark is timed by the clock or by hand, else from the timing thread's CPU time."""
    medians = {}
    try:
        with open(path) as stream:
            report = json.load(stream)
    except (OSError, ValueError) as error:
        print("%s: not read (%s)" % (os.path.basename(path), error))
        return medians, {}
    for run in report.get("benchmarks", []):
        if run.get("aggregate_name") != "median" or run.get("error_occurred"):
            continue
        name = run["run_name"]
        timed_by_clock = "/real_time" in name or "/manual_time" in name
        value = run["real_time"] if timed_by_clock else run["cpu_time"]
        medians[name] = value * UNIT_NS.get(run.get("time_unit", "ns"), 1.0)
    return medians, report.get("context", {})


def split_run(run_name, base):
    """The arguments of `run_name` when it is a run of `base` ("" or "/..."), else None."""
    if run_name == base:
        return ""
    if run_name.startswith(base + "/"):
        return run_name[len(base):]
    return None


def format_time(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return "%.3g %s" % (ns / scale, unit)
    return "%.3g ns" % ns


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    peers_path, folder = sys.argv[1], sys.argv[2]
    for when in ("before", "after"):
        path = os.path.join(folder, "load-%s.txt" % when)
        if os.path.exists(path):
            print("load %s: %s" % (when, open(path).read().strip()))
    rows = []
    cache = {}
    for program, ours, peer in read_peers(peers_path):
        path = os.path.join(folder, "bench_%s.json" % program)
        if not os.path.exists(path):
            continue
        if path not in cache:
            cache[path] = read_medians(path)
        medians, _ = cache[path]
        for run_name, ours_ns in medians.items():
            suffix = split_run(run_name, ours)
            if suffix is None:
                continue
            peer_ns = medians.get(peer + suffix)
            if peer_ns is None or peer_ns <= 0:
                continue
            rows.append((program, run_name, peer + suffix, ours_ns, peer_ns))
    if not rows:
        print("no benchmark with a peer in %s" % folder)
        return
    header = ("program", "benchmark", "peer", "ours", "peer time", "ratio")
    table = [header] + [(p, o, q, format_time(a), format_time(b), "%.2fx" % (a / b)) for p, o, q, a, b in rows]
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    for row in table:
        print("  ".join(cell.ljust(widths[i]) if i < 3 else cell.rjust(widths[i]) for i, cell in enumerate(row)))


if __name__ == "__main__":
    main()
