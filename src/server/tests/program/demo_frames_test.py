"""The main job's pictures: the real quorWIN, stand-alone, draws the sample
scene (the sample data set with an isosurface of the plume's tracer) at every
frame of the sample and writes one GIF per frame.

The programs' paths come from the environment (TOLIX_SAMPLE,
QUOR_SAMPLE_SCENE), set by the test registration."""

import glob
import os
import subprocess
import unittest

from PIL import Image

from server_process import QUORWIN, Scratch, run, server_env

TOLIX_SAMPLE = os.environ.get("TOLIX_SAMPLE", "")
QUOR_SAMPLE_SCENE = os.environ.get("QUOR_SAMPLE_SCENE", "")
BUILD_ROOT = os.path.dirname(os.path.dirname(QUORWIN))
FRAMES = 12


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
        headers = glob.glob(os.path.join(self.scratch.path, "Sample*.[Tt][Ll][Xx]"))
        self.assertEqual(len(headers), 1)
        done = subprocess.run([QUOR_SAMPLE_SCENE, headers[0], self.scratch.file("scene.cfg")],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_every_frame_shows_the_moving_isosurface(self):
        self.make_scene()
        lines = []
        for f in range(FRAMES):
            lines += ["Dump gif frame-%02d.gif" % f, "NextFrame"]
        self.scratch.file("demo.ctl", "\n".join(lines + ["Exit", ""]))
        result = run(["-config", "scene.cfg", "-control", "demo.ctl", "-winsize", "320x240"],
                     self.scratch, env=server_env(QUOR_PATH=BUILD_ROOT,
                                                  QUOR_OUTPUT_PATH=self.scratch.path))
        self.assertEqual(result.code, 0, result)
        self.assertNotIn("Error", result.log)
        self.assertNotIn("Disabling Operator", result.log)

        pictures = []
        for f in range(FRAMES):
            size, data = pixels(self.scratch.file("frame-%02d.gif" % f))
            self.assertEqual(size, (320, 240))
            background = data[0]
            # The surface: lit pixels of many shades, neither background nor
            # the drawing colour of lines.
            surface = [p for p in data if p != background]
            self.assertGreater(len(surface), 1500, f)
            self.assertGreater(len(set(surface)), 8, f)
            pictures.append(data)
        # The plume drifts and grows: no two frames in a row are alike.
        for f in range(1, FRAMES):
            changed = sum(1 for a, b in zip(pictures[f - 1], pictures[f]) if a != b)
            self.assertGreater(changed, 200, f)


if __name__ == "__main__":
    unittest.main()
