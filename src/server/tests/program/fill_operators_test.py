"""The operators beyond the coloured field, contours and arrows on the data file of
declared_fill_test, whose missing values are -9999 declared as the scalars' fill value: quorWIN,
stand-alone, draws streamlines of the wind, isosurfaces of T, coloured fields of T on a vertical
and on a turned plane, and the labels of a set of stations whose T is missing at every other
station, only where the values are; and each draws the same picture as from the same data whose
missing values are the library's own fill value.

The programs' paths come from the environment (QUORWIN, FILL_SAMPLE), set by the test
registration."""

import math
import struct
import unittest

from config_records import block, double, float32, int32, record, runs, seen_from_above, text
from declared_fill_test import (BAR, CONTOUR_ALONE, HEIGHT, LAST_T, LAST_WIND, FillPictures,
                                scene, x_of)
from scene_format import block_kinds, classes, operator_types, tags

# Palette indices: streamlines over no coloured field, value labels.
STREAMLINE = 28
LABEL = 31


def data_set(name, variable=None):
    """The description of the data set an object draws from: the grid "Storm" or the discrete
    "Stations" of class "Air"."""
    kind, characteristic = (1, 3) if name == "Storm" else (0, 0)
    records = [text(tags.data_set_info.DataSetName, name), text(tags.data_set_info.DataClassName, "Air"),
               int32(tags.data_set_info.Kind, kind), int32(tags.data_set_info.Characteristic, characteristic)]
    return block(block_kinds.kDataSetInfoBlock, 0, 3,
                 records + ([text(tags.data_set_info.VariableName, variable)] if variable else []))


def coloured_field():
    return block(block_kinds.kOperatorBlock, operator_types.OperatorColorFields, 4, [int32(tags.color_fields.Enabled, 1), text(tags.color_fields.Variable, "T"),
                           record(tags.color_fields.ColorBar, 2, struct.pack(">4i", *BAR))])


def slice_block(variable, kind, axis, operators, plane=None):
    """A slice of the grid: kind 3 is a flat plane across the axis (0 x, 1 y, 2 z) through the
    middle of the grid, kind 4 a turned plane given by its plane block."""
    return block(block_kinds.kDataObjectBlock, classes.ObjectSlice, 2, [text(tags.slice.Name, "Cut"), int32(tags.slice.Automatic, 0), int32(tags.slice.Kind, kind), int32(tags.slice.Axis, axis),
                           double(tags.slice.Position, 0.0), int32(tags.slice.LatticeX, 61 if plane else 0),
                           int32(tags.slice.LatticeY, 61 if plane else 0), double(tags.slice.Angle1, 0.0), double(tags.slice.Angle2, 0.0),
                           data_set("Storm", variable)] + ([plane] if plane else []) + operators)


def tilted(header, objects, degrees):
    """A whole configuration as seen_from_above gives it, the scene turned about the x axis by
    the degrees (-90: seen from the side, looking along y)."""
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    model = [1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, -1500, 1]
    view = block(block_kinds.kViewStateBlock, 0, 6,
                 [float32(tags.view_state.ModelMatrix, *model),
                  float32(tags.view_state.VerticalStretch, 1.0)])
    return (b"{Quor_Config}".ljust(32, b"\0") + b"{1.1}".ljust(10, b"\0") +
            block(block_kinds.kDataFileBlock, 4, 1, [text(tags.data_file.Path, header)]) + objects + view)


def streamlines(header):
    """Streamlines of the wind on the slice at the middle height."""
    lines = block(block_kinds.kOperatorBlock, operator_types.OperatorStreamLines, 5, [text(tags.stream_lines.Variable, "Wind"), int32(tags.stream_lines.Enabled, 1), float32(tags.stream_lines.MultiplierX, 1.0),
                             float32(tags.stream_lines.MultiplierY, 1.0), float32(tags.stream_lines.MultiplierZ, 1.0)])
    return seen_from_above(header, slice_block("Wind", 3, 2, [lines]))


def isosurfaces(levels, on=1):
    """Isosurfaces of T at the levels, seen from below at a slant."""
    def configuration(header):
        objects = b""
        for n, level in enumerate(levels):
            render = block(block_kinds.kOperatorBlock, operator_types.OperatorIsoRender, 4,
                           [text(tags.iso_render.Variable, "T"), int32(tags.iso_render.On, on),
                            float32(tags.iso_render.IsoValue, level)])
            objects += block(block_kinds.kDataObjectBlock, classes.ObjectIsosurface, 2, [text(tags.data_object.IsosurfaceName, "Iso %d" % n), int32(tags.data_object.IsosurfaceType, 0), data_set("Storm"),
                                       render])
        return tilted(header, objects, -60)
    return configuration


def vertical_field(header):
    """The coloured field of T on the flat slice across y, seen from the side."""
    return tilted(header, slice_block("T", 3, 1, [coloured_field()]), -90)


def turned_field(header):
    """The coloured field of T on a turned plane at the middle height of the grid (the plane
    block places the lattice's square of the unit cube's diagonal in the scene's cube)."""
    identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
    plane = block(block_kinds.kSlicePlaneBlock, 0, 7, [float32(tags.slice_plane.Matrix, *identity), float32(tags.slice_plane.Translation, 0.0, 0.0, 0.0),
                             float32(tags.slice_plane.Scale, 450.0, 450.0, 450.0), int32(tags.slice_plane.FirstCount, 61), int32(tags.slice_plane.SecondCount, 61)])
    return seen_from_above(header, slice_block("T", 4, 3, [coloured_field()], plane))


