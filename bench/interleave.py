#!/usr/bin/env python3
"""Times commands side by side, one run of each in turn, so that a change in
the machine's load falls on all of them alike. Before every timed run the
prepare command runs (not timed). Prints the median and the spread of each
command and, for the first command against each other one, the median of the
per-round ratios. With INTERLEAVE_JSON set, the times of every run are also
written there, by command name.

usage: interleave.py RUNS PREPARE NAME COMMAND [NAME COMMAND ...]
"""
import json
import os
import statistics
import subprocess
import sys
import time


def main():
    runs, prepare = int(sys.argv[1]), sys.argv[2]
    pairs = list(zip(sys.argv[3::2], sys.argv[4::2]))
    times = {name: [] for name, _ in pairs}
    for round_ in range(runs + 1):  # the first round warms the caches up
        for name, command in pairs:
            subprocess.run(prepare, shell=True, check=True)
            start = time.perf_counter()
            result = subprocess.run(command, shell=True)
            elapsed = time.perf_counter() - start
            if result.returncode != 0:
                sys.exit("%s failed with status %d" % (name, result.returncode))
            if round_ > 0:
                times[name].append(elapsed)
    for name, _ in pairs:
        t = times[name]
        print("  %-22s median %7.3f s   (min %.3f, max %.3f, %d runs)" % (name, statistics.median(t), min(t), max(t), len(t)))
    if os.environ.get("INTERLEAVE_JSON"):
        with open(os.environ["INTERLEAVE_JSON"], "w") as f:
            json.dump(times, f)
    first = pairs[0][0]
    for name, _ in pairs[1:]:
        ratios = [a / b for a, b in zip(times[first], times[name])]
        print("  %s / %s: median of the ratios %.2f" % (first, name, statistics.median(ratios)))


if __name__ == "__main__":
    main()
