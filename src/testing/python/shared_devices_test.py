"""A test during which a device every user shares (/dev/null, /dev/zero, /dev/full) changed is named
with the change, and fails its program: in a GoogleTest program (its main function, on the probe
src/testing/probe/device_probe.cpp) and in Python tests run by unittest_main.py. The test run's
record (QUOR_TEST_DEVICE_LOG) gets the same line. The checks are pointed at a device node of this
test's own (QUOR_TEST_DEVICES), so that the machine's devices never change.

Environment: DEVICE_PROBE (the probe program)."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
UNITTEST_MAIN = os.path.join(HERE, "unittest_main.py")
PROBE = os.environ.get("DEVICE_PROBE", "")


class SharedDevices(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("only root may make a device node")
        self.folder = tempfile.mkdtemp(prefix="devices-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        # A copy of /dev/null of the test's own, and one more that nothing changes.
        self.node = os.path.join(self.folder, "null")
        self.other = os.path.join(self.folder, "zero")
        os.mknod(self.node, 0o600 | stat.S_IFCHR, os.makedev(1, 3))
        os.mknod(self.other, 0o600 | stat.S_IFCHR, os.makedev(1, 5))
        os.chmod(self.node, 0o666)
        os.chmod(self.other, 0o666)
        self.log = os.path.join(self.folder, "devices.log")
        self.env = dict(os.environ, QUOR_TEST_DEVICES=self.node + ":" + self.other,
                        QUOR_TEST_DEVICE_LOG=self.log, PROBE_DEVICE=self.node)

    def logged(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as log:
            return log.read().splitlines()

    def test_a_test_program_names_the_test_that_changed_a_device(self):
        cases = [
            # filter, exit code, the line expected (None: no line)
            ("Devices.LeavesThemAlone", 0, None),
            ("Devices.*", 1, "device_probe Devices.ChangesTheMode changed %s: its mode changed "
                             "from 0666 to 0600" % self.node),
        ]
        for test_filter, code, line in cases:
            with self.subTest(test_filter):
                os.chmod(self.node, 0o666)
                if os.path.exists(self.log):
                    os.unlink(self.log)
                run = subprocess.run([PROBE, "--gtest_filter=" + test_filter], env=self.env,
                                     capture_output=True, text=True, timeout=120, cwd=self.folder)
                self.assertEqual(run.returncode, code, run.stdout + run.stderr)
                self.assertEqual(self.logged(), [line] if line else [])
                if line:
                    self.assertIn(line, run.stderr)
                self.assertNotIn("LeavesThemAlone changed", run.stderr)
                self.assertNotIn(self.other, run.stderr)

    def test_a_python_test_that_changed_a_device_is_named(self):
        tests = os.path.join(self.folder, "tests")
        os.mkdir(tests)
        with open(os.path.join(tests, "device_probe_test.py"), "w") as module:
            module.write(textwrap.dedent("""\
                import os
                import unittest

                class Devices(unittest.TestCase):
                    def test_changes_the_mode(self):
                        os.chmod(os.environ["PROBE_DEVICE"], 0o640)

                    def test_leaves_them_alone(self):
                        pass
                """))
        run = subprocess.run([sys.executable, "-B", UNITTEST_MAIN, "device_probe_test"],
                             env=self.env, capture_output=True, text=True, timeout=120, cwd=tests)
        line = ("device_probe_test.Devices.test_changes_the_mode changed %s: its mode changed "
                "from 0666 to 0640" % self.node)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn(line, run.stderr)
        self.assertNotIn("test_leaves_them_alone changed", run.stderr)
        self.assertEqual(self.logged(), [line])


if __name__ == "__main__":
    unittest.main()
