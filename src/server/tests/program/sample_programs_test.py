"""The sample's programs of the build's bin folder (quor-sample-data, quor-sample-scene and
quor-sample) asked for their usage or called wrongly: the usage on the right stream, the exit
code, and nothing written in the folder they run in nor in the temporary folder. quor-sample
interrupted while the server draws leaves no temporary file.

The programs' paths come from the environment (TOLIX_SAMPLE, QUOR_SAMPLE_SCENE, QUOR_SAMPLE),
set by the test registration."""

import os
import signal
import subprocess
import time
import unittest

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


if __name__ == "__main__":
    unittest.main()
