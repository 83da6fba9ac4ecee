"""A test run (scripts/marked-run.sh, which scripts/test runs CTest with) ends, however it ends, by
naming and clearing what its tests left, then removes its folder: when its command ends or fails,
and when the run is ended by SIGINT from a terminal (to its whole process group), by SIGTERM to
the run alone, or by SIGHUP. A run ended by a signal fails by that signal. The command here is a
probe in place of CTest: it leaves a name in /dev/shm with the run's mark and a process with the
mark in a session of its own, as a server a test started would be, and ends or waits."""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))

# The probe: `ends <code>` or `waits`. Its name carries this run's mark too, should it be left.
PROBE = """
import os, subprocess, sys, time
outer = os.environ.get("PROBE_OUTER_RUN")
name = "/dev/shm/quor_marked_run_%s%s_%d" % (
    os.environ["QUOR_TEST_RUN"], "_" + outer if outer else "", os.getpid())
open(name, "w").close()
server = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(60)"],
                          start_new_session=True, stdout=subprocess.DEVNULL)
print("left", name, server.pid, os.environ["TMPDIR"], flush=True)
if sys.argv[1] == "waits":
    time.sleep(60)
sys.exit(int(sys.argv[2]))
"""

# The run as scripts/test makes it, with a short grace for what is still ending.
RUN = """set -euo pipefail
root=$1
shift
source "$root/scripts/marked-run.sh"
leftovers_grace=0.5
marked_run "$@"
echo "status $status"
exit "$status"
"""


def ended(handle, timeout):
    """Whether the process of the descriptor ends within `timeout` seconds."""
    poll = select.poll()
    poll.register(handle, select.POLLIN)
    return bool(poll.poll(timeout * 1000))


class MarkedRun(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="marked-run-")
        # What the probes left, should the runs not clear it.
        self.names = []
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            try:
                signal.pidfd_send_signal(server, signal.SIGKILL)
            except ProcessLookupError:
                pass
            os.close(server)
        for name in self.names:
            if os.path.exists(name):
                os.unlink(name)
        shutil.rmtree(self.scratch, ignore_errors=True)

    def run_probe(self, mode, code, stop=None):
        """Runs the probe as the run's command; with `stop` (signal, to the whole group) sends
        the signal once the probe has left what it leaves. The run's exit code, its output, and
        what the probe left: its name, its process (number and held) and the run's folder."""
        # The run's check runs with this Python.
        path = os.path.dirname(sys.executable) + os.pathsep + os.environ.get("PATH", "")
        env = dict(os.environ, TMPDIR=self.scratch, PATH=path,
                   PROBE_OUTER_RUN=os.environ.get("QUOR_TEST_RUN", ""))
        # The signals a terminal sends are taken also where this test was started with them
        # ignored.
        with subprocess.Popen(
                ["env", "--default-signal=INT,TERM,HUP", "bash", "-c", RUN, "run", ROOT,
                 sys.executable, "-c", PROBE, mode, str(code)],
                env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                start_new_session=True) as run:
            try:
                first = run.stdout.readline()
                words = first.split()
                if words[:1] != ["left"]:
                    self.fail(first + run.stdout.read())
                left = types.SimpleNamespace(name=words[1], pid=int(words[2]),
                                             folder=os.path.dirname(words[3]))
                left.held = os.pidfd_open(left.pid)
                self.names.append(left.name)
                self.servers.append(left.held)
                if stop is not None:
                    signal_number, group = stop
                    if group:
                        os.killpg(run.pid, signal_number)
                    else:
                        os.kill(run.pid, signal_number)
                output = first + run.stdout.read()
                run.wait(timeout=60)
            finally:
                if run.poll() is None:
                    run.kill()
        return run.returncode, output, left

    def test_the_run_ends_by_clearing_what_it_left_however_it_ends(self):
        cases = [
            ("the command ends", "ends", 0, None, 1),
            ("the command fails", "ends", 3, None, 1),
            ("SIGINT from a terminal", "waits", 0, (signal.SIGINT, True), -signal.SIGINT),
            ("SIGTERM to the run", "waits", 0, (signal.SIGTERM, False), -signal.SIGTERM),
            ("SIGHUP from a terminal", "waits", 0, (signal.SIGHUP, True), -signal.SIGHUP),
        ]
        for case, mode, code, stop, expected in cases:
            with self.subTest(case):
                returncode, output, left = self.run_probe(mode, code, stop)
                self.assertEqual(returncode, expected, output)
                self.assertIn("The test run left behind:", output)
                self.assertIn("in the shared-memory folder: " + left.name, output)
                self.assertIn("process %d: " % left.pid, output)
                self.assertFalse(os.path.exists(left.name), output)
                self.assertTrue(ended(left.held, 10), output)
                self.assertFalse(os.path.exists(left.folder), output)
                # A run ended by a signal goes no further.
                self.assertEqual("status 1" in output, stop is None, output)


if __name__ == "__main__":
    unittest.main()
