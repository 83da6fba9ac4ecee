"""Contour lines and bands of the server's tracer against matplotlib's triangle
contouring, run on the very triangulation the tracer used (written by the
contour_export tool)."""

import json
import os
import subprocess
import tempfile
import unittest

import numpy as np

import matplotlib

matplotlib.use("Agg")
from matplotlib import _tri  # noqa: E402
from matplotlib.tri import Triangulation  # noqa: E402
from scipy.spatial import cKDTree  # noqa: E402

MOVETO = 1


def export(field):
    tool = os.environ["CONTOUR_EXPORT"]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, field + ".json")
        subprocess.run([tool, field, path], check=True)
        with open(path) as stream:
            return json.load(stream)


def generator(data):
    points = np.array(data["points"], dtype=float)
    values = np.array([np.nan if v is None else v for v in data["values"]], dtype=float)
    triangles = np.array(data["triangles"], dtype=np.int32)
    mask = np.isnan(values[triangles]).any(axis=1)
    tri = Triangulation(points[:, 0], points[:, 1], triangles, mask=mask)
    z = np.where(np.isnan(values), 0.0, values)
    return _tri.TriContourGenerator(tri.get_cpp_triangulation(), z)


def path_area(vertices, kinds):
    """Signed shoelace area of every sub-path, holes counted negative."""
    area = 0.0
    starts = [k for k, kind in enumerate(kinds) if kind == MOVETO] + [len(kinds)]
    for a, b in zip(starts[:-1], starts[1:]):
        x = vertices[a:b, 0]
        y = vertices[a:b, 1]
        area += 0.5 * np.sum(x * np.roll(y, -1) - np.roll(x, -1) * y)
    return area


class ContourReference(unittest.TestCase):
    def check_field(self, field):
        data = export(field)
        gen = generator(data)
        points = np.array(data["points"], dtype=float)
        extent = float(np.ptp(points[:, 0]) + np.ptp(points[:, 1]))
        tolerance = 1e-5 * extent
        levels = data["levels"]
        self.assertGreater(len(levels), 5)
        for i, level in enumerate(levels):
            with self.subTest(field=field, level=level):
                segments, _ = gen.create_contour(level)
                ours = [np.array(line, dtype=float) for line in data["lines"][i] if line]
                theirs = [s for s in segments if len(s)]
                self.assertEqual(len(ours) == 0, len(theirs) == 0)
                if not ours:
                    continue
                a = np.vstack(ours)
                b = np.vstack(theirs)
                # Both trace the same crossings of the same edges.
                da, _ = cKDTree(b).query(a)
                db, _ = cKDTree(a).query(b)
                self.assertLess(da.max(), tolerance)
                self.assertLess(db.max(), tolerance)
                # The same line lengths: nothing joined across a gap.
                ours_length = sum(np.linalg.norm(np.diff(l, axis=0), axis=1).sum() for l in ours)
                theirs_length = sum(
                    np.linalg.norm(np.diff(s, axis=0), axis=1).sum() for s in theirs)
                self.assertAlmostEqual(ours_length, theirs_length, delta=1e-4 * theirs_length)
                # The same lines: joined where the reference joins them and
                # nowhere else, with a point for every crossing it has.
                self.assertEqual(len(ours), len(theirs))
                self.assertEqual(sum(len(l) for l in ours), sum(len(l) for l in theirs))
        for i in range(1, len(levels)):
            with self.subTest(field=field, band=i):
                lower, upper = levels[i], levels[i - 1]
                vertices, kinds = gen.create_filled_contour(lower, upper)
                reference = sum(path_area(v, k) for v, k in zip(vertices, kinds))
                self.assertAlmostEqual(data["band_areas"][i], abs(reference), delta=1e-4)

    def test_paraboloid(self):
        self.check_field("paraboloid")

    def test_saddle(self):
        self.check_field("saddle")

    def test_field_with_holes(self):
        self.check_field("holes")

    def test_noisy_field(self):
        self.check_field("noisy")

    def test_levels_through_vertices(self):
        self.check_field("axes")

    def test_ramp_has_straight_evenly_spaced_lines(self):
        data = export("ramp")
        for i, level in enumerate(data["levels"]):
            lines = data["lines"][i]
            self.assertEqual(len(lines), 1, level)
            xs = np.array(lines[0])[:, 0]
            self.assertLess(np.abs(xs - level).max(), 1e-6)


if __name__ == "__main__":
    unittest.main()