def labels(missing_labelled):
    """The labels of T at the stations, missing values labelled or not, without the dots that
    mark every station."""
    def configuration(header):
        plot = block(block_kinds.kOperatorBlock, operator_types.OperatorLabels, 4, [text(tags.labels.Variable, "T"), int32(tags.labels.Enabled, 1), int32(tags.labels.LabelMissing, missing_labelled),
                               int32(tags.labels.Dots, 0)])
        return seen_from_above(header, block(block_kinds.kDataObjectBlock, classes.ObjectSetOfPoints, 2, [text(tags.data_object.SetOfPointsName, "Stations"), int32(tags.data_object.SetOfPointsWord, 1),
                                                      data_set("Stations"), plot]))
    return configuration


class OtherOperators(FillPictures, unittest.TestCase):
    def lines(self):
        """The contours' centre columns, measured on the copy with the library's own fill value:
        the pictures' columns of x, whatever the declared fill value does to the contours."""
        if type(self).contours is None:
            rows = self.picture("lines", scene(self.headers["Storm", True], contours=True))
            type(self).contours = rows, self.contour_columns(rows, CONTOUR_ALONE)
        return type(self).contours

    def pictures(self, name, configuration, data="Storm"):
        """The pictures of a configuration (a function of the header's path) drawn from the data
        with the declared fill value, which must be the same as the one drawn from the data with
        the library's own fill value."""
        declared = self.picture(name, configuration(self.headers[data, False]))
        library = self.picture(name + "_library", configuration(self.headers[data, True]))
        self.assert_same(declared, library)
        return declared

    def assert_same(self, rows, others):
        differ = [(y, x) for y, (ours, theirs) in enumerate(zip(rows, others))
                  for x, (a, b) in enumerate(zip(ours, theirs)) if a != b]
        self.assertEqual(differ[:10], [], "%d pixels differ" % len(differ))

    def field_span(self, rows, y):
        """The columns of the widest run of the ramp's colours along a row."""
        spans = runs([index in self.ramp for index in rows[y]], True)
        return max(spans, key=lambda span: span[1] - span[0])

    def test_other_operators_leave_the_missing_values_out(self):
        _, lines = self.lines()
        last_t = self.column_of(lines, x_of(LAST_T))

        def streamlines_end_at_the_last_wind(rows):
            drawn = [x for row in rows for x, index in enumerate(row) if index == STREAMLINE]
            self.assertGreater(len(drawn), 200)
            # From the first column of points to the last column of winds (x = 0.65), none
            # beyond.
            self.assertLess(min(drawn), self.column_of(lines, x_of(1)))
            self.assertGreater(max(drawn), self.column_of(lines, x_of(LAST_WIND - 1)))
            self.assertLessEqual(max(drawn), self.column_of(lines, x_of(LAST_WIND)) + 2)

        def field_ends_at_the_last_t(low, high):
            def check(rows):
                left, right = self.field_span(rows, HEIGHT // 2)
                self.assertGreater(right - left, 100, (left, right))
                # No colour beyond the last column of T: between it and the first missing
                # column a value mixed with a missing one is no value.
                self.assertGreaterEqual(right, last_t - low, (left, right, last_t))
                self.assertLessEqual(right, last_t + high, (left, right, last_t))
            return check

        cases = [
            ("streamlines", streamlines, streamlines_end_at_the_last_wind),
            # The slice across y: its columns of points are the grid's own.
            ("vertical", vertical_field, field_ends_at_the_last_t(2, 2)),
            # The turned plane's lattice points lie about 4.5 pixels apart: the last one
            # before the missing column may stand up to a spacing short of the last T.
            ("turned", turned_field, field_ends_at_the_last_t(6, 2)),
        ]
        for name, configuration, check in cases:
            with self.subTest(name):
                check(self.pictures(name, configuration))

    def test_isosurfaces_lie_only_where_the_values_are(self):
        empty = self.picture("iso_off", isosurfaces([293.0], on=0)(self.header))
        surface = self.pictures("iso_293", isosurfaces([293.0]))
        drawn = [x for ours, plain in zip(surface, empty) for x, (a, b) in
                 enumerate(zip(ours, plain)) if a != b]
        self.assertGreater(len(drawn), 300)
        # Above every value (297 K is the highest) and below every value: no surface, neither
        # towards the missing values (their fill value above, the declared one below).
        beyond = self.pictures("iso_beyond", isosurfaces([298.0, 100.0]))
        self.assert_same(beyond, empty)

    def test_labels_are_left_out_where_the_values_are_missing(self):
        # T is missing at stations 1 and 3: their labels are left out, or with missing values
        # labelled, read as the library's fill value does.
        for missing_labelled, stations in ((0, 3), (1, 5)):
            with self.subTest(missing_labelled=missing_labelled):
                rows = self.pictures("labels_%d" % missing_labelled, labels(missing_labelled),
                                     data="Stations")
                columns = sorted({x for row in rows for x, index in enumerate(row)
                                  if index == LABEL})
                self.assertTrue(columns)
                # The labels, each a run of columns of its own.
                groups = 1 + sum(1 for a, b in zip(columns, columns[1:]) if b - a > 8)
                self.assertEqual(groups, stations, columns)


if __name__ == "__main__":
    unittest.main()
