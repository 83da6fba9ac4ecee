"""Slices across a missing level: a data file written through the library's flat C functions by
level_sample, a 12 x 10 x 10 grid whose level k = 1 is -9999 (declared as the scalars' fill value)
in frame 1, throughout for Z and in its half i < 6 for H. quorWIN, stand-alone, draws an index
slice, a coordinate slice and a turned plane between levels 1 and 2, seen from above, in frames 0
and 1: in frame 1 the coloured field and the contours leave out every part of the slice that a
missing value of level 1 enters, and draw the rest as in frame 0.

The programs' paths come from the environment (QUORWIN, LEVEL_SAMPLE), set by the test
registration."""

import glob
import os
import struct
import subprocess
import unittest

from PIL import Image

from config_records import block, double, float32, int32, seen_from_above, text
from server_process import Scratch, run, server_env, QUORWIN
from scene_format import block_kinds, classes, operator_types, tags

LEVEL_SAMPLE = os.environ.get("LEVEL_SAMPLE", "")
WIDTH, HEIGHT = 160, 120
NX = 12
# The first column of H that level 1 keeps in frame 1.
FIRST_KEPT = NX // 2
# Palette index of contour lines drawn alone.
CONTOUR_ALONE = 25
# The slider position of the plane 1.25 levels up the grid's 10 levels (index and coordinate
# slices alike): (500 - 361) / 1000 x 9 = 1.251.
BETWEEN_LEVELS_1_AND_2 = 361.0


def data_set(variable):
    return block(block_kinds.kDataSetInfoBlock, 0, 3, [text(tags.data_set_info.DataSetName, "Levels"), text(tags.data_set_info.DataClassName, "Air"), int32(tags.data_set_info.Kind, 1), int32(tags.data_set_info.Characteristic, 3),
                           text(tags.data_set_info.VariableName, variable)])


def coloured_field(variable):
    return block(block_kinds.kOperatorBlock, operator_types.OperatorColorFields, 4,
                 [int32(tags.color_fields.Enabled, 1), text(tags.color_fields.Variable, variable)])


def contours(variable):
    """Contours every 20 gpm from 1140 to 1220: between levels 1 and 2 the values run from 1125
    at i = 0 to 1235 at i = 11."""
    return block(block_kinds.kOperatorBlock, operator_types.OperatorContours, 5, [int32(tags.contours.Enabled, 1), text(tags.contours.Variable, variable), float32(tags.contours.Top, 1220.0),
                           float32(tags.contours.Bottom, 1140.0), float32(tags.contours.Interval, 20.0), int32(tags.contours.LineWidth, 1)])


def turned_plane():
    """A level plane at the grid's z of 150, half-way between levels 1 and 2, its lattice wider
    than the grid. The graphics cube's 900 units span the grid's widest extent (x, 11000 m)
    about the grid's centre on every axis: z = 150 lies (150 - 450) x 900 / 11000 units from
    the cube's middle, -24.5, the plane's translation times its scale."""
    identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
    z = (150.0 - 450.0) * 900.0 / 11000.0
    return block(block_kinds.kSlicePlaneBlock, 0, 7, [float32(tags.slice_plane.Matrix, *identity), float32(tags.slice_plane.Translation, 0.0, 0.0, z / 450.0),
                            float32(tags.slice_plane.Scale, 540.0, 540.0, 450.0), int32(tags.slice_plane.FirstCount, 61), int32(tags.slice_plane.SecondCount, 61)])


def scene(header, kind, variable, operator):
    """A slice of kind 2 (index) or 3 (coordinate) across z (axis 2), or of kind 4 (a turned
    plane, axis 3), between levels 1 and 2 with one operator, seen from above."""
    plane = turned_plane() if kind == 4 else None
    lattice = 61 if plane else 0
    cut = block(block_kinds.kDataObjectBlock, classes.ObjectSlice, 2, [text(tags.slice.Name, "Cut"), int32(tags.slice.Automatic, 0), int32(tags.slice.Kind, kind),
                          int32(tags.slice.Axis, 3 if plane else 2),
                          double(tags.slice.Position, BETWEEN_LEVELS_1_AND_2), int32(tags.slice.LatticeX, lattice),
                          int32(tags.slice.LatticeY, lattice), double(tags.slice.Angle1, 0.0), double(tags.slice.Angle2, 0.0),
                          data_set(variable)] + ([plane] if plane else []) + [operator(variable)])
    return seen_from_above(header, cut)


