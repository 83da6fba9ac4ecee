"""The sample's programs of the build's bin folder (quor-sample-data, quor-sample-scene and
quor-sample) asked for their usage or called wrongly: the usage on the right stream, the exit
code, and nothing written in the folder they run in nor in the temporary folder. quor-sample
interrupted while the server draws leaves no temporary file. A user who may not write the output
folder is told the data file and the system's reason; one whose current folder they may not even
enter still gets the whole sample in the folder named by its full path.

The programs' paths come from the environment (TOLIX_SAMPLE, QUOR_SAMPLE_SCENE, QUOR_SAMPLE),
set by the test registration."""

import glob
import os
import signal
import subprocess
import time
import unittest

from other_user import NOBODY, OutOfReach, user_prefix
from server_process import RUN_TIMEOUT, Scratch, server_env

TOLIX_SAMPLE = os.environ.get("TOLIX_SAMPLE", "")
QUOR_SAMPLE_SCENE = os.environ.get("QUOR_SAMPLE_SCENE", "")
QUOR_SAMPLE = os.environ.get("QUOR_SAMPLE", "")

DATA_USAGE = "Usage: quor-sample-data <data file path>\n"
SCENE_USAGE = ("Usage: quor-sample-scene <sample data file> <scene file> [iso value "
               "[tilt turn distance stretch [x y]]]\n")
SAMPLE_USAGE = "Usage: quor-sample <output folder>\n"


class SampleProgramRun:
    """A run of a program in an empty folder of its own, with a temporary folder of its own."""

    def __init__(self, test):
        self.scratch = Scratch()
        test.addCleanup(self.scratch.remove)
        self.work = self.scratch.file("work")
        self.temporary = self.scratch.file("tmp")
        os.mkdir(self.work)
        os.mkdir(self.temporary)

    def env(self):
        return server_env(TMPDIR=self.temporary)

    def run(self, command):
        return subprocess.run(command, cwd=self.work, env=self.env(), capture_output=True,
                              text=True, timeout=RUN_TIMEOUT)

    def left(self):
        """What the run left in its folder and in its temporary folder."""
        return sorted(os.listdir(self.work)) + sorted(os.listdir(self.temporary))


