"""A background map draped on a tilted slice, drawn by quorWIN stand-alone: the
scene loads the sample data set and the sample's map, switches the map's own
drawing off and cuts the plume's volume with a plane turned about x whose
geometry-projection operator drapes the map. The snapshot shows the map's
lines only where the drape puts them.

The programs' paths come from the environment (TOLIX_SAMPLE,
QUOR_SAMPLE_SCENE), set by the test registration."""

import glob
import math
import os
import struct
import subprocess
import unittest

from PIL import Image

from server_process import Scratch, draw_stand_alone
from scene_format import block_kinds, classes, operator_types, records, tags

TOLIX_SAMPLE = os.environ.get("TOLIX_SAMPLE", "")
QUOR_SAMPLE_SCENE = os.environ.get("QUOR_SAMPLE_SCENE", "")

# Palette indices of the map outline colours.
MAP_OUTLINES = (19, 20, 21)


def record(tag, type_, data):
    return struct.pack(">hhH", tag, type_, len(data)) + data


def text(tag, value):
    return record(tag, 5, value.encode() + b"\0")


def int32(tag, value):
    return record(tag, 2, struct.pack(">i", value))


def double(tag, value):
    return record(tag, 4, struct.pack(">d", value))


def floats(tag, values):
    return record(tag, 3, struct.pack(">%df" % len(values), *values))


def block(kind, ident, counter, body, end=None):
    """A block; its end record carries the start's three words unless given."""
    triple = struct.pack(">hhh", kind, ident, counter)
    ends = struct.pack(">hhh", *end, counter) if end else triple
    return (record(records.RecordBlockStart, 1, triple) + body +
            record(records.RecordBlockEnd, 1, ends))


def rotation_x(degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return [1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1]


def rotation_z(degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return [c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]


def multiply(a, b):
    """Column-major 4 x 4 product a * b."""
    return [sum(a[k * 4 + r] * b[c * 4 + k] for k in range(4)) for c in range(4) for r in range(4)]


def scene(data_path, map_path, drape, tilt):
    """The configuration: data file, map file, the map's drawing off, a plane
    through the middle of the plume's volume turned by `tilt` degrees about x
    with its projection operator on (draping the map when `drape`), and the
    sample scene's view from the south-west and above, heights stretched."""
    blocks = [block(block_kinds.kDataFileBlock, 4, 1, text(tags.data_file.Path, data_path)),
              block(block_kinds.kDataFileBlock, 3, 2, text(tags.data_file.Path, map_path))]
    map_operator = block(block_kinds.kOperatorBlock, operator_types.OperatorMap, 4, int32(tags.map.Enabled, 0))
    blocks.append(block(block_kinds.kDataObjectBlock, classes.ObjectMap, 3,
                        text(tags.data_object.MapName, os.path.basename(map_path)) + map_operator))
    info = block(block_kinds.kDataSetInfoBlock, 0, 6, text(tags.data_set_info.DataSetName, "Plume") + text(tags.data_set_info.DataClassName, "Atmosphere") + int32(tags.data_set_info.Kind, 1) +
                 int32(tags.data_set_info.Characteristic, 3))
    plane = block(block_kinds.kSlicePlaneBlock, 0, 7, floats(tags.slice_plane.Matrix, rotation_x(tilt)) + floats(tags.slice_plane.Translation, [0.0, 0.0, 0.0]) +
                  floats(tags.slice_plane.Scale, [450.0, 450.0, 450.0]) + int32(tags.slice_plane.FirstCount, 61) + int32(tags.slice_plane.SecondCount, 61))
    projection = int32(tags.project_geometry.Enabled, 1) + int32(tags.project_geometry.Mode, 0)
    if drape:
        projection += text(tags.project_geometry.MapName, os.path.basename(map_path))
    slice_body = (text(tags.slice.Name, "Tilted") + int32(tags.slice.Automatic, 0) +
                  int32(tags.slice.Kind, 4) + int32(tags.slice.Axis, 3) +
                  double(tags.slice.Position, 0.0) + int32(tags.slice.LatticeX, 61) +
                  int32(tags.slice.LatticeY, 61) + double(tags.slice.Angle1, 0.0) +
                  double(tags.slice.Angle2, 0.0) + info + plane + block(block_kinds.kOperatorBlock, operator_types.OperatorProjectGeometry, 8, projection, end=(operator_types.OperatorProjectGeometry, operator_types.OperatorProjectGeometry)))
    blocks.append(block(block_kinds.kDataObjectBlock, classes.ObjectSlice, 5, slice_body))
    model = multiply(rotation_x(-60.0), rotation_z(-25.0))
    model[13] = -120.0
    model[14] = -2100.0
    blocks.append(block(block_kinds.kViewStateBlock, 0, 9, floats(tags.view_state.ModelMatrix, model) +
                        floats(tags.view_state.VerticalStretch, [6.0])))
    return (b"{Quor_Config}".ljust(32, b"\0") + b"{1.1}".ljust(10, b"\0") + b"".join(blocks))


def indices(path):
    with Image.open(path) as image:
        image.load()
        return image.size, list(image.getdata())


class DrapeSnapshot(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        done = subprocess.run([TOLIX_SAMPLE, self.scratch.file("Sample")], capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        headers = glob.glob(os.path.join(self.scratch.path, "Sample*.[Tt][Ll][Xx]"))
        self.assertEqual(len(headers), 1)
        self.data = headers[0]
        # The sample scene's writer puts the sample's map beside the scene.
        done = subprocess.run([QUOR_SAMPLE_SCENE, self.data, self.scratch.file("sample.cfg")],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.map = self.scratch.file("Coast.map")
        self.assertTrue(os.path.exists(self.map))

    def tearDown(self):
        self.scratch.remove()

    def snapshot(self, name, drape, tilt=5.0):
        result = draw_stand_alone(self.scratch, name, scene(self.data, self.map, drape, tilt),
                                  640, 480)
        self.assertEqual(result.code, 0, result)
        self.assertNotIn("Error", result.log)
        size, data = indices(self.scratch.file(name + ".gif"))
        self.assertEqual(size, (640, 480))
        return [(n % 640, n // 640) for n, index in enumerate(data) if index in MAP_OUTLINES]

    def test_the_map_follows_the_tilted_slice(self):
        level = self.snapshot("level", True, tilt=0.0)
        tilted = self.snapshot("tilted", True, tilt=5.0)
        # The shore, the river and the lake: many pixels, spread over the picture.
        for pixels in (level, tilted):
            self.assertGreater(len(pixels), 400)
            xs = [x for x, _ in pixels]
            self.assertGreater(max(xs) - min(xs), 250)
        # The plane rises to the north: seen from the south and above, the
        # lake in the north climbs up the picture and the shore in the south
        # sinks down it.
        level_rows = [y for _, y in level]
        tilted_rows = [y for _, y in tilted]
        self.assertLess(min(tilted_rows), min(level_rows) - 10, (min(tilted_rows), min(level_rows)))
        self.assertGreater(max(tilted_rows), max(level_rows) + 10,
                           (max(tilted_rows), max(level_rows)))

    def test_without_a_draped_map_nothing_of_it_is_drawn(self):
        # The operator is on, but its list names no map and the map's own
        # drawing is off, so its first enable finds no map to drape.
        self.assertEqual(self.snapshot("plain", False), [])


if __name__ == "__main__":
    unittest.main()