class MissingLevel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        done = subprocess.run([LEVEL_SAMPLE, cls.scratch.file("Levels")], capture_output=True,
                              text=True, timeout=60)
        assert done.returncode == 0, done.stdout + done.stderr
        headers = glob.glob(os.path.join(cls.scratch.path, "Levels*.[Tt][Ll][Xx]"))
        assert len(headers) == 1, headers
        cls.header = headers[0]

    @classmethod
    def tearDownClass(cls):
        cls.scratch.remove()

    def frames(self, name, configuration):
        """The pictures of frames 0 and 1 of a configuration: rows of palette indices, and the
        palette indices of the colour ramp (fully saturated: one channel at 255, the lowest at
        25)."""
        with open(self.scratch.file(name + ".cfg"), "wb") as out:
            out.write(configuration)
        self.scratch.file(name + ".ctl", "Dump gif %s-0.gif\nNextFrame\nDump gif %s-1.gif\nExit\n"
                          % (name, name))
        build_root = os.path.dirname(os.path.dirname(QUORWIN))
        result = run(["-config", name + ".cfg", "-control", name + ".ctl",
                      "-winsize", "%dx%d" % (WIDTH, HEIGHT)], self.scratch,
                     env=server_env(QUOR_PATH=build_root, QUOR_OUTPUT_PATH=self.scratch.path))
        self.assertEqual(result.code, 0, result)
        self.assertNotIn("Error", result.log)
        self.assertNotIn("Disabling Operator", result.log)
        pictures = []
        for frame in (0, 1):
            with Image.open(self.scratch.file("%s-%d.gif" % (name, frame))) as image:
                self.assertEqual(image.size, (WIDTH, HEIGHT))
                data = list(image.getdata())
                palette = image.getpalette()
            colours = [tuple(palette[k:k + 3]) for k in range(0, len(palette), 3)]
            ramp = {k for k, colour in enumerate(colours)
                    if min(colour) == 25 and max(colour) == 255}
            pictures.append([data[y * WIDTH:(y + 1) * WIDTH] for y in range(HEIGHT)])
        return pictures, ramp

    @staticmethod
    def box(rows, wanted):
        """The first and last columns and rows of the pixels that `wanted` takes."""
        found = [(x, y) for y, row in enumerate(rows) for x, index in enumerate(row)
                 if wanted(index)]
        if not found:
            return None
        xs, ys = [x for x, _ in found], [y for _, y in found]
        return min(xs), max(xs), min(ys), max(ys)

    def inside(self, rows, box, wanted):
        """The columns of the pixels well inside the box that `wanted` takes."""
        left, right, top, bottom = box
        return [x for y in range(top + 2, bottom - 1) for x in range(left + 2, right - 1)
                if wanted(rows[y][x])]

    def test_the_coloured_field_leaves_out_what_the_missing_level_enters(self):
        for kind in (2, 3, 4):
            for variable in ("Z", "H"):
                if kind == 4 and variable == "Z":
                    continue
                with self.subTest(kind=kind, variable=variable):
                    (first, second), ramp = self.frames(
                        "field_%d_%s" % (kind, variable), scene(self.header, kind, variable,
                                                                coloured_field))
                    # Frame 0: the whole slice coloured over the grid's box.
                    box = self.box(first, lambda index: index in ramp)
                    self.assertIsNotNone(box)
                    left, right, top, bottom = box
                    self.assertGreater(right - left, 60, box)
                    self.assertGreater(bottom - top, 40, box)
                    self.assertGreater(len(self.inside(first, box, lambda i: i in ramp)),
                                       0.95 * (right - left - 3) * (bottom - top - 3))
                    coloured = self.inside(second, box, lambda i: i in ramp)
                    if variable == "Z":
                        # Every point of the slice draws on level 1: nothing is coloured.
                        self.assertEqual(coloured, [])
                        continue
                    # H: coloured from the first column that level 1 keeps on, as in frame 0
                    # there; nothing in the half that draws on its missing values. A turned
                    # plane's points inside the cell before that column read a value where the
                    # missing column weighs nothing in them.
                    spacing = (right - left) / (NX - 1)
                    kept = left + spacing * FIRST_KEPT
                    self.assertGreater(len(coloured), 0.3 * (right - left) * (bottom - top))
                    self.assertGreaterEqual(min(coloured), kept - (spacing if kind == 4 else 2),
                                            (box, kept))
                    self.assertLessEqual(min(coloured), kept + 3, (box, kept))
                    for y in range(top + 2, bottom - 1):
                        for x in range(int(kept) + 3, right - 1):
                            self.assertEqual(second[y][x], first[y][x], (x, y))

    def test_contours_leave_out_what_the_missing_level_enters(self):
        for kind in (2, 3, 4):
            for variable in ("Z", "H"):
                if kind == 4 and variable == "Z":
                    continue
                with self.subTest(kind=kind, variable=variable):
                    (first, second), _ = self.frames(
                        "contours_%d_%s" % (kind, variable),
                        scene(self.header, kind, variable, contours))
                    # Frame 0: five straight lines across the slice, at i = 1.5, 3.5 .. 9.5.
                    box = self.box(first, lambda index: index == CONTOUR_ALONE)
                    self.assertIsNotNone(box)
                    left, right, top, bottom = box
                    spacing = (right - left) / 8.0
                    self.assertGreater(spacing, 5, box)
                    self.assertGreater(bottom - top, 40, box)
                    drawn = self.box(second, lambda index: index == CONTOUR_ALONE)
                    if variable == "Z":
                        self.assertIsNone(drawn)
                        continue
                    # H: the lines at i = 7.5 and 9.5, as in frame 0; none in the half that
                    # draws on the missing values, nor piled up at its edge.
                    self.assertIsNotNone(drawn)
                    self.assertGreaterEqual(drawn[0], left + 6 * spacing - 2, (box, drawn))
                    self.assertEqual(drawn[1], right)
                    for y, row in enumerate(second):
                        for x, index in enumerate(row):
                            if index == CONTOUR_ALONE:
                                self.assertEqual(first[y][x], CONTOUR_ALONE, (x, y))


if __name__ == "__main__":
    unittest.main()