class Usage(unittest.TestCase):
    def test_the_usage_when_asked_for_or_after_a_wrong_call_and_nothing_written(self):
        # Program, usage, arguments, exit code, and what goes before the usage on the error
        # stream (None: the usage goes to the standard output).
        view = ["30", "-50", "25", "3000", "5", "0", "65"]
        cases = [
            (TOLIX_SAMPLE, DATA_USAGE, ["--help"], 0, None),
            (TOLIX_SAMPLE, DATA_USAGE, ["-h"], 0, None),
            (TOLIX_SAMPLE, DATA_USAGE, ["Sample", "--help"], 0, None),
            (TOLIX_SAMPLE, DATA_USAGE, [], 2, ""),
            (TOLIX_SAMPLE, DATA_USAGE, [""], 2, ""),
            (TOLIX_SAMPLE, DATA_USAGE, ["Sample", "Other"], 2, ""),
            (TOLIX_SAMPLE, DATA_USAGE, ["-x"], 2, "quor-sample-data: unknown option -x\n"),
            (TOLIX_SAMPLE, DATA_USAGE, ["--output=Sample"], 2,
             "quor-sample-data: unknown option --output=Sample\n"),
            (QUOR_SAMPLE_SCENE, SCENE_USAGE, ["--help"], 0, None),
            (QUOR_SAMPLE_SCENE, SCENE_USAGE, ["-h"], 0, None),
            (QUOR_SAMPLE_SCENE, SCENE_USAGE, ["Sample.TLX", "scene.cfg", "--help"], 0, None),
            (QUOR_SAMPLE_SCENE, SCENE_USAGE, [], 2, ""),
            (QUOR_SAMPLE_SCENE, SCENE_USAGE, ["Sample.TLX"], 2, ""),
            (QUOR_SAMPLE_SCENE, SCENE_USAGE, ["Sample.TLX", ""], 2, ""),
            (QUOR_SAMPLE_SCENE, SCENE_USAGE, ["Sample.TLX", "scene.cfg"] + view + ["1"], 2, ""),
            (QUOR_SAMPLE_SCENE, SCENE_USAGE, ["-v", "scene.cfg"], 2,
             "quor-sample-scene: unknown option -v\n"),
            (QUOR_SAMPLE_SCENE, SCENE_USAGE, ["Sample.TLX", "-o"], 2,
             "quor-sample-scene: unknown option -o\n"),
            (QUOR_SAMPLE_SCENE, SCENE_USAGE, ["Sample.TLX", "scene.cfg", "thirty"], 2,
             "quor-sample-scene: not a number: thirty\n"),
            (QUOR_SAMPLE_SCENE, SCENE_USAGE, ["Sample.TLX", "scene.cfg", "30", "-x"], 2,
             "quor-sample-scene: not a number: -x\n"),
            # Scenes the server would refuse, or whose data it would not find, are not written.
            (QUOR_SAMPLE_SCENE, SCENE_USAGE, ["Sample.TLX", "scene.cfg"], 2,
             "quor-sample-scene: the data file Sample.TLX does not exist\n"),
            (QUOR_SAMPLE_SCENE, SCENE_USAGE, ["Sample.TLX", "scene.cfg", "1e40"], 2,
             "quor-sample-scene: the iso value 1e40 is too large for the scene, which keeps it "
             "in single precision (at most 3.40282e+38 in size)\n"),
            (QUOR_SAMPLE_SCENE, SCENE_USAGE, ["Sample.TLX", "scene.cfg", "30", "-50", "25"], 2,
             "quor-sample-scene: the view's tilt, turn, distance and stretch go together: give "
             "all four or none (2 given)\n"),
            (QUOR_SAMPLE_SCENE, SCENE_USAGE, ["Sample.TLX", "scene.cfg"] + view[:6], 2,
             "quor-sample-scene: the view's shift goes as x and y together: give both or "
             "neither\n"),
            (QUOR_SAMPLE_SCENE, SCENE_USAGE, ["Sample.TLX", "scene.cfg"] + view[:4] + ["0"], 2,
             "quor-sample-scene: the stretch 0 is out of range: it takes a number above 0 up to "
             "1e+06\n"),
            (QUOR_SAMPLE_SCENE, SCENE_USAGE, ["Sample.TLX", "scene.cfg", "30", "0", "0", "2e6",
                                              "5"], 2,
             "quor-sample-scene: the distance 2e6 is out of range: it takes a number from -1e+06 "
             "to 1e+06\n"),
            (QUOR_SAMPLE, SAMPLE_USAGE, ["--help"], 0, None),
            (QUOR_SAMPLE, SAMPLE_USAGE, ["-h"], 0, None),
            (QUOR_SAMPLE, SAMPLE_USAGE, [], 2, ""),
            (QUOR_SAMPLE, SAMPLE_USAGE, [""], 2, ""),
            (QUOR_SAMPLE, SAMPLE_USAGE, ["out", "other"], 2, ""),
            (QUOR_SAMPLE, SAMPLE_USAGE, ["-x"], 2, "quor-sample: unknown option -x\n"),
        ]
        for program, usage, arguments, code, told in cases:
            with self.subTest(program=os.path.basename(program), arguments=arguments):
                run = SampleProgramRun(self)
                done = run.run([program] + arguments)
                said = "exit %d\n--- stdout\n%s\n--- stderr\n%s" % (done.returncode, done.stdout,
                                                                    done.stderr)
                self.assertEqual(done.returncode, code, said)
                if told is None:
                    self.assertEqual((done.stdout, done.stderr), (usage, ""), said)
                else:
                    self.assertEqual((done.stdout, done.stderr), ("", told + usage), said)
                self.assertEqual(run.left(), [], "written by the run")

    def test_the_views_negative_numbers_are_no_options(self):
        run = SampleProgramRun(self)
        with open(os.path.join(run.work, "Sample.TLX"), "w"):
            pass
        done = run.run([QUOR_SAMPLE_SCENE, "Sample.TLX", "scene.cfg", "30", "-50", "-25", "3000",
                        "5"])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(run.left(), ["Coast.map", "Sample.TLX", "scene.cfg"])

    def test_a_data_file_is_looked_for_as_the_server_looks_for_it(self):
        # Under its name in other letter case, and under its name alone beside the scene; a
        # folder in its place is no data file.
        for made, given, told in [("SAMPLE.TLX", "Sample.TLX", None),
                                  ("Sample.TLX", "gone/Sample.TLX", None),
                                  ("Sample.TLX/", "Sample.TLX",
                                   "quor-sample-scene: the data file Sample.TLX is no regular "
                                   "file\n")]:
            with self.subTest(made=made, given=given):
                run = SampleProgramRun(self)
                if made.endswith("/"):
                    os.mkdir(os.path.join(run.work, made))
                else:
                    with open(os.path.join(run.work, made), "w"):
                        pass
                done = run.run([QUOR_SAMPLE_SCENE, given, "scene.cfg"])
                if told is None:
                    self.assertEqual((done.returncode, done.stderr), (0, ""))
                    self.assertEqual(run.left(), sorted(["Coast.map", made, "scene.cfg"]))
                else:
                    self.assertEqual((done.returncode, done.stderr), (2, told + SCENE_USAGE))
                    self.assertEqual(run.left(), [made.rstrip("/")])


