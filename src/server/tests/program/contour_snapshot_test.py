"""Contours on a horizontal slice, drawn by quorWIN stand-alone and read back
from the snapshot: the field equals the x coordinate, so the lines every 0.1
are straight, parallel and evenly spaced across the slice seen from above,
and a coloured field under them rises in colour from left to right.

The programs' paths come from the environment (QUORWIN, RAMP_SAMPLE), set by
the test registration."""

import glob
import os
import subprocess
import unittest

from PIL import Image

from config_records import block, double, float32, int32, runs, seen_from_above, text
from server_process import Scratch, draw_stand_alone
from scene_format import block_kinds, classes, operator_types, tags

RAMP_SAMPLE = os.environ.get("RAMP_SAMPLE", "")
WIDTH, HEIGHT = 400, 300
# Palette indices of contour lines of positive levels: drawn alone, and drawn
# over a flat coloured field.
CONTOUR_ALONE = 25
CONTOUR_OVER_FIELD = 23
# Palette index of lines in the foreground colour (the bounds box).
FOREGROUND = 10
# The data's x (and so the field) spans 0.05 .. 1.05; lines every 0.1 from
# 1.0 down: ten of them, none on the slice's edges.
LOW, HIGH = 0.05, 1.05
LEVELS = [k / 10 for k in range(1, 11)]


def scene(header, field):
    """The data file, a slice at the middle height of the grid with contours
    of F every 0.1 (and a coloured field of F when asked), seen from
    straight above."""
    operators = []
    if field:
        operators.append(block(block_kinds.kOperatorBlock, operator_types.OperatorColorFields, 4,
                               [int32(tags.color_fields.Enabled, 1),
                                text(tags.color_fields.Variable, "F")]))
    operators.append(block(block_kinds.kOperatorBlock, operator_types.OperatorContours, 5, [int32(tags.contours.Enabled, 1), text(tags.contours.Variable, "F"), float32(tags.contours.Top, 1.0),
                                     float32(tags.contours.Bottom, 0.1), float32(tags.contours.Interval, 0.1), int32(tags.contours.LineWidth, 1)]))
    cut = block(block_kinds.kDataObjectBlock, classes.ObjectSlice, 2, [text(tags.slice.Name, "Cut"), int32(tags.slice.Automatic, 0), int32(tags.slice.Kind, 3), int32(tags.slice.Axis, 2),
                          double(tags.slice.Position, 0.0), int32(tags.slice.LatticeX, 0), int32(tags.slice.LatticeY, 0), double(tags.slice.Angle1, 0.0),
                          double(tags.slice.Angle2, 0.0),
                          block(block_kinds.kDataSetInfoBlock, 0, 3, [text(tags.data_set_info.DataSetName, "Ramp"), text(tags.data_set_info.DataClassName, "Plane"), int32(tags.data_set_info.Kind, 1),
                                          int32(tags.data_set_info.Characteristic, 3), text(tags.data_set_info.VariableName, "F")])] + operators)
    return seen_from_above(header, cut)


class ContourSnapshot(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        done = subprocess.run([RAMP_SAMPLE, self.scratch.file("Ramp")], capture_output=True,
                              text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        headers = glob.glob(os.path.join(self.scratch.path, "Ramp*.[Tt][Ll][Xx]"))
        self.assertEqual(len(headers), 1)
        self.header = headers[0]

    def tearDown(self):
        self.scratch.remove()

    def snapshot(self, name, field):
        """The picture's rows of palette indices."""
        result = draw_stand_alone(self.scratch, name, scene(self.header, field), WIDTH, HEIGHT)
        self.assertEqual(result.code, 0, result)
        self.assertNotIn("Error", result.log)
        self.assertNotIn("Disabling Operator", result.log)
        with Image.open(self.scratch.file(name + ".gif")) as image:
            self.assertEqual(image.size, (WIDTH, HEIGHT))
            data = list(image.getdata())
        return [data[y * WIDTH:(y + 1) * WIDTH] for y in range(HEIGHT)]

    def check_even_lines(self, rows, colour):
        """The lines in the colour are straight, parallel and evenly spaced:
        one thin run per level along most rows, at the same columns in every
        such row. Returns the lines' centre columns."""
        crossed = [y for y, row in enumerate(rows) if colour in row]
        self.assertTrue(crossed, "no pixel of colour %d" % colour)
        clean = {}
        for y in range(crossed[0], crossed[-1] + 1):
            found = runs(rows[y], colour)
            if len(found) == len(LEVELS) and all(last - first <= 2 for first, last in found):
                clean[y] = [(first + last) / 2 for first, last in found]
        # Labels break a line, and their digits share its colour, in a few
        # rows only: most rows across the slice show just the lines.
        self.assertGreater(len(clean), 0.8 * (crossed[-1] - crossed[0] + 1),
                           (len(clean), crossed[0], crossed[-1]))
        self.assertGreater(crossed[-1] - crossed[0], 60)
        # The columns most rows agree on.
        votes = {}
        for centres in clean.values():
            votes[tuple(centres)] = votes.get(tuple(centres), 0) + 1
        centres = list(max(votes, key=votes.get))
        agreeing = [y for y, found in clean.items()
                    if max(abs(a - b) for a, b in zip(found, centres)) <= 1]
        self.assertGreater(len(agreeing), 0.75 * len(clean), (len(agreeing), len(clean)))
        gaps = [b - a for a, b in zip(centres, centres[1:])]
        self.assertLessEqual(max(gaps) - min(gaps), 2, centres)
        self.assertGreater(min(gaps), 15, centres)
        return centres

    def test_lines_every_tenth_are_evenly_spaced_across_the_slice(self):
        rows = self.snapshot("lines", field=False)
        self.check_even_lines(rows, CONTOUR_ALONE)

    def test_a_coloured_field_under_the_lines_rises_from_left_to_right(self):
        rows = self.snapshot("field", field=True)
        centres = self.check_even_lines(rows, CONTOUR_OVER_FIELD)
        spacing = (centres[-1] - centres[0]) / (len(centres) - 1)
        middle = rows[HEIGHT // 2]
        lines = runs(middle, CONTOUR_OVER_FIELD)
        # The field covers the slice, x 0.05 .. 1.05: ten spacings wide, its
        # edges half a spacing outside the outer lines (levels 0.1 and 1.0).
        # The field's own colours: neither the background nor the lines of
        # the bounds box (drawn round the data's box, whose top is nearer the
        # eye and so a little wider than the slice).
        not_field = {middle[0], FOREGROUND, CONTOUR_OVER_FIELD}
        covered = [x for x, index in enumerate(middle) if index not in not_field]
        left, right = covered[0], covered[-1]
        self.assertAlmostEqual((right - left + 1) / spacing, (HIGH - LOW) / 0.1, delta=0.15)
        self.assertAlmostEqual(centres[0] - left, spacing * (LEVELS[0] - LOW) / 0.1, delta=2)
        self.assertAlmostEqual(right - centres[-1], spacing * (HIGH - LEVELS[-1]) / 0.1,
                               delta=2)
        # Between the lines the field's colour indices never fall from left to
        # right, and they span many colours.
        samples = [middle[x] for x in range(left + 2, right - 1)
                   if not any(first - 1 <= x <= last + 1 for first, last in lines)]
        self.assertGreater(len(samples), (right - left) // 2)
        falls = [(a, b) for a, b in zip(samples, samples[1:]) if b < a]
        self.assertEqual(falls, [])
        self.assertGreater(samples[-1] - samples[0], 100, (samples[0], samples[-1]))
        self.assertGreater(len(set(samples)), 50)

if __name__ == "__main__":
    unittest.main()
