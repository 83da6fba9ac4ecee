"""A data file whose missing values are -9999, declared as its scalars' fill value through the
library's flat C functions as a converter of such a file does (fill_sample): T = 290 + 10 x where
x < 0.75 and -9999 beyond, the wind (1, 0) where both components are given, and a second frame
all missing. The max/min file read by netCDF's own reader leaves the missing values out; quorWIN,
stand-alone, draws the coloured field of T with its colour bar, its contours and the wind's
arrows only where the values are, with the colours over the range of the values alone; and the
calculator's result is missing wherever T is, and where T lies outside the valid range the data
file is given afterwards.

The programs' paths come from the environment (QUORWIN, DERIVED, FILL_SAMPLE), set by the test
registration."""

import glob
import math
import os
import struct
import subprocess
import unittest

import netCDF4
import numpy
from PIL import Image

from config_records import (block, double, float32, int32, record, runs, seen_from_above,
                            text)
from server_process import Scratch, draw_stand_alone
from scene_format import block_kinds, classes, operator_types, tags

DERIVED = os.environ.get("DERIVED", "")
FILL_SAMPLE = os.environ.get("FILL_SAMPLE", "")
WIDTH, HEIGHT = 400, 300
NX, NY, NZ = 21, 11, 3
# The last column of T (x = 0.70) and of the wind (x = 0.65); the columns beyond are missing.
LAST_T, LAST_WIND = 13, 12
# Palette indices: contour lines drawn alone, arrows in their single colour.
CONTOUR_ALONE = 25
SINGLE_COLOR_ARROW = 22
# Contours of T every kelvin from 291 to 296: at x = 0.1 .. 0.6.
LEVELS = [291 + k for k in range(6)]
# The colour bar, window pixels from the bottom-left corner: right, bottom, left, top.
BAR = (300, 12, 100, 24)


def x_of(i):
    return numpy.float32(0.05) + numpy.float32(i) / numpy.float32(NX - 1)


def t_of(i):
    return numpy.float32(290.0) + numpy.float32(10.0) * x_of(i)


def scene(header, field=False, contours=False, arrows=False):
    """A slice at the middle height of the grid with the operators asked for, seen from straight
    above."""
    operators = []
    if field:
        operators.append(block(block_kinds.kOperatorBlock, operator_types.OperatorColorFields, 4, [int32(tags.color_fields.Enabled, 1), text(tags.color_fields.Variable, "T"),
                                         record(tags.color_fields.ColorBar, 2, struct.pack(">4i", *BAR))]))
    if contours:
        operators.append(block(block_kinds.kOperatorBlock, operator_types.OperatorContours, 5, [int32(tags.contours.Enabled, 1), text(tags.contours.Variable, "T"),
                                         float32(tags.contours.Top, float(LEVELS[-1])),
                                         float32(tags.contours.Bottom, float(LEVELS[0])), float32(tags.contours.Interval, 1.0),
                                         int32(tags.contours.LineWidth, 1)]))
    if arrows:
        operators.append(block(block_kinds.kOperatorBlock, operator_types.OperatorArrows, 6, [int32(tags.arrows.Enabled, 1), text(tags.arrows.Vector, "Wind"), float32(tags.arrows.LengthScale, 1.0),
                                         int32(tags.arrows.Style, 1), int32(tags.arrows.MarkBadData, 0)]))
    variable = "Wind" if arrows and not (field or contours) else "T"
    cut = block(block_kinds.kDataObjectBlock, classes.ObjectSlice, 2, [text(tags.slice.Name, "Cut"), int32(tags.slice.Automatic, 0), int32(tags.slice.Kind, 3), int32(tags.slice.Axis, 2),
                          double(tags.slice.Position, 0.0), int32(tags.slice.LatticeX, 0), int32(tags.slice.LatticeY, 0), double(tags.slice.Angle1, 0.0),
                          double(tags.slice.Angle2, 0.0),
                          block(block_kinds.kDataSetInfoBlock, 0, 3, [text(tags.data_set_info.DataSetName, "Storm"), text(tags.data_set_info.DataClassName, "Air"), int32(tags.data_set_info.Kind, 1),
                                          int32(tags.data_set_info.Characteristic, 3), text(tags.data_set_info.VariableName, variable)])] + operators)
    return seen_from_above(header, cut)


