"""quor3D with the real graphics server on an X display (run under xvfb-run):
start-up with a configuration, the server started with -guimode, the windows,
closing and quitting with their exit codes, a server killed under the front
end, a copy of the program under another product's name, and the shared
block and event gone from /dev/shm afterwards. Every step waits for what it
needs (a window, a menu, a log line) with a generous outer limit, never for a
fixed time, so that a loaded machine only makes the runs slower.

Environment: QUOR3D (the program in the build's bin folder), QUOR_ROOT (the
build's root folder), TOLIX_SAMPLE and QUOR_SAMPLE_SCENE (the sample's
makers), SCREENSHOT_DIR (where pictures of the windows are kept for review),
README (whose settings example a run opens) and PYTHONPATH (the folder of the
shared test modules, for that run).
"""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from Xlib import X, display, protocol

QUOR3D = os.environ.get("QUOR3D", "")
ROOT = os.environ.get("QUOR_ROOT", "")
TOLIX_SAMPLE = os.environ.get("TOLIX_SAMPLE", "")
QUOR_SAMPLE_SCENE = os.environ.get("QUOR_SAMPLE_SCENE", "")
SCREENSHOT_DIR = os.environ.get("SCREENSHOT_DIR", "")

_counter = [0]

# The outer limit of any wait: generous, for a machine loaded by other work.
PATIENCE = 120.0

# The server outlives the front end by a moment: as the subreaper of what this test starts, the
# test inherits it and learns its exit code.
_PR_SET_CHILD_SUBREAPER = 36
ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def screen_size():
    d = display.Display()
    try:
        return d.screen().width_in_pixels, d.screen().height_in_pixels
    finally:
        d.close()


def program_windows():
    """(id, name, class) of every named window on the display that has a window class."""
    d = display.Display()
    found = []
    pending = [d.screen().root]
    while pending:
        window = pending.pop()
        try:
            name = window.get_wm_name()
            owner = window.get_wm_class()
            children = window.query_tree().children
        except Exception:
            continue
        if name and owner:
            found.append((window.id, name if isinstance(name, str) else name.decode("latin-1"),
                          owner[1]))
        pending.extend(children)
    d.close()
    return found


def windows():
    """(id, name) of every named window of a program on the display (not a window manager's
    frame or its own windows)."""
    return [(window, name) for window, name, program in program_windows()
            if not program.lower().startswith("openbox")]


def viewable(window_id):
    d = display.Display()
    try:
        window = d.create_resource_object("window", window_id)
        return window.get_attributes().map_state == X.IsViewable
    except Exception:
        return False
    finally:
        d.close()


def close_window(window_id):
    """Asks the window to close as a window manager's close box would."""
    d = display.Display()
    window = d.create_resource_object("window", window_id)
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    # Sent before the connection goes: closing it does not send what is buffered.
    d.sync()
    d.close()


def keys(window_id, *names):
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window_id)], check=True)
    for name in names:
        subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)


def menu_shown():
    """Whether a pull-down menu of the program is on the screen: a window of the program that no
    window manager frames (Qt names the window's type only the first time it shows a menu)."""
    d = display.Display()
    try:
        for window in d.screen().root.query_tree().children:
            try:
                attributes = window.get_attributes()
                if not attributes.override_redirect or attributes.map_state != X.IsViewable:
                    continue
                owner = window.get_wm_class()
            except Exception:
                continue
            if owner is not None and owner[1] in ("quor3D", "zel", "Rasko", "morex3D"):
                return True
        return False
    finally:
        d.close()


def colours_in_window(window_id):
    """How many colours the window shows now."""
    picture = subprocess.run(["import", "-window", str(window_id), "png:-"], check=True,
                             capture_output=True).stdout
    return int(subprocess.run(["identify", "-format", "%k", "png:-"], input=picture, check=True,
                              capture_output=True).stdout)


