"""Marching cubes of the server against VTK on the same fields, one thread,
in the same run, per CPU second: cells and triangles per second of isosurface_bench and of
VTK's vtkMarchingCubes and vtkFlyingEdges3D, with the ratios.

Usage: /usr/bin/python3 bench/isosurface_vs_vtk.py <isosurface_bench program>
"""

import json
import subprocess
import sys
import time

import numpy as np
import vtk
from vtk.util import numpy_support


def field(n, gyroid):
    low, high = (0.0, 4.0 * np.pi) if gyroid else (-1.0, 1.0)
    h = (high - low) / (n - 1)
    c = (low + h * np.arange(n)).astype(np.float32).astype(np.float64)
    z, y, x = np.meshgrid(c, c, c, indexing="ij")
    if gyroid:
        v = np.sin(x) * np.cos(y) + np.sin(y) * np.cos(z) + np.sin(z) * np.cos(x)
    else:
        v = x * x + y * y + z * z
    image = vtk.vtkImageData()
    image.SetDimensions(n, n, n)
    image.SetOrigin(low, low, low)
    image.SetSpacing(h, h, h)
    image.GetPointData().SetScalars(
        numpy_support.numpy_to_vtk(v.astype(np.float32).ravel(), deep=True))
    return image, (0.0 if gyroid else 0.25)


def time_vtk(make, image, iso, repeats=3):
    best = None
    triangles = 0
    for _ in range(repeats):
        f = make()
        f.SetInputData(image)
        f.SetValue(0, iso)
        if hasattr(f, "ComputeNormalsOff"):
            f.ComputeNormalsOff()
        if hasattr(f, "ComputeGradientsOff"):
            f.ComputeGradientsOff()
        if hasattr(f, "ComputeScalarsOff"):
            f.ComputeScalarsOff()
        start = time.process_time()
        f.Update()
        elapsed = time.process_time() - start
        triangles = f.GetOutput().GetNumberOfCells()
        best = elapsed if best is None else min(best, elapsed)
    return best, triangles


def main(program):
    vtk.vtkSMPTools.SetBackend("Sequential")
    vtk.vtkSMPTools.Initialize(1)
    done = subprocess.run([program, "--benchmark_format=json", "--benchmark_repetitions=3",
                           "--benchmark_report_aggregates_only=true"],
                          capture_output=True, text=True, check=True)
    ours = {}
    for b in json.loads(done.stdout)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name = b["run_name"]
        n = int(name.split("n:")[1].split("/")[0])
        gyroid = int(name.split("gyroid:")[1].split("/")[0])
        ours[(n, gyroid)] = b
    print("%-8s %5s %12s %12s %12s %9s %9s %9s %9s" % (
        "field", "n", "ours Mcell/s", "MC Mcell/s", "FE Mcell/s", "ours/MC", "ours/FE",
        "peak MB", "triangles"))
    for (n, gyroid), b in sorted(ours.items()):
        image, iso = field(n, gyroid)
        cells = (n - 1) ** 3
        mc, mc_tris = time_vtk(vtk.vtkMarchingCubes, image, iso)
        fe, fe_tris = time_vtk(vtk.vtkFlyingEdges3D, image, iso)
        ours_rate = b["cells/s"]
        print("%-8s %5d %12.1f %12.1f %12.1f %9.2f %9.2f %9.1f %9d (MC %d, FE %d)" % (
            "gyroid" if gyroid else "sphere", n, ours_rate / 1e6, cells / mc / 1e6,
            cells / fe / 1e6, ours_rate / (cells / mc), ours_rate / (cells / fe),
            b["peak_MB"], int(b["triangles"]), mc_tris, fe_tris))


if __name__ == "__main__":
    main(sys.argv[1])
