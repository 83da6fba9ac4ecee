"""What a user makes, from an installed copy that the user may not write, as a system-wide
install is: the build installed into a scratch prefix made read-only, quor3D started from there
as a user who is not root (uid 65534 when the test runs as root) with a home of that user's,
the real server and calculator it starts, a window manager (openbox) on a 1280 x 1024 display.

A macro list made in the macro list window, and a derived scalar defined in the calculator's
dialogs, are kept in the user's data folder ($XDG_DATA_HOME/quor, else ~/.local/share/quor) and
come back on a new start; nothing is written into the install. Every quit leaves in the folder
quor3D was started in only the programs' logs, each holding every run of its program with the
run's start and end lines. Pictures of the windows are kept for review.

Environment: as front_end_windows_test, and QUOR_BUILD_DIR and CMAKE_COMMAND (the build to
install and the cmake that installs it).
"""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from PIL import Image

import front_end_windows_test as windows_test
from front_end_run_test import PATIENCE, FrontEndRun, program_windows, viewable
from front_end_windows_test import control_place, inside
from program_logs import runs_of_log

BUILD_DIR = os.environ.get("QUOR_BUILD_DIR", "")
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
SCREENSHOT_DIR = os.environ.get("SCREENSHOT_DIR", "")

# The user the programs run as when the test runs as root.
NOBODY = 65534
# The logs the programs write into the folder quor3D starts in.
LOGS = ("quor3D.log", "quorWIN.log", "derived.log")
_install = {}


def setUpModule():
    windows_test.setUpModule()
    base = tempfile.mkdtemp(prefix="quor-installed-")
    os.chmod(base, 0o755)
    prefix = os.path.join(base, "prefix")
    done = subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", prefix],
                          capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        shutil.rmtree(base, ignore_errors=True)
        raise RuntimeError("the build did not install:\n" + done.stdout + done.stderr)
    # Nobody may write the install, as nobody but its administrator may write a system's.
    subprocess.run(["chmod", "-R", "a-w,a+rX", prefix], check=True)
    _install.update(base=base, prefix=prefix, listing=listing(prefix))


def tearDownModule():
    windows_test.tearDownModule()
    if "base" in _install:
        shutil.rmtree(_install["base"], ignore_errors=True)


def listing(folder):
    """Every path below the folder with its size and time of change."""
    found = {}
    for top, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(top, name)
            status = os.lstat(path)
            found[os.path.relpath(path, folder)] = (status.st_size, status.st_mtime_ns)
    return found


def mode(path):
    return os.stat(path).st_mode & 0o7777


def named_windows(pattern, program):
    """The viewable windows of that name that belong to the program (its window class)."""
    regex = re.compile(pattern)
    return [window for window, name, owner in program_windows()
            if owner == program and regex.search(name) and viewable(window)]


def control_picture(window, layout, control):
    """What the control shows now, cut from a picture of its window."""
    picture = subprocess.run(["import", "-window", str(window), "png:-"], check=True,
                             capture_output=True).stdout
    path = tempfile.mktemp(suffix=".png")
    try:
        with open(path, "wb") as out:
            out.write(picture)
        x, y, w, h = control_place(layout, control)
        with Image.open(path) as image:
            return image.convert("RGB").crop((x, y, x + w, y + h))
    finally:
        os.remove(path)


def drawn_pixels(image):
    """Pixels of what a control draws inside its edges (text, a box, a highlighted row): darker
    than the white of an empty list or the light grey of a dialog."""
    inside = image.crop((3, 3, image.width - 3, image.height - 3))
    return sum(1 for r, g, b in inside.getdata() if r + g + b < 600)


