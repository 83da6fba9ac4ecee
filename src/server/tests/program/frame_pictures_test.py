"""Pictures of the real quorWIN linked to the fake front end while it steps
through frames: a dump of the window's own pixels right after a frame change
and a repaint shows the scene as drawn.

The programs' paths come from the environment (TOLIX_SAMPLE,
QUOR_SAMPLE_SCENE), set by the test registration."""

import glob
import os
import subprocess
import unittest

from PIL import Image

import quor_frames
from server_process import LinkedServer, Scratch

TOLIX_SAMPLE = os.environ.get("TOLIX_SAMPLE", "")
QUOR_SAMPLE_SCENE = os.environ.get("QUOR_SAMPLE_SCENE", "")
# Back-messages: a pop-up's text, the end of a dump or a print, a load's result.
POPUP, DUMPED, LOADED = 30, 29, 11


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
        self.linked = None


if __name__ == "__main__":
    unittest.main()
