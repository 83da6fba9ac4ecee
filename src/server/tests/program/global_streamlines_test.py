"""Streamlines over a global grid: quorWIN, stand-alone, draws the winds of a global data set on
pressure levels (global_sample: 128 x 64 points, 14 levels, a known flow with closed
circulations) as streamlines on the coordinate slice at 500 hPa, at the default density, and
draws long lines over the globe as it does over the same flow on a flat grid.

The programs' paths come from the environment (QUORWIN, GLOBAL_SAMPLE), set by the test
registration."""

import os
import subprocess
import unittest

import numpy
from PIL import Image
from scipy import ndimage

from config_records import block, double, float32, int32, text
from server_process import Scratch, run, server_env
from scene_format import block_kinds, classes, operator_types, tags

GLOBAL_SAMPLE = os.environ.get("GLOBAL_SAMPLE", "")
# Palette index of streamlines over no coloured field.
STREAMLINE = 28
# The heights of the lowest and highest levels and of 500 hPa (metres), as global_sample writes
# them.
LOWEST, HIGHEST, LEVEL_500 = 111.0, 20576.0, 5574.0
# Pixels of a piece of line that reads as a line and not as a dash.
LONG = 100


def configuration(header, density=None):
    """Streamlines of the wind on the coordinate slice across z at 500 hPa (its slider position:
    500 at the lowest level, -500 at the highest), at the given density or, without one, at the
    operator's default; seen from above, the graphics cube 2950 units from the eye."""
    slider = 500.0 - (LEVEL_500 - LOWEST) / ((HIGHEST - LOWEST) * 0.001)
    data_set = block(block_kinds.kDataSetInfoBlock, 0, 3, [text(tags.data_set_info.DataSetName, "Globe"), text(tags.data_set_info.DataClassName, "Air"), int32(tags.data_set_info.Kind, 1), int32(tags.data_set_info.Characteristic, 3),
                               text(tags.data_set_info.VariableName, "Wind")])
    records = [text(tags.stream_lines.Variable, "Wind"), int32(tags.stream_lines.Enabled, 1)]
    if density is not None:
        records.append(float32(tags.stream_lines.Density, density))
    lines = block(block_kinds.kOperatorBlock, operator_types.OperatorStreamLines, 5, records)
    cut = block(block_kinds.kDataObjectBlock, classes.ObjectSlice, 2, [text(tags.slice.Name, "Cut"), int32(tags.slice.Automatic, 0), int32(tags.slice.Kind, 3), int32(tags.slice.Axis, 2),
                          double(tags.slice.Position, slider), int32(tags.slice.LatticeX, 0), int32(tags.slice.LatticeY, 0), double(tags.slice.Angle1, 0.0),
                          double(tags.slice.Angle2, 0.0), data_set, lines])
    model = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -2950, 1]
    view = block(block_kinds.kViewStateBlock, 0, 6,
                 [float32(tags.view_state.ModelMatrix, *model),
                  float32(tags.view_state.VerticalStretch, 1.0)])
    return (b"{Quor_Config}".ljust(32, b"\0") + b"{1.1}".ljust(10, b"\0") +
            block(block_kinds.kDataFileBlock, 4, 1, [text(tags.data_file.Path, header)]) + cut + view)


class GlobalStreamlines(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        for name, words in (("Global", []), ("Flat", ["flat"])):
            done = subprocess.run([GLOBAL_SAMPLE, cls.scratch.file(name)] + words,
                                  capture_output=True, text=True, timeout=120)
            assert done.returncode == 0, done.stdout + done.stderr
        cls.drawn = {}

    @classmethod
    def tearDownClass(cls):
        cls.scratch.remove()

    def lines(self, name, density=None):
        """The streamlines' pixels of the data set's picture at 800 x 600."""
        picture = "%s-%s.gif" % (name, density)
        if picture in self.drawn:
            return self.drawn[picture]
        with open(self.scratch.file(name + ".cfg"), "wb") as out:
            out.write(configuration(name + ".TLX", density))
        self.scratch.file(name + ".ctl", "Dump gif %s\nExit\n" % picture)
        result = run(["-config", name + ".cfg", "-control", name + ".ctl", "-winsize", "800x600"],
                     self.scratch, env=server_env(QUOR_OUTPUT_PATH=self.scratch.path))
        self.assertEqual(result.code, 0, result)
        self.assertNotIn("Error", result.log)
        with Image.open(self.scratch.file(picture)) as image:
            image.load()
            self.assertEqual(image.size, (800, 600))
            self.drawn[picture] = numpy.array(image) == STREAMLINE
        return self.drawn[picture]

    def measure(self, lit):
        """The lit pixels for each pixel of the region they cover, and the share of them in
        pieces of line of LONG pixels or more."""
        rows, columns = numpy.nonzero(lit)
        self.assertGreater(len(rows), 0)
        region = (rows.max() - rows.min() + 1) * (columns.max() - columns.min() + 1)
        pieces, count = ndimage.label(lit, structure=numpy.ones((3, 3)))
        sizes = numpy.bincount(pieces.ravel())[1:]
        return lit.sum() / region, sizes[sizes >= LONG].sum() / lit.sum()

    def test_the_default_density_draws_long_lines_over_the_globe_as_over_a_flat_grid(self):
        flat_cover, flat_long = self.measure(self.lines("Flat"))
        globe_cover, globe_long = self.measure(self.lines("Global"))
        # The flat grid: long lines with closed circulations, a fifth of its region or more lit.
        self.assertGreater(flat_cover, 0.15)
        self.assertGreater(flat_long, 0.5)
        # The globe at the same density: lines as close as on the flat grid (the globe's drawn
        # region is larger than the flat band's, so its lines are a little farther apart) and
        # long, not a few dashes.
        self.assertGreater(globe_cover, 0.5 * flat_cover, (globe_cover, flat_cover))
        self.assertGreater(globe_long, 0.5, globe_long)

    def test_a_higher_density_draws_more_lines_over_the_globe(self):
        sparse = self.lines("Global", 200.0).sum()
        default = self.lines("Global").sum()
        dense = self.lines("Global", 800.0).sum()
        self.assertLess(sparse, default)
        self.assertLess(default, dense)
        # Lines at the lowest of these densities still draw the flow, far more than dashes.
        self.assertGreater(sparse, 10000)


if __name__ == "__main__":
    unittest.main()
