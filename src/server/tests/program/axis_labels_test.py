"""The axes of the main job's pictures: quorWIN, stand-alone, draws the sample's scene as
quor-sample-scene writes it, in its own turned view and in a side view, and each label of the
heights stands beside its own tick, and no axis title crowds a label of its axis.

What each part of the box draws is told apart by drawing the scene again without it (the scene's
bounds block changed): without the axis titles, without one tick of the heights (its mark and
its label go), and without ticks, labels and titles.

The programs' paths come from the environment (QUORWIN, TOLIX_SAMPLE, QUOR_SAMPLE_SCENE), set
by the test registration."""

import os
import struct
import subprocess
import unittest

import numpy
from PIL import Image
from scipy import ndimage

from server_process import QUORWIN, Scratch, run, server_env

TOLIX_SAMPLE = os.environ.get("TOLIX_SAMPLE", "")
QUOR_SAMPLE_SCENE = os.environ.get("QUOR_SAMPLE_SCENE", "")
BUILD_ROOT = os.path.dirname(os.path.dirname(QUORWIN))
# The palette index of lines and text in the foreground colour.
FOREGROUND_INDEX = 10
# The views: the main job's (the scene maker's own) and a side view, as its numbers give them
# (iso value, tilt, turn, distance, stretch).
VIEWS = {"turned": [], "side": ["30", "-75", "5", "2950", "3.5"]}
# The heights' ticks of the sample's scene, every 2 km from 2 km to 4 km.
HEIGHT_TICKS = (2000.0, 4000.0)
# Records of the bounds block (kind 13) of a configuration.
BLOCK_START, BLOCK_END, BOUNDS_BLOCK = 32467, 32468, 13
DRAW_TICKS, SHOW_UNITS, HIGH, LOW = 4, 8, 12, 13


def changed_bounds(scene, draw_ticks=None, show_units=None, heights=None):
    """The scene's configuration with its bounds block changed: its switches of the ticks (with
    their labels and titles) and of the titles, and the heights' ticks reduced to the one at the
    given height."""
    out = bytearray(scene[:42])
    at, depth, kinds = 42, 0, []
    highs_and_lows = {HIGH: 0, LOW: 0}
    while at < len(scene):
        tag, kind, length = struct.unpack(">hhH", scene[at:at + 6])
        body = scene[at + 6:at + 6 + length]
        if tag == BLOCK_START:
            kinds.append(struct.unpack(">hhh", body)[0])
        elif tag == BLOCK_END:
            kinds.pop()
        elif kinds and kinds[-1] == BOUNDS_BLOCK:
            if tag == DRAW_TICKS and draw_ticks is not None:
                body = struct.pack(">i", draw_ticks)
            elif tag == SHOW_UNITS and show_units is not None:
                body = struct.pack(">i", show_units)
            elif tag in highs_and_lows:
                # The third of each is the heights' axis.
                highs_and_lows[tag] += 1
                if highs_and_lows[tag] == 3 and heights is not None:
                    body = struct.pack(">f", heights)
        out += struct.pack(">hhH", tag, kind, len(body)) + body
        at += 6 + length
    assert all(count == 3 for count in highs_and_lows.values()), highs_and_lows
    return bytes(out)


def pieces(mask):
    """The boxes (first row, first column, last row, last column) of the 8-connected pieces of
    a mask."""
    labelled, _ = ndimage.label(mask, structure=numpy.ones((3, 3)))
    return [(rows.start, columns.start, rows.stop - 1, columns.stop - 1)
            for rows, columns in ndimage.find_objects(labelled)]


