"""The control panel and the printer set-up of quor3D with the real graphics
server and the sample scene on an X display (run under xvfb-run): dragging the
X dial turns the scene, the step button moves the time line, and the printer
writes a PDF page.

Environment: as the core's front_end_run_test (QUOR3D, QUOR_ROOT, TOLIX_SAMPLE,
QUOR_SAMPLE_SCENE, SCREENSHOT_DIR), which this test builds on.
"""

import math
import os
import subprocess
import time
import unittest

from PIL import Image, ImageChops
from Xlib import display

from front_end_run_test import (ROOT, FrontEndRun, colours_in_window, keys, screen_size, viewable,
                               windows)
from other_user import run_where_it_may_mount

# Places in the panel's layout (the 1280 x 1024 class): the X dial's placeholder, the step and
# home buttons, and the text rows of the frame's date and time.
X_DIAL = (10, 126)
STEP_FORWARD = (101 + 15, 46 + 13)
HOME_VIEW = (132 + 15, 76 + 13)
TIME_ROWS = (4, 4, 170, 40)
# The printer set-up dialog's printer button, its printer list, its file name line and its OK
# button.
PRINTER_BUTTON = (18 + 8, 28 + 10)
PRINTER_LIST = (110, 26, 110 + 252, 26 + 24)
FILE_NAME_LINE = (110 + 85, 56 + 12)
PRINTER_OK = (200 + 40, 168 + 13)


def geometry(window_id):
    """(x, y, width, height) of a window on the screen."""
    d = display.Display()
    try:
        window = d.create_resource_object("window", window_id)
        size = window.get_geometry()
        at = window.translate_coords(d.screen().root, 0, 0)
        return -at.x, -at.y, size.width, size.height
    finally:
        d.close()


def xdotool(*words):
    subprocess.run(["xdotool"] + [str(w) for w in words], check=True)


def click(window_id, point):
    x, y, _, _ = geometry(window_id)
    xdotool("mousemove", "--sync", x + point[0], y + point[1])
    xdotool("click", 1)


