"""Scattered points in the real quorWIN: a data file with a discrete data set
(lines and tags) and a particle data set loaded by the fake front end, which
sees the sets of points and their standard operators announced by name for a
wide and a narrow graphics window; and a bounds box drawn stand-alone.

The points sample maker's path comes from the environment (POINTS_SAMPLE), set
by the test registration."""

import glob
import os
import struct
import subprocess
import unittest

from config_records import block, record
from server_process import LinkedServer, Scratch, run
from scene_format import block_kinds, tags

POINTS_SAMPLE = os.environ.get("POINTS_SAMPLE", "")
TOLIX_SAMPLE = os.environ.get("TOLIX_SAMPLE", "")
FOREGROUND = 10


def make_points(scratch):
    """Writes the points sample into the scratch folder; the header's path."""
    done = subprocess.run([POINTS_SAMPLE, scratch.file("Points")], capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout.strip().replace("\\", "/")


class PointsLoaded(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.server = None

    def tearDown(self):
        if self.server is not None:
            self.server.close()
        self.scratch.remove()

    def load(self, width):
        header = make_points(self.scratch)
        self.server = LinkedServer(self.scratch)
        self.server.ready()
        self.server.send(7, kind=1, x=10, y=10, width=width, height=600, parent=0)
        self.server.acknowledged()
        self.server.send(22, kind=4, path=header, file_id=31)
        return [f for f in self.server.acknowledged() if f["type"] in (9, 19, 27)]

    def announced(self, frames):
        """The objects by name, each with the names of its operators in order."""
        objects = {}
        names = {}
        for frame in frames:
            if frame["type"] == 19:
                self.assertEqual(frame["object_class"], 3)
                objects[frame["name"]] = []
                names[frame["object_id"]] = frame["name"]
            elif frame["type"] == 27:
                self.assertEqual(frame["sub_kind"], 0)
                objects[names[frame["object_id"]]].append(frame["name"])
        return objects

    def finish(self):
        self.server.send(57)
        result = self.server.wait()
        self.assertEqual(result.code, 0, result)
        self.assertNotIn("Error", result.log)

    def test_a_wide_window_gets_the_long_names(self):
        frames = self.load(1024)
        objects = self.announced(frames)
        self.assertEqual(objects["Stations"],
                         ["Arrows", "Colored Lines", "Connections", "Colored Shapes",
                          "Plot Labels 1", "Show Tags"])
        self.assertEqual(objects["Plume"], ["Arrows", "Plot Particles", "Plot Labels 1"])
        # As the README says: the particle scheme loads as a set of points
        # whose "Plot Particles" is the shapes operator (13), not the
        # particle operator (9) with its height bands and substances.
        kinds = {frame["name"]: frame["operator_kind"] for frame in frames
                 if frame["type"] == 27}
        self.assertEqual(kinds["Plot Particles"], 13)
        self.assertNotIn(9, kinds.values())
        self.finish()

    def test_a_narrow_window_gets_the_short_names(self):
        objects = self.announced(self.load(800))
        self.assertEqual(objects["Stations"],
                         ["Arrows", "Colored Lines", "Connections", "Clrd Shapes",
                          "Plot Labels 1", "Show Tags"])
        self.assertEqual(objects["Plume"], ["Arrows", "Particles", "Plot Labels 1"])
        self.finish()


def configuration(data_file, global_ticks=None):
    """A configuration of one data file; with global_ticks, a bounds block that
    turns the global box's ticks and labels on (1) or off (0)."""
    # The view first (the load sets the clip planes for it): bounds boxes on,
    # and the scene moved back so that the whole display cube is in sight.
    matrix = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, -3000.0, 1.0]
    blocks = [block(block_kinds.kViewStateBlock, 0, 3, [record(tags.view_state.BoundsSwitch, 2, struct.pack(">i", 1)),
                              record(tags.view_state.ModelMatrix, 3, struct.pack(">16f", *matrix))]),
              block(block_kinds.kDataFileBlock, 4, 1, [record(tags.data_file.Path, 5, data_file.encode() + b"\0")])]
    if global_ticks is not None:
        blocks.append(block(block_kinds.kBoundsBlock, 0, 2, [
            record(tags.bounds.Name, 5, b"Global Bounds\0"), record(tags.bounds.DataSetId, 2, struct.pack(">i", -1)),
            record(tags.bounds.DrawBounds, 2, struct.pack(">i", 1)), record(tags.bounds.DrawTicks, 2, struct.pack(">i", global_ticks))]))
    header = b"{Quor_Config}".ljust(32, b"\0") + b"{1.1}".ljust(10, b"\0")
    return header + b"".join(blocks)


def foreground_pixels(path):
    from PIL import Image
    with Image.open(path) as image:
        width, height = image.size
        pixels = image.load()
        return [(x, y) for y in range(height) for x in range(width)
                if pixels[x, y] == FOREGROUND]


class BoundsSnapshot(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()

    def tearDown(self):
        self.scratch.remove()

    def snapshot(self, header, global_ticks, name):
        with open(self.scratch.file(name + ".cfg"), "wb") as out:
            out.write(configuration(header, global_ticks))
        self.scratch.file(name + ".ctl", "Dump gif %s.gif\n" % name)
        result = run(["-config", name + ".cfg", "-control", name + ".ctl", "-winsize", "640x480"],
                     self.scratch)
        self.assertEqual(result.code, 0, result)
        self.assertNotIn("Error", result.log)
        return foreground_pixels(self.scratch.file(name + ".gif"))

    def test_the_global_box_is_drawn_with_ticks_and_labels(self):
        done = subprocess.run([TOLIX_SAMPLE, self.scratch.file("Sample")], capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        header = glob.glob(os.path.join(self.scratch.path, "Sample*.[Tt][Ll][Xx]"))[0]
        plain = self.snapshot(header, 0, "plain")
        labelled = self.snapshot(header, 1, "labelled")
        # The box's edges span much of the picture in the foreground colour.
        self.assertGreater(len(plain), 500)
        xs = [x for x, _ in plain]
        ys = [y for _, y in plain]
        self.assertGreater(max(xs) - min(xs), 200)
        self.assertGreater(max(ys) - min(ys), 100)
        # Ticks, their values and the axis titles add strokes of the same colour
        # around the box.
        self.assertGreater(len(labelled), len(plain) + 300)


if __name__ == "__main__":
    unittest.main()