class Calculation:
    """Runs of the calculator on the data set in self.scratch (header file self.header)."""

    def calculate(self, name, missing):
        """The calculator's doubled T of the data set, per frame, as netCDF's reader gives it;
        the calculator tells the number of values missing."""
        self.scratch.file(name + ".drvd",
                          '!\n{NAME}=Twice[\n{UNITS}="K"\n{COMMENT}="twice T"\n'
                          '{NUMRSCALARS}=1\n{RSCALAR}="T"\n$T[] * 2#\n@\n')
        done = subprocess.run([DERIVED, "-f", os.path.basename(self.header), "-o", name,
                               "-c", name + ".drvd", "-i", "0"], cwd=self.scratch.path,
                              capture_output=True, text=True, timeout=120)
        # A complete output, with its missing values told.
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("Non-finite Values: Twice: %d of %d values over 2 frames" %
                      (missing, 2 * NX * NY * NZ), done.stderr)
        for path in sorted(glob.glob(os.path.join(self.scratch.path, name + "*"))):
            try:
                data = netCDF4.Dataset(path)
            except OSError:
                continue
            with data:
                if "Twice" in data.variables:
                    data.set_auto_mask(False)
                    return numpy.array(data.variables["Twice"][:], dtype=numpy.float32)
        self.fail("no output holds Twice")

    def assert_twice(self, values, present):
        """Frame 0 holds twice T where present(i) says, and missing values elsewhere; frame 1
        is missing throughout."""
        self.assertEqual(values.shape[0], 2)
        frame = values[0].reshape(NZ, NY, NX)
        for i in range(NX):
            column = frame[:, :, i]
            if present(i):
                numpy.testing.assert_allclose(column, 2 * t_of(i), rtol=1e-6, err_msg=str(i))
            else:
                self.assertTrue(all(math.isnan(v) or abs(v) >= 9.95e36 for v in column.flat),
                                (i, column))
        self.assertTrue(all(math.isnan(v) or abs(v) >= 9.95e36 for v in values[1].flat))


