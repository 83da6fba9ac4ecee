"""Contour lines (and bands) of the contour tracing benchmark's slices by the
peers, on the very same input: matplotlib's triangle contour generator on the
same triangles and values, and contourpy's serial algorithm on the same grid
with each cell cut into four triangles around its centre (the slice's own
triangulation; contourpy takes the centre value as the mean of the corners).

Usage: /usr/bin/python3 bench/contour_peers.py <folder>

The folder holds what contour_tracing_bench writes: <field>.xyz (float32
triples, the grid's points first, then the cell centres), <field>.values,
<field>.triangles (int32 triples), <field>.<n>.levels and side (the grid's
points per row). One line per measurement:
    <peer> <field> <levels> <fill> <threads> <warm|fresh> <seconds> <lines> <points> <area>
where area is the area the bands between the first and the last level cover
(0 without bands). Seconds are processor seconds: warm is the best of three runs after a first
one, fresh the first run in this process (after the data are read and the
triangulation is set up, which the server keeps with its slices too).
"""

import os
import sys
import time

import numpy as np
import matplotlib

matplotlib.use("Agg")
from matplotlib import _tri  # noqa: E402
from matplotlib.tri import Triangulation  # noqa: E402
import contourpy  # noqa: E402

clock = time.process_time


def measure(run, repeats=3):
    start = clock()
    counts = run()
    fresh = clock() - start
    warm = None
    for _ in range(repeats):
        start = clock()
        run()
        elapsed = clock() - start
        warm = elapsed if warm is None else min(warm, elapsed)
    return fresh, warm, counts


def counted(lines):
    lines = [line for line in lines if len(line)]
    return len(lines), sum(len(line) for line in lines)


def loops_area(points, codes):
    """Area of closed loops (code 1 starts a loop): outer boundaries and
    holes run opposite ways, so their signed areas add up to the band's."""
    starts = np.flatnonzero(codes == 1)
    ends = np.append(starts[1:], len(codes))
    total = 0.0
    for a, b in zip(starts, ends):
        x = points[a:b, 0]
        y = points[a:b, 1]
        total += 0.5 * float(np.dot(x, np.roll(y, -1)) - np.dot(np.roll(x, -1), y))
    return total


def main(folder):
    side = int(open(os.path.join(folder, "side")).read())
    cores = os.cpu_count() or 1
    for field in ("smooth", "noisy"):
        path = os.path.join(folder, field)
        xyz = np.fromfile(path + ".xyz", dtype=np.float32).reshape(-1, 3).astype(float)
        z = np.fromfile(path + ".values", dtype=np.float32).astype(float)
        triangles = np.fromfile(path + ".triangles", dtype=np.int32).reshape(-1, 3)
        tri = Triangulation(xyz[:, 0], xyz[:, 1], triangles)
        cpp = tri.get_cpp_triangulation()
        grid = side * side
        x = xyz[:grid, 0].reshape(side, side)
        y = xyz[:grid, 1].reshape(side, side)
        zz = z[:grid].reshape(side, side)
        for n in (15, 50):
            levels = np.fromfile(f"{path}.{n}.levels", dtype=np.float32).astype(float)

            def matplotlib_run(fill):
                def run():
                    generator = _tri.TriContourGenerator(cpp, z)
                    lines = []
                    for level in levels:
                        lines.extend(generator.create_contour(level)[0])
                    bands = []
                    if fill:
                        for k in range(1, len(levels)):
                            bands.append(generator.create_filled_contour(levels[k], levels[k - 1]))
                    return counted(lines), bands
                return run

            def contourpy_run(fill, threads):
                name = "serial" if threads == 1 else "threaded"

                def run():
                    options = dict(name=name, quad_as_tri=True, line_type="Separate",
                                   fill_type="OuterCode")
                    if threads != 1:
                        options["thread_count"] = threads
                    generator = contourpy.contour_generator(x, y, zz, **options)
                    lines = []
                    for level in levels:
                        lines.extend(generator.lines(level))
                    bands = []
                    if fill:
                        for k in range(1, len(levels)):
                            bands.append(generator.filled(levels[k], levels[k - 1]))
                    return counted(lines), bands
                return run

            for fill in (0, 1):
                runs = [("matplotlib", 1, matplotlib_run(fill)),
                        ("contourpy", 1, contourpy_run(fill, 1)),
                        ("contourpy", cores, contourpy_run(fill, cores))]
                for peer, threads, run in runs:
                    fresh, warm, ((lines, points), bands) = measure(run)
                    # The bands' area, measured after the timing.
                    area = 0.0
                    for band in bands:
                        area += abs(sum(loops_area(p, c) for p, c in zip(*band)))
                    for mode, seconds in (("fresh", fresh), ("warm", warm)):
                        print(peer, field, n, fill, threads, mode, f"{seconds:.6f}", lines,
                              points, f"{area:.3f}", flush=True)


if __name__ == "__main__":
    main(sys.argv[1])
