"""Pictures of the real quorWIN linked to the fake front end while it steps
through frames: a dump of the window's own pixels right after a frame change
and a repaint shows the scene as drawn, and a server whose memory limit
holds fewer than all the frames it steps through keeps within it by dropping
cached frames, drawing the pictures a server without a limit draws.

The programs' paths come from the environment (TOLIX_SAMPLE,
QUOR_SAMPLE_SCENE, FRAMES_SAMPLE), set by the test registration."""

import glob
import math
import os
import subprocess
import unittest

from PIL import Image

from config_records import block, double, float32, int32, text
import quor_frames
from server_process import LinkedServer, Scratch
from scene_format import block_kinds, classes, operator_types, tags

TOLIX_SAMPLE = os.environ.get("TOLIX_SAMPLE", "")
QUOR_SAMPLE_SCENE = os.environ.get("QUOR_SAMPLE_SCENE", "")
FRAMES_SAMPLE = os.environ.get("FRAMES_SAMPLE", "")
# Back-messages: a pop-up's text, the end of a dump or a print, a load's result.
POPUP, DUMPED, LOADED = 30, 29, 11
# The palette index of contour lines over a coloured field.
CONTOUR_OVER_FIELD = 23


def turned(tilt, turn, distance):
    """The view block's model matrix (column-major): the graphics cube turned about z, tilted
    about x, and moved away from the eye."""

    def rotation(a, b, degrees):
        c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
        m = [1.0 if n % 5 == 0 else 0.0 for n in range(16)]
        m[a * 4 + a], m[b * 4 + a], m[a * 4 + b], m[b * 4 + b] = c, -s, s, c
        return m

    first, second = rotation(1, 2, tilt), rotation(0, 1, turn)
    model = [sum(first[k * 4 + r] * second[c * 4 + k] for k in range(4))
             for c in range(4) for r in range(4)]
    model[14] = -distance
    return model


def picture(path):
    """The palette and the palette indices of a GIF."""
    with Image.open(path) as image:
        image.load()
        return image.getpalette(), image.tobytes()


def colours(path):
    with Image.open(path) as image:
        return len(set(image.convert("RGB").getdata()))


class Linked:
    """A linked server with a graphics window, and the pictures it dumps."""

    def __init__(self, scratch, width, height, memory_maximum=None):
        self.scratch = scratch
        self.server = LinkedServer(scratch)
        self.server.ready()
        if memory_maximum is not None:
            # As the front end sends the user's settings before anything else.
            self.server.send(52, memory_maximum=memory_maximum, debug_flags=0)
        self.server.send(7, kind=1, x=0, y=0, width=width, height=height, parent=0)
        self.server.acknowledged()
        self.popups = []

    def load(self, scene):
        self.server.send(22, kind=0, path=scene, file_id=1)
        frames = self.server.acknowledged()
        self.popups += [f["text"] for f in frames if f["type"] == POPUP]
        return [f["loaded"] for f in frames if f["type"] == LOADED]

    def step_and_dump(self, kind, name):
        """A frame step of the kind, a repaint and a dump of the window's own pixels, as the
        front end sends them; the picture's path."""
        path = self.scratch.file(name)
        self.server.send(25, kind=kind)
        self.server.send(58)
        self.server.send(55, kind=0, file_name=path)
        try:
            frames = self.server.receive_until(DUMPED, timeout=30.0)
        except quor_frames.LinkError:
            code = self.server.process.poll()
            raise AssertionError("no picture %s: the server %s" % (
                name, "is still running" if code is None else "ended with %s" % code))
        self.popups += [f["text"] for f in frames if f["type"] == POPUP]
        return path

    def quit(self):
        self.server.send(57)
        return self.server.wait()

    def close(self):
        self.server.close()


