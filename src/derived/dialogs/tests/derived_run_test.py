"""The calculator run by hand on an X display (run under run_under_xvfb.sh): on a
screen large enough it opens the selection dialog, which computes the definitions put in
use or ends with no output; on a screen too small it ends at once with exit code 3.

Environment: DERIVED (the program in the build's bin folder), TOLIX_SAMPLE (the sample's
maker), SCREENSHOT_DIR (where pictures of the dialogs are kept for review),
FRONT_END_RUN_TEST_DIR (the front end's run tests, whose window helpers are used here).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.environ.get("FRONT_END_RUN_TEST_DIR", ""))
from front_end_run_test import FrontEndRun, close_window, screen_size, windows  # noqa: E402

DERIVED = os.environ.get("DERIVED", "")
TOLIX_SAMPLE = os.environ.get("TOLIX_SAMPLE", "")
SCREENSHOT_DIR = os.environ.get("SCREENSHOT_DIR", "")

SCALARS = (
    "!\n{NAME}=DoubleT[\n{UNITS}=\"K\"\n{COMMENT}=\"twice\"\n{NUMRSCALARS}=1\n"
    "{RSCALAR}=\"Temperature\"\n$Temperature[] * 2#\n@\n"
    "!\n{NAME}=WindSquared[\n{UNITS}=\"m2/s2\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=2\n"
    "{RSCALAR}=\"V\"\n{RSCALAR}=\"U\"\n$U[] * U[] + V[] * V[]#\n@\n"
    "!\n{NAME}=NeedsRain[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=1\n"
    "{RSCALAR}=\"Rain\"\n$Rain[] + 1#\n@\n")
VECTORS = "!\n{NAME}=Flow[\n{UNITS}=\"\"\n{COMMENT}=\"\"\nU[] V[] DoubleT[] @\n"


class DerivedRun(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="derived-run-")
        root = os.path.join(self.scratch, "root")
        os.makedirs(os.path.join(root, "bin"))
        os.symlink(os.path.join(os.path.dirname(os.path.dirname(DERIVED)), "lib"),
                   os.path.join(root, "lib"))
        with open(os.path.join(root, "bin", "scalars.drvd"), "w") as scalars:
            scalars.write(SCALARS)
        with open(os.path.join(root, "bin", "vectors.drvd"), "w") as vectors:
            vectors.write(VECTORS)
        subprocess.run([TOLIX_SAMPLE, os.path.join(self.scratch, "Sample")], check=True,
                       stdout=subprocess.DEVNULL)
        self.env = dict(os.environ)
        self.env["QUOR_PATH"] = root
        # Saved definitions of the user's would come before the root's.
        self.env["XDG_DATA_HOME"] = os.path.join(self.scratch, "data")
        self.env.pop("QT_QPA_PLATFORM", None)
        self.process = None

    def tearDown(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def start(self, *arguments):
        self.process = subprocess.Popen([DERIVED] + list(arguments), cwd=self.scratch,
                                        env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)

    def log(self):
        try:
            with open(os.path.join(self.scratch, "derived.log"), encoding="latin-1") as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def window(self, pattern, timeout=60.0):
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = next((w for w, name in windows() if regex.search(name)), None)
            if found:
                return found
            if self.process.poll() is not None:
                self.fail("derived ended (%s) while waiting for '%s'; log:\n%s"
                          % (self.process.returncode, pattern, self.log()[-3000:]))
            time.sleep(0.2)
        self.fail("no window '%s' within %.0f s; log:\n%s" % (pattern, timeout,
                                                              self.log()[-3000:]))

    def ended(self, timeout=60.0, fail=True):
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            if not fail:
                raise
            self.fail("derived did not end; log:\n%s" % self.log()[-3000:])
        self.errors = self.process.stderr.read().decode("latin-1")
        return code

    def close_until_ended(self, window):
        """Presses the window's close box, again when a loaded machine lets the first press
        pass before the window listens; the program's exit code."""
        for timeout in (10.0, 10.0):
            close_window(window)
            try:
                return self.ended(timeout, fail=False)
            except subprocess.TimeoutExpired:
                pass
        close_window(window)
        return self.ended()

    def outputs(self):
        return sorted(n for n in os.listdir(self.scratch) if n.startswith("DerivedDF"))

    # Keeps a picture of the screen in SCREENSHOT_DIR for review; answers whether it shows
    # anything.
    screenshot = FrontEndRun.screenshot

    def click(self, window, x, y, double=False):
        subprocess.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y),
                        "click", "--repeat", "2" if double else "1", "1"], check=True)
        time.sleep(0.5)


