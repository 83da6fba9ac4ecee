"""Reference lines drawn by quorWIN stand-alone: the sample's flat anomaly slice,
seen from straight above, with its reference-line operator switched on shows
lines of constant x (picture columns) and of constant y (picture rows) in the
plain contour colour; without the operator that colour is absent.

The programs' paths come from the environment (TOLIX_SAMPLE), set by the test
registration."""

import glob
import os
import struct
import subprocess
import unittest

from PIL import Image

from server_process import Scratch, draw_stand_alone
from scene_format import block_kinds, classes, operator_types, records, tags

TOLIX_SAMPLE = os.environ.get("TOLIX_SAMPLE", "")

# Palette index of contour and reference lines drawn without a coloured field.
PLAIN_LINES = 25
WIDTH, HEIGHT = 480, 480


def record(tag, type_, data):
    return struct.pack(">hhH", tag, type_, len(data)) + data


def text(tag, value):
    return record(tag, 5, value.encode() + b"\0")


def int32(tag, value):
    return record(tag, 2, struct.pack(">i", value))


def block(kind, id_, counter, body):
    return (record(records.RecordBlockStart, 1, struct.pack(">hhh", kind, id_, counter)) +
            b"".join(body) +
            record(records.RecordBlockEnd, 1, struct.pack(">hhh", kind, id_, counter)))


def scene(path, data_file, lines_on):
    """The data file, the automatic flat slice of the anomaly (with its
    reference lines switched on when asked) and a view from straight above."""
    operators = []
    if lines_on:
        operators.append(block(block_kinds.kOperatorBlock, operator_types.OperatorRefLines, 4,
                               [int32(tags.ref_lines.Enabled, 1)]))
    info = block(block_kinds.kDataSetInfoBlock, 0, 3, [text(tags.data_set_info.DataSetName, "Anomaly"), text(tags.data_set_info.DataClassName, "Atmosphere"), int32(tags.data_set_info.Kind, 1),
                           int32(tags.data_set_info.Characteristic, 2), text(tags.data_set_info.VariableName, "Wind")])
    model = [1.0 if n % 5 == 0 else 0.0 for n in range(16)]
    model[14] = -1700.0
    view = block(block_kinds.kViewStateBlock, 0, 5, [record(tags.view_state.ModelMatrix, 3, struct.pack(">16f", *model)),
                           record(tags.view_state.VerticalStretch, 3, struct.pack(">f", 1.0))])
    body = [block(block_kinds.kDataFileBlock, 4, 1, [text(tags.data_file.Path, data_file)]),
            block(block_kinds.kDataObjectBlock, classes.ObjectSlice, 2, [text(tags.slice.Name, "Anomaly"), int32(tags.slice.Automatic, 1), int32(tags.slice.Kind, 1), int32(tags.slice.Axis, 2), info] +
                  operators),
            view]
    with open(path, "wb") as out:
        out.write(b"{Quor_Config}".ljust(32, b"\0") + b"{1.1}".ljust(10, b"\0"))
        out.write(b"".join(body))


def plain_pixels(path):
    with Image.open(path) as image:
        image.load()
        assert image.size == (WIDTH, HEIGHT), image.size
        data = list(image.getdata())
    return [(n % WIDTH, n // WIDTH) for n, index in enumerate(data) if index == PLAIN_LINES]


def long_runs(pixels, along):
    """Picture columns (along=1) or rows (along=0) holding a straight run of
    the colour longer than a quarter of the picture."""
    by_line = {}
    for p in pixels:
        by_line.setdefault(p[1 - along], []).append(p[along])
    found = []
    for line, positions in sorted(by_line.items()):
        positions.sort()
        longest = run = 1
        for a, b in zip(positions, positions[1:]):
            run = run + 1 if b == a + 1 else 1
            longest = max(longest, run)
        if longest > HEIGHT // 4:
            found.append(line)
    return found


def groups(lines):
    """Neighbouring picture lines (a drawn line a few pixels wide) as one."""
    count = 0
    last = None
    for line in lines:
        if last is None or line > last + 3:
            count += 1
        last = line
    return count


class ReferenceLinesSnapshot(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()

    def tearDown(self):
        self.scratch.remove()

    def snapshot(self, lines_on, name):
        scene(self.scratch.file(name + ".cfg"), self.header, lines_on)
        result = draw_stand_alone(self.scratch, name, None, WIDTH, HEIGHT)
        self.assertEqual(result.code, 0, result)
        self.assertNotIn("Error", result.log)
        self.assertNotIn("Disabling Operator", result.log)
        return plain_pixels(self.scratch.file(name + ".gif"))

    def test_a_flat_slice_shows_lines_of_x_and_of_y(self):
        done = subprocess.run([TOLIX_SAMPLE, self.scratch.file("Sample")], capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        headers = glob.glob(os.path.join(self.scratch.path, "Sample*.[Tt][Ll][Xx]"))
        self.assertEqual(len(headers), 1)
        self.header = headers[0]

        self.assertEqual(self.snapshot(False, "plain"), [])
        pixels = self.snapshot(True, "lines")
        columns = groups(long_runs(pixels, 1))
        rows = groups(long_runs(pixels, 0))
        # The sample spans 78 by 58 km: lines every 20 km of x and every
        # 10 km of y inside it.
        self.assertGreaterEqual(columns, 3, (columns, rows))
        self.assertGreaterEqual(rows, 4, (columns, rows))


if __name__ == "__main__":
    unittest.main()
