#!/usr/bin/env python3
"""The demo scene's redraw against the bare OSMesa program, measured in turn.

Runs demo_redraw_bench once per measurement in a fresh process, ours and the
bare program interleaved (the order swapped every round, so that a drift of
the machine's load falls on both alike), with the same LP_NUM_THREADS on both
sides: one row with one Mesa thread, one with every core. Optionally pins both
to the same processors (taskset). Prints the load average, then per row the
medians and quartiles of the wall time per frame, of the processor time of
all threads per frame, the ratio of the medians and the median of the
round-by-round ratios, frames per second, and the primitives and calls of one
redraw on each side.

    bench/demo_redraw_runs.py build/release/bench/demo_redraw_bench \
        [--rounds 15] [--min-time 1] [--cpus 2-5] [--sizes 1024x768,640x480]
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], statistics.median(values), q[2]


def run_once(args, name, width, height, threads):
    command = []
    if args.cpus:
        command += [shutil.which("taskset") or "taskset", "-c", args.cpus]
    command += [
        args.bench,
        f"--benchmark_filter=^{name}/width:{width}/height:{height}/",
        f"--benchmark_min_time={args.min_time}",
        f"--benchmark_out={args.report}",
        "--benchmark_out_format=json",
    ]
    env = dict(os.environ, LP_NUM_THREADS=str(threads))
    # The report goes to a file of its own: the server writes its messages
    # on the standard output.
    subprocess.run(command, env=env, capture_output=True, check=True)
    with open(args.report) as report:
        runs = json.load(report)["benchmarks"]
    if not runs or "error_message" in runs[0]:
        sys.exit(f"{name}: {runs[0].get('error_message') if runs else 'no result'}")
    return runs[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bench")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--min-time", type=float, default=1.0)
    parser.add_argument("--cpus", default="")
    parser.add_argument("--sizes", default="1024x768,640x480")
    parser.add_argument("--threads", default=f"1,{os.cpu_count()}")
    args = parser.parse_args()
    scratch = tempfile.TemporaryDirectory(prefix="demo_redraw_runs")
    args.report = os.path.join(scratch.name, "report.json")

    sizes = [tuple(int(v) for v in size.split("x")) for size in args.sizes.split(",")]
    threads = [int(t) for t in args.threads.split(",")]
    sides = ["BM_DemoRedraw", "BM_BareOSMesa"]
    rows = [(t, w, h) for t in threads for (w, h) in sizes]
    results = {(row, side): [] for row in rows for side in sides}

    load_before = os.getloadavg()
    loads = []
    for round_ in range(args.rounds):
        order = sides if round_ % 2 == 0 else sides[::-1]
        for row in rows:
            for side in order:
                results[(row, side)].append(run_once(args, side, row[1], row[2], row[0]))
                loads.append(os.getloadavg()[0])
    load_after = os.getloadavg()

    print(f"processors: {os.cpu_count()}; pinned to: {args.cpus or 'none'}; "
          f"rounds: {args.rounds}, {args.min_time} s each")
    print("load average (1, 5, 15 min) before: %.1f %.1f %.1f; after: %.1f %.1f %.1f; "
          "1-min during: median %.1f, %.1f to %.1f" %
          (*load_before, *load_after, statistics.median(loads), min(loads), max(loads)))
    for row in rows:
        t, w, h = row
        ours = results[(row, "BM_DemoRedraw")]
        bare = results[(row, "BM_BareOSMesa")]
        print(f"\n{w}x{h}, LP_NUM_THREADS={t} on both sides")
        for label, key in (("wall ms/frame", "real_time"), ("all threads' cpu ms/frame",
                                                           "process_cpu_ms")):
            o = [r[key] for r in ours]
            b = [r[key] for r in bare]
            paired = [x / y for x, y in zip(o, b)]
            oq, bq, pq = quartiles(o), quartiles(b), quartiles(paired)
            print(f"  {label:26} ours {oq[1]:6.2f} [{oq[0]:.2f}-{oq[2]:.2f}]  "
                  f"bare {bq[1]:6.2f} [{bq[0]:.2f}-{bq[2]:.2f}]  "
                  f"ratio of medians {oq[1] / bq[1]:.2f}  "
                  f"paired ratio {pq[1]:.2f} [{pq[0]:.2f}-{pq[2]:.2f}]")
        print(f"  frames/s (median)          ours "
              f"{statistics.median(r['frames_per_second'] for r in ours):6.1f}  bare "
              f"{statistics.median(r['frames_per_second'] for r in bare):6.1f}")
        for label, side in (("ours", ours[0]), ("bare", bare[0])):
            print(f"  drawn by {label}: {side['triangles']:.0f} triangles "
                  f"({side['depth_only_triangles']:.0f} depth only, "
                  f"{side.get('screen_door_triangles', 0):.0f} screen door), "
                  f"{side['lines']:.0f} line segments ({side.get('stippled_lines', 0):.0f} "
                  f"stippled), {side['points']:.0f} points; {side['draw_calls']:.0f} draw calls, "
                  f"{side['state_calls']:.0f} state calls")
        if "pixels_differing" in bare[0]:
            print(f"  pixels whose colour differs between the two pictures: "
                  f"{bare[0]['pixels_differing']:.0f} of {w * h}")


if __name__ == "__main__":
    main()
