"""Isosurfaces of the server against VTK on the same fields, in the same run.

Regular grids: isosurface_bench against vtkMarchingCubes and
vtkFlyingEdges3D, both with normals (as the server makes them), for a sphere,
a gyroid and a noisy sphere at 128^3 and 256^3, on one thread (CPU time of
the process) and on eight (wall time; vtkMarchingCubes has no threads of its
own). Layered meshes: the same program's mesh walk against vtkContourFilter
on the same wedge cells followed by vtkPolyDataNormals (averaged normals, as
the server makes them), one thread each. Each side is timed warm (the same
extraction repeated in one process) and fresh (one extraction in a new
process, the input built before the clock starts). Every figure is the
median of three rounds, in each of which every side runs once, so that all
sides meet the same load; the triangles and vertices of each side are
printed beside the times.

Usage: /usr/bin/python3 bench/isosurface_vs_vtk.py <isosurface_bench program> [sizes...]
"""

import json
import os
import statistics
import subprocess
import sys
import time

import numpy as np
import vtk

FIELDS = {0: "sphere", 1: "gyroid", 2: "noisy"}
THREADS = (1, 8)
REPEATS = 3


def noise(n):
    """The bench's noise: a value in [-1, 1) from each point's indices."""
    k, j, i = np.meshgrid(np.arange(n, dtype=np.uint32), np.arange(n, dtype=np.uint32),
                          np.arange(n, dtype=np.uint32), indexing="ij")
    with np.errstate(over="ignore"):
        h = (i * np.uint32(73856093)) ^ (j * np.uint32(19349663)) ^ (k * np.uint32(83492791))
        h ^= h >> np.uint32(16)
        h *= np.uint32(0x7feb352d)
        h ^= h >> np.uint32(15)
        h *= np.uint32(0x846ca68b)
        h ^= h >> np.uint32(16)
    return (h >> np.uint32(8)).astype(np.float64) / 16777216.0 * 2.0 - 1.0


def field(n, kind):
    """The bench's field as VTK image data, and its iso value."""
    from vtk.util import numpy_support
    low, high = (0.0, 4.0 * np.pi) if kind == 1 else (-1.0, 1.0)
    h = (high - low) / (n - 1)
    c = (low + h * np.arange(n)).astype(np.float32).astype(np.float64)
    z, y, x = np.meshgrid(c, c, c, indexing="ij")
    if kind == 1:
        v = np.sin(x) * np.cos(y) + np.sin(y) * np.cos(z) + np.sin(z) * np.cos(x)
    else:
        v = x * x + y * y + z * z
        if kind == 2:
            v = v + 0.05 * noise(n)
    image = vtk.vtkImageData()
    image.SetDimensions(n, n, n)
    image.SetOrigin(low, low, low)
    image.SetSpacing(h, h, h)
    image.GetPointData().SetScalars(
        numpy_support.numpy_to_vtk(v.astype(np.float32).ravel(), deep=True))
    return image, (0.0 if kind == 1 else 0.25)


