"""The repeated run as a user who is not root reaches a build that lies in a folder private to
root, and a test that cannot run is reported as skipped."""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

from other_user import NOBODY

HERE = os.path.dirname(os.path.abspath(__file__))

# A test module that re-runs its one test as the other user, which reads a file beside it and
# runs a program of the build.
PROBE = textwrap.dedent('''
    import os
    import unittest
    from other_user import NOBODY, run_as_unprivileged_user

    class Probe(unittest.TestCase):
        def test_runs_as_the_other_user(self):
            program = os.path.join(os.getcwd(), "bin", "program")
            if run_as_unprivileged_user(self, [program]):
                return
            self.assertEqual(os.geteuid(), NOBODY)
            with open("data.txt") as data:
                self.assertEqual(data.read(), "reached")
            import subprocess
            self.assertEqual(subprocess.run([program], capture_output=True,
                                            text=True).stdout, "ran\\n")
            scratch = os.path.join(os.environ["TMPDIR"], "written")
            with open(scratch, "w") as out:
                out.write("mine")
''')


@unittest.skipIf(os.geteuid() != 0, "the repeated run is made by root")
class RepeatedRun(unittest.TestCase):
    def setUp(self):
        self.private = tempfile.mkdtemp(prefix="quor_private_")
        os.chmod(self.private, 0o700)
        self.build = os.path.join(self.private, "clone", "build")
        os.makedirs(os.path.join(self.build, "bin"))
        os.chmod(os.path.join(self.private, "clone"), 0o700)
        with open(os.path.join(self.build, "probe_test.py"), "w") as out:
            out.write(PROBE)
        with open(os.path.join(self.build, "data.txt"), "w") as out:
            out.write("reached")
        program = os.path.join(self.build, "bin", "program")
        with open(program, "w") as out:
            out.write("#!/bin/sh\necho ran\n")
        os.chmod(program, 0o755)

    def tearDown(self):
        shutil.rmtree(self.private, ignore_errors=True)

    def run_probe(self):
        env = dict(os.environ, PYTHONPATH=HERE)
        env.pop("QUOR_TEST_REPEATED", None)
        return subprocess.run([sys.executable, "-B", "-m", "unittest", "-v", "probe_test"],
                              cwd=self.build, env=env, capture_output=True, text=True,
                              timeout=120)

    def test_a_build_in_folders_private_to_root_is_reached(self):
        run = self.run_probe()
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("OK", run.stderr)
        self.assertNotIn("skipped", run.stderr)
        # The folders stay private outside the run.
        self.assertEqual(os.stat(self.private).st_mode & 0o777, 0o700)

    def test_a_build_private_to_root_itself_is_a_skip(self):
        os.chmod(self.build, 0o700)
        run = self.run_probe()
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("skipped 'the build is out of reach of a user who is not root", run.stderr)

    def prefix(self, *paths):
        return subprocess.run([sys.executable, "-B", os.path.join(HERE, "other_user.py"),
                               "--prefix"] + list(paths), capture_output=True, text=True,
                              timeout=120)

    def test_a_program_of_a_build_in_folders_private_to_root_runs_after_the_printed_words(self):
        # As a test in another language runs a program of the build: through a shell.
        program = os.path.join(self.build, "bin", "program")
        given = self.prefix(program, os.path.join(self.build, "data.txt"))
        self.assertEqual(given.returncode, 0, given.stderr)
        run = subprocess.run(given.stdout.strip() + " sh -c 'id -u; cat data.txt; exec \"$0\"' " +
                             shlex.quote(program), shell=True, cwd=self.build,
                             capture_output=True, text=True, timeout=120)
        self.assertEqual((run.returncode, run.stdout), (0, "%d\nreachedran\n" % NOBODY),
                         run.stderr)

    def test_a_program_private_to_root_itself_is_told(self):
        os.chmod(os.path.join(self.build, "bin"), 0o700)
        given = self.prefix(os.path.join(self.build, "bin", "program"))
        self.assertEqual(given.returncode, 1)
        self.assertEqual(given.stdout, "")
        self.assertIn("the build is out of reach of a user who is not root", given.stderr)


if __name__ == "__main__":
    unittest.main()
