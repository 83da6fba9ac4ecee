"""The end of a test run names what the run left (names in /dev/shm with its mark, anything in its
temporary folder, file systems mounted there or in its runtime folder, processes with its mark)
and fails; what another run left, with a mark of its own, is not looked at, also where one mark
begins the other, nor what programs keep in the runtime folder; with --clear what was named goes,
and a process is killed only as the process that was found."""

import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

import run_leftovers

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "run_leftovers.py")
# The names the tests make, as they make them.
sys.path.insert(0, os.path.join(HERE, "..", "..", "link", "tests", "peer"))
import quor_frames  # noqa: E402


class RunLeftovers(unittest.TestCase):
    def setUp(self):
        # Marks of two runs; the names made with them carry this run's mark too, so that should
        # the test leave one, this run's end finds it.
        self.run = os.environ.get("QUOR_TEST_RUN", "")
        self.mark = "%sleftA%d" % (self.run, os.getpid())
        self.other = "%sleftB%d" % (self.run, os.getpid())
        self.base = tempfile.mkdtemp(prefix="leftovers-")
        # The run's temporary and runtime folders.
        self.folders = [os.path.join(self.base, "tmp"), os.path.join(self.base, "run")]
        for folder in self.folders:
            os.mkdir(folder)
        self.names = []
        self.children = []
        self.mounted = []

    def tearDown(self):
        for child in self.children:
            if child.poll() is None:
                child.kill()
            child.wait()
        for name in self.names:
            if os.path.exists(name):
                os.unlink(name)
        for point in self.mounted:
            subprocess.run(["umount", "--lazy", point], capture_output=True)
        shutil.rmtree(self.base, ignore_errors=True)

    def name(self, mark, own="probe"):
        """A name in /dev/shm that a test of the run with the mark makes, as a link's block name
        (quor_frames.run_name_part); this run's mark ends it."""
        with mock.patch.dict(os.environ, {"QUOR_TEST_RUN": mark}):
            part = quor_frames.run_name_part(own + ("_" + self.run if self.run else ""))
        path = "/dev/shm/MMFSharedData" + part
        self.assertFalse(os.path.exists(path), path)
        open(path, "w").close()
        self.names.append(path)
        return path

    def process(self, mark, code="import time; time.sleep(120)"):
        child = subprocess.Popen([sys.executable, "-c", code],
                                 env=dict(os.environ, QUOR_TEST_RUN=mark))
        self.children.append(child)
        return child

    def mount(self, folder):
        """A file system mounted in the folder, where root may mount one."""
        point = os.path.join(folder, "qs-small")
        os.mkdir(point)
        if os.geteuid() != 0 or subprocess.run(
                ["mount", "-t", "tmpfs", "-o", "size=64k", "quor-probe", point],
                capture_output=True).returncode != 0:
            return None
        self.mounted.append(point)
        return point

    def check(self, *options, grace="0.5"):
        temporary, runtime = self.folders
        return subprocess.run([sys.executable, "-B", CHECK, "--grace", grace, "--runtime",
                               runtime] + list(options) + [self.mark, temporary],
                              capture_output=True, text=True, timeout=60)

    def test_a_run_that_left_nothing_passes(self):
        # What another run left is its own.
        self.name(self.other)
        self.process(self.other)
        # What a program keeps in the runtime folder lasts the run.
        os.mkdir(os.path.join(self.folders[1], "ccache-tmp"))
        done = self.check()
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("left nothing", done.stdout)

    def test_what_the_run_left_is_named_and_fails_it_and_goes_when_cleared(self):
        name = self.name(self.mark)
        child = self.process(self.mark)
        temporary, runtime = self.folders
        with open(os.path.join(temporary, "left.txt"), "w") as out:
            out.write("left")
        os.mkdir(os.path.join(temporary, "qt-left"))
        point = self.mount(runtime)
        other_name = self.name(self.other)
        other_child = self.process(self.other)

        done = self.check()
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        expected = [
            "in the shared-memory folder: " + name,
            "in the temporary folder: " + os.path.join(temporary, "left.txt"),
            "in the temporary folder: " + os.path.join(temporary, "qt-left"),
            "process %d: %s -c import time; time.sleep(120)" % (child.pid, sys.executable)]
        if point is not None:
            expected.append("a file system mounted on " + point)
        lines = done.stdout.splitlines()
        self.assertEqual(sorted(line.strip() for line in lines[1:]), sorted(expected))
        self.assertIsNone(child.poll())

        done = self.check("--clear")
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertFalse(os.path.exists(name))
        self.assertEqual(child.wait(timeout=30), -9)
        if point is not None:
            self.assertFalse(os.path.ismount(point))
        # Another run's are kept.
        self.assertTrue(os.path.exists(other_name))
        self.assertIsNone(other_child.poll())

    def test_a_shared_device_that_changed_is_named_with_the_tests_and_set_back(self):
        if os.geteuid() != 0:
            self.skipTest("only root may make a device node")
        # Copies of /dev/null and /dev/zero of the test's own stand for the machine's devices.
        null, zero = os.path.join(self.base, "null"), os.path.join(self.base, "zero")
        for node, minor in ((null, 3), (zero, 5)):
            os.mknod(node, 0o600 | stat.S_IFCHR, os.makedev(1, minor))
            os.chmod(node, 0o666)
        noted, log = os.path.join(self.base, "devices"), os.path.join(self.base, "devices.log")
        env = dict(os.environ, QUOR_TEST_DEVICES=null + ":" + zero)
        subprocess.run([sys.executable, "-B", CHECK, "--note-devices", noted], env=env,
                       check=True, timeout=60)
        # Unchanged, they fail nothing.
        done = self.check("--devices", noted, "--device-log", log)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

        os.chmod(null, 0o644)
        os.chown(null, 0, 65534)
        tested = ("platform_tests Saves.OntoADevice changed %s: its mode changed from 0666 to "
                  "0644" % null)
        with open(log, "w") as out:
            out.write(tested + "\n")
        for options, mode in (((), 0o644), (("--clear",), 0o666)):
            with self.subTest(options):
                done = self.check("--devices", noted, "--device-log", log, *options)
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                lines = [line.strip() for line in done.stdout.splitlines()[1:]]
                self.assertEqual(lines, [
                    "the device %s: its mode changed from 0666 to 0644, its group changed from 0 "
                    "to 65534" % null,
                    "a test changed a device: " + tested])
                self.assertEqual(stat.S_IMODE(os.stat(null).st_mode), mode)
        self.assertEqual(os.stat(null).st_gid, 0)
        self.assertEqual(stat.S_IMODE(os.stat(zero).st_mode), 0o666)

    def test_a_mark_that_begins_another_runs_takes_none_of_that_runs(self):
        # Marks X1 and X12: with the mark between underscores, a name that X1 makes with its own
        # part beginning "2" is not the name that X12 makes.
        prefix = "%spfx%d" % (self.run, os.getpid())
        short, long = prefix + "1", prefix + "12"
        for checked, other in ((short, long), (long, short)):
            with self.subTest(checked=checked, other=other):
                self.mark = checked
                name = self.name(checked, "2_probe" if checked == short else "probe")
                child = self.process(checked)
                other_name = self.name(other, "2_probe" if other == short else "probe")
                other_child = self.process(other)

                done = self.check("--clear")
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                self.assertEqual(
                    sorted(line.strip() for line in done.stdout.splitlines()[1:]),
                    sorted(["in the shared-memory folder: " + name,
                            "process %d: %s -c import time; time.sleep(120)" %
                            (child.pid, sys.executable)]), done.stdout)
                self.assertFalse(os.path.exists(name))
                self.assertEqual(child.wait(timeout=30), -9)
                self.assertTrue(os.path.exists(other_name))
                self.assertIsNone(other_child.poll())
                # Reaped before the next case, whose mark this one's is: a process still dying
                # would be found there.
                other_child.kill()
                other_child.wait()
                os.unlink(other_name)

    def test_a_mark_that_is_empty_or_holds_an_underscore_is_refused(self):
        # An underscore bounds the mark in names: with one in it, it would take in another's.
        for mark in ("", "run_1"):
            with self.subTest(mark=mark):
                self.mark = mark
                done = self.check()
                self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                self.assertIn("mark", done.stderr)

    def test_a_process_that_ended_after_it_was_found_is_not_killed_by_its_number(self):
        child = self.process(self.mark)
        found = run_leftovers.find(self.mark, self.folders[:1], self.folders[1:], 0)
        self.addCleanup(run_leftovers.release, found)
        self.assertEqual([p.pid for p in found["processes"]], [child.pid])
        # It ends and is reaped: its number is free for another process to take.
        child.kill()
        child.wait()
        with mock.patch.object(os, "kill", side_effect=AssertionError("killed by number")), \
                mock.patch.object(signal, "pidfd_send_signal",
                                  wraps=signal.pidfd_send_signal) as send:
            run_leftovers.clear(found)
        # Through the descriptor held since it was found, which no other process answers to.
        send.assert_called_once_with(found["processes"][0].handle, signal.SIGKILL)

    def test_what_ends_within_the_grace_is_not_left(self):
        name = self.name(self.mark)
        # A process that is still ending, and removes the name as it ends.
        self.process(self.mark, "import os, time; time.sleep(1); os.unlink(%r)" % name)
        done = self.check(grace="20")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)


if __name__ == "__main__":
    unittest.main()
