"""Map files written by outside tools, read back through the map readers.

DXF release 12 files come from ezdxf, point lists and {NEWMAP} files from the
plain writers below, a real coastline from GMT's `gmt coast`; LINE and
POLYLINE vertices are compared with GDAL's `ogrinfo -al`, and the readers'
inverse projections with PROJ (pyproj).

Usage: map_files_test.py <map_dump program>
"""

import json
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import ezdxf
import pyproj

MAP_DUMP = None
DEGREE = math.pi / 180.0


def dump(path):
    out = subprocess.run([MAP_DUMP, path], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def close(a, b, tolerance=1e-9):
    return abs(a - b) <= tolerance * max(1.0, abs(a), abs(b))


def write_point_list(path, lines):
    """A point list: each line its point count, then pairs, two per row."""
    with open(path, "w") as out:
        for points in lines:
            out.write("%d\n" % len(points))
            for i in range(0, len(points), 2):
                out.write("".join("%16.9f%16.9f" % p for p in points[i:i + 2]) + "\n")


def write_newmap(path, kind, lines, title=b"outside map", cartesian=True):
    """A {NEWMAP} file of kind 1 (float) or 2 (double) with attribute pairs."""
    xs = [x for points, _ in lines for x, _ in points]
    ys = [y for points, _ in lines for _, y in points]
    title = title.ljust(40, b" ")
    if cartesian:
        title = bytes([title[0] | 0x80]) + title[1:]
    data = b"{NEWMAP}" + title + struct.pack(">i4di", kind, max(ys), min(ys), max(xs), min(xs),
                                             len(lines))
    data += b"\0" * 20
    point_format = ">ff" if kind == 1 else ">dd"
    for points, attributes in lines:
        data += struct.pack(">ii", len(points), len(attributes))
        for x, y in points:
            data += struct.pack(point_format, x, y)
        for a, b in attributes:
            data += struct.pack(">ii", a, b)
    with open(path, "wb") as out:
        out.write(data)


def ogr_lines(path):
    """The vertices of every line feature that ogrinfo reports, in order."""
    out = subprocess.run(["ogrinfo", "-al", "-q", path], check=True, capture_output=True,
                         text=True).stdout
    lines = []
    for match in re.finditer(r"LINESTRING(?: Z)? \(([^)]*)\)", out):
        points = []
        for vertex in match.group(1).split(","):
            values = [float(v) for v in vertex.split()]
            points.append((values[0], values[1]))
        lines.append(points)
    return lines


class OutsideMapFiles(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="maplib")
        self.random = random.Random(24)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def assertExtent(self, result, xs, ys, tolerance=1e-9):
        self.assertTrue(close(result["north"], max(ys), tolerance), (result["north"], max(ys)))
        self.assertTrue(close(result["south"], min(ys), tolerance), (result["south"], min(ys)))
        self.assertTrue(close(result["east"], max(xs), tolerance), (result["east"], max(xs)))
        self.assertTrue(close(result["west"], min(xs), tolerance), (result["west"], min(xs)))

    def make_dxf(self, path, with_arcs):
        """Returns the segments the DXF file must give: (points, attribute)."""
        doc = ezdxf.new("R12")
        doc.layers.add("COAST", color=2)
        doc.layers.add("RIVERS", color=3)
        doc.layers.add("ROADS", color=5)
        msp = doc.modelspace()
        expected = []

        def shape(n):
            return [(round(self.random.uniform(-180, 180), 6), round(self.random.uniform(-80, 80), 6))
                    for _ in range(n)]

        start, end = shape(2)
        msp.add_line(start, end, dxfattribs={"layer": "COAST"})
        expected.append(([start, end], [2, 2]))
        if with_arcs:
            msp.add_point((12.5, -3.25), dxfattribs={"layer": "RIVERS"})
            expected.append(([(12.5, -3.25), (12.5 * 1.005, -3.25 * 1.005)], [3, 3]))
            msp.add_circle((1.0, 2.0), 3.0, dxfattribs={"layer": "ROADS"})
            circle = [(1.0 + 3.0 * math.cos(2 * math.pi * k / 79), 2.0 + 3.0 * math.sin(2 * math.pi * k / 79))
                      for k in range(80)]
            expected.append((circle, [5, 5]))
            msp.add_arc((0.0, 0.0), 2.0, 350.0, 10.0, dxfattribs={"layer": "COAST", "color": 6})
            sweep = 20 * DEGREE
            arc = [(2.0 * math.cos(350 * DEGREE + k * sweep / 3), 2.0 * math.sin(350 * DEGREE + k * sweep / 3))
                   for k in range(4)]
            expected.append((arc, [2, 0]))
        for closed, layer, colour in ((False, "RIVERS", 3), (True, "COAST", 2), (False, "0", 7)):
            points = shape(self.random.randint(2, 40))
            msp.add_polyline2d(points, close=closed, dxfattribs={"layer": layer})
            expected.append((points + (points[:1] if closed else []), [colour, colour]))
        doc.saveas(path)
        return expected

    def test_dxf_from_ezdxf(self):
        path = self.path("shapes.dxf")
        expected = self.make_dxf(path, with_arcs=True)
        result = dump(path)
        self.assertEqual(result["kind"], 7)
        self.assertEqual(result["cartesian"], 1)
        # Every entity, and the read that meets EOF.
        self.assertEqual(result["segmentCount"], len(expected) + 1)
        self.assertEqual(len(result["segments"]), len(expected))
        for (points, attribute), segment in zip(expected, result["segments"]):
            self.assertEqual(len(segment["points"]), len(points))
            self.assertEqual(segment["attributes"], [attribute])
            for (x, y), (rx, ry) in zip(points, segment["points"]):
                self.assertTrue(close(x, rx) and close(y, ry), ((x, y), (rx, ry)))
        self.assertExtent(result, [x for p, _ in expected for x, _ in p],
                          [y for p, _ in expected for _, y in p])

    def test_dxf_lines_equal_ogrinfo(self):
        path = self.path("lines.dxf")
        self.make_dxf(path, with_arcs=False)
        ours = [segment["points"] for segment in dump(path)["segments"]]
        theirs = ogr_lines(path)
        self.assertEqual(len(ours), len(theirs))
        for mine, other in zip(ours, theirs):
            self.assertEqual(len(mine), len(other))
            for (x, y), (ox, oy) in zip(mine, other):
                self.assertTrue(close(x, ox) and close(y, oy), ((x, y), (ox, oy)))

    def test_point_lists(self):
        lines = [[(self.random.uniform(-1e5, 1e5), self.random.uniform(-1e5, 1e5))
                  for _ in range(self.random.randint(0, 25))] for _ in range(12)]
        path = self.path("points.txt")
        write_point_list(path, lines)
        result = dump(path)
        self.assertEqual(result["kind"], 8)
        self.assertEqual(result["segmentCount"], len(lines))
        kept = [points for points in lines if points]
        self.assertEqual([len(s["points"]) for s in result["segments"]], [len(p) for p in kept])
        self.assertExtent(result, [x for p in lines for x, _ in p], [y for p in lines for _, y in p])

    def test_newmap_files(self):
        for kind in (1, 2):
            lines = [([(self.random.uniform(-5e3, 5e3), self.random.uniform(0, 9e3))
                       for _ in range(self.random.randint(1, 30))],
                      [(self.random.randint(0, 9), self.random.randint(0, 9))
                       for _ in range(self.random.randint(0, 3))]) for _ in range(9)]
            path = self.path("outside.map")
            write_newmap(path, kind, lines)
            result = dump(path)
            self.assertEqual(result["kind"], kind)
            self.assertEqual(result["cartesian"], 1)
            self.assertEqual(result["segmentCount"], len(lines))
            self.assertEqual([len(s["points"]) for s in result["segments"]],
                             [len(p) for p, _ in lines])
            self.assertEqual([s["attributes"] for s in result["segments"]],
                             [[list(a) for a in attributes] for _, attributes in lines])
            tolerance = 1e-7 if kind == 1 else 1e-12
            for (points, _), segment in zip(lines, result["segments"]):
                for (x, y), (rx, ry) in zip(points, segment["points"]):
                    self.assertTrue(close(x, rx, tolerance) and close(y, ry, tolerance))
            self.assertExtent(result, [x for p, _ in lines for x, _ in p],
                              [y for p, _ in lines for _, y in p])

    def test_coastline_from_gmt(self):
        out = subprocess.run(["gmt", "coast", "-R-100/-60/20/50", "-Dl", "-W", "-M"], check=True,
                             capture_output=True, text=True).stdout
        lines = []
        for row in out.splitlines():
            if row.startswith(">"):
                lines.append([])
            elif row.strip():
                x, y = (float(v) for v in row.split()[:2])
                lines[-1].append((x, y))
        lines = [points for points in lines if len(points) >= 2]
        self.assertGreater(len(lines), 10)
        xs = [x for p in lines for x, _ in p]
        ys = [y for p in lines for _, y in p]
        doc = ezdxf.new("R12")
        doc.layers.add("COAST", color=2)
        msp = doc.modelspace()
        for points in lines:
            msp.add_polyline2d(points, dxfattribs={"layer": "COAST"})
        path = self.path("coast.dxf")
        doc.saveas(path)
        result = dump(path)
        self.assertEqual(result["segmentCount"], len(lines) + 1)
        self.assertEqual(sum(len(s["points"]) for s in result["segments"]), len(xs))
        self.assertExtent(result, xs, ys)
        # The same coastline as a point list.
        path = self.path("coast.txt")
        write_point_list(path, lines)
        result = dump(path)
        self.assertEqual(result["segmentCount"], len(lines))
        self.assertExtent(result, xs, ys)


class InverseProjections(unittest.TestCase):
    """The readers' inverse projections against PROJ, inside each zone."""

    def inverse(self, name, pairs):
        text = "".join("%s %.17g %.17g\n" % (name, a, b) for a, b in pairs)
        out = subprocess.run([MAP_DUMP, "--inverse"], input=text, check=True, capture_output=True,
                             text=True).stdout
        return [tuple(float(v) for v in row.split()) for row in out.splitlines()]

    def check(self, name, definition, lons, lats, order=lambda x, y: (x, y)):
        crs = pyproj.Transformer.from_crs("+proj=lonlat +a=6378137 +b=6378137",
                                          definition, always_xy=True)
        points = [(lon, lat) for lon in lons for lat in lats]
        grid = [crs.transform(lon, lat) for lon, lat in points]
        ours = self.inverse(name, [order(x, y) for x, y in grid])
        proj = pyproj.Proj(definition)
        for (x, y), (lon, lat) in zip(grid, ours):
            want_lon, want_lat = proj(x, y, inverse=True)
            self.assertLess(abs(lon - want_lon * DEGREE), 1e-8, (name, x, y))
            self.assertLess(abs(lat - want_lat * DEGREE), 1e-8, (name, x, y))

    def test_utm_zone_17(self):
        self.check("utm", "+proj=tmerc +a=6378137 +es=0.0066943844420426415 +k_0=0.9996 "
                   "+lon_0=-81 +x_0=500000 +y_0=0 +units=m +no_defs",
                   [-83.9, -82.5, -81.0, -79.7, -78.1], [-60, -20, 0.5, 24, 45, 70],
                   order=lambda x, y: (y, x))

    def test_albers(self):
        self.check("albers", "+proj=aea +a=6378137 +es=0.006694384442 +lat_1=29.5 +lat_2=45.5 "
                   "+lat_0=23 +lon_0=6 +units=m +no_defs",
                   [-25, -5, 6, 20, 40], [22, 30, 38, 47, 55])

    def test_lambert(self):
        self.check("lambert", "+proj=lcc +a=6378137 +es=0.006694384999587949 +lat_1=33 +lat_2=45 "
                   "+lat_0=33 +lon_0=%.17g +units=m +no_defs" % math.degrees(-2.2893832478041785),
                   [-150, -135, -120], [25, 35, 45, 55])

    def test_french_lambert(self):
        self.check("lambert5", "+proj=lcc +a=6378137 +es=0.006694384999587949 +lat_1=50 +lat_2=60 "
                   "+lat_0=%.17g +lon_0=%.17g +x_0=600000 +y_0=2200000 +units=km +no_defs" %
                   (math.degrees(0.8168337105331505), math.degrees(0.0406698269523604)),
                   [-4, 0, 2.3, 5, 8], [42, 45, 47, 50])


if __name__ == "__main__":
    MAP_DUMP = sys.argv.pop(1)
    unittest.main()
