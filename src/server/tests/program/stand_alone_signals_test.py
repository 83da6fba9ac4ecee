"""quorWIN run stand-alone and sent a hang-up, an interrupt or a termination request while it
waits in the middle of its control file (for its standard output, a pipe the test holds unread):
started with the signal ignored (nohup, a shell's background job) it runs on to its end; as the
first process of a PID namespace (a container without an init) a termination request ends it all
the same."""

import fcntl
import os
import shutil
import signal
import subprocess
import termios
import time
import unittest

from PIL import Image

from server_process import QUORWIN, RUN_TIMEOUT, Scratch, server_env

# A configuration file that holds nothing but its header.
EMPTY_CONFIG = "{Quor_Config}".ljust(32, "\0") + "{1.1}".ljust(10, "\0")

# The longest word a line of Print takes here: a line holds at most 8192 characters.
FILLER_WORD = "x" * 8000


def wait_for(what, condition, process):
    """Waits until `condition` holds; fails once the run has ended without it or after the
    time a run may take."""
    deadline = time.monotonic() + RUN_TIMEOUT
    while True:
        value = condition()
        if value:
            return value
        if process.poll() is not None:
            raise AssertionError("the run ended (exit %s) before %s" % (process.returncode, what))
        if time.monotonic() > deadline:
            raise AssertionError("no %s within %d s" % (what, RUN_TIMEOUT))
        time.sleep(0.01)


class ControlledRun:
    """A run in a scratch folder of its own whose standard output is a small pipe that the test
    reads only when it chooses: the run's control file prints "ready", then more than the pipe
    holds, so that the run waits in the middle of its control file until the test reads on."""

    def __init__(self, before, rest):
        """Starts the run behind the words `before`; `rest` is the control file's lines after
        those that make it wait."""
        self.scratch = Scratch()
        self.scratch.file("X.cfg", EMPTY_CONFIG)
        self.temporary = self.scratch.file("tmp")
        os.mkdir(self.temporary)
        reader, writer = os.pipe()
        # The smallest pipe the system makes: a few lines fill it.
        fcntl.fcntl(reader, fcntl.F_SETPIPE_SZ, 4096)
        size = fcntl.fcntl(reader, fcntl.F_GETPIPE_SZ)
        filler = "Print %s\n" % FILLER_WORD * (size // len(FILLER_WORD) + 2)
        self.scratch.file("run.ctl", "Print ready\n" + filler + rest)
        self.reader = reader
        self.read = b""
        with open(self.scratch.file("run.err"), "w") as err:
            self.process = subprocess.Popen(
                before + [QUORWIN, "-config", "X.cfg", "-control", "run.ctl", "-winsize",
                          "160x120"],
                cwd=self.scratch.path, env=server_env(TMPDIR=self.temporary),
                stdin=subprocess.DEVNULL, stdout=writer, stderr=err)
        os.close(writer)

    def wait_until_ready(self):
        """Waits until the run has printed "ready" and then waits for the test to read on: the
        pipe holds all it takes."""
        while b"ready \n" not in self.read:
            chunk = os.read(self.reader, 256)
            if not chunk:
                raise AssertionError("the run ended before it was ready: " + self.errors())
            self.read += chunk
        size = fcntl.fcntl(self.reader, fcntl.F_GETPIPE_SZ)

        def held():
            waiting = bytearray(4)
            fcntl.ioctl(self.reader, termios.FIONREAD, waiting)
            return int.from_bytes(waiting, "little") >= size

        wait_for("the pipe full", held, self.process)

    def output(self):
        return self.read.decode("latin-1")

    def errors(self):
        return self.scratch.read("run.err")

    def finish(self):
        """Reads the rest of the run's output and returns the run's exit code, or None when it
        does not end."""
        while True:
            chunk = os.read(self.reader, 65536)
            if not chunk:
                break
            self.read += chunk
        try:
            return self.process.wait(timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            return None

    def left(self):
        """What the run left beside its own files, and in its temporary folder."""
        own = {"X.cfg", "run.ctl", "run.err", "tmp", "quorWIN.log", "pic.gif"}
        return sorted(set(os.listdir(self.scratch.path)) - own) + os.listdir(self.temporary)

    def close(self):
        os.close(self.reader)
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.scratch.remove()


class SignalledStandAloneRun(unittest.TestCase):
    def start(self, before):
        run = ControlledRun(before, "Dump gif pic.gif\nPrint done\n")
        self.addCleanup(run.close)
        run.wait_until_ready()
        return run

    def test_a_signal_the_run_was_started_with_ignored_does_not_end_it(self):
        cases = [
            ("nohup", ["nohup"], signal.SIGHUP),
            ("a script's background job", ["env", "--ignore-signal=INT"], signal.SIGINT),
            ("termination ignored", ["env", "--ignore-signal=TERM"], signal.SIGTERM),
        ]
        for name, before, sent in cases:
            with self.subTest(name):
                run = self.start(before)
                run.process.send_signal(sent)
                code = run.finish()
                self.assertEqual(code, 0, run.errors())
                self.assertTrue(run.output().startswith("Running run.ctl\nready \n"))
                self.assertTrue(run.output().endswith(FILLER_WORD + " \n\ndone \n"))
                with Image.open(run.scratch.file("pic.gif")) as picture:
                    self.assertEqual(picture.size, (160, 120))
                self.assertEqual(run.left(), [])

    def test_the_first_process_of_a_pid_namespace_ends_on_a_termination_request(self):
        # Should the run not end, it goes with unshare when the test ends.
        unshare = [shutil.which("unshare") or "unshare", "--pid", "--fork", "--kill-child"]
        try:
            probe = subprocess.run(unshare + ["true"], capture_output=True, text=True)
            refused = probe.stderr.strip() if probe.returncode != 0 else None
        except FileNotFoundError:
            refused = "unshare is not installed"
        if refused is not None:
            self.skipTest("no PID namespace can be made here: " + refused)
        run = self.start(unshare)

        def server():
            # The run is the one child of unshare, process 1 of the namespace.
            for entry in os.listdir("/proc"):
                try:
                    with open("/proc/%s/status" % entry) as status:
                        if "\nPPid:\t%d\n" % run.process.pid in status.read():
                            return int(entry)
                except (OSError, ValueError):
                    pass
            return None

        os.kill(wait_for("the run's process", server, run.process), signal.SIGTERM)
        # A save asked for after the request is never made: the run has ended.
        code = run.finish()
        self.assertEqual(code, 128 + signal.SIGTERM,
                         run.errors() if code is not None else "the run went on and never ended")
        self.assertTrue(run.output().startswith("Running run.ctl\nready \n"))
        self.assertNotIn("done", run.output())
        self.assertFalse(os.path.exists(run.scratch.file("pic.gif")))
        self.assertEqual(run.left(), [])


if __name__ == "__main__":
    unittest.main()
