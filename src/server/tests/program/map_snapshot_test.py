"""A background map drawn by quorWIN stand-alone: a configuration that names a
DXF map file (written with ezdxf) loads it, and the snapshot shows its lines in
the map outline colours of their layers."""

import os
import struct
import unittest

import ezdxf

from server_process import Scratch, run
from scene_format import block_kinds, records, tags

# Outline colours: layer colour 2 gives "MAP 2 OUTLINES", 3 "MAP 3 OUTLINES",
# any other "MAP 1 OUTLINES".
OUTLINE_1, OUTLINE_2, OUTLINE_3 = 19, 20, 21


def record(tag, type_, data):
    return struct.pack(">hhH", tag, type_, len(data)) + data


def data_file_block(counter, kind, path):
    triple = struct.pack(">hhh", block_kinds.kDataFileBlock, kind, counter)
    return (record(records.RecordBlockStart, 1, triple) +
            record(tags.data_file.Path, 5, path.encode() + b"\0") +
            record(records.RecordBlockEnd, 1, triple))


def scene_file(path, blocks):
    with open(path, "wb") as out:
        out.write(b"{Quor_Config}".ljust(32, b"\0") + b"{1.1}".ljust(10, b"\0"))
        out.write(b"".join(blocks))


def pixels_of(path, index):
    from PIL import Image
    with Image.open(path) as image:
        width, height = image.size
        pixels = image.load()
        return [(x, y) for y in range(height) for x in range(width) if pixels[x, y] == index]


class MapSnapshot(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()

    def tearDown(self):
        self.scratch.remove()

    def test_a_map_is_drawn_in_its_layer_colours(self):
        doc = ezdxf.new("R12")
        doc.layers.add("PLAIN", color=1)
        doc.layers.add("COAST", color=2)
        doc.layers.add("RIVERS", color=3)
        msp = doc.modelspace()
        # A small square in the plain colour, a horizontal coast line and a
        # vertical river through its middle; two short plain lines far out
        # make the map's extent.
        for corner in (0, 999):
            msp.add_line((corner, corner), (corner + 1, corner + 1), dxfattribs={"layer": "PLAIN"})
        msp.add_polyline2d([(475, 475), (525, 475), (525, 525), (475, 525)], close=True,
                           dxfattribs={"layer": "PLAIN"})
        msp.add_line((400, 500), (600, 500), dxfattribs={"layer": "COAST"})
        msp.add_polyline2d([(500, 400), (500, 450), (500, 600)], dxfattribs={"layer": "RIVERS"})
        doc.saveas(self.scratch.file("coast.dxf"))
        scene_file(self.scratch.file("map.cfg"),
                   [data_file_block(1, 3, self.scratch.file("coast.dxf"))])
        self.scratch.file("run.ctl", "Dump gif map.gif\n")
        result = run(["-config", "map.cfg", "-control", "run.ctl", "-winsize", "400x400"],
                     self.scratch)
        self.assertEqual(result.code, 0, result)
        self.assertIn("Reading in Map Contours", result.log)
        gif = self.scratch.file("map.gif")
        frame = pixels_of(gif, OUTLINE_1)
        coast = pixels_of(gif, OUTLINE_2)
        river = pixels_of(gif, OUTLINE_3)
        self.assertTrue(frame and coast and river, (len(frame), len(coast), len(river)))
        # The coast line is one row (give or take the line's width), the river
        # one column, crossing inside the frame.
        rows = {y for _, y in coast}
        columns = {x for x, _ in river}
        self.assertLessEqual(max(rows) - min(rows), 3, rows)
        self.assertLessEqual(max(columns) - min(columns), 3, columns)
        # The square sits in the middle of both lines, a quarter of their length
        # (the whole map is in view: its short lines far out are left aside).
        coast_x = [x for x, _ in coast]
        river_y = [y for _, y in river]
        square = [(x, y) for x, y in frame
                  if min(coast_x) <= x <= max(coast_x) and min(river_y) <= y <= max(river_y)]
        xs = [x for x, _ in square]
        ys = [y for _, y in square]
        self.assertTrue(min(coast_x) < min(xs) < max(xs) < max(coast_x), (xs, coast_x))
        self.assertTrue(min(river_y) < min(ys) < max(ys) < max(river_y))
        coast_width = max(coast_x) - min(coast_x)
        self.assertAlmostEqual((max(xs) - min(xs)) / coast_width, 0.25, delta=0.04)
        self.assertAlmostEqual((min(xs) + max(xs)) / 2, (min(coast_x) + max(coast_x)) / 2,
                               delta=2)


if __name__ == "__main__":
    unittest.main()