@unittest.skipIf(screen_size()[0] < 1200, "the places are those of the 1280 x 1024 layouts")
class ControlPanelRun(FrontEndRun):
    # Tests that mount a small file system; a user who is not root runs them again where it may.
    MOUNTING = ("test_a_dump_into_a_full_folder_keeps_the_older_picture_and_is_not_reported_done",)

    def setUp(self):
        super().setUp()
        # Run again before this run's front end starts, so that only one is on the screen.
        self.repeated = self._testMethodName in self.MOUNTING and run_where_it_may_mount(self)
        if self.repeated:
            return
        self.write_sample()
        self.start("start.cfg")
        self.main = self.window("^ZEL : quor3D$")
        self.server_process()
        self.graphics = self.window("^Graphics Window$")
        self.panel = self.window("^quor3D Controls$")
        sample = os.path.join(os.path.realpath(self.scratch), "Sample.TLX")
        self.wait_for_log("quorWIN: Loading Data File %s" % sample)
        # The server has drawn the loaded scene once the graphics window shows it and stays so.
        self.wait_for("the scene to load", lambda: colours_in_window(self.graphics) > 2, 60)
        self.steady(self.graphics)

    def tearDown(self):
        if self.process is not None and self.process.poll() is None:
            self.close_and_answer_yes(self.main)
            self.ended()
        super().tearDown()

    def window_picture(self, window_id):
        return subprocess.run(["import", "-window", str(window_id), "png:-"], check=True,
                              capture_output=True).stdout

    def steady(self, window_id):
        """Waits until the window shows the same picture twice in a row (the wait's own pace
        apart): what the server had to draw is drawn."""
        last = [self.window_picture(window_id)]

        def same():
            now = self.window_picture(window_id)
            unchanged = now == last[0]
            last[0] = now
            return unchanged

        self.wait_for("the picture of window %s to hold still" % window_id, same, 60)

    def grab_when(self, name, what, test):
        """The screen once `test` holds for it (it is grabbed again until then, within the
        outer limit): the picture that shows what the test asserts."""
        grabbed = [None]

        def holds():
            grabbed[0] = self.grab(name)
            return test(grabbed[0])

        self.wait_for(what, holds)
        return grabbed[0]

    def grab(self, name):
        """The whole screen now, also kept for review."""
        path = os.path.join(self.scratch, name + ".png")
        subprocess.run(["import", "-window", "root", path], check=True)
        if os.environ.get("SCREENSHOT_DIR"):
            os.makedirs(os.environ["SCREENSHOT_DIR"], exist_ok=True)
            Image.open(path).save(os.path.join(os.environ["SCREENSHOT_DIR"], name + ".png"))
        return Image.open(path).convert("RGB")

    def region(self, picture, window_id, box=None):
        x, y, w, h = geometry(window_id)
        if box:
            return picture.crop((x + box[0], y + box[1], x + box[2], y + box[3]))
        return picture.crop((x, y, x + w, y + h))

    def changed_pixels(self, before, after):
        difference = ImageChops.difference(before, after).convert("L")
        return sum(1 for value in difference.getdata() if value > 16)

    def test_dragging_the_x_dial_turns_the_scene(self):
        gx, gy, gw, gh = geometry(self.graphics)
        px, py, pw, ph = geometry(self.panel)
        self.assertTrue(px + pw <= gx or gx + gw <= px or py + ph <= gy or gy + gh <= py,
                        "the panel stands clear of the graphics window")
        # The home view turns about the scene's middle, so the turned scene stays in sight.
        click(self.panel, HOME_VIEW)
        self.steady(self.graphics)
        before = self.grab("dial_before")
        cx, cy = px + X_DIAL[0] + 40, py + X_DIAL[1] + 40
        # The thumb from 12 o'clock a twelfth of a turn on, held long enough to be an interaction.
        xdotool("mousemove", "--sync", cx, cy - 30)
        xdotool("mousedown", 1)
        for degrees in (10, 20, 30):
            angle = math.radians(degrees)
            xdotool("mousemove", "--sync", int(round(cx + 30 * math.sin(angle))),
                    int(round(cy - 30 * math.cos(angle))))
            # Time passing is what is tested: held past 200 ms, the drag is an interaction.
            time.sleep(0.15)
        xdotool("mouseup", 1)
        after = self.grab_when("dial_after", "the scene turned", lambda picture: self.changed_pixels(
            self.region(before, self.graphics), self.region(picture, self.graphics)) > 1000)
        self.steady(self.graphics)
        after = self.grab("dial_after")
        turned = self.region(after, self.graphics)
        self.assertGreater(self.changed_pixels(self.region(before, self.graphics), turned), 1000,
                           "the scene turned")
        lit = sum(1 for value in turned.convert("L").getdata() if value > 32)
        self.assertGreater(lit, 10000, "the turned scene is still in sight")

    def test_the_step_button_moves_the_time_line(self):
        before = self.grab("step_before")
        click(self.panel, STEP_FORWARD)

        def stepped(picture):
            return (self.changed_pixels(self.region(before, self.panel, TIME_ROWS),
                                        self.region(picture, self.panel, TIME_ROWS)) > 10 and
                    self.changed_pixels(self.region(before, self.graphics),
                                        self.region(picture, self.graphics)) > 100)

        after = self.grab_when("step_after", "the next frame shown", stepped)
        self.assertGreater(self.changed_pixels(self.region(before, self.panel, TIME_ROWS),
                                               self.region(after, self.panel, TIME_ROWS)), 10,
                           "the frame time shown changed")
        self.assertGreater(self.changed_pixels(self.region(before, self.graphics),
                                               self.region(after, self.graphics)), 100,
                           "the server drew the next frame")

    def test_the_printer_writes_a_pdf_page(self):
        keys(self.main, "alt+f", "u")
        setup = self.window("^Print Setup$")
        self.steady(setup)
        listed = self.region(self.grab("printer_setup"), setup, PRINTER_LIST)
        click(setup, PRINTER_BUTTON)
        # The printer is taken once the server names it, and the list then shows it: an OK
        # before that leaves the set-up incomplete.
        self.grab_when("printer_named", "the server's printer in the list", lambda picture:
                       self.changed_pixels(listed, self.region(picture, setup, PRINTER_LIST)) > 50)
        click(setup, PRINTER_OK)
        self.wait_for("the set-up to close", lambda: not viewable(setup), 10)
        keys(self.main, "alt+f", "p")
        box = self.window("^quor3D Message$")
        self.grab("printed")
        pages = [n for n in os.listdir(self.scratch) if n.startswith("print-") and
                 n.endswith(".pdf")]
        self.assertEqual(pages, ["print-001.pdf"])
        # The report names the page's file.
        self.wait_for_log("Graphics Window printed to `%s`" %
                          os.path.join(os.path.realpath(self.scratch), pages[0]))
        keys(box, "Return")
        subprocess.run(["pdftoppm", "-png", "-r", "30", os.path.join(self.scratch, pages[0]),
                        os.path.join(self.scratch, "page")], check=True)
        page = Image.open(os.path.join(self.scratch, "page-1.png")).convert("RGB")
        self.assertGreater(len(page.getcolors(1 << 20) or []), 2, "the page shows the picture")

    def answer_message_box(self):
        """Waits for a message box on the screen and answers it."""
        box = self.wait_for("a message box", lambda: next(
            (w for w, name in windows() if name == "quor3D Message" and viewable(w)), None))
        keys(box, "Return")
        self.wait_for("the box to go", lambda: not viewable(box), 10)

    def dump_to(self, path):
        """Sets the printer set-up to write the graphics window to the GIF file, and prints."""
        keys(self.main, "alt+f", "u")
        setup = self.window("^Print Setup$")
        self.wait_for("the set-up to show", lambda: viewable(setup), 10)
        click(setup, FILE_NAME_LINE)
        keys(setup, "ctrl+a")
        xdotool("type", "--delay", "20", path)
        click(setup, PRINTER_OK)
        self.wait_for("the set-up to close", lambda: not viewable(setup), 10)
        keys(self.main, "alt+f", "p")

    def test_a_dump_as_the_set_up_starts_goes_into_the_output_folder(self):
        # Without QUOR_OUTPUT_PATH the output folder is the current one, as for the printer's
        # pages; the program's own folder may be read-only once installed.
        in_root = os.path.join(ROOT, "QuorDump.gif")
        before = os.stat(in_root).st_mtime_ns if os.path.exists(in_root) else None
        keys(self.main, "alt+f", "u")
        setup = self.window("^Print Setup$")
        dumped = os.path.join(os.path.realpath(self.scratch), "QuorDump.gif")
        self.wait_for("the set-up to show", lambda: viewable(setup), 10)
        self.grab("printer_setup_default")
        click(setup, PRINTER_OK)
        self.wait_for("the set-up to close", lambda: not viewable(setup), 10)
        keys(self.main, "alt+f", "p")
        self.wait_for_log("Graphics Window Dumped to `%s`" % dumped)
        self.answer_message_box()
        with Image.open(dumped) as picture:
            self.assertEqual(picture.format, "GIF")
            self.assertGreater(len(picture.convert("RGB").getcolors(1 << 20) or []), 2)
        after = os.stat(in_root).st_mtime_ns if os.path.exists(in_root) else None
        self.assertEqual(after, before, "nothing was written into the program's folder")

    def test_a_dump_into_a_full_folder_keeps_the_older_picture_and_is_not_reported_done(self):
        if self.repeated:
            return
        folder = os.path.join(self.scratch, "full")
        os.makedirs(folder)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k", "tmpfs", folder],
                          capture_output=True).returncode != 0:
            self.skipTest("a small file system cannot be mounted here")
        try:
            picture = os.path.join(folder, "QuorDump.gif")
            self.dump_to(picture)
            self.wait_for_log("Graphics Window Dumped to `%s`" % picture)
            self.answer_message_box()
            with open(picture, "rb") as kept:
                older = kept.read()
            with open(os.path.join(folder, "filler"), "wb", buffering=0) as out:
                try:
                    while True:
                        out.write(b"\0" * 4096)
                except OSError:
                    pass

            self.dump_to(picture)
            failure = "Unable to write GIF file %s: No space left on device" % picture
            self.wait_for_log(failure)
            self.grab("dump_failed")
            self.answer_message_box()
            # A dump that works after it is reported; the failed one never was.
            elsewhere = os.path.join(self.scratch, "elsewhere.gif")
            self.dump_to(elsewhere)
            self.wait_for_log("Graphics Window Dumped to `%s`" % elsewhere)
            self.answer_message_box()
            self.assertEqual(self.log().count("Graphics Window Dumped to `%s`" % picture), 1)
            with open(picture, "rb") as kept:
                self.assertEqual(kept.read(), older, "the older picture was changed")
            self.assertEqual(sorted(os.listdir(folder)), ["QuorDump.gif", "filler"])
        finally:
            subprocess.run(["umount", "-l", folder], check=False)


if __name__ == "__main__":
    unittest.main()
