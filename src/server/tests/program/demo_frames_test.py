"""The main job's pictures: the real quorWIN, stand-alone, draws the sample
scene (the sample data set with a see-through isosurface of the plume's
tracer, arrows of the wind, and the anomaly's temperature on the ground as a
coloured field with its colour bar under labelled contour lines, with the
scene's title and the frame's date and time) at every frame of the sample and
writes one GIF per frame, as the main job does.

The programs' paths come from the environment (TOLIX_SAMPLE,
QUOR_SAMPLE_SCENE), set by the test registration."""

import glob
import math
import os
import re
import struct
import subprocess
import unittest

import numpy
from PIL import Image
from scipy import ndimage

from config_records import block, float32, int32, text
from server_process import QUORWIN, Scratch, run, server_env
from scene_format import block_kinds, classes, operator_types, tags

TOLIX_SAMPLE = os.environ.get("TOLIX_SAMPLE", "")
QUOR_SAMPLE_SCENE = os.environ.get("QUOR_SAMPLE_SCENE", "")
ISO_DUMP = os.environ.get("ISO_DUMP", "")
BUILD_ROOT = os.path.dirname(os.path.dirname(QUORWIN))
FRAMES = 12
# The palette index of lines and text in the foreground colour.
FOREGROUND_INDEX = 10
# The palette index of contour lines (and their labels) over a coloured field.
CONTOUR_OVER_FIELD = 23
# Palette indices below this one are the fixed colours (background, lines,
# arrows, map outlines).
FIXED_COLOURS = 32
# The palette index of arrows in a single colour.
SINGLE_COLOR_ARROW = 22
# The rows of a 640 x 480 frame between the texts at the top and the colour
# bar at the bottom.
SCENE_TOP = 70
SCENE_BOTTOM = 370


def field_pixels(path):
    """The size, and the positions and colours of the pixels in the colours
    of the colour scale's ramp (blue through cyan, green and yellow to red:
    fully saturated, one channel at 255 and the lowest at 25), and the
    palette indices of all pixels."""
    with Image.open(path) as image:
        image.load()
        palette = image.getpalette()
        indices = list(image.getdata())
        size = image.size
    ramp = {}
    for n, index in enumerate(indices):
        colour = tuple(palette[3 * index:3 * index + 3])
        if min(colour) == 25 and max(colour) == 255:
            ramp[n] = colour
    return size, ramp, indices


def pixels(path):
    with Image.open(path) as image:
        image.load()
        rgb = image.convert("RGB")
        return rgb.size, list(rgb.getdata())