class DumpAfterRepaint(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.linked = None

    def tearDown(self):
        if self.linked is not None:
            self.linked.close()
        self.scratch.remove()

    def test_a_dump_right_after_a_frame_change_and_a_repaint_shows_the_scene(self):
        done = subprocess.run([TOLIX_SAMPLE, self.scratch.file("Sample")], capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        header = glob.glob(os.path.join(self.scratch.path, "Sample*.[Tt][Ll][Xx]"))[0]
        scene = self.scratch.file("scene.cfg")
        done = subprocess.run([QUOR_SAMPLE_SCENE, header, scene], capture_output=True,
                              text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.linked = Linked(self.scratch, 640, 480)
        # The data file and the map.
        self.assertEqual(self.linked.load(scene), [1, 1])

        # Two steps forward, then back to the first frame (command 25 kind 4).
        names = [self.linked.step_and_dump(kind, "step-%d.gif" % n)
                 for n, kind in enumerate((0, 0, 4))]
        self.assertEqual(self.linked.popups, [])
        for name in names:
            # The scene, not a black or half-drawn window: the coloured field's
            # ramp, the surface's shades, the arrows and the bounds box.
            self.assertGreater(colours(name), 60, name)
        self.assertNotEqual(picture(names[0]), picture(names[1]))
        # The first frame dumped once everything has settled is the same picture.
        self.linked.server.acknowledged()
        self.linked.server.send(55, kind=0, file_name=self.scratch.file("settled.gif"))
        self.linked.server.receive_until(DUMPED)
        self.assertEqual(picture(self.scratch.file("settled.gif")), picture(names[2]))
        self.assertEqual(self.linked.quit().code, 0)


class MemoryLimit(unittest.TestCase):
    """A grid of 120 x 120 x 120 points over three frames: each frame of a scalar takes
    6.9 MB, more than a tenth of the 64 MB limit, and the grid's locations 20.7 MB. The
    scene (an isosurface of one scalar, a slice with a coloured field and contours of the
    other) needs about 57 MB for one frame, and about 90 MB with every frame kept."""

    SIZE = (120, 120, 120)
    FRAMES = 3
    LIMIT = 64 * 1048576

    def setUp(self):
        self.scratch = Scratch()
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.close()
        self.scratch.remove()

    def make_scene(self):
        done = subprocess.run([FRAMES_SAMPLE, self.scratch.file("Frames")] +
                              [str(n) for n in self.SIZE] + [str(self.FRAMES)],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        header = glob.glob(os.path.join(self.scratch.path, "Frames*.[Tt][Ll][Xx]"))[0]

        def data_set(variable):
            return block(block_kinds.kDataSetInfoBlock, 0, 3, [text(tags.data_set_info.DataSetName, "Volume"), text(tags.data_set_info.DataClassName, "Model"), int32(tags.data_set_info.Kind, 1),
                                   int32(tags.data_set_info.Characteristic, 3), text(tags.data_set_info.VariableName, variable)])

        surface = block(block_kinds.kDataObjectBlock, classes.ObjectIsosurface, 2, [
            text(tags.data_object.IsosurfaceName, "Tracer surface"), int32(tags.data_object.IsosurfaceType, 0), data_set("Tracer"),
            block(block_kinds.kOperatorBlock, operator_types.OperatorIsoRender, 4, [int32(tags.iso_render.On, 1), text(tags.iso_render.Variable, "Tracer"), int32(tags.iso_render.Transparency, 0),
                             float32(tags.iso_render.IsoValue, 50.0)])])
        # A slice across the heights near the ground, with the temperature as a
        # coloured field under contours every 2 K.
        slice_ = block(block_kinds.kDataObjectBlock, classes.ObjectSlice, 5, [
            text(tags.slice.Name, "Temperature slice"), int32(tags.slice.Automatic, 0), int32(tags.slice.Kind, 2), int32(tags.slice.Axis, 2),
            double(tags.slice.Position, 450.0), data_set("Temperature"),
            block(block_kinds.kOperatorBlock, operator_types.OperatorColorFields, 6, [int32(tags.color_fields.Enabled, 1), text(tags.color_fields.Variable, "Temperature")]),
            block(block_kinds.kOperatorBlock, operator_types.OperatorContours, 7, [int32(tags.contours.Enabled, 1), text(tags.contours.Variable, "Temperature"), float32(tags.contours.Top, 292.0),
                            float32(tags.contours.Bottom, 278.0), float32(tags.contours.Interval, 2.0), int32(tags.contours.LineWidth, 1)])])
        # Seen from above and aside, the heights stretched four times.
        view = block(block_kinds.kViewStateBlock, 0, 8, [float32(tags.view_state.View, 0.0, 0.0, -2800.0, 305.0, 0.0, 20.0),
                               float32(tags.view_state.ModelMatrix, *turned(-55.0, 20.0, 2800.0)), float32(tags.view_state.VerticalStretch, 4.0)])
        scene = self.scratch.file("frames.cfg")
        with open(scene, "wb") as out:
            out.write(b"{Quor_Config}".ljust(32, b"\0") + b"{1.1}".ljust(10, b"\0") +
                      block(block_kinds.kDataFileBlock, 4, 1, [text(tags.data_file.Path, header)]) + surface + slice_ + view)
        return scene

    def pictures(self, scene, rounds, memory_maximum=None):
        """Every frame stepped through the given number of times, from the first, with a
        picture after each step: the run, and the pictures by round and frame."""
        run = Linked(self.scratch, 400, 300, memory_maximum)
        self.runs.append(run)
        self.assertEqual(run.load(scene), [1])
        tag = "limited" if memory_maximum else "free"
        shown = [[picture(run.step_and_dump(4 if f == 0 else 0, "%s-%d-%d.gif" % (tag, r, f)))
                  for f in range(self.FRAMES)] for r in range(rounds)]
        return run, shown

    def test_a_limited_server_drops_cached_frames_and_draws_what_an_unlimited_one_draws(self):
        scene = self.make_scene()
        limited, shown = self.pictures(scene, 2, memory_maximum=self.LIMIT)
        result = limited.quit()
        self.assertEqual(result.code, 0, result)
        # No warning and no failure, and the limits the user's maximum sets.
        self.assertEqual(limited.popups, [])
        self.assertIn("quorWIN: Hard memory maximum set to 67108864 (64MB)", result.log)
        self.assertIn("quorWIN: Soft memory maximum set to 50331648 (48MB)", result.log)
        self.assertNotIn("HardMemory", result.log)

        free, expected = self.pictures(scene, 1)
        self.assertEqual(free.quit().code, 0)
        self.assertEqual(free.popups, [])
        for r in range(2):
            for f in range(self.FRAMES):
                self.assertEqual(shown[r][f], expected[0][f], (r, f))
        # The pictures show the scene (the field's colours, the surface's
        # shades and the contour lines), and it moves from frame to frame.
        for f in range(self.FRAMES):
            self.assertGreater(colours(self.scratch.file("limited-1-%d.gif" % f)), 60, f)
            self.assertGreater(expected[0][f][1].count(CONTOUR_OVER_FIELD), 500, f)
        for f in range(1, self.FRAMES):
            self.assertNotEqual(expected[0][f - 1], expected[0][f], f)


if __name__ == "__main__":
    unittest.main()
