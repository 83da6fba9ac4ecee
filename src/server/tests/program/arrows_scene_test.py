"""The main job's scene carries arrows of the sample's wind: the real quorWIN,
stand-alone, draws the sample scene and the snapshot shows the arrows of the
coarse wind grid in the palette colour of single-coloured arrows near the
ground, over the coloured field and the contour lines of the anomaly's
temperature on the ground below them.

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

# Palette index of arrows in a single colour.
SINGLE_COLOR_ARROW = 22
# Palette index of contour lines (and their labels) over a coloured field.
CONTOUR_OVER_FIELD = 23


def indices(path):
    with Image.open(path) as image:
        image.load()
        return image.size, list(image.getdata())


def ramp_indices(path):
    """The palette indices in the colour scale's ramp (fully saturated: one
    channel at 255, the lowest at 25)."""
    with Image.open(path) as image:
        palette = image.getpalette()
    colours = [tuple(palette[k:k + 3]) for k in range(0, len(palette), 3)]
    return {k for k, colour in enumerate(colours) if min(colour) == 25 and max(colour) == 255}


class ArrowsScene(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()

    def tearDown(self):
        self.scratch.remove()

    def test_the_sample_scene_shows_the_wind_as_arrows(self):
        done = subprocess.run([TOLIX_SAMPLE, self.scratch.file("Sample")], capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        headers = glob.glob(os.path.join(self.scratch.path, "Sample*.[Tt][Ll][Xx]"))
        self.assertEqual(len(headers), 1)
        done = subprocess.run([QUOR_SAMPLE_SCENE, headers[0], self.scratch.file("scene.cfg")],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.scratch.file("run.ctl", "Dump gif first.gif\nNextFrame\nNextFrame\n"
                                     "Dump gif third.gif\nExit\n")
        result = run(["-config", "scene.cfg", "-control", "run.ctl", "-winsize", "640x480"],
                     self.scratch, env=server_env(QUOR_PATH=BUILD_ROOT,
                                                  QUOR_OUTPUT_PATH=self.scratch.path))
        self.assertEqual(result.code, 0, result)
        self.assertNotIn("Error", result.log)
        self.assertNotIn("Disabling Operator", result.log)
        pictures = []
        for name in ("first.gif", "third.gif"):
            size, data = indices(self.scratch.file(name))
            self.assertEqual(size, (640, 480))
            arrows = [n for n, index in enumerate(data) if index == SINGLE_COLOR_ARROW]
            # Many short strokes spread over the ground.
            self.assertGreater(len(arrows), 300, name)
            rows = {n // 640 for n in arrows}
            columns = {n % 640 for n in arrows}
            self.assertGreater(len(rows), 60, name)
            self.assertGreater(len(columns), 100, name)
            pictures.append(set(arrows))
            # Under them the anomaly: a coloured field under contour lines.
            ramp = ramp_indices(self.scratch.file(name))
            self.assertGreater(sum(1 for index in data if index in ramp), 1000, name)
            self.assertGreater(data.count(CONTOUR_OVER_FIELD), 150, name)
        # The wind turns about the drifting anomaly: the arrows change.
        self.assertNotEqual(pictures[0], pictures[1])


if __name__ == "__main__":
    unittest.main()
