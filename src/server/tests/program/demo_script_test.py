"""The main job's script (scripts/draw-demo, which scripts/run-demo runs on the release build)
on this build: a picture of the sample that cannot be written fails the job, which names it,
and the other frames are still drawn. A copy of the folder it makes draws its own data.

The script's path and the build folder come from the environment (DRAW_DEMO, QUOR_BUILD_DIR),
set by the test registration."""

import os
import shutil
import subprocess
import unittest

import numpy
from netCDF4 import Dataset
from PIL import Image, ImageChops

from server_process import QUORWIN, Scratch, server_env

DRAW_DEMO = os.environ.get("DRAW_DEMO", "")
QUOR_BUILD_DIR = os.environ.get("QUOR_BUILD_DIR", "")
FRAMES = 12


class DemoScript(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.temporary = Scratch()

    def tearDown(self):
        self.scratch.remove()
        self.temporary.remove()

    def test_a_picture_that_cannot_be_written_fails_the_job_and_is_named(self):
        # The output folder refuses frame 3: a folder has its name.
        refused = self.scratch.file("frame-03.gif")
        os.mkdir(refused)
        done = subprocess.run(["bash", DRAW_DEMO, QUOR_BUILD_DIR, self.scratch.path],
                              env=server_env(TMPDIR=self.temporary.path), capture_output=True,
                              text=True, timeout=300)
        said = "exit %d\n--- stdout\n%s\n--- stderr\n%s" % (done.returncode, done.stdout,
                                                            done.stderr)
        self.assertEqual(done.returncode, 5, said)
        self.assertIn("Error: Unable to write GIF file %s: Is a directory.\n" % refused,
                      done.stderr)
        self.assertTrue(done.stderr.endswith(
            "These pictures of the sample could not be written:\n  %s\n"
            "The graphics server ended with exit code 5: the sample's pictures are not all "
            "drawn\n" % refused), said)
        self.assertNotIn("frames are drawn", done.stdout)
        # What the server said was kept aside, and is gone: nothing of it in the output folder
        # nor in the temporary folder.
        self.assertNotIn("quorWIN.err", os.listdir(self.scratch.path))
        self.assertEqual(os.listdir(self.temporary.path), [])
        # The server went on with the other frames.
        for f in range(FRAMES):
            if f == 3:
                continue
            with Image.open(self.scratch.file("frame-%02d.gif" % f)) as image:
                image.load()
                self.assertEqual(image.size, (640, 480))

    def test_a_copy_of_the_sample_folder_draws_its_own_data(self):
        original = self.scratch.file("sample")
        done = subprocess.run(["bash", DRAW_DEMO, QUOR_BUILD_DIR, original],
                              env=server_env(TMPDIR=self.temporary.path), capture_output=True,
                              text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        copy = self.scratch.file("copy")
        shutil.copytree(original, copy)
        # The scenes name the sample's files relative to their folder.
        for scene in ("scene.cfg", "start.cfg"):
            with open(os.path.join(copy, scene), "rb") as written:
                content = written.read()
            self.assertNotIn(original.encode(), content, scene)
        # One location of the copy's anomaly, its warmest point in the first frame, missing: the
        # cells round it are drawn there no more.
        with Dataset(os.path.join(copy, "Anomaly.1.1"), "r+") as data:
            warmest = int(numpy.argmax(numpy.asarray(data["Temperature"][0]).ravel()))
            x = data["X-Loc"]
            flat = numpy.asarray(x[:]).copy()
            shape = flat.shape
            flat = flat.ravel()
            flat[warmest % flat.size] = numpy.nan
            x[:] = flat.reshape(shape)
        for name in os.listdir(copy):
            if name.startswith("frame-"):
                os.remove(os.path.join(copy, name))
        done = subprocess.run([QUORWIN, "-config", "scene.cfg", "-control", "demo.ctl",
                               "-winsize", "640x480"], cwd=copy, env=server_env(),
                              capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        with Image.open(os.path.join(original, "frame-00.gif")) as before, \
                Image.open(os.path.join(copy, "frame-00.gif")) as after:
            changed = ImageChops.difference(before.convert("RGB"), after.convert("RGB"))
            self.assertIsNotNone(changed.getbbox(), "the copy drew the original's data")


if __name__ == "__main__":
    unittest.main()