class FillPictures:
    """Pictures that quorWIN draws stand-alone from the data set written by fill_sample, and
    from its copy with the library's own fill value (self.headers[name, library])."""
    contours = None

    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        # The same data with the library's own fill value where values are missing, in a folder
        # of its own, and the stations of either kind.
        cls.library = Scratch()
        cls.headers = {}
        for folder, fill in ((cls.scratch, []), (cls.library, ["library"])):
            for name, kind in (("Storm", []), ("Stations", ["stations"])):
                done = subprocess.run([FILL_SAMPLE, folder.file(name)] + kind + fill,
                                      capture_output=True, text=True, timeout=60)
                assert done.returncode == 0, done.stdout + done.stderr
                headers = glob.glob(os.path.join(folder.path, name + "*.[Tt][Ll][Xx]"))
                assert len(headers) == 1, headers
                cls.headers[name, bool(fill)] = headers[0]
        cls.header = cls.headers["Storm", False]

    @classmethod
    def tearDownClass(cls):
        cls.scratch.remove()
        cls.library.remove()

    def netcdf_files(self):
        """The data set's netCDF files but its header, each open."""
        for path in sorted(glob.glob(os.path.join(self.scratch.path, "Storm*"))):
            if path == self.header:
                continue
            try:
                yield path, netCDF4.Dataset(path)
            except OSError:
                continue

    def snapshot(self, name, **operators):
        """The picture's rows of palette indices."""
        return self.picture(name, scene(self.header, **operators))

    def picture(self, name, configuration):
        """The rows of palette indices of the picture of a configuration."""
        result = draw_stand_alone(self.scratch, name, configuration, WIDTH, HEIGHT)
        self.assertEqual(result.code, 0, result)
        self.assertNotIn("Error", result.log)
        self.assertNotIn("Disabling Operator", result.log)
        with Image.open(self.scratch.file(name + ".gif")) as image:
            self.assertEqual(image.size, (WIDTH, HEIGHT))
            data = list(image.getdata())
            palette = image.getpalette()
        # The palette indices of the colour ramp (fully saturated: one channel at 255, the
        # lowest at 25).
        colours = [tuple(palette[k:k + 3]) for k in range(0, len(palette), 3)]
        self.ramp = {k for k, colour in enumerate(colours) if min(colour) == 25 and
                     max(colour) == 255}
        return [data[y * WIDTH:(y + 1) * WIDTH] for y in range(HEIGHT)]

    def lines(self):
        """The picture of the contours alone, made once for the tests, and its lines' centre
        columns."""
        if type(self).contours is None:
            rows = self.snapshot("lines", contours=True)
            type(self).contours = rows, self.contour_columns(rows, CONTOUR_ALONE)
        return type(self).contours

    def contour_columns(self, rows, colour):
        """The centre columns of the contour lines, one per level, straight and evenly spaced
        along most rows they cross, and no line beside them."""
        crossed = [y for y, row in enumerate(rows) if colour in row]
        self.assertTrue(crossed, "no pixel of colour %d" % colour)
        clean = {}
        for y in range(crossed[0], crossed[-1] + 1):
            found = runs(rows[y], colour)
            if len(found) == len(LEVELS) and all(last - first <= 2 for first, last in found):
                clean[y] = tuple((first + last) / 2 for first, last in found)
        self.assertGreater(len(clean), 0.8 * (crossed[-1] - crossed[0] + 1),
                           (len(clean), crossed[0], crossed[-1]))
        self.assertGreater(crossed[-1] - crossed[0], 60)
        votes = {}
        for centres in clean.values():
            votes[centres] = votes.get(centres, 0) + 1
        centres = list(max(votes, key=votes.get))
        gaps = [b - a for a, b in zip(centres, centres[1:])]
        self.assertLessEqual(max(gaps) - min(gaps), 2, centres)
        self.assertGreater(min(gaps), 15, centres)
        return centres

    def column_of(self, centres, x):
        """The picture column of the data's x, from the contour lines at x = 0.1 .. 0.6."""
        spacing = (centres[-1] - centres[0]) / (len(centres) - 1)
        return centres[0] + (x - 0.1) / 0.1 * spacing