class DemoFrames(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()

    def tearDown(self):
        self.scratch.remove()

    def make_scene(self):
        done = subprocess.run([TOLIX_SAMPLE, self.scratch.file("Sample")], capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        # Each frame's lowest and highest temperature, as the sample's maker reports them.
        self.temperature_ranges = [(float(words[2]), float(words[3]))
                                   for words in map(str.split, done.stdout.splitlines())
                                   if len(words) == 5 and words[0].isdigit()]
        self.assertEqual(len(self.temperature_ranges), FRAMES, done.stdout)
        headers = glob.glob(os.path.join(self.scratch.path, "Sample*.[Tt][Ll][Xx]"))
        self.assertEqual(len(headers), 1)
        done = subprocess.run([QUOR_SAMPLE_SCENE, headers[0], self.scratch.file("scene.cfg")],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def draw_frames(self, scene="scene.cfg", name="frame"):
        """The twelve frames of the main job, drawn as the main job draws them (of the sample
        scene made first, or of another scene beside it)."""
        if scene == "scene.cfg":
            self.make_scene()
        lines = []
        for f in range(FRAMES):
            lines += ["Dump gif %s-%02d.gif" % (name, f), "NextFrame"]
        self.scratch.file("demo.ctl", "\n".join(lines + ["Exit", ""]))
        result = run(["-config", scene, "-control", "demo.ctl", "-winsize", "640x480"],
                     self.scratch, env=server_env(QUOR_PATH=BUILD_ROOT,
                                                  QUOR_OUTPUT_PATH=self.scratch.path))
        self.assertEqual(result.code, 0, result)
        self.assertNotIn("Error", result.log)
        self.assertNotIn("Disabling Operator", result.log)
        # The log of a normal run: no debugging traces, no source folders, no
        # reports of what is normal here, and every line ended.
        for noise in ("TempOperator", "AnalObject_c::AddOperator", "GetSystemPaletteEntries",
                      "Setting MemoryLimits Should only be done once!"):
            self.assertNotIn(noise, result.log)
        self.assertFalse(re.findall(r"^\S*[/\\]\S*\(\d+\): ", result.log, re.MULTILINE),
                         result.log)
        self.assertTrue(result.log.endswith("\n"), result.log[-200:])
        return [self.scratch.file("%s-%02d.gif" % (name, f)) for f in range(FRAMES)]

    def test_every_frame_shows_the_moving_isosurface(self):
        pictures = []
        warm_centres = []
        for f, name in enumerate(self.draw_frames()):
            # The scene between the texts at the top and the colour bar at
            # the bottom.
            (width, height), ramp, indices = field_pixels(name)
            ramp = {n: c for n, c in ramp.items() if SCENE_TOP <= n // width < SCENE_BOTTOM}
            # The anomaly on the ground: the temperature in the ramp's
            # colours, many of them, under contour lines.
            self.assertGreater(len(ramp), 600, f)
            self.assertGreater(len(set(ramp.values())), 15, f)
            self.assertGreater(indices.count(CONTOUR_OVER_FIELD), 80, f)
            # The anomaly's warm core (red and yellow) drifts east.
            warm = [n % width for n, colour in ramp.items() if colour[0] == 255]
            self.assertGreater(len(warm), 40, f)
            warm_centres.append(sum(warm) / len(warm))
            size, data = pixels(name)
            self.assertEqual(size, (640, 480))
            # The surface: lit pixels of many shades, neither in the fixed
            # colours (background, lines, arrows, map) nor in the ramp.
            surface = [data[n] for n, index in enumerate(indices)
                       if index >= FIXED_COLOURS and n not in ramp
                       and SCENE_TOP <= n // width < SCENE_BOTTOM]
            self.assertGreater(len(surface), 1500, f)
            self.assertGreater(len(set(surface)), 8, f)
            pictures.append(data)
        # The plume drifts and grows: no two frames in a row are alike.
        for f in range(1, FRAMES):
            changed = sum(1 for a, b in zip(pictures[f - 1], pictures[f]) if a != b)
            self.assertGreater(changed, 200, f)
        # East is to the right in the turned view: the warm core moves right.
        for a, b in zip(warm_centres, warm_centres[1:]):
            self.assertGreater(b, a + 3, warm_centres)

    def test_the_pictures_say_what_they_show(self):
        names = self.draw_frames()
        dates = []
        for f, name in enumerate(names):
            with Image.open(name) as image:
                image.load()
                palette = image.getpalette()
                indices = list(image.getdata())
                width, height = image.size

            def colour(index):
                return tuple(palette[3 * index:3 * index + 3])

            def at(x, y):
                return indices[y * width + x]

            def count(x0, y0, x1, y1, accept):
                return sum(1 for y in range(y0, y1) for x in range(x0, x1) if accept(at(x, y)))

            def foreground(index):
                return index == FOREGROUND_INDEX

            # The title and the frame's date and time at the top left: the
            # title stays, the time line changes from frame to frame.
            self.assertGreater(count(10, 2, 440, 32, foreground), 300, f)
            self.assertGreater(count(10, 34, 260, 66, foreground), 150, f)
            dates.append([at(x, y) for y in range(34, 66) for x in range(10, 260)])
            # The colour bar along the bottom: the ramp from its coolest
            # colour at the left to its warmest at the right.
            row = height - 64
            bar = [colour(at(x, row)) for x in range(152, 418)]
            ramp = [c for c in bar if min(c) == 25 and max(c) == 255]
            self.assertGreater(len(ramp), 240, f)
            self.assertGreater(len(set(ramp)), 20, f)
            self.assertEqual(ramp[0][2], 255, ramp[0])   # blue
            self.assertEqual(ramp[-1][0], 255, ramp[-1])  # red
            # Its title above it, its value labels below and the variable's
            # name and units at its right end.
            self.assertGreater(count(60, height - 110, 520, height - 78, foreground), 400, f)
            self.assertGreater(count(140, height - 56, 480, height, foreground), 300, f)
            self.assertGreater(count(480, height - 60, 640, height - 10, foreground), 200, f)
            # Axis labels at the left of the box (whose left edge lies about 155 pixels in):
            # the heights and the y axis's ticks with their titles.
            self.assertGreater(count(0, SCENE_TOP, 150, SCENE_BOTTOM, foreground), 200, f)
            # Arrows in a colour of their own, apart from every colour of the
            # temperature's ramp.
            arrow = colour(SINGLE_COLOR_ARROW)
            self.assertFalse(min(arrow) == 25 and max(arrow) == 255, arrow)
            self.assertNotIn(arrow, {colour(index) for index in set(indices)
                                     if index != SINGLE_COLOR_ARROW})
            self.assertGreater(indices.count(SINGLE_COLOR_ARROW), 300, f)
        for f in range(1, FRAMES):
            self.assertNotEqual(dates[f - 1], dates[f], f)
        # The plume is drawn half see-through: in the first frame it lies
        # over the anomaly, whose colours show between its pixels.
        with Image.open(names[0]) as image:
            image.load()
            palette = image.getpalette()
            indices = list(image.getdata())
        ramp = {index for index in set(indices)
                if min(palette[3 * index:3 * index + 3]) == 25
                and max(palette[3 * index:3 * index + 3]) == 255}
        surface = {index for index in set(indices) if index >= FIXED_COLOURS} - ramp
        between = sum(1 for n in range(len(indices) - 1)
                      if indices[n] in surface and indices[n + 1] in ramp)
        self.assertGreater(between, 300)


    def test_every_contour_line_of_every_frame_carries_a_readable_label(self):
        labelled = self.draw_frames()
        # The scene's contour levels, and the same scene with no label placed (a place size of
        # 0): what differs between the two pictures of a frame is its labels.
        with open(self.scratch.file("scene.cfg"), "rb") as scene:
            data = scene.read()
        top, bottom, interval, place_size = (scene_float(data, tag) for tag in (203, 204, 205, 211))
        levels = [bottom + interval * k for k in range(int(round((top - bottom) / interval)) + 1)]
        self.assertGreater(place_size, 0.0)
        with open(self.scratch.file("unlabelled.cfg"), "wb") as scene:
            scene.write(with_scene_float(data, 211, 0.0))
        plain = self.draw_frames("unlabelled.cfg", "plain")
        for f in range(FRAMES):
            low, high = self.temperature_ranges[f]
            lines = [level for level in levels if low < level < high]
            labels = label_marks(labelled[f], plain[f])
            # A label a reader can read: a mark of the label colour some 30 pixels long, with
            # as many pixels as a number of six characters 8 pixels high draws.
            readable = [mark for mark in labels if mark[0] >= 80 and max(mark[1:]) >= 30]
            self.assertGreaterEqual(len(lines), 2, (f, levels, low, high))
            self.assertGreaterEqual(len(readable), len(lines), (f, lines, labels))


def scene_float(data, tag):
    """The value of the scene file's one float record of the tag."""
    head = struct.pack(">hhH", tag, 3, 4)
    assert data.count(head) == 1, tag
    at = data.index(head) + len(head)
    return struct.unpack(">f", data[at:at + 4])[0]


def with_scene_float(data, tag, value):
    head = struct.pack(">hhH", tag, 3, 4)
    assert data.count(head) == 1, tag
    at = data.index(head) + len(head)
    return data[:at] + struct.pack(">f", value) + data[at + 4:]


def label_marks(labelled, plain):
    """The marks by which the picture with labels differs from the picture without them, each
    a group of differing pixels no more than two pixels apart: the number of its pixels in the
    label colour, and its width and height."""
    pictures = []
    for path in (labelled, plain):
        with Image.open(path) as image:
            image.load()
            pictures.append(numpy.array(image))
    differs = pictures[0] != pictures[1]
    groups, count = ndimage.label(ndimage.binary_dilation(differs, iterations=2))
    marks = []
    for group in range(1, count + 1):
        pixels = (groups == group) & differs
        rows, columns = numpy.nonzero(pixels)
        marks.append((int(numpy.count_nonzero(pictures[0][pixels] == CONTOUR_OVER_FIELD)),
                      int(columns.max() - columns.min() + 1), int(rows.max() - rows.min() + 1)))
    return marks


class SphereScene(unittest.TestCase):
    """A sphere of radius 500 m in a 2 km cube of data (the surface of a bump
    that is highest at the centre), seen from the side: a disc of the
    projected radius, lit from above."""

    def setUp(self):
        self.scratch = Scratch()

    def tearDown(self):
        self.scratch.remove()

    def test_the_silhouette_has_the_projected_radius_and_the_top_is_lit(self):
        done = subprocess.run([ISO_DUMP, "sphere", self.scratch.file("Sphere"), "41"],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        headers = glob.glob(os.path.join(self.scratch.path, "Sphere*.[Tt][Ll][Xx]"))
        self.assertEqual(len(headers), 1)
        distance = 2000.0
        # Turned by -90 degrees about x: the data's up is the picture's up;
        # heights as they are (vertical stretch 1).
        model = [1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, -distance, 1]
        scene = (b"{Quor_Config}".ljust(32, b"\0") + b"{1.1}".ljust(10, b"\0") +
                 block(block_kinds.kDataFileBlock, 4, 1, [text(tags.data_file.Path, headers[0])]) +
                 block(block_kinds.kDataObjectBlock, classes.ObjectIsosurface, 2, [text(tags.data_object.IsosurfaceName, "Ball"), int32(tags.data_object.IsosurfaceType, 0),
                                 block(block_kinds.kDataSetInfoBlock, 0, 3, [text(tags.data_set_info.DataSetName, "Sphere"), text(tags.data_set_info.DataClassName, "Shapes"),
                                                 int32(tags.data_set_info.Kind, 1), int32(tags.data_set_info.Characteristic, 3), text(tags.data_set_info.VariableName, "Bump")]),
                                 block(block_kinds.kOperatorBlock, operator_types.OperatorIsoRender, 4, [int32(tags.iso_render.On, 1), text(tags.iso_render.Variable, "Bump"),
                                                  int32(tags.iso_render.Transparency, 0), float32(tags.iso_render.IsoValue, 0.75)])]) +
                 block(block_kinds.kViewStateBlock, 0, 5, [float32(tags.view_state.ModelMatrix, *model), float32(tags.view_state.VerticalStretch, 1.0)]))
        with open(self.scratch.file("sphere.cfg"), "wb") as out:
            out.write(scene)
        self.scratch.file("run.ctl", "Dump gif ball.gif\nExit\n")
        result = run(["-config", "sphere.cfg", "-control", "run.ctl", "-winsize", "400x300"],
                     self.scratch, env=server_env(QUOR_PATH=BUILD_ROOT,
                                                  QUOR_OUTPUT_PATH=self.scratch.path))
        self.assertEqual(result.code, 0, result)
        self.assertNotIn("Error", result.log)
        (width, height), data = pixels(self.scratch.file("ball.gif"))
        background = data[0]
        # The ball's pixels: neither background nor the foreground colour of
        # the bounds boxes drawn around the data.
        with Image.open(self.scratch.file("ball.gif")) as image:
            indices = list(image.getdata())
        inside = [(n % width, n // width) for n, p in enumerate(data)
                  if p != background and indices[n] != FOREGROUND_INDEX]
        self.assertGreater(len(inside), 1000)
        # The cube's 900 units span the data's 2 km: the ball's radius is 225
        # units, seen from 1000 + distance units with a 20 degree field.
        eye = 1000.0 + distance
        expected = (height / 2) * math.tan(math.asin(225.0 / eye)) / math.tan(math.radians(10))
        radius = math.sqrt(len(inside) / math.pi)
        self.assertLess(abs(radius - expected) / expected, 0.03, (radius, expected))
        # Centred, and round: the extreme pixels lie one radius from the centre.
        cx = sum(x for x, _ in inside) / len(inside)
        cy = sum(y for _, y in inside) / len(inside)
        self.assertLess(abs(cx - width / 2), 2)
        self.assertLess(abs(cy - height / 2), 2)
        # The upper half (picture rows count down) is brighter than the lower.
        def brightness(p):
            return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]
        upper = [brightness(data[y * width + x]) for x, y in inside if y < cy - radius / 3]
        lower = [brightness(data[y * width + x]) for x, y in inside if y > cy + radius / 3]
        self.assertGreater(sum(upper) / len(upper), sum(lower) / len(lower) + 20)


if __name__ == "__main__":
    unittest.main()
