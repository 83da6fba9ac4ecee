"""Times benchmarks as the first run of a process: every benchmark whose name
matches one of the patterns runs alone in a new process, three times, and
the medians of its wall and CPU times are printed with its counters (the
counts each side made). Meant for the one-iteration cases of the Google
Benchmark programs (the ...Fresh ones), whose warm twins run in one process.

Usage: /usr/bin/python3 bench/fresh_runs.py <benchmark program> <pattern>...
"""

import json
import re
import statistics
import subprocess
import sys
import tempfile

REPEATS = 3
SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def names(program, patterns):
    done = subprocess.run([program, "--benchmark_list_tests"], capture_output=True, text=True,
                          check=True)
    listed = done.stdout.split()
    return [n for n in listed if any(re.search(p, n) for p in patterns)]


def run_once(program, name):
    # The report goes to a file of its own: the programs' log lines share
    # standard output.
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([program, "--benchmark_out=%s" % out.name, "--benchmark_out_format=json",
                        "--benchmark_filter=^%s$" % re.escape(name)],
                       capture_output=True, text=True, check=True)
        return json.load(open(out.name))["benchmarks"][0]


def main(program, patterns):
    print("%-48s %12s %12s  %s" % ("fresh process, median of %d" % REPEATS, "wall ms", "CPU ms",
                                   "counters"))
    for name in names(program, patterns):
        runs = [run_once(program, name) for _ in range(REPEATS)]
        wall = statistics.median(r["real_time"] * SCALE[r["time_unit"]] for r in runs)
        cpu = statistics.median(r["cpu_time"] * SCALE[r["time_unit"]] for r in runs)
        skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads",
                "iterations", "real_time", "cpu_time", "time_unit", "family_index",
                "per_family_instance_index"}
        counters = ", ".join("%s=%g" % (k, v) for k, v in runs[0].items() if k not in skip)
        print("%-48s %12.3f %12.3f  %s" % (name, wall * 1e3, cpu * 1e3, counters), flush=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