class InstalledForAUser(FrontEndRun):
    # The window test's ways of using menus, controls and windows as a user does.
    menu = windows_test.OnA1280Screen.menu
    click = windows_test.OnA1280Screen.click
    shown = windows_test.OnA1280Screen.shown
    gone = windows_test.OnA1280Screen.gone
    press = windows_test.OnA1280Screen.press
    settled = windows_test.OnA1280Screen.settled

    def setUp(self):
        super().setUp()
        self.prefix = _install["prefix"]
        # The user's own folders: the folder quor3D starts in (self.scratch), a home and a
        # temporary folder, each the user's.
        self.user = tempfile.mkdtemp(prefix="quor-user-")
        self.home = os.path.join(self.user, "home")
        self.tmp = os.path.join(self.user, "tmp")
        self.runtime = os.path.join(self.user, "run")
        for folder in (self.home, self.tmp, self.runtime):
            os.mkdir(folder, 0o700)
        for folder in (self.scratch, self.user):
            os.chmod(folder, 0o755)
        self.env["HOME"] = self.home
        self.env["TMPDIR"] = self.tmp
        self.env["XDG_RUNTIME_DIR"] = self.runtime
        for name in ("XDG_DATA_HOME", "LD_LIBRARY_PATH", "ZEL_PATH", "PLIM_PATH", "MOREX_PATH"):
            self.env.pop(name, None)
        self.earlier = {}
        self.as_user = []
        if os.geteuid() == 0:
            self.as_user = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                            "--clear-groups"]

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.user, ignore_errors=True)

    # ---- helpers ------------------------------------------------------------------------------

    def give_to_user(self):
        """The folders and what is in them become the user's."""
        if self.as_user:
            for folder in (self.scratch, self.user):
                subprocess.run(["chown", "-R", "%d:%d" % (NOBODY, NOBODY), folder], check=True)

    def this_run(self, name):
        """What the run started last added to the program's log."""
        return self.log(name)[self.earlier.get(name, 0):]

    def start_installed(self):
        """The installed quor3D, as the user, on the sample's scene; its main window."""
        earlier = len(self.log())
        # Where this run's lines begin in each program's log.
        self.earlier = {name: len(self.log(name)) for name in LOGS}
        self.process = subprocess.Popen(
            self.as_user + [os.path.join(self.prefix, "bin", "quor3D"), "start.cfg"],
            cwd=self.scratch, env=self.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        main = self.shown("^ZEL : quor3D$")
        server = self.server_process()
        self.assertEqual(os.stat("/proc/%d" % server).st_uid, os.stat(self.home).st_uid)
        self.shown("^Graphics Window$")
        # The scene of this run, its objects made.
        self.wait_for("the scene loaded",
                      lambda: "::NewObject('Ground temperature'" in self.log()[earlier:])
        return main

    def quit_and_check_the_folder(self, main, expected_logs, runs):
        """Quits as the user does, and checks what the run left where it was started: the
        logs, each holding the number of runs given, every run with its start and end lines,
        and no other file."""
        before = set(os.listdir(self.scratch))
        self.menu(main, ("alt+f", "q"))
        self.press(self.shown("^Quitting quor3D$"), "alt+y")
        self.assertEqual(self.ended(), 2)
        # Once the server has ended too, its log and the calculator's are whole.
        for name in LOGS:
            if name in runs:
                self.assertTrue(self.within(PATIENCE, lambda: len(
                    runs_of_log(self.log(name)) or []) == runs[name]),
                    "%s does not hold %d whole runs:\n%s" % (name, runs[name], self.log(name)))
            else:
                self.assertFalse(os.path.exists(os.path.join(self.scratch, name)), name)
        left = set(os.listdir(self.scratch)) - before - set(expected_logs)
        self.assertFalse(os.path.exists(os.path.join(self.scratch, "DEBUG.OUT")),
                         "DEBUG.OUT is left:\n" + self.log("DEBUG.OUT"))
        self.assertEqual(left, set())
        self.assertEqual(listing(self.prefix), _install["listing"], "the install was written")

    def no_popup(self):
        boxes = named_windows("^quor3D Message$", "quor3D") + \
            named_windows("Error", "derived")
        if boxes:
            self.screenshot("unexpected_popup")
        self.assertEqual(boxes, [], "a pop-up opened; log:\n" + self.log()[-2000:])

    @staticmethod
    def within(seconds, test):
        """Whether the test holds within the seconds."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if test():
                return True
            time.sleep(0.1)
        return False

    def click_near_left(self, window, layout, control, top=False, times=1):
        """Clicks a control near its left end (a check box's box, a list's first row)."""
        x, y, _, h = control_place(layout, control)
        origin = inside(window)
        subprocess.run(["xdotool", "mousemove", "--sync", str(origin.x + x + 10),
                        str(origin.y + y + (10 if top else h // 2)), "click", "--repeat",
                        str(times), "1"], check=True)

    def type_into(self, window, layout, control, text):
        self.click(window, layout, control)
        subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)

    def dialog(self, pattern, program):
        """The program's window of that name once it is in place on the screen."""
        window = self.wait_for("window '%s'" % pattern,
                               lambda: next(iter(named_windows(pattern, program)), None))
        self.settled(window)
        return window

    def open_macro_list(self, main):
        self.menu(main, ("alt+w", "l"))
        return self.dialog("^Macro List$", "quor3D")

    def open_calculator(self, main):
        """Utilities > Derived Variables on the sample's file: the calculator's own dialog."""
        self.menu(main, ("alt+u", "d"))
        request = self.dialog("^Derived Variables$", "quor3D")
        # The file, whose first class and data set follow. A click that comes while the window
        # takes the focus may open no list: the user clicks again.
        for _ in range(5):
            self.click(request, "DerivedDialog", "FileCombo")
            if self.within(5, windows_test.menu_shown):
                break
        self.wait_for("the list of files", windows_test.menu_shown)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Home", "Return"], check=True)
        self.wait_for("the list of files to close", lambda: not windows_test.menu_shown())
        self.click(request, "DerivedDialog", "OkButton")
        self.gone(request)
        return self.dialog("^Derived Variables$", "derived")

    # ---- tests --------------------------------------------------------------------------------

    def test_a_macro_list_is_kept_in_the_users_folder_and_comes_back(self):
        self.write_sample()
        self.give_to_user()
        data = os.path.join(self.home, ".local", "share", "quor")
        user_list = os.path.join(data, "macros", "default.mcl")
        macro = os.path.join(self.scratch, "plume.mcr")

        main = self.start_installed()
        macros = self.open_macro_list(main)
        self.assertEqual(drawn_pixels(control_picture(macros, "MacroListDialog",
                                                     "MacroCheckBox1")), 0, "the list is empty")
        self.click(macros, "MacroListDialog", "CreatePushButton")
        define = self.dialog("^Macro Definition$", "quor3D")
        self.type_into(define, "MacroDefineDialog", "NameEditLine", "Plume view")
        self.type_into(define, "MacroDefineDialog", "FileNameEditLine", macro)
        self.click(define, "MacroDefineDialog", "OkButton")
        self.gone(define)
        self.wait_for("the user's macro list", lambda: os.path.exists(user_list))
        self.no_popup()
        self.assertTrue(self.screenshot("user_files_macro_made"))
        with open(user_list, encoding="latin-1") as saved:
            text = saved.read()
        self.assertIn("\nPlume view\n%s\n" % macro, text)
        self.assertTrue(os.path.exists(macro))
        # The folders made are the user's alone.
        for folder in (os.path.join(self.home, ".local"), os.path.join(self.home, ".local",
                                                                       "share"),
                       data, os.path.dirname(user_list)):
            self.assertEqual(mode(folder), 0o700, folder)
            self.assertEqual(os.stat(folder).st_uid, os.stat(self.home).st_uid, folder)
        self.quit_and_check_the_folder(main, ["quor3D.log", "quorWIN.log"],
                                       {"quor3D.log": 1, "quorWIN.log": 1})

        # A new start shows the macro, and checking it loads it.
        main = self.start_installed()
        macros = self.open_macro_list(main)
        self.wait_for("the macro's row", lambda: drawn_pixels(control_picture(
            macros, "MacroListDialog", "MacroCheckBox1")) > 20)
        self.assertTrue(self.screenshot("user_files_macro_again"))
        objects = self.log().count("::NewObject(")
        self.click_near_left(macros, "MacroListDialog", "MacroCheckBox1")
        self.wait_for("the macro's objects", lambda: self.log().count("::NewObject(") > objects)
        self.no_popup()
        self.quit_and_check_the_folder(main, [], {"quor3D.log": 2, "quorWIN.log": 2})

    def test_a_derived_scalar_is_kept_in_the_users_folder_and_comes_back(self):
        data_home = os.path.join(self.home, "data")
        self.env["XDG_DATA_HOME"] = data_home
        self.write_sample()
        self.give_to_user()
        definitions = os.path.join(data_home, "quor", "scalars.drvd")

        main = self.start_installed()
        calculator = self.open_calculator(main)
        self.assertEqual(drawn_pixels(control_picture(calculator, "DerivedVarSelectDialog",
                                                     "ScalarListBox")), 0, "nothing is saved")
        self.click(calculator, "DerivedVarSelectDialog", "ScalarDefButton")
        scalar = self.dialog("^Derived Scalar Definition$", "derived")
        self.type_into(scalar, "DerivedScalarDialog", "NameEditLine", "DoubleU")
        self.type_into(scalar, "DerivedScalarDialog", "UnitsEditLine", "m/s")
        self.type_into(scalar, "DerivedScalarDialog", "DescriptionEditLine", "twice U")
        self.type_into(scalar, "DerivedScalarDialog", "FunctionTextEdit", "U[] * 2")
        self.click(scalar, "DerivedScalarDialog", "OkButton")
        self.gone(scalar)
        self.wait_for("the user's definitions", lambda: os.path.exists(definitions))
        self.no_popup()
        self.assertTrue(self.screenshot("user_files_scalar_defined"))
        with open(definitions, encoding="latin-1") as saved:
            self.assertIn("{NAME}=DoubleU[", saved.read())
        for folder in (data_home, os.path.dirname(definitions)):
            self.assertEqual(mode(folder), 0o700, folder)
        # Cancel: no output, and the calculator ends.
        self.click(calculator, "DerivedVarSelectDialog", "CancelButton")
        self.gone(calculator)
        self.quit_and_check_the_folder(main, ["quor3D.log", "quorWIN.log", "derived.log"],
                                       {"quor3D.log": 1, "quorWIN.log": 1, "derived.log": 1})

        # A new start lists the definition; put in use, it is computed and merged.
        main = self.start_installed()
        calculator = self.open_calculator(main)
        self.wait_for("the saved definition in the list", lambda: drawn_pixels(control_picture(
            calculator, "DerivedVarSelectDialog", "ScalarListBox")) > 20)
        self.assertIn("Opened File '%s'" % definitions, self.this_run("derived.log"))
        self.assertTrue(self.screenshot("user_files_scalar_again"))
        self.click_near_left(calculator, "DerivedVarSelectDialog", "ScalarListBox", top=True,
                             times=2)
        self.click(calculator, "DerivedVarSelectDialog", "OkButton")
        self.gone(calculator)
        self.wait_for("the calculator's end in this run's server log",
                      lambda: "derived ExitCode = 1" in self.this_run("quorWIN.log"))
        self.assertIn("DoubleU Frame 12: Writing", self.this_run("derived.log"))
        self.no_popup()
        self.quit_and_check_the_folder(main, [],
                                       {"quor3D.log": 2, "quorWIN.log": 2, "derived.log": 2})


if __name__ == "__main__":
    unittest.main()
