"""The programs run from an install: the build is installed into a scratch
prefix, and the installed quorWIN draws a scene stand-alone and the installed
derived computes a variable, with nothing pointing them at the build tree.

The build folder, cmake and the sample makers come from the environment
(QUOR_BUILD_DIR, CMAKE_COMMAND, TOLIX_SAMPLE, QUOR_SAMPLE_SCENE), set by the test
registration."""

import os
import subprocess
import unittest

from PIL import Image

from server_process import Scratch, server_env

BUILD_DIR = os.environ.get("QUOR_BUILD_DIR", "")
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
TOLIX_SAMPLE = os.environ.get("TOLIX_SAMPLE", "")
QUOR_SAMPLE_SCENE = os.environ.get("QUOR_SAMPLE_SCENE", "")
TIMEOUT = 300


def installed_env(**extra):
    """The environment of an installed run: no library search path of the
    build, no root folder given."""
    env = server_env(**extra)
    env.pop("LD_LIBRARY_PATH", None)
    return env


class InstalledPrograms(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.prefix = self.scratch.file("prefix")
        done = subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", self.prefix],
                              capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.work = self.scratch.file("work")
        os.makedirs(self.work)
        done = subprocess.run([TOLIX_SAMPLE, os.path.join(self.work, "Sample")],
                              capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def tearDown(self):
        self.scratch.remove()

    def run_installed(self, program, args, **env):
        return subprocess.run([os.path.join(self.prefix, "bin", program)] + args,
                              cwd=self.work, env=installed_env(**env), capture_output=True,
                              text=True, encoding="latin-1", timeout=TIMEOUT)

    def test_the_installed_programs_find_their_library_by_their_own_place(self):
        for program in ("quorWIN", "derived"):
            with self.subTest(program=program):
                done = subprocess.run(["readelf", "-d", os.path.join(self.prefix, "bin",
                                                                     program)],
                                      capture_output=True, text=True, timeout=TIMEOUT)
                self.assertIn("[$ORIGIN/../lib]", done.stdout)

    def test_the_installed_server_draws_a_scene_stand_alone(self):
        header = os.path.join(self.work, "Sample.TLX")
        done = subprocess.run([QUOR_SAMPLE_SCENE, header, os.path.join(self.work, "scene.cfg")],
                              capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        with open(os.path.join(self.work, "one.ctl"), "w") as control:
            control.write("Dump gif frame.gif\nExit\n")
        result = self.run_installed("quorWIN", ["-config", "scene.cfg", "-control", "one.ctl",
                                                "-winsize", "320x240"])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # The root is the install's: its fonts were found.
        with open(os.path.join(self.work, "quorWIN.log"), encoding="latin-1") as log:
            text = log.read()
        self.assertIn("Started QuorPath %s" % self.prefix, text)
        self.assertNotIn("Unable to open font file", text)
        with Image.open(os.path.join(self.work, "frame.gif")) as picture:
            self.assertEqual(picture.size, (320, 240))
            self.assertGreater(len(set(picture.getdata())), 10)

    def test_the_installed_calculator_computes_a_variable(self):
        with open(os.path.join(self.work, "defs.drvd"), "w") as definitions:
            definitions.write("!\n{NAME}=Double[\n{UNITS}=\"K\"\n{COMMENT}=\"\"\n"
                              "{NUMRSCALARS}=0\n$Temperature[] * 2#\n@\n")
        result = self.run_installed("derived", ["-f", "Sample", "-o", "out", "-c", "defs.drvd",
                                                "-i", "0"])
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertTrue(os.path.exists(os.path.join(self.work, "out.TLX")))


if __name__ == "__main__":
    unittest.main()