class DeclaredFill(FillPictures, Calculation, unittest.TestCase):
    def test_the_max_min_leaves_the_missing_values_out(self):
        found = []
        for path, data in self.netcdf_files():
            with data:
                if "Global-T-max" in data.ncattrs():
                    found.append(path)
                    self.assertAlmostEqual(data.getncattr("Global-T-max"), t_of(LAST_T),
                                           places=4)
                    self.assertAlmostEqual(data.getncattr("Global-T-min"), t_of(0), places=4)
                    for name in ("U", "V"):
                        self.assertEqual(data.getncattr("Global-%s-max" % name),
                                         1.0 if name == "U" else 0.0)
                        self.assertEqual(data.getncattr("Global-%s-min" % name),
                                         1.0 if name == "U" else 0.0)
                    winds = [a for a in data.ncattrs() if "Wind" in a]
                    self.assertEqual(len(winds), 2, winds)
                    for attribute in winds:
                        self.assertAlmostEqual(data.getncattr(attribute), 1.0, places=5,
                                               msg=attribute)
                elif "T" in data.variables:
                    # The scheme's file: netCDF's reader masks the declared fill itself.
                    t = data.variables["T"]
                    self.assertEqual(t._FillValue, -9999.0)
                    self.assertTrue(numpy.ma.getmaskarray(t[1]).all())
                    self.assertEqual(int(numpy.ma.count(t[0])), (LAST_T + 1) * NY * NZ)
        self.assertEqual(len(found), 1)

    def test_the_coloured_field_and_its_bar_cover_the_values_alone(self):
        _, lines = self.lines()
        rows = self.snapshot("field", field=True)
        middle = rows[HEIGHT // 2]
        # The field: the widest run of the ramp's colours across the middle of the picture (the
        # bounds box's edge beside it may take a colour of the ramp too).
        spans = runs([index in self.ramp for index in middle], True)
        left, right = max(spans, key=lambda span: span[1] - span[0])
        # The field ends at the last column of values (x = 0.70): no cell reaches into the
        # missing columns.
        self.assertAlmostEqual(left, self.column_of(lines, x_of(0)), delta=2)
        self.assertAlmostEqual(right, self.column_of(lines, x_of(LAST_T)), delta=2)
        # Its colours rise from left to right over the whole ramp: the lowest value takes the
        # bar's lowest colour and the highest its highest.
        samples = [middle[x] for x in range(left + 1, right)]
        self.assertEqual([(a, b) for a, b in zip(samples, samples[1:]) if b < a], [])
        self.assertGreater(len(set(samples)), 50)
        bar_row = rows[HEIGHT - 1 - (BAR[1] + BAR[3]) // 2]
        bar = [bar_row[x] for x in range(BAR[2] + 2, BAR[0] - 2)]
        self.assertAlmostEqual(samples[0], bar[0], delta=3)
        self.assertAlmostEqual(samples[-1], bar[-1], delta=3)

    def test_contours_lie_only_where_the_values_are(self):
        rows, centres = self.lines()
        # No line piles up along the edge of the missing columns: each row crossed holds the
        # six lines alone, and no line lies beside them.
        edge = self.column_of(centres, x_of(LAST_T)) - 3
        beyond = [(y, x) for y, row in enumerate(rows) for x, index in enumerate(row)
                  if index == CONTOUR_ALONE and x > edge]
        self.assertEqual(beyond, [])

    def test_arrows_are_drawn_only_where_both_components_are(self):
        _, lines = self.lines()
        rows = self.snapshot("arrows", arrows=True)
        arrows = [(y, x) for y, row in enumerate(rows) for x, index in enumerate(row)
                  if index == SINGLE_COLOR_ARROW]
        self.assertGreater(len(arrows), 100)
        columns = [x for _, x in arrows]
        # From the first column of points to the tips of the last column's arrows (x = 0.65,
        # their length about one and a half column spacings); none from the columns where a
        # component is missing (x = 0.70 and beyond).
        self.assertLess(min(columns), self.column_of(lines, x_of(1)))
        self.assertGreater(max(columns), self.column_of(lines, x_of(LAST_WIND + 1)))
        self.assertLess(max(columns), self.column_of(lines, x_of(LAST_WIND + 3)))
        # Every row of points carries arrows pointing east, in a band of rows of its own: no
        # stroke crosses from one row of points to another.
        bands = []
        for y in sorted({y for y, _ in arrows}):
            if bands and y == bands[-1][-1] + 1:
                bands[-1].append(y)
            else:
                bands.append([y])
        self.assertEqual(len(bands), NY, bands)
        self.assertLessEqual(max(len(band) for band in bands), 8, bands)

    def test_the_calculators_result_is_missing_where_t_is(self):
        # The missing columns of frame 0 and the whole of frame 1.
        missing = (NX - LAST_T - 1) * NY * NZ + NX * NY * NZ
        self.assert_twice(self.calculate("Twice", missing), lambda i: i <= LAST_T)


class DeclaredRange(Calculation, unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        done = subprocess.run([FILL_SAMPLE, self.scratch.file("Storm")], capture_output=True,
                              text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.header = glob.glob(os.path.join(self.scratch.path, "Storm*.[Tt][Ll][Xx]"))[0]

    def tearDown(self):
        self.scratch.remove()

    def test_the_calculators_result_is_missing_outside_the_valid_range(self):
        # The file given a valid range of T with netCDF's own writer: 291.2 .. 295.8 K, clear
        # of the values (290.5, 291.0, ... 297.0).
        marked = 0
        for path in sorted(glob.glob(os.path.join(self.scratch.path, "Storm*"))):
            if path == self.header:
                continue
            try:
                data = netCDF4.Dataset(path, "a")
            except OSError:
                continue
            with data:
                if "T" in data.variables:
                    data.variables["T"].valid_range = numpy.array([291.2, 295.8],
                                                                  dtype=numpy.float32)
                    marked += 1
        self.assertEqual(marked, 1)
        present = [i for i in range(NX) if 291.2 <= t_of(i) <= 295.8]
        self.assertEqual(present, list(range(2, 11)))
        self.assert_twice(self.calculate("Ranged", 2 * NX * NY * NZ - len(present) * NY * NZ),
                          lambda i: i in present)


if __name__ == "__main__":
    unittest.main()