@unittest.skipIf(screen_size()[0] < 700 or screen_size()[1] < 600,
                 "needs a screen of at least 700 x 600")
class OnALargeScreen(DerivedRun):
    def test_the_selection_dialog_opens_and_its_close_box_ends_with_no_output(self):
        self.start("-f", "Sample.TLX", "-i", "0")
        dialog = self.window("^Derived Variables$")
        self.window("^Derived Variable Calculator$")
        time.sleep(1.0)
        self.assertTrue(self.screenshot("selection_dialog"))
        self.assertIn("vrf file %s" % os.path.join(self.scratch, "root", "lib",
                                                    "popups1280.vrf"), self.log())
        self.assertEqual(self.close_until_ended(dialog), 1, self.errors)
        self.assertEqual(self.outputs(), [])

    def test_a_definition_put_in_use_is_computed_with_ok(self):
        self.start("-f", "Sample.TLX", "-i", "0")
        dialog = self.window("^Derived Variables$")
        time.sleep(1.0)
        # The layout's places on this screen class: the first scalar entry, then OK.
        self.click(dialog, 60, 72, double=True)
        self.screenshot("selection_dialog_in_use")
        self.click(dialog, 392, 349)
        self.assertEqual(self.ended(), 1, self.errors)
        self.assertEqual(self.outputs(), ["DerivedDF.1.1", "DerivedDF.1.MXM", "DerivedDF.tlx"])


    def test_the_exit_codes_of_batch_runs_hold_by_hand(self):
        cases = [
            # arguments, the window to close, exit code
            (["-f", "Sample.TLX", "-i", "0", "-q"], "^Format Error$", 4),
            (["-f", "NoSuchFile", "-i", "0"], "^File Read Error$", 2),
            (["-f", "Sample.TLX", "-i", "0"], "^Derived Variable Calculator$", 1),
        ]
        for arguments, title, code in cases:
            with self.subTest(arguments=arguments):
                self.start(*arguments)
                window = self.window(title)
                time.sleep(0.5)
                if code == 4:
                    self.assertTrue(self.screenshot("format_error"))
                self.assertEqual(self.close_until_ended(window), code, self.errors)
                self.assertEqual(self.outputs(), [])


@unittest.skipIf(screen_size()[0] >= 700 and screen_size()[1] >= 600,
                 "needs a screen smaller than 700 x 600")
class OnASmallScreen(DerivedRun):
    def test_a_640_by_480_screen_ends_with_exit_code_3(self):
        self.start("-f", "Sample.TLX", "-i", "0")
        self.assertEqual(self.ended(), 3, self.errors)
        self.assertEqual([name for _, name in windows() if "Derived" in name], [])
        self.assertEqual(self.outputs(), [])


class WithoutADisplay(DerivedRun):
    """Where no display can be opened (none named, or one named that nothing serves), the run by
    hand ends at once with exit code 3 and its words, as on a screen too small, rather than being
    ended by the window system's library."""

    def test_no_display_ends_with_exit_code_3(self):
        unserved = ":%d" % next(n for n in range(5000, 6000)
                                if not os.path.exists("/tmp/.X11-unix/X%d" % n)
                                and not os.path.exists("/tmp/.X%d-lock" % n))
        for display in (None, unserved):
            with self.subTest(display=display):
                for name in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_SESSION_TYPE"):
                    self.env.pop(name, None)
                if display:
                    self.env["DISPLAY"] = display
                self.start("-f", "Sample.TLX", "-i", "0")
                self.assertEqual(self.ended(), 3, self.errors)
                self.assertIn("Screen Error", self.errors)
                self.assertEqual(self.outputs(), [])


if __name__ == "__main__":
    unittest.main()
