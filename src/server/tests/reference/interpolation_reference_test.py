"""The server's interpolation against SciPy's interpolators.

The reference tool (INTERPOLATION_REFERENCE) exports the server's values at
query points for a grid or a layered mesh written here with NumPy."""

import os
import subprocess
import tempfile
import unittest

import numpy as np
from scipy.interpolate import LinearNDInterpolator, RegularGridInterpolator
from scipy.spatial import Delaunay

TOOL = os.environ["INTERPOLATION_REFERENCE"]


def run_tool(mode, folder):
    subprocess.run([TOOL, mode, folder], check=True, cwd=folder, timeout=300)
    return np.fromfile(os.path.join(folder, "values_out.bin"), dtype=np.float32)


def write(folder, name, *arrays):
    with open(os.path.join(folder, name), "wb") as out:
        for array in arrays:
            out.write(np.ascontiguousarray(array).tobytes())


def smooth(x, y, z):
    return np.sin(x) * np.cos(y) * np.exp(0.5 * z)


class GridAgainstRegularGridInterpolator(unittest.TestCase):
    def interpolate(self, n, points):
        """Ours and SciPy's trilinear values of the smooth field on an
        n x n x n grid over [0, 2]^3, and the cell diagonal."""
        axis = np.linspace(0.0, 2.0, n)
        z, y, x = np.meshgrid(axis, axis, axis, indexing="ij")
        nodes = np.stack([x, y, z], axis=-1).astype(np.float32)
        values = smooth(nodes[..., 0].astype(np.float64), nodes[..., 1], nodes[..., 2])
        with tempfile.TemporaryDirectory() as folder:
            write(folder, "grid.bin", np.array([n, n, n], dtype=np.int32), nodes)
            write(folder, "values.bin", values.astype(np.float32))
            write(folder, "points.bin", points.astype(np.float32))
            ours = run_tool("grid", folder)
        # SciPy indexes (x, y, z); our array is stored k, j, i.
        reference = RegularGridInterpolator((axis, axis, axis), values.transpose(2, 1, 0))
        return ours.astype(np.float64), reference(points.astype(np.float32).astype(np.float64))

    def test_smooth_field_agrees_within_the_second_order_bound(self):
        random = np.random.default_rng(12)
        points = random.uniform(0.0, 2.0, size=(3000, 3))
        exact = smooth(points[:, 0], points[:, 1], points[:, 2])
        # Second derivatives of the field are at most e (z <= 2) per entry,
        # so linear interpolation in a cell of diagonal d errs by at most
        # 0.5 * 3e * d^2; both interpolators do, so they differ by at most
        # twice that.
        worst = []
        for n in (11, 21):
            ours, theirs = self.interpolate(n, points)
            self.assertFalse(np.isnan(ours).any(), f"NaN inside the {n}^3 grid")
            diagonal = np.sqrt(3.0) * 2.0 / (n - 1)
            bound = 3.0 * np.e * diagonal**2
            difference = np.abs(ours - theirs).max()
            self.assertLess(difference, bound, f"{n}^3 grid")
            self.assertLess(np.abs(ours - exact).max(), bound / 2.0)
            worst.append(difference)
        # Halving the spacing divides the difference by about four.
        self.assertGreater(worst[0] / worst[1], 3.0)

    def test_points_outside_the_grid_have_no_value(self):
        points = np.array([[2.5, 1.0, 1.0], [-0.1, 1.0, 1.0], [1.0, 1.0, 2.01]])
        ours, _ = self.interpolate(5, np.array([[1.0, 1.0, 1.0]]))
        self.assertFalse(np.isnan(ours).any())
        axis = np.linspace(0.0, 2.0, 5)
        z, y, x = np.meshgrid(axis, axis, axis, indexing="ij")
        nodes = np.stack([x, y, z], axis=-1).astype(np.float32)
        with tempfile.TemporaryDirectory() as folder:
            write(folder, "grid.bin", np.array([5, 5, 5], dtype=np.int32), nodes)
            write(folder, "values.bin", np.ones(125, dtype=np.float32))
            write(folder, "points.bin", points.astype(np.float32))
            self.assertTrue(np.isnan(run_tool("grid", folder)).all())


class LayeredMeshAgainstLinearNDInterpolator(unittest.TestCase):
    LAYERS = 4

    def setUp(self):
        random = np.random.default_rng(7)
        self.xy = random.uniform(0.0, 1.0, size=(300, 2)).astype(np.float32)
        self.triangulation = Delaunay(self.xy.astype(np.float64))
        x, y = self.xy[:, 0].astype(np.float64), self.xy[:, 1].astype(np.float64)
        self.heights = np.array(
            [layer + 0.3 * np.sin(3.0 * x) * np.cos(2.0 * y) + 0.1 * x for layer in range(self.LAYERS)]
        ).astype(np.float32)
        # A value per node that stays the same up every column.
        self.g = random.uniform(-5.0, 5.0, size=len(self.xy)).astype(np.float32)
        # Query points: inside the hull, between a random pair of surfaces.
        candidates = random.uniform(0.0, 1.0, size=(4000, 2))
        inside = candidates[self.triangulation.find_simplex(candidates) >= 0][:2000]
        self.surfaces = np.array(
            [
                LinearNDInterpolator(self.triangulation, self.heights[layer].astype(np.float64))(inside)
                for layer in range(self.LAYERS)
            ]
        )
        layer = random.integers(0, self.LAYERS - 1, size=len(inside))
        share = random.uniform(0.0, 1.0, size=len(inside))
        columns = np.arange(len(inside))
        low, high = self.surfaces[layer, columns], self.surfaces[layer + 1, columns]
        self.points = np.column_stack([inside, low + share * (high - low)]).astype(np.float32)

    def run_mesh(self, values):
        with tempfile.TemporaryDirectory() as folder:
            write(
                folder,
                "mesh.bin",
                np.array([len(self.xy), len(self.triangulation.simplices), self.LAYERS], dtype=np.int32),
                self.xy[:, 0],
                self.xy[:, 1],
                self.triangulation.simplices.astype(np.int32),
                self.heights,
            )
            write(folder, "values.bin", values.astype(np.float32))
            write(folder, "points.bin", self.points)
            ours = run_tool("mesh", folder)
            surfaces = np.fromfile(os.path.join(folder, "surfaces_out.bin"), dtype=np.float32)
        return ours, surfaces.reshape(-1, self.LAYERS).T

    def test_surface_heights_equal_linear_nd_interpolator(self):
        _, surfaces = self.run_mesh(np.tile(self.g, self.LAYERS))
        query = self.points[:, :2].astype(np.float64)
        for layer in range(self.LAYERS):
            reference = LinearNDInterpolator(self.triangulation, self.heights[layer].astype(np.float64))(query)
            np.testing.assert_allclose(surfaces[layer], reference, rtol=0, atol=2e-5, err_msg=f"layer {layer}")

    def test_values_constant_up_the_columns_equal_linear_nd_interpolator(self):
        ours, _ = self.run_mesh(np.tile(self.g, self.LAYERS))
        reference = LinearNDInterpolator(self.triangulation, self.g.astype(np.float64))(
            self.points[:, :2].astype(np.float64)
        )
        self.assertFalse(np.isnan(ours).any())
        np.testing.assert_allclose(ours, reference, rtol=0, atol=5e-5)

    def test_node_heights_interpolate_to_the_point_height(self):
        ours, _ = self.run_mesh(self.heights.reshape(-1))
        np.testing.assert_allclose(ours, self.points[:, 2], rtol=0, atol=2e-5)


if __name__ == "__main__":
    unittest.main()
