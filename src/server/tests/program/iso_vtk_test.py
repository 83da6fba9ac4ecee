"""Isosurfaces of the server's walks against VTK on the same data: marching
cubes on image data (a sphere and a gyroid) and the contour filter on wedge
cells of a layered mesh.

The walks run in the iso_dump tool (its path in ISO_DUMP), which writes nine
float32 per triangle."""

import os
import subprocess
import tempfile
import unittest

import numpy as np
from scipy.spatial import Delaunay, cKDTree
import vtk
from vtk.util import numpy_support

ISO_DUMP = os.environ.get("ISO_DUMP", "")


def run_dump(args):
    done = subprocess.run([ISO_DUMP] + [str(a) for a in args], capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def read_triangles(path):
    return np.fromfile(path, dtype=np.float32).reshape(-1, 3, 3).astype(np.float64)


def area(triangles):
    a = triangles[:, 1] - triangles[:, 0]
    b = triangles[:, 2] - triangles[:, 0]
    return 0.5 * np.linalg.norm(np.cross(a, b), axis=1).sum()


def unique_points(points, tolerance=1e-6):
    """The distinct points, those closer than the tolerance counted once."""
    tree = cKDTree(points)
    pairs = tree.query_pairs(tolerance, output_type="ndarray")
    keep = np.ones(len(points), dtype=bool)
    # Keep the first of each cluster.
    keep[pairs.max(axis=1)] = False
    return points[keep]


def same_point_set(testcase, ours, theirs, tolerance):
    """Every point of one set has a point of the other within the tolerance."""
    d_ours, _ = cKDTree(theirs).query(ours)
    d_theirs, _ = cKDTree(ours).query(theirs)
    testcase.assertLess(d_ours.max(), tolerance)
    testcase.assertLess(d_theirs.max(), tolerance)


def vtk_triangles(poly):
    points = numpy_support.vtk_to_numpy(poly.GetPoints().GetData()).astype(np.float64)
    polys = numpy_support.vtk_to_numpy(poly.GetPolys().GetData()).reshape(-1, 4)
    assert (polys[:, 0] == 3).all()
    return points, points[polys[:, 1:]]


class GridAgainstMarchingCubes(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def extract(self, field, origin, spacing, iso):
        """Our triangles and VTK's marching cubes on the same float32 field
        (indexed [k, j, i])."""
        nz, ny, nx = field.shape
        values = np.ascontiguousarray(field, dtype=np.float32)
        values.tofile(self.path("values.f32"))
        run_dump(["grid", nx, ny, nz, *origin, *spacing, self.path("values.f32"), repr(iso),
                  self.path("out.f32")])
        ours = read_triangles(self.path("out.f32"))

        image = vtk.vtkImageData()
        image.SetDimensions(nx, ny, nz)
        image.SetOrigin(*origin)
        image.SetSpacing(*spacing)
        array = numpy_support.numpy_to_vtk(values.ravel(), deep=True)
        image.GetPointData().SetScalars(array)
        cubes = vtk.vtkMarchingCubes()
        cubes.SetInputData(image)
        cubes.SetValue(0, iso)
        cubes.ComputeNormalsOff()
        cubes.ComputeGradientsOff()
        cubes.ComputeScalarsOff()
        cubes.Update()
        points, theirs = vtk_triangles(cubes.GetOutput())
        return ours, points, theirs

    @staticmethod
    def axes(n, low, high):
        spacing = (high - low) / (n - 1)
        coords = (low + spacing * np.arange(n)).astype(np.float32).astype(np.float64)
        return coords, spacing

    def test_a_sphere_matches_marching_cubes(self):
        c, h = self.axes(41, -1.0, 1.0)
        z, y, x = np.meshgrid(c, c, c, indexing="ij")
        field = x * x + y * y + z * z
        ours, points, theirs = self.extract(field, (-1.0, -1.0, -1.0), (h, h, h), 0.25)
        self.assertEqual(len(ours), len(theirs))
        same_point_set(self, unique_points(ours.reshape(-1, 3)), points, 1e-5)
        self.assertLess(abs(area(ours) - np.pi) / np.pi, 0.005)
        # Every vertex lies on the sphere to the accuracy of a cell.
        radius = np.linalg.norm(ours.reshape(-1, 3), axis=1)
        self.assertLess(np.abs(radius - 0.5).max(), h)

    def test_a_gyroid_matches_marching_cubes_and_is_closed(self):
        c, h = self.axes(48, 0.13, 0.13 + 4.0 * np.pi)
        z, y, x = np.meshgrid(c, c, c, indexing="ij")
        field = np.sin(x) * np.cos(y) + np.sin(y) * np.cos(z) + np.sin(z) * np.cos(x)
        low = float(c[0])
        high = float(c[-1])
        ours, points, theirs = self.extract(field, (low, low, low), (h, h, h), 0.0)
        same_point_set(self, unique_points(ours.reshape(-1, 3)), points, 1e-5)
        self.assertGreater(len(ours), 10000)

        # Weld the corners and count the triangles at every edge: an edge that
        # does not lie in a face of the box belongs to exactly two triangles.
        corners = ours.reshape(-1, 3)
        key = np.round(corners / 1e-6).astype(np.int64)
        _, ids = np.unique(key, axis=0, return_inverse=True)
        ids = ids.reshape(-1, 3)
        degenerate = (ids[:, 0] == ids[:, 1]) | (ids[:, 1] == ids[:, 2]) | (ids[:, 0] == ids[:, 2])
        self.assertEqual(int(degenerate.sum()), 0)
        edges = np.sort(np.concatenate([ids[:, [0, 1]], ids[:, [1, 2]], ids[:, [2, 0]]]), axis=1)
        unique, counts = np.unique(edges, axis=0, return_counts=True)
        welded = np.zeros((ids.max() + 1, 3))
        welded[ids.ravel()] = corners
        ends = welded[unique]
        eps = 1e-5
        on_face = np.zeros(len(unique), dtype=bool)
        for axis in range(3):
            for side in (low, high):
                on_face |= (np.abs(ends[:, 0, axis] - side) < eps) & \
                           (np.abs(ends[:, 1, axis] - side) < eps)
        inner = counts[~on_face]
        self.assertTrue((inner == 2).all(), np.unique(inner, return_counts=True))

    def test_a_block_of_fill_values_gets_no_vertex_inside(self):
        c, h = self.axes(41, -1.0, 1.0)
        z, y, x = np.meshgrid(c, c, c, indexing="ij")
        field = (x * x + y * y + z * z).astype(np.float32)
        # The block cuts through the sphere: without it, vertices lie inside.
        field[15:26, 22:33, 15:26] = np.float32(9.96921e36)
        lo = np.array([c[15], c[22], c[15]])
        hi = np.array([c[25], c[32], c[25]])
        ours, _, _ = self.extract(field, (-1.0, -1.0, -1.0), (h, h, h), 0.25)
        corners = ours.reshape(-1, 3)
        inside = np.all((corners >= lo - 1e-6) & (corners <= hi + 1e-6), axis=1)
        self.assertEqual(int(inside.sum()), 0)
        self.assertGreater(len(ours), 1000)
        self.assertTrue(np.isfinite(ours).all())


class MeshAgainstContourFilter(unittest.TestCase):
    def test_wedge_cells_match_the_contour_filter(self):
        rng = np.random.default_rng(20)
        plane = np.vstack([rng.random((300, 2)),
                           [[0, 0], [1, 0], [0, 1], [1, 1]]])
        triangles = Delaunay(plane).simplices.astype(np.int32)
        layers = 8
        per_layer = len(plane)
        nodes = []
        for layer in range(layers):
            # Layers bend a little, so that the cells are not all alike.
            heights = layer / (layers - 1) + 0.03 * np.sin(3 * plane[:, 0]) * (layer % 2)
            nodes.append(np.column_stack([plane, heights]))
        nodes = np.vstack(nodes)
        values = ((nodes - 0.5) ** 2).sum(axis=1)
        iso = 0.12
        with tempfile.TemporaryDirectory() as folder:
            paths = [os.path.join(folder, n) for n in ("n.f32", "t.i32", "v.f32", "o.f32")]
            nodes.astype(np.float32).tofile(paths[0])
            triangles.tofile(paths[1])
            values.astype(np.float32).tofile(paths[2])
            run_dump(["mesh", per_layer, layers, len(triangles), paths[0], paths[1], paths[2],
                      repr(iso), paths[3]])
            ours = read_triangles(paths[3])

        grid = vtk.vtkUnstructuredGrid()
        points = vtk.vtkPoints()
        points.SetData(numpy_support.numpy_to_vtk(nodes.astype(np.float32), deep=True))
        grid.SetPoints(points)
        for layer in range(layers - 1):
            for a, b, c in triangles:
                ids = [int(n) + layer * per_layer for n in (a, b, c)]
                ids += [n + per_layer for n in ids]
                grid.InsertNextCell(vtk.VTK_WEDGE, 6, ids)
        grid.GetPointData().SetScalars(
            numpy_support.numpy_to_vtk(values.astype(np.float32), deep=True))
        contour = vtk.vtkContourFilter()
        contour.SetInputData(grid)
        contour.SetValue(0, iso)
        contour.ComputeNormalsOff()
        contour.ComputeScalarsOff()
        contour.Update()
        triangulate = vtk.vtkTriangleFilter()
        triangulate.SetInputConnection(contour.GetOutputPort())
        triangulate.Update()
        their_points, theirs = vtk_triangles(triangulate.GetOutput())

        self.assertGreater(len(ours), 500)
        same_point_set(self, unique_points(ours.reshape(-1, 3)), their_points, 1e-5)
        self.assertLess(abs(area(ours) - area(theirs)) / area(theirs), 0.01)


if __name__ == "__main__":
    unittest.main()
