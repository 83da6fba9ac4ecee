"""quorWIN run stand-alone and sent a hang-up, an interrupt or a termination request while it
waits for the next line of its control file (a pipe the test writes): started with the signal
ignored (nohup, a shell's background job) it runs on to its end; as the first process of a PID
namespace (a container without an init) a termination request ends it all the same."""

import os
import shutil
import signal
import subprocess
import time
import unittest

from PIL import Image

from server_process import QUORWIN, RUN_TIMEOUT, Scratch, server_env

# A configuration file that holds nothing but its header.
EMPTY_CONFIG = "{Quor_Config}".ljust(32, "\0") + "{1.1}".ljust(10, "\0")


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
    """A run in a scratch folder of its own whose control file is a pipe: the test writes its
    lines while it runs."""

    def __init__(self, before):
        """Starts the run behind the words `before`."""
        self.scratch = Scratch()
        self.scratch.file("X.cfg", EMPTY_CONFIG)
        self.temporary = self.scratch.file("tmp")
        os.mkdir(self.temporary)
        os.mkfifo(self.scratch.file("run.ctl"))
        self.writer = None
        with open(self.scratch.file("run.out"), "w") as out, \
                open(self.scratch.file("run.err"), "w") as err:
            self.process = subprocess.Popen(
                before + [QUORWIN, "-config", "X.cfg", "-control", "run.ctl", "-winsize",
                          "160x120"],
                cwd=self.scratch.path, env=server_env(TMPDIR=self.temporary),
                stdin=subprocess.DEVNULL, stdout=out, stderr=err)

    def wait_until_ready(self):
        """Waits until the run has run the control file's first line, a Print, and waits for
        the next."""
        def opened():
            # The pipe opens for writing once the run has opened it for reading.
            try:
                return os.open(self.scratch.file("run.ctl"), os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                return None

        self.writer = wait_for("the control file opened", opened, self.process)
        os.set_blocking(self.writer, True)
        self.send("Print ready\n")
        wait_for("the first line run", lambda: "ready" in self.output(), self.process)

    def output(self):
        return self.scratch.read("run.out")

    def errors(self):
        return self.scratch.read("run.err")

    def send(self, lines):
        """Writes lines of the control file; a run that has ended reads none."""
        try:
            os.write(self.writer, lines.encode())
        except BrokenPipeError:
            pass

    def finish(self, lines):
        """Writes the last lines of the control file and returns the run's exit code, or None
        when it does not end."""
        self.send(lines)
        os.close(self.writer)
        self.writer = None
        try:
            return self.process.wait(timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            return None

    def left(self):
        """What the run left beside its own files, and in its temporary folder."""
        own = {"X.cfg", "run.ctl", "run.out", "run.err", "tmp", "quorWIN.log", "pic.gif"}
        return sorted(set(os.listdir(self.scratch.path)) - own) + os.listdir(self.temporary)

    def close(self):
        if self.writer is not None:
            os.close(self.writer)
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.scratch.remove()


class SignalledStandAloneRun(unittest.TestCase):
    def start(self, before):
        run = ControlledRun(before)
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
                code = run.finish("Dump gif pic.gif\nPrint done\n")
                self.assertEqual(code, 0, run.errors())
                self.assertEqual(run.output(), "Running run.ctl\nready \n\ndone \n")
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
        code = run.finish("Dump gif pic.gif\nPrint done\n")
        self.assertEqual(code, 128 + signal.SIGTERM,
                         run.errors() if code is not None else "the run went on and never ended")
        self.assertEqual(run.output(), "Running run.ctl\nready \n")
        self.assertFalse(os.path.exists(run.scratch.file("pic.gif")))
        self.assertEqual(run.left(), [])


if __name__ == "__main__":
    unittest.main()
