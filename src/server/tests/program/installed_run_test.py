"""The programs run from an install: the build is installed into a scratch
prefix, and the installed quorWIN draws a scene stand-alone, the installed
derived computes a variable, and a user who is not root makes the sample with
the installed quor-sample from an install made read-only, with nothing
pointing them at the build tree.

The build folder, cmake, the build's server and the sample makers come from the
environment (QUOR_BUILD_DIR, CMAKE_COMMAND, QUORWIN, TOLIX_SAMPLE,
QUOR_SAMPLE_SCENE), set by the test registration."""

import os
import shutil
import subprocess
import tempfile
import unittest

from PIL import Image

from server_process import QUORWIN, Scratch, server_env

BUILD_DIR = os.environ.get("QUOR_BUILD_DIR", "")
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
TOLIX_SAMPLE = os.environ.get("TOLIX_SAMPLE", "")
QUOR_SAMPLE_SCENE = os.environ.get("QUOR_SAMPLE_SCENE", "")
TIMEOUT = 300
# The user the programs run as when the test runs as root.
NOBODY = 65534
FRAMES = 12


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

    def test_the_install_has_the_layout_of_the_root_folder(self):
        for folder in ("bin", "fonts", "lib", "macros"):
            self.assertTrue(os.path.isdir(os.path.join(self.prefix, folder)), folder)
        for program in ("quorWIN", "quor3D", "derived", "quor-sample", "quor-sample-data",
                        "quor-sample-scene"):
            self.assertTrue(os.access(os.path.join(self.prefix, "bin", program), os.X_OK),
                            program)

    def test_the_installed_programs_find_their_library_by_their_own_place(self):
        for program in ("quorWIN", "quor3D", "derived", "quor-sample-data", "quor-sample-scene"):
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


def listing(folder):
    """Every path below the folder with its size, mode and time of change."""
    found = {}
    for top, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(top, name)
            status = os.lstat(path)
            found[os.path.relpath(path, folder)] = (status.st_size, status.st_mode,
                                                    status.st_mtime_ns)
    return found


def rgb(path):
    with Image.open(path) as picture:
        return picture.size, list(picture.convert("RGB").getdata())


class SampleFromAnInstall(unittest.TestCase):
    """The sample as a user who is not root makes it from an install that nobody may write: the
    install in a scratch prefix made read-only, quor-sample run as uid 65534 when the test runs
    as root, into a folder of that user's. The install is all the run needs, so the build may
    lie where that user cannot reach."""

    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="quor-sample-install-")
        os.chmod(self.base, 0o755)
        self.prefix = os.path.join(self.base, "prefix")
        done = subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", self.prefix],
                              capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        subprocess.run(["chmod", "-R", "a-w,a+rX", self.prefix], check=True)
        self.user = os.path.join(self.base, "user")
        os.mkdir(self.user, 0o755)
        os.mkdir(os.path.join(self.user, "tmp"), 0o700)
        self.as_user = []
        if os.geteuid() == 0:
            subprocess.run(["chown", "-R", "%d:%d" % (NOBODY, NOBODY), self.user], check=True)
            self.as_user = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                            "--clear-groups"]

    def tearDown(self):
        subprocess.run(["chmod", "-R", "u+w", self.base], check=False)
        shutil.rmtree(self.base, ignore_errors=True)

    def test_a_user_makes_the_sample_and_its_start_up_configuration(self):
        installed = listing(self.prefix)
        # A folder whose name a shell would split and take for the start of a quoted text.
        folder = os.path.join(self.user, "the sample's folder")
        env = installed_env(HOME=self.user, TMPDIR=os.path.join(self.user, "tmp"))
        done = subprocess.run(self.as_user + [os.path.join(self.prefix, "bin", "quor-sample"),
                                              folder],
                              cwd=self.user, env=env, capture_output=True, text=True,
                              encoding="latin-1", timeout=TIMEOUT)
        said = "exit %d\n--- stdout\n%s\n--- stderr\n%s" % (done.returncode, done.stdout,
                                                            done.stderr)
        self.assertEqual(done.returncode, 0, said)
        self.assertIn("%d frames in " % FRAMES, done.stdout)
        told = "The sample's %d frames are drawn in %s/frame-*.gif\n" % (FRAMES, folder)
        self.assertIn(told, done.stdout, said)
        ending = done.stdout[done.stdout.rindex(told) + len(told):]
        # The command that opens the sample, as it is pasted into a shell: its words are the
        # front end's path and the start-up configuration's.
        start, end = "With a display, ", " opens the scene interactively\n"
        self.assertTrue(ending.startswith(start) and ending.endswith(end), said)
        words = subprocess.run(["sh", "-c", "printf '%s\\n' " + ending[len(start):-len(end)]],
                               capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual((words.stdout, words.stderr),
                         ("%s/bin/quor3D\n%s/start.cfg\n" % (self.prefix, folder), ""), said)
        self.assertEqual(listing(self.prefix), installed, "the install was written")
        if self.as_user:
            self.assertEqual(os.stat(folder).st_uid, NOBODY)
        # The folder holds the sample alone: the data set (the files that the installed maker
        # writes), the scene and its map, the start-up configuration, the control file that the
        # server ran, the server's log and the pictures. Nothing is left in the temporary folder.
        data_set = os.path.join(self.base, "data_set")
        os.mkdir(data_set)
        done = subprocess.run([os.path.join(self.prefix, "bin", "quor-sample-data"),
                               os.path.join(data_set, "Sample")], env=installed_env(),
                              capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        expected = set(os.listdir(data_set)) | {"scene.cfg", "Coast.map", "start.cfg", "demo.ctl",
                                                "quorWIN.log"}
        expected |= {"frame-%02d.gif" % f for f in range(FRAMES)}
        self.assertEqual(sorted(os.listdir(folder)), sorted(expected))
        self.assertEqual(os.listdir(os.path.join(self.user, "tmp")), [])

        # The start-up configuration is the scene over the data set in the user's folder, which
        # it names relative to the folder, by its name alone.
        with open(os.path.join(folder, "start.cfg"), "rb") as start, \
                open(os.path.join(folder, "scene.cfg"), "rb") as scene:
            configuration = start.read()
            self.assertEqual(configuration, scene.read())
        self.assertIn(b"\0\x0bSample.TLX\0", configuration)
        self.assertNotIn(folder.encode(), configuration)

        # A picture of every frame: the scene drawn, and the anomaly moving from frame to frame.
        pictures = [rgb(os.path.join(folder, "frame-%02d.gif" % f)) for f in range(FRAMES)]
        for f, (size, pixels) in enumerate(pictures):
            self.assertEqual(size, (640, 480), f)
            self.assertGreater(len(set(pixels)), 30, f)
            if f > 0:
                self.assertNotEqual(pixels, pictures[f - 1][1], f)
        # The first is the picture that the build's own server draws of the start-up
        # configuration: the install found its fonts and everything else it needs.
        check = os.path.join(self.base, "check")
        os.mkdir(check)
        with open(os.path.join(check, "one.ctl"), "w") as control:
            control.write("Dump gif build.gif\nExit\n")
        done = subprocess.run([QUORWIN, "-config", os.path.join(folder, "start.cfg"), "-control",
                               "one.ctl", "-winsize", "640x480"], cwd=check, env=server_env(),
                              capture_output=True, text=True, encoding="latin-1",
                              timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertTrue(rgb(os.path.join(check, "build.gif")) == pictures[0],
                        "the installed sample's first picture differs from the build's")


if __name__ == "__main__":
    unittest.main()