def process_alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().split(") ", 1)[1][0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        return False


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
            return [w.decode() for w in cmdline.read().split(b"\0")[:-1]]
    except (FileNotFoundError, ProcessLookupError):
        # The process ended between the listing of /proc and the read.
        return []


class FrontEndRun(unittest.TestCase):
    def setUp(self):
        _counter[0] += 1
        # Behind the test run's mark (scripts/test sets it), so that the run's end finds any
        # name of the link left.
        mark = os.environ.get("QUOR_TEST_RUN")
        self.suffix = ("_" + mark if mark else "") + "_fe_run_%d_%d" % (os.getpid(), _counter[0])
        self.scratch = tempfile.mkdtemp(prefix="quor3d-run-")
        self.process = None
        self.servers = []
        self.env = dict(os.environ)
        self.env["QUOR_LINK_SUFFIX"] = self.suffix
        # quor3D finds its root from its own path; the variables would take precedence.
        for name in ("QUOR_PATH", "QUOR_INPUT_PATH", "QUOR_OUTPUT_PATH"):
            self.env.pop(name, None)
        self.env.pop("QT_QPA_PLATFORM", None)
        # The user's own files (the macro list, saved definitions) of the run's own.
        self.env["XDG_DATA_HOME"] = os.path.join(self.scratch, "data")

    def tearDown(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for pid in self.servers:
            if process_alive(pid):
                os.kill(pid, signal.SIGKILL)
            self.server_exit_code(pid, 5)
        for name in self.names_left():
            os.remove(os.path.join("/dev/shm", name))
        shutil.rmtree(self.scratch, ignore_errors=True)

    # ---- helpers ------------------------------------------------------------------------------

    def start(self, *arguments, program=QUOR3D, env=None):
        self.process = subprocess.Popen([program] + list(arguments), cwd=self.scratch,
                                        env=env or self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        return self.process

    def wait_for(self, what, test, timeout=PATIENCE):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = test()
            if value:
                return value
            if self.process is not None and self.process.poll() is not None:
                self.fail("quor3D ended (%s) while waiting for %s" % (self.process.returncode,
                                                                      what))
            time.sleep(0.2)
        self.screenshot("failed_" + re.sub(r"[^A-Za-z0-9]+", "_", what).strip("_"), timeout=0)
        self.fail("no %s within %.0f s; log:\n%s" % (what, timeout, self.log()[-3000:]))

    def window(self, pattern, timeout=PATIENCE):
        """A window of that name once it is on the screen."""
        regex = re.compile(pattern)
        return self.wait_for("window '%s'" % pattern,
                             lambda: next((w for w, name in windows()
                                           if regex.search(name) and viewable(w)), None),
                             timeout)

    def log(self, name="quor3D.log"):
        try:
            with open(os.path.join(self.scratch, name), encoding="latin-1") as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def wait_for_log(self, text, name="quor3D.log", timeout=PATIENCE):
        self.wait_for("'%s' in %s" % (text, name), lambda: text in self.log(name), timeout)

    def server_process(self):
        """The server the front end started: its pid, found by its command line."""
        def find():
            for entry in os.listdir("/proc"):
                if entry.isdigit():
                    words = command_line(int(entry))
                    if len(words) > 4 and "-guimode" in words and \
                            words[4] == str(self.process.pid):
                        return int(entry)
            return None
        pid = self.wait_for("the server's process", find)
        self.servers.append(pid)
        return pid

    def server_exit_code(self, pid, timeout=15.0):
        """The server's exit code once it has ended (None when it did not end in time)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                ended, status = os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                return None
            if ended == pid:
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.1)
        return None

    def names_left(self):
        return [n for n in os.listdir("/dev/shm") if n.endswith(self.suffix)]

    def ended(self, timeout=PATIENCE):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.fail("quor3D did not end; log:\n%s" % self.log()[-3000:])

    def close_and_answer_yes(self, main):
        close_window(main)
        keys(self.window("^Quitting quor3D$"), "alt+y")

    def menu(self, main, opener, item):
        """Chooses a menu item as a user does: the menu is open before the item's key goes."""
        keys(main, opener)
        self.wait_for("the menu of %s" % opener, menu_shown)
        # The open menu takes the keys: the focus stays where it is.
        subprocess.run(["xdotool", "key", "--clearmodifiers", item], check=True)
        self.wait_for("the menu to close", lambda: not menu_shown())

    def screenshot(self, name, timeout=PATIENCE):
        """Keeps a picture of the screen for review; answers whether it shows anything. A window
        just mapped may not be drawn yet: the picture is taken again until the screen shows more
        than two colours, within the time given."""
        if not SCREENSHOT_DIR:
            return True
        os.makedirs(SCREENSHOT_DIR, exist_ok=True)
        path = os.path.join(SCREENSHOT_DIR, name + ".png")
        deadline = time.monotonic() + timeout
        while True:
            subprocess.run(["import", "-window", "root", path], check=True)
            colours = subprocess.run(["identify", "-format", "%k", path], check=True,
                                     capture_output=True, text=True).stdout
            if int(colours) > 2:
                return True
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.2)

    def write_sample(self):
        """The sample data set and its scene as a start-up configuration, start.cfg, as
        scripts/run-demo writes them."""
        subprocess.run([TOLIX_SAMPLE, os.path.join(self.scratch, "Sample")], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run([QUOR_SAMPLE_SCENE, os.path.join(self.scratch, "Sample.TLX"),
                        os.path.join(self.scratch, "start.cfg")], check=True,
                       stdout=subprocess.DEVNULL)


@unittest.skipIf(screen_size()[0] < 700, "needs a screen of at least 700 x 600")
class OnALargeScreen(FrontEndRun):
    def test_a_scene_opens_and_closing_the_main_window_ends_both_programs(self):
        self.write_sample()
        self.start("start.cfg")
        main = self.window("^ZEL : quor3D$")
        server = self.server_process()
        words = command_line(server)
        self.assertEqual(words[0], os.path.join(ROOT, "bin", "quorWIN"))
        self.assertEqual(words[1:4], ["-guimode", os.environ["QUOR_BUILD_VERSION_TOKEN"], "0"])
        self.assertEqual(words[5], "-1")
        self.assertEqual(words[-1], ROOT)
        self.assertEqual(os.getsid(server), server, "the server leads a session of its own")
        self.window("^Graphics Window$")
        # The binary configuration went to the server, which loaded its data file.
        sample = os.path.join(os.path.realpath(self.scratch), "Sample.TLX")
        self.wait_for_log("Loading '%s' Id = " % sample, name="quorWIN.log")
        self.wait_for_log("quorWIN: Loading Data File %s" % sample)
        self.assertIn("Using 1280x1024:  ScreenW = 1280  ScreenH = 1024", self.log())
        graphics = self.window("^Graphics Window$")
        self.wait_for("the scene drawn", lambda: colours_in_window(graphics) > 2)
        self.assertTrue(self.screenshot("scene"), "the screen shows the scene")
        self.assertEqual(sorted(n[:len(n) - len(self.suffix)] for n in self.names_left()),
                         ["MMFSharedData", "sem.quorCommEventSem"])

        self.close_and_answer_yes(main)
        self.assertEqual(self.ended(), 0)
        # The server ends after the front end (this test inherits it) or just before, when the
        # front end reaps it and logs its end.
        code = self.server_exit_code(server, PATIENCE)
        if code is None:
            ended = re.search(r"The graphics server quorWIN has ended with exit code (-?\d+)",
                              self.log())
            code = int(ended.group(1)) if ended else None
        self.assertEqual(code, 0, "the server quits with 0 too")
        self.assertEqual(self.names_left(), [])

    def test_commands_queued_before_the_server_is_ready_reach_it_in_order(self):
        with open(os.path.join(self.scratch, "Start.cfg"), "w") as config:
            config.write("# a start-up configuration\nmem_max = 64\nsignificant_digits = 5\n")
        # The name is looked for as given first.
        self.start("Start.cfg")
        main = self.window("^ZEL : quor3D$")
        self.server_process()
        self.wait_for_log("UserLimit = 4000000", name="quorWIN.log")
        server_log = self.log("quorWIN.log")
        window = server_log.index("Created Window 923, 807")
        first = server_log.index("UserLimit = ffffffff")
        second = server_log.index("UserLimit = 4000000")
        self.assertLess(window, first, "the graphics window's command went first")
        self.assertLess(first, second, "the load's settings, then the configuration's")
        self.assertIn("MemoryMax = 67108864", self.log())
        # The menu's Quit ends with exit code 2.
        self.menu(main, "alt+f", "q")
        keys(self.window("^Quitting quor3D$"), "alt+y")
        self.assertEqual(self.ended(), 2)
        self.assertEqual(self.names_left(), [])

    def test_the_readmes_settings_open_the_sample_as_they_stand(self):
        # Only this test reads the README: the tests that take this module's helpers need not
        # reach the shared modules' folder.
        import readme_blocks
        # The README's block of settings, saved whole as a file beside the sample's data file.
        subprocess.run([TOLIX_SAMPLE, os.path.join(self.scratch, "Sample")], check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(self.scratch, "settings.cfg"), "w") as config:
            config.write(readme_blocks.example("startup-settings"))
        self.start("settings.cfg")
        main = self.window("^ZEL : quor3D$")
        self.server_process()

        def popups():
            return [window for window, name in windows()
                    if name == "quor3D Message" and viewable(window)]

        def no_popup_until(text):
            self.wait_for("'%s' in the log, or a pop-up" % text,
                          lambda: popups() or text in self.log())
            if popups():
                self.screenshot("readme_settings_pop_up", timeout=0)
            self.assertEqual(popups(), [], "a pop-up opened; log:\n" + self.log()[-3000:])

        sample = os.path.join(os.path.realpath(self.scratch), "Sample.TLX")
        no_popup_until("quorWIN: Loading Data File %s" % sample)
        # The server took the file's settings after its data file: its memory limit, and with it
        # the coordinate system of the bounds, which it would have refused with a pop-up.
        no_popup_until("quorWIN: Hard memory maximum set to 536870912 (512MB)")
        # The loaded data's bounds box (`bounds = on`) drawn: white on black.
        graphics = self.window("^Graphics Window$")
        self.wait_for("the bounds box drawn", lambda: colours_in_window(graphics) > 1)
        self.assertTrue(self.screenshot("readme_settings"))
        self.assertEqual(popups(), [])
        # Every statement was taken, the bounds of the system among them, and none was refused.
        log = self.log()
        for taken in ("Forward animation turned on", "Cartesian Coordinate System",
                      "Xmax = 80000.000000", "Zmin = 0.000000", "MemoryMax = 536870912",
                      "Number of Significant digits = 4", "Show Data Bounds set On"):
            self.assertIn(taken, log)
        for told in ("Config Error", "Syntax Error", "Undefined Identifier", "contained errors",
                     "coordinate system"):
            self.assertNotIn(told, log.replace("\n", " "))
        self.close_and_answer_yes(main)
        self.assertEqual(self.ended(), 0)

    def test_a_settings_file_takes_windows_paths_and_names_a_missing_map_with_its_places(self):
        # The settings in a folder of their own, the sample in one beside it.
        data = os.path.join(self.scratch, "data")
        settings = os.path.join(self.scratch, "set")
        os.makedirs(data)
        os.makedirs(settings)
        subprocess.run([TOLIX_SAMPLE, os.path.join(data, "Sample")], check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(settings, "start.cfg"), "w") as config:
            config.write("datafile = ..\\data\\Sample.TLX\nmap = Nomap.map\n")
        self.start(os.path.join(settings, "start.cfg"))
        main = self.window("^ZEL : quor3D$")
        self.server_process()
        # The map is named as written, with each place it was looked for.
        box = self.window("^quor3D Message$")
        folder = os.path.realpath(settings)
        told = "Unable to open 'Nomap.map': it is in none of the places looked in: %s/Nomap.map " \
               "%s/Nomap.map" % (folder, os.path.realpath(self.scratch))
        self.wait_for("the pop-up's text in the log",
                      lambda: told in " ".join(self.log().split()))
        self.assertTrue(self.screenshot("settings_missing_map"))
        keys(box, "Return")
        self.wait_for("the pop-up to close", lambda: not viewable(box))
        # The data file's path of the Windows form is the host's: the server loads it.
        self.wait_for_log("quorWIN: Loading Data File %s/../data/Sample.TLX" % folder)
        self.assertNotIn("No such file", self.log())
        self.close_and_answer_yes(main)
        self.assertEqual(self.ended(), 0)

    def test_debug_3_starts_no_server_and_opens_no_link(self):
        self.start("-debug", "3")
        main = self.window("^ZEL : quor3D$")
        self.wait_for_log(" InitChildCon Not started because DebugFlag is set to 8")
        self.assertEqual(self.names_left(), [])
        self.assertFalse(any(name == "Graphics Window" for _, name in windows()))
        self.assertTrue(self.screenshot("no_server"))
        # The about dialog from the menu, closed by its OK button.
        self.menu(main, "alt+f", "a")
        about = self.window("^About quor3D$")
        self.assertTrue(self.screenshot("about"))
        keys(about, "Return")
        self.wait_for("the about dialog to close", lambda: not viewable(about))
        self.close_and_answer_yes(main)
        self.assertEqual(self.ended(), 0)

    def test_a_server_killed_under_the_front_end_is_told_and_quit_still_works(self):
        self.start()
        main = self.window("^ZEL : quor3D$")
        server = self.server_process()
        self.window("^Graphics Window$")
        os.kill(server, signal.SIGKILL)
        self.wait_for_log("The graphics server quorWIN was ended by signal 9")
        # Told in a pop-up, once, with what to do.
        box = self.window("^quor3D Message$")
        self.assertTrue(self.screenshot("server_ended"))
        # A pop-up's text reaches the log with its lines broken as the box shows them.
        self.wait_for("the pop-up's text in the log",
                      lambda: "choose Quit in the File menu to end quor3D." in
                      self.log().replace("\n", " "))
        told = self.log().replace("\n", " ")
        self.assertIn("The graphics server quorWIN was ended by signal 9 (killed, or it crashed).",
                      told)
        self.assertEqual(told.count("was ended by signal 9 (killed"), 1)
        keys(box, "Return")
        self.wait_for("the pop-up to close", lambda: not viewable(box))
        self.assertIsNone(self.process.poll(), "the front end runs on")
        # File > Quit ends the run.
        self.menu(main, "alt+f", "q")
        keys(self.window("^Quitting quor3D$"), "alt+y")
        self.assertEqual(self.ended(), 2)
        self.assertEqual(self.names_left(), [])

    def test_a_killed_front_end_takes_its_server_along_and_the_names_serve_again(self):
        self.start()
        self.window("^ZEL : quor3D$")
        server = self.server_process()
        self.window("^Graphics Window$")
        self.process.kill()
        self.process.wait()
        self.assertEqual(self.server_exit_code(server, PATIENCE), 13, self.log("quorWIN.log"))
        self.assertIn("the front end has ended", self.log("quorWIN.log"))
        # The front end could not remove its names; the server, which notices first, does.
        self.assertIn("removed the link's names that the front end left", self.log("quorWIN.log"))
        self.assertEqual(self.names_left(), [])
        self.start()
        main = self.window("^ZEL : quor3D$")
        self.server_process()
        self.window("^Graphics Window$")
        self.close_and_answer_yes(main)
        self.assertEqual(self.ended(), 0)
        self.assertEqual(self.names_left(), [])

    def test_the_derived_request_folder_lies_under_tmpdir_and_goes_when_quor3d_ends(self):
        tmp = os.path.join(self.scratch, "tmp")
        os.makedirs(tmp)
        env = dict(self.env)
        env["TMPDIR"] = tmp

        def private_folders():
            return [n for n in os.listdir(tmp) if n.startswith("quor3D-derived-")]

        for ending in ("close", signal.SIGTERM, signal.SIGINT):
            with self.subTest(ending=ending):
                self.start(env=env)
                main = self.window("^ZEL : quor3D$")
                server = self.server_process()
                self.window("^Graphics Window$")
                keys(main, "alt+u", "d")
                self.window("^Derived Variables$")
                folders = self.wait_for("the request's private folder", private_folders)
                self.assertEqual(len(folders), 1)
                self.assertEqual(os.stat(os.path.join(tmp, folders[0])).st_mode & 0o777, 0o700)
                # Nothing lands in the folder quor3D was started in, nor in the root's.
                for folder in (self.scratch, ROOT, os.path.join(ROOT, "data")):
                    if os.path.isdir(folder):
                        self.assertEqual([n for n in os.listdir(folder)
                                          if n.startswith("quor3D-derived-")], [], folder)
                if ending == "close":
                    self.assertTrue(self.screenshot("derived_request"))
                    self.close_and_answer_yes(main)
                    self.assertEqual(self.ended(), 0)
                else:
                    self.process.send_signal(ending)
                    self.assertEqual(self.ended(), -ending)
                self.assertEqual(private_folders(), [])
                self.server_exit_code(server, 30)

    def test_a_second_copy_in_the_same_folder_ends_with_12_and_keeps_the_running_log(self):
        first = self.start()
        main = self.window("^ZEL : quor3D$")
        self.server_process()
        self.window("^Graphics Window$")
        running = self.log()
        self.assertIn("quor3D is started", running)
        self.assertIn("Using 1280x1024:  ScreenW = 1280  ScreenH = 1024", running)
        second = subprocess.Popen([QUOR3D], cwd=self.scratch, env=self.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            box = self.window("^quor3D Message$")
            self.assertTrue(self.screenshot("second_copy"))
            keys(box, "Return")
            self.assertEqual(second.wait(30), 12)
        finally:
            if second.poll() is None:
                second.kill()
                second.wait()
        log = self.log()
        self.assertTrue(log.startswith(running), "the running copy's lines are all kept")
        self.assertIn("Communications buffer already exsists!", log[len(running):])
        # The second copy's run is added whole, with its start and end lines.
        self.assertEqual(log[len(running):].count("Debug Started:"), 1, log[len(running):])
        self.assertEqual(log[len(running):].count("Debug Ended:"), 1, log[len(running):])
        self.assertEqual(len(self.names_left()), 2, "the running copy keeps its link")
        self.assertIsNone(first.poll())
        self.close_and_answer_yes(main)
        self.assertEqual(self.ended(), 0)
        self.assertEqual(self.names_left(), [])
        self.assertEqual(self.log().count("Debug Started:"), 2)
        self.assertEqual(self.log().count("Debug Ended:"), 2)
        self.assertFalse(os.path.exists(os.path.join(self.scratch, "DEBUG.OUT")))

    def test_a_signalled_front_end_takes_its_server_along_in_order(self):
        # The server closes its graphics window and ends with 13 whatever ended the front end;
        # a server that crashed on its way out would be reported ended by a signal.
        for name in ("SIGTERM", "SIGINT", "SIGHUP", "SIGKILL"):
            with self.subTest(signal=name):
                self.start()
                self.window("^ZEL : quor3D$")
                server = self.server_process()
                self.window("^Graphics Window$")
                self.process.send_signal(getattr(signal, name))
                self.process.wait()
                self.assertEqual(self.server_exit_code(server, 30), 13,
                                 self.log("quorWIN.log")[-3000:])
                self.assertEqual(self.names_left(), [])
                self.servers.remove(server)

    def test_a_copy_named_zel_starts_zelWIN_and_a_termination_leaves_no_names(self):
        bin_dir = os.path.join(self.scratch, "bin")
        os.makedirs(bin_dir)
        zel = os.path.join(bin_dir, "zel")
        shutil.copy2(QUOR3D, zel)
        env = dict(self.env)
        env["ZEL_PATH"] = ROOT
        self.start(program=zel, env=env)
        self.window("^zel$")
        server = os.path.join(ROOT, "bin", "zelWIN")
        # Its log is named after it too.
        self.wait_for_log("InitChildConn() ParamV is \"%s\" -guimode" % server, name="zel.log")
        self.wait_for_log("Unable to Start Session '%s'" % server, name="zel.log")
        self.assertEqual(len(self.names_left()), 2)
        self.process.send_signal(signal.SIGTERM)
        self.assertEqual(self.ended(), -signal.SIGTERM)
        self.assertEqual(self.names_left(), [])


@unittest.skipIf(screen_size()[0] >= 700, "needs a screen below 700 x 600")
class OnASmallScreen(FrontEndRun):
    def test_a_640_by_480_screen_ends_with_exit_code_2(self):
        self.start()
        box = self.window("^quor3D Message$")
        self.assertTrue(self.screenshot("small_screen"))
        keys(box, "Return")
        self.assertEqual(self.ended(), 2)
        self.assertIn("The screen of 640 x 480 pixels is too small for 'quor3D', which needs one "
                      "of at least 700 x 600. Program exiting", self.log().replace("\n", " "))
        self.assertNotIn("resource file", self.log())
        self.assertEqual(self.names_left(), [])


if __name__ == "__main__":
    unittest.main()