def mesh(n, layers, kind):
    """The bench's layered mesh as VTK wedge cells, and its iso value."""
    from vtk.util import numpy_support
    scale = 2.0 * np.pi if kind == 1 else 1.0
    c = (scale * (-1.0 + 2.0 * np.arange(n) / (n - 1))).astype(np.float32)
    h = (scale * (-1.0 + 2.0 * np.arange(layers) / (layers - 1))).astype(np.float32)
    z, y, x = np.meshgrid(h, c, c, indexing="ij")
    x, y, z = (a.astype(np.float64) for a in (x, y, z))
    if kind == 1:
        v = np.sin(x) * np.cos(y) + np.sin(y) * np.cos(z) + np.sin(z) * np.cos(x)
    else:
        v = x * x + y * y + z * z
    points = vtk.vtkPoints()
    points.SetData(numpy_support.numpy_to_vtk(
        np.column_stack([x.ravel(), y.ravel(), z.ravel()]).astype(np.float32), deep=True))
    j, i = np.meshgrid(np.arange(n - 1), np.arange(n - 1), indexing="ij")
    p = (i + n * j).ravel()
    layer = np.vstack([np.column_stack([p, p + 1, p + n]),
                       np.column_stack([p + 1, p + n + 1, p + n])])
    # The triangles in the bench's order: square by square, two each.
    layer = layer.reshape(2, -1, 3).transpose(1, 0, 2).reshape(-1, 3)
    cells = []
    for l in range(layers - 1):
        lower = layer + l * n * n
        cells.append(np.column_stack([np.full(len(lower), 6), lower, lower + n * n]))
    cells = np.vstack(cells).astype(np.int64).ravel()
    array = vtk.vtkCellArray()
    array.SetCells(len(cells) // 7, numpy_support.numpy_to_vtkIdTypeArray(cells, deep=True))
    grid = vtk.vtkUnstructuredGrid()
    grid.SetPoints(points)
    grid.SetCells(vtk.VTK_WEDGE, array)
    grid.GetPointData().SetScalars(
        numpy_support.numpy_to_vtk(v.astype(np.float32).ravel(), deep=True))
    return grid, (0.0 if kind == 1 else 0.25)


def run_mesh_filter(grid, iso):
    """One contour of the wedge cells with averaged normals: CPU seconds,
    triangles, vertices."""
    contour = vtk.vtkContourFilter()
    contour.SetInputData(grid)
    contour.SetValue(0, iso)
    contour.ComputeNormalsOff()
    contour.ComputeScalarsOff()
    normals = vtk.vtkPolyDataNormals()
    normals.SetInputConnection(contour.GetOutputPort())
    normals.SplittingOff()
    normals.ConsistencyOff()
    normals.AutoOrientNormalsOff()
    start = time.process_time()
    normals.Update()
    elapsed = time.process_time() - start
    out = normals.GetOutput()
    return elapsed, out.GetNumberOfCells(), out.GetNumberOfPoints()


def set_threads(threads):
    if threads == 1:
        vtk.vtkSMPTools.SetBackend("Sequential")
    else:
        vtk.vtkSMPTools.SetBackend("STDThread")
    vtk.vtkSMPTools.Initialize(threads)


def run_filter(name, image, iso, threads):
    """One extraction: seconds (CPU for one thread, wall otherwise), triangles, vertices."""
    f = getattr(vtk, name)()
    f.SetInputData(image)
    f.SetValue(0, iso)
    f.ComputeNormalsOn()
    f.ComputeGradientsOff()
    f.ComputeScalarsOff()
    clock = time.process_time if threads == 1 else time.perf_counter
    start = clock()
    f.Update()
    elapsed = clock() - start
    out = f.GetOutput()
    return elapsed, out.GetNumberOfCells(), out.GetNumberOfPoints()


def fresh_vtk(name, n, kind, threads):
    """Runs this script in a new process for one extraction."""
    done = subprocess.run([sys.executable, os.path.abspath(__file__), "--fresh", name, str(n),
                           str(kind), str(threads)], capture_output=True, text=True, check=True)
    seconds, triangles, vertices = done.stdout.split()
    return float(seconds), int(triangles), int(vertices)


def seconds_of(run, threads):
    value = run["cpu_time"] if threads == 1 else run["real_time"]
    scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[run["time_unit"]]
    return value * scale


def ours_warm(program, prefix):
    """One process repeating one case: its time per extraction."""
    done = subprocess.run([program, "--benchmark_format=json",
                           "--benchmark_filter=^%s/" % prefix],
                          capture_output=True, text=True, check=True)
    return json.loads(done.stdout)["benchmarks"][0]


def ours_fresh(program, prefix):
    """One extraction in a new process."""
    return ours_warm(program, prefix)


def side_by_side(sides, threads):
    """Runs every side once per round, REPEATS rounds, so that all sides
    meet the same load; the median of each side's seconds and its first
    sample."""
    samples = {name: [] for name in sides}
    for _ in range(REPEATS):
        for name, run in sides.items():
            samples[name].append(run())
    return {name: (statistics.median(seconds(s, threads) for s in runs), runs[0])
            for name, runs in samples.items()}


def seconds(sample, threads):
    return seconds_of(sample, threads) if isinstance(sample, dict) else sample[0]


def main(program, sizes):
    print("one thread: CPU time; eight threads: wall time; medians of %d rounds in which every "
          "side runs once; ms" % REPEATS)
    print("%-7s %4s %3s %-5s %9s %9s %9s %7s %7s  %s" % (
        "field", "n", "thr", "run", "ours", "MC", "FE", "MC/ours", "FE/ours",
        "triangles ours/MC/FE, vertices ours/MC/FE"))
    for threads in THREADS:
        for n in sizes:
            for kind in FIELDS:
                image, iso = field(n, kind)
                set_threads(threads)
                case = "n:%d/field:%d/threads:%d" % (n, kind, threads)
                for run in ("warm", "fresh"):
                    if run == "warm":
                        sides = {
                            "ours": lambda: ours_warm(program, "BM_GridIsosurface/" + case),
                            "MC": lambda: run_filter("vtkMarchingCubes", image, iso, threads),
                            "FE": lambda: run_filter("vtkFlyingEdges3D", image, iso, threads),
                        }
                    else:
                        sides = {
                            "ours": lambda: ours_fresh(program,
                                                       "BM_GridIsosurfaceFresh/" + case),
                            "MC": lambda: fresh_vtk("vtkMarchingCubes", n, kind, threads),
                            "FE": lambda: fresh_vtk("vtkFlyingEdges3D", n, kind, threads),
                        }
                    got = side_by_side(sides, threads)
                    ours, sample = got["ours"]
                    mc, (_, mc_t, mc_v) = got["MC"]
                    fe, (_, fe_t, fe_v) = got["FE"]
                    print("%-7s %4d %3d %-5s %9.1f %9.1f %9.1f %7.2f %7.2f  %d/%d/%d, %d/%d/%d" % (
                        FIELDS[kind], n, threads, run, ours * 1e3, mc * 1e3, fe * 1e3,
                        mc / ours, fe / ours, int(sample["triangles"]), mc_t, fe_t,
                        int(sample["vertices"]), mc_v, fe_v), flush=True)
    meshes(program)


MESH = (128, 48)


def meshes(program):
    n, layers = MESH
    print()
    print("layered mesh %d x %d nodes, %d layers, one thread each: CPU time; medians of %d "
          "rounds; ms" % (n, n, layers, REPEATS))
    print("%-7s %-5s %9s %9s %9s  %s" % ("field", "run", "ours", "VTK", "VTK/ours",
                                         "triangles ours/VTK, vertices ours/VTK"))
    set_threads(1)
    for kind in (0, 1):
        grid, iso = mesh(n, layers, kind)
        case = "n:%d/layers:%d/field:%d" % (n, layers, kind)
        for run in ("warm", "fresh"):
            if run == "warm":
                sides = {"ours": lambda: ours_warm(program, "BM_MeshIsosurface/" + case),
                         "VTK": lambda: run_mesh_filter(grid, iso)}
            else:
                sides = {"ours": lambda: ours_fresh(program, "BM_MeshIsosurfaceFresh/" + case),
                         "VTK": lambda: fresh_vtk("mesh", n, kind, 1)}
            got = side_by_side(sides, 1)
            ours, sample = got["ours"]
            theirs, (_, vtk_t, vtk_v) = got["VTK"]
            print("%-7s %-5s %9.1f %9.1f %9.2f  %d/%d, %d/%d" % (
                FIELDS[kind], run, ours * 1e3, theirs * 1e3, theirs / ours,
                int(sample["triangles"]), vtk_t, int(sample["vertices"]), vtk_v), flush=True)


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "--fresh":
        name, n, kind, threads = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
        set_threads(threads)
        if name == "mesh":
            grid, iso = mesh(n, MESH[1], kind)
            seconds, triangles, vertices = run_mesh_filter(grid, iso)
        else:
            image, iso = field(n, kind)
            seconds, triangles, vertices = run_filter(name, image, iso, threads)
        print(seconds, triangles, vertices)
    elif len(sys.argv) >= 3 and sys.argv[2] == "--meshes":
        meshes(sys.argv[1])
    else:
        main(sys.argv[1], [int(a) for a in sys.argv[2:]] or [128, 256])
