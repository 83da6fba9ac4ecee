"""quor3D where no display can be opened (run with no X server of its own): it says so on the
standard error stream in its own words, naming the display it tried, and ends with exit code 3,
leaving nothing in the folder it was started in, in its temporary folder or in /dev/shm. With the
off-screen platform named it starts as ever.

Environment: QUOR3D (the program in the build's bin folder).
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

QUOR3D = os.environ.get("QUOR3D", "")

# The variables that name a display or the platform Qt starts.
WINDOW_SYSTEM = ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_SESSION_TYPE",
                 "QT_QPA_PLATFORM")


def free_x_display():
    """An X display that no server holds: neither its socket nor its lock is there. Virtual X
    servers of other tests take the lowest free numbers."""
    number = 5000
    while os.path.exists("/tmp/.X11-unix/X%d" % number) or \
            os.path.exists("/tmp/.X%d-lock" % number):
        number += 1
    return ":%d" % number


class WithoutADisplay(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="quor3d-no-display-")
        mark = os.environ.get("QUOR_TEST_RUN")
        self.suffix = ("_" + mark if mark else "") + "_fe_nodisplay_%d" % os.getpid()
        self.env = {name: value for name, value in os.environ.items()
                    if name not in WINDOW_SYSTEM}
        self.env["QUOR_LINK_SUFFIX"] = self.suffix
        self.env["XDG_DATA_HOME"] = os.path.join(self.scratch, "data")
        self.process = None

    def tearDown(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def folders(self, name):
        """A folder to start in and a temporary folder for the program, both empty."""
        started_in = os.path.join(self.scratch, name)
        tmp = os.path.join(self.scratch, name + "-tmp")
        os.makedirs(started_in)
        os.makedirs(tmp)
        return started_in, tmp

    def names_left(self):
        return [n for n in os.listdir("/dev/shm") if self.suffix in n]

    def test_no_display_is_told_and_ends_with_exit_code_3(self):
        x = free_x_display()
        zel = os.path.join(self.scratch, "bin", "zel")
        os.makedirs(os.path.dirname(zel))
        os.symlink(QUOR3D, zel)
        cases = [
            ("nothing set", QUOR3D, {}, [], "quor3D: no display can be opened: DISPLAY is not set"),
            ("a display nobody serves", QUOR3D, {"DISPLAY": x}, ["start.cfg"],
             "quor3D: no display can be opened: the X display '%s' (DISPLAY) cannot be opened"
             % x),
            ("a Wayland session without its display", QUOR3D, {"XDG_SESSION_TYPE": "wayland"},
             ["-debug", "3"],
             "quor3D: no display can be opened: the Wayland display 'wayland-0' (WAYLAND_DISPLAY "
             "is not set) cannot be reached; DISPLAY is not set"),
            ("a copy named zel", zel, {"QT_QPA_PLATFORM": "xcb"}, [],
             "zel: no display can be opened: DISPLAY is not set"),
        ]
        for number, (what, program, variables, arguments, told) in enumerate(cases):
            with self.subTest(what):
                started_in, tmp = self.folders("run-%d" % number)
                # A runtime folder of its own, without a Wayland display of the session.
                runtime = os.path.join(self.scratch, "run-%d-runtime" % number)
                os.makedirs(runtime, 0o700)
                env = dict(self.env, TMPDIR=tmp, XDG_RUNTIME_DIR=runtime, **variables)
                ended = subprocess.run([program] + arguments, cwd=started_in, env=env,
                                       stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                       timeout=60)
                self.assertEqual(ended.returncode, 3, ended.stderr)
                self.assertEqual(ended.stderr, told + "\n")
                self.assertEqual(ended.stdout, "")
                self.assertEqual(os.listdir(started_in), [])
                self.assertEqual(os.listdir(tmp), [])
                self.assertEqual(self.names_left(), [])

    def test_the_off_screen_platform_still_starts(self):
        started_in, tmp = self.folders("offscreen")
        env = dict(self.env, TMPDIR=tmp, QT_QPA_PLATFORM="offscreen")
        # Without a server (-debug 3): the program's own windows only.
        self.process = subprocess.Popen([QUOR3D, "-debug", "3"], cwd=started_in, env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        log = os.path.join(started_in, "quor3D.log")

        def started():
            if not os.path.exists(log):
                return False
            with open(log, encoding="latin-1") as text:
                return "InitChildCon Not started" in text.read()

        deadline = time.monotonic() + 120
        while not started() and time.monotonic() < deadline and self.process.poll() is None:
            time.sleep(0.2)
        self.assertIsNone(self.process.poll(), "quor3D ended on the off-screen platform")
        self.assertTrue(started(), "quor3D did not start on the off-screen platform")
        self.process.send_signal(signal.SIGTERM)
        self.assertEqual(self.process.wait(60), -signal.SIGTERM)
        self.assertNotIn("no display can be opened", self.process.stderr.read())
        self.process.stderr.close()


if __name__ == "__main__":
    unittest.main()