class InterruptedSample(unittest.TestCase):
    def test_an_interrupt_while_the_server_draws_leaves_no_temporary_file(self):
        run = SampleProgramRun(self)
        out = os.path.join(run.work, "out")
        # The interrupt is sent as a terminal sends it, to the whole job, once the server runs
        # (its log is there) and the temporary file that keeps its error stream is made.
        process = subprocess.Popen(["env", "--default-signal=INT", QUOR_SAMPLE, out],
                                   env=run.env(), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True, start_new_session=True)

        def server_runs():
            return os.listdir(run.temporary) and \
                os.path.exists(os.path.join(out, "quorWIN.log"))
        try:
            deadline = time.monotonic() + RUN_TIMEOUT
            while not server_runs() and process.poll() is None and time.monotonic() < deadline:
                time.sleep(0.01)
            self.assertIsNone(process.poll(), "the run ended before the server started")
            self.assertTrue(server_runs(), "the server never started")
            os.killpg(process.pid, signal.SIGINT)
            stdout, stderr = process.communicate(timeout=RUN_TIMEOUT)
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.communicate()
        self.assertNotEqual(process.returncode, 0, stderr)
        self.assertNotIn("frames are drawn", stdout)
        self.assertEqual(os.listdir(run.temporary), [], "the temporary file is left")


class OtherUsersFolders(unittest.TestCase):
    """The sample made by a user who is not root (uid 65534 when the test runs as root) in
    folders of another user's."""

    def setUp(self):
        self.scratch = Scratch()
        self.addCleanup(self.scratch.remove)
        # The user's own temporary folder.
        self.temporary = self.scratch.file("tmp")
        os.mkdir(self.temporary)
        if os.geteuid() == 0:
            # The user passes through the scratch folder to the folders in it.
            os.chmod(self.scratch.path, 0o755)
            os.chown(self.temporary, NOBODY, NOBODY)

    def run_as_user(self, command, cwd, reach):
        """Runs the command to its end as the user, in the folder given, such that it reaches
        the paths `reach` and the sample's programs; skips the test where it cannot."""
        env = server_env(TMPDIR=self.temporary)
        prefix = []
        if os.geteuid() == 0:
            # A runtime folder given to the tests is root's alone.
            env.pop("XDG_RUNTIME_DIR", None)
            build = os.path.dirname(os.path.dirname(QUOR_SAMPLE))
            try:
                prefix = user_prefix([build, TOLIX_SAMPLE, QUOR_SAMPLE, self.temporary] + reach)
            except OutOfReach as reason:
                self.skipTest(str(reason))
        return subprocess.run(prefix + command, cwd=cwd, env=env, capture_output=True,
                              text=True, timeout=4 * RUN_TIMEOUT)

    def test_a_folder_the_user_may_not_write_is_told_with_the_file_and_the_reason(self):
        # An existing folder of another user's (as root: root's), or the user's own made
        # read-only.
        shared = self.scratch.file("shared")
        os.mkdir(shared)
        os.chmod(shared, 0o555)
        self.addCleanup(os.chmod, shared, 0o755)
        told = ("quor-sample-data: cannot create the data file: Unable to Create DataSet, file "
                "create failed (%s/Sample.TLX: Permission denied)\n" % shared)
        for command in ([TOLIX_SAMPLE, os.path.join(shared, "Sample")], [QUOR_SAMPLE, shared]):
            with self.subTest(program=os.path.basename(command[0])):
                done = self.run_as_user(command, self.temporary, [shared])
                said = "exit %d\n--- stdout\n%s\n--- stderr\n%s" % (
                    done.returncode, done.stdout, done.stderr)
                self.assertEqual(done.returncode, 1, said)
                self.assertEqual(done.stderr, told, said)
                self.assertEqual(os.listdir(shared), [], said)
        # A folder that quor-sample has to make there is told by mkdir, with the reason.
        made = os.path.join(shared, "qs")
        done = self.run_as_user([QUOR_SAMPLE, made], self.temporary, [shared])
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertRegex(done.stderr, r"^mkdir: cannot create directory .*qs.*: Permission "
                                      r"denied\n$")

    def test_a_folder_named_by_its_full_path_is_made_from_a_folder_the_user_may_not_enter(self):
        if os.geteuid() != 0:
            self.skipTest("a current folder that the user may not enter is another user's: it "
                          "takes root to make one and to run as another user")
        # The current folder is root's alone; the output folder is in the user's home.
        private = self.scratch.file("private")
        os.mkdir(private, 0o700)
        home = self.scratch.file("home")
        os.mkdir(home)
        os.chown(home, NOBODY, NOBODY)
        out = os.path.join(home, "qs")
        done = self.run_as_user([QUOR_SAMPLE, out], private, [home])
        said = "exit %d\n--- stdout\n%s\n--- stderr\n%s" % (done.returncode, done.stdout,
                                                             done.stderr)
        self.assertEqual(done.returncode, 0, said)
        self.assertIn("12 frames in", done.stdout, said)
        self.assertIn("frames are drawn in %s/frame-*.gif" % out, done.stdout, said)
        for name in ["Sample.TLX", "Anomaly.1.1", "Anomaly.1.MXM", "Plume.2.1", "Winds.3.1",
                     "scene.cfg", "start.cfg", "Coast.map", "demo.ctl"]:
            self.assertTrue(os.path.isfile(os.path.join(out, name)), name)
        self.assertEqual(len(glob.glob(os.path.join(out, "frame-*.gif"))), 12, os.listdir(out))


if __name__ == "__main__":
    unittest.main()