class AxisLabels(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        done = subprocess.run([TOLIX_SAMPLE, cls.scratch.file("Sample")], capture_output=True,
                              text=True, timeout=120)
        assert done.returncode == 0, done.stdout + done.stderr
        cls.scenes = {}
        for view, numbers in VIEWS.items():
            name = cls.scratch.file(view + ".cfg")
            done = subprocess.run([QUOR_SAMPLE_SCENE, "Sample.TLX", name] + numbers,
                                  cwd=cls.scratch.path, capture_output=True, text=True,
                                  timeout=60)
            assert done.returncode == 0, done.stdout + done.stderr
            with open(name, "rb") as written:
                cls.scenes[view] = written.read()
        cls.drawn = {}

    @classmethod
    def tearDownClass(cls):
        cls.scratch.remove()

    def foreground(self, view, **changes):
        """Where the picture of the view at 640 x 480, as the main job draws it, is in the
        foreground colour; with the scene's bounds block changed as changed_bounds takes it."""
        key = (view,) + tuple(sorted(changes.items()))
        if key not in self.drawn:
            name = "%s-%d" % (view, len(self.drawn))
            with open(self.scratch.file(name + ".cfg"), "wb") as out:
                out.write(changed_bounds(self.scenes[view], **changes))
            self.scratch.file(name + ".ctl", "Dump gif %s.gif\nExit\n" % name)
            result = run(["-config", name + ".cfg", "-control", name + ".ctl", "-winsize",
                          "640x480"], self.scratch,
                         env=server_env(QUOR_PATH=BUILD_ROOT, QUOR_OUTPUT_PATH=self.scratch.path))
            self.assertEqual(result.code, 0, result)
            with Image.open(self.scratch.file(name + ".gif")) as image:
                image.load()
                self.assertEqual(image.size, (640, 480))
                self.drawn[key] = numpy.array(image) == FOREGROUND_INDEX
        return self.drawn[key]

    def test_each_height_label_stands_beside_its_own_tick(self):
        for view in VIEWS:
            # The titles are left out throughout: their place follows the labels.
            whole = self.foreground(view, show_units=0)
            rows = {}
            for value in HEIGHT_TICKS:
                # The tick of this height and its label: what goes when the heights keep only
                # their other tick.
                other = [v for v in HEIGHT_TICKS if v != value][0]
                kept = self.foreground(view, show_units=0, heights=other)
                gone = whole & ~kept
                # The tick: the pieces that touch the box's edge (what stays); the label: the
                # other pieces.
                touching = gone & ndimage.binary_dilation(kept, structure=numpy.ones((3, 3)))
                labelled, count = ndimage.label(gone, structure=numpy.ones((3, 3)))
                self.assertGreater(count, 1, (view, value))
                tick = numpy.isin(labelled, numpy.unique(labelled[touching]))
                label = gone & ~tick
                self.assertTrue(tick.any() and label.any(), (view, value))
                label_rows, label_columns = numpy.nonzero(label)
                tick_rows, tick_columns = numpy.nonzero(tick)
                top, bottom = label_rows.min(), label_rows.max()
                # The labelled edge is at the left of the picture, its ticks pointing left: the
                # label stands left of the tick, next to its end, the tick's leftmost pixel.
                end = tick_rows[tick_columns == tick_columns.min()].mean()
                apart = tick_columns.min() - label_columns.max()
                self.assertTrue(0 < apart < 12, (view, value, apart))
                self.assertTrue(top <= end <= bottom, (view, value, top, bottom, end))
                self.assertLessEqual(abs((top + bottom) / 2.0 - end), 2.0,
                                     (view, value, top, bottom, end))
                rows[value] = (top + bottom) / 2.0
            # The higher tick's label above the lower one's.
            self.assertLess(rows[4000.0], rows[2000.0] - 4, (view, rows))

    def test_the_axis_titles_stand_clear_of_the_labels(self):
        for view in VIEWS:
            whole = self.foreground(view)
            untitled = self.foreground(view, show_units=0)
            bare = self.foreground(view, draw_ticks=0)
            # The titles' letters, and the ticks with their labels.
            titles = pieces(whole & ~untitled)
            marks = pieces(untitled & ~bare)
            # Three titles of six letters ("Meters") and the labels' digits.
            self.assertGreaterEqual(len(titles), 12, view)
            self.assertGreater(len(marks), 20, view)
            # Two clear pixels or more between a letter's box and a label's or tick's box,
            # across or along the picture.
            for letter in titles:
                for mark in marks:
                    apart = (letter[2] + 2 < mark[0] or mark[2] + 2 < letter[0] or
                             letter[3] + 2 < mark[1] or mark[3] + 2 < letter[1])
                    self.assertTrue(apart, (view, letter, mark))


if __name__ == "__main__":
    unittest.main()
