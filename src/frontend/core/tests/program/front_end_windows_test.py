"""quor3D's windows as a user meets them: the real graphics server, a window
manager (openbox, started here) and a 1280 x 1024 X display (run under
xvfb-run). Where each window opens at start; that a dialog opens beside the
window it was asked from, never over the main window's menu bar or the control
panel; that a window shown again comes back where the user left it; that
minimising one window minimises only that window. Placement is read from the
windows' frames; pictures of every window are kept for review.

Environment: as front_end_run_test, and QUOR_LAYOUTS (the layout tables of
data/layouts, for the places of the controls clicked).
"""

import collections
import os
import re
import subprocess
import time
import unittest

from Xlib import X, display, protocol

from front_end_run_test import (PATIENCE, FrontEndRun, close_window, colours_in_window,
                                menu_shown, process_alive, screen_size, viewable, windows)

LAYOUTS = os.environ.get("QUOR_LAYOUTS", "")
_wm = None


def setUpModule():
    """A window manager of the test's own on the test's display."""
    global _wm
    _wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        d = display.Display()
        try:
            check = d.screen().root.get_full_property(
                d.intern_atom("_NET_SUPPORTING_WM_CHECK"), X.AnyPropertyType)
        finally:
            d.close()
        if check is not None:
            return
        if _wm.poll() is not None:
            break
        time.sleep(0.1)
    raise RuntimeError("openbox did not start")


def tearDownModule():
    if _wm is not None and _wm.poll() is None:
        _wm.terminate()
        _wm.wait()


class Rect(collections.namedtuple("Rect", "x y w h")):
    @property
    def right(self):
        return self.x + self.w

    @property
    def bottom(self):
        return self.y + self.h

    def overlaps(self, other):
        return (self.x < other.right and other.x < self.right and
                self.y < other.bottom and other.y < self.bottom)

    def contains_point(self, x, y):
        return self.x <= x < self.right and self.y <= y < self.bottom

    def gap_to(self, other):
        """Pixels between the two rectangles (0 when they touch or overlap)."""
        dx = max(other.x - self.right, self.x - other.right, 0)
        dy = max(other.y - self.bottom, self.y - other.bottom, 0)
        return max(dx, dy)


def _top(d, window_id):
    """The window of the screen's top level that holds the client: its frame."""
    root = d.screen().root
    window = d.create_resource_object("window", window_id)
    while True:
        parent = window.query_tree().parent
        if parent.id == root.id:
            return window
        window = parent


def frame(window_id):
    """The window manager's frame around a client window, in screen pixels."""
    d = display.Display()
    try:
        g = _top(d, window_id).get_geometry()
        return Rect(g.x, g.y, g.width + 2 * g.border_width, g.height + 2 * g.border_width)
    finally:
        d.close()


def stacked_above(upper, lower):
    """Whether the first window's frame lies above the second's; None when either is gone."""
    d = display.Display()
    try:
        order = [w.id for w in d.screen().root.query_tree().children]  # bottom to top
        return order.index(_top(d, upper).id) > order.index(_top(d, lower).id)
    except Exception:
        return None
    finally:
        d.close()


def inside(window_id):
    """The client window itself, in screen pixels."""
    d = display.Display()
    try:
        root = d.screen().root
        window = d.create_resource_object("window", window_id)
        g = window.get_geometry()
        origin = root.translate_coords(window, 0, 0)
        return Rect(origin.x, origin.y, g.width, g.height)
    finally:
        d.close()


def shown_colours(window_id, x, y, w, h):
    """The colours a part of a window shows (window pixels, the part on the screen)."""
    d = display.Display()
    try:
        window = d.create_resource_object("window", window_id)
        image = window.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        return {bytes(data[i:i + 3]) for i in range(0, len(data), 4)}
    finally:
        d.close()


def resident_mib(pid):
    """The process's resident memory in MiB (0 once it is gone)."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) // 1024
    except (FileNotFoundError, ProcessLookupError):
        pass
    return 0


def iconic(window_id):
    d = display.Display()
    try:
        window = d.create_resource_object("window", window_id)
        state = window.get_full_property(d.intern_atom("WM_STATE"), X.AnyPropertyType)
        return state is not None and state.value[0] == 3
    finally:
        d.close()


def control_place(layout, control):
    """X, Y, width and height of a control in its layout table (the 1280 class: pixels)."""
    for group in ("main", "popups"):
        path = os.path.join(LAYOUTS, group, layout + ".layout")
        if not os.path.exists(path):
            continue
        with open(path) as table:
            for line in table:
                words = re.findall(r'"[^"]*"|\S+', line)
                if len(words) >= 6 and words[1].strip('"') == control:
                    return tuple(int(w) for w in words[2:6])
    raise KeyError("%s has no control %s" % (layout, control))


class WindowPlacement(FrontEndRun):
    def setUp(self):
        super().setUp()
        self.screen = Rect(0, 0, *screen_size())

    # ---- helpers ------------------------------------------------------------------------------

    def settled(self, window_id):
        """The window's frame once the window manager and the program have put it in place: on
        the screen, and the same on two looks in a row."""
        last = [None]

        def same_twice():
            now = frame(window_id)
            stable = now == last[0] and now.y >= 0 and now.x >= 0
            last[0] = now
            time.sleep(0.1)
            return now if stable else None
        return self.wait_for("window %#x in place" % window_id, same_twice, PATIENCE)

    def shown(self, pattern):
        window = self.window(pattern, PATIENCE)
        self.wait_for("'%s' shown" % pattern, lambda: viewable(window), PATIENCE)
        return window

    def gone(self, window):
        self.wait_for("window %#x gone" % window, lambda: not viewable(window), PATIENCE)

    def menu(self, main, step):
        """Chooses a menu item as a user does: the window activated, the menu opened, then the
        item's key."""
        opener, item = step
        subprocess.run(["xdotool", "windowactivate", "--sync", str(main)], check=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", opener], check=True)
        self.wait_for("the menu of %s" % opener, menu_shown, PATIENCE)
        subprocess.run(["xdotool", "key", "--clearmodifiers", item], check=True)
        self.wait_for("the menu to close", lambda: not menu_shown(), PATIENCE)

    def click(self, window, layout, control):
        """Clicks a control of a window where its layout table puts it."""
        x, y, w, h = control_place(layout, control)
        origin = inside(window)
        subprocess.run(["xdotool", "mousemove", "--sync", str(origin.x + x + w // 2),
                        str(origin.y + y + h // 2), "click", "1"], check=True)

    def press(self, window, key):
        subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], check=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)

    def assert_clear_on_screen(self, name, place):
        """On the screen with its frame and title bar; off the main window and the panel."""
        self.assertTrue(place.x >= 0 and place.y >= 0 and place.right <= self.screen.w and
                        place.bottom <= self.screen.h, "%s off the screen: %s" % (name, place))
        for other, kept in (("the main window", self.main_frame),
                            ("the control panel", self.panel_frame)):
            self.assertFalse(place.overlaps(kept), "%s %s is over %s %s" % (name, place, other,
                                                                             kept))

    def assert_opened_beside(self, name, place, opener_name, opener):
        self.assert_clear_on_screen(name, place)
        self.assertLessEqual(place.gap_to(opener), 12,
                             "%s %s is not beside or over %s %s" % (name, place, opener_name,
                                                                    opener))

    def start_with_scene(self, placed=True):
        """quor3D with the sample's scene; with `placed`, the main window's and the control
        panel's frames once they are in place."""
        self.write_sample()
        self.start("start.cfg")
        self.main = self.shown("^ZEL : quor3D$")
        self.server_process()
        self.graphics = self.shown("^Graphics Window$")
        self.panel = self.shown("^quor3D Controls$")
        if placed:
            self.main_frame = self.settled(self.main)
            self.panel_frame = self.settled(self.panel)
        self.wait_for_log("quorWIN: Loading Data File")

    def quit(self):
        self.menu(self.main, ("alt+f", "q"))
        self.press(self.shown("^Quitting quor3D$"), "alt+y")
        self.assertEqual(self.ended(), 2)

    # ---- tests --------------------------------------------------------------------------------

    def test_windows_at_start_are_whole_on_the_screen_and_clear_of_the_scene(self):
        self.write_sample()
        self.start("start.cfg")
        self.main = self.shown("^ZEL : quor3D$")
        notice = self.shown("^quor3D$")
        notice_frame = self.settled(notice)
        named = {"main window": self.main}
        for name in ("quor3D Controls", "Data", "Objects and Operators", "Tools"):
            named[name] = self.shown("^%s$" % name)
        # The notice lives two seconds: while it does, no window covers it.
        notice_covered = [name for name in ("Data", "Objects and Operators")
                          if stacked_above(notice, named[name]) is False and
                          self.settled(named[name]).overlaps(notice_frame)]
        self.screenshot("start_notice")
        self.assertEqual(notice_covered, [], "windows over the start-up notice")
        self.server_process()
        graphics = self.shown("^Graphics Window$")
        places = {name: self.settled(window) for name, window in named.items()}
        graphics_frame = self.settled(graphics)
        self.assertTrue(self.screenshot("windows_at_start"))

        main = places["main window"]
        self.assertEqual((main.x, main.y), (0, 0), "the main window's title bar on the screen")
        panel = places["quor3D Controls"]
        self.assertGreaterEqual(panel.y, main.bottom, "the control panel under the main window")
        self.assertLess(panel.right, graphics_frame.x + 2, "the control panel beside the scene")
        for name, place in places.items():
            self.assertTrue(0 <= place.x and 0 <= place.y and place.right <= self.screen.w and
                            place.bottom <= self.screen.h, "%s off the screen: %s" % (name, place))
            for other, other_place in places.items():
                if other != name:
                    self.assertFalse(place.overlaps(other_place),
                                     "%s %s over %s %s" % (name, place, other, other_place))
        # The data windows stay out of the middle of the scene and off the start-up notice.
        middle = Rect(graphics_frame.x + graphics_frame.w // 4, graphics_frame.y +
                      graphics_frame.h // 4, graphics_frame.w // 2, graphics_frame.h // 2)
        for name in ("Data", "Objects and Operators"):
            place = places[name]
            self.assertFalse(middle.contains_point(place.x + place.w // 2, place.y + place.h // 2),
                             "%s %s in the middle of the scene" % (name, place))
        self.quit()

    def test_the_start_up_notice_goes_while_a_start_up_pop_up_waits(self):
        # A memory limit out of range is told in a pop-up at start, which waits for the user.
        with open(os.path.join(self.scratch, "Start.cfg"), "w") as config:
            config.write("mem_max = 3000\n")
        self.start("Start.cfg")
        popup = self.shown("^quor3D Message$")
        self.server_process()
        self.wait_for("the start-up notice gone",
                      lambda: not any(name == "quor3D" and viewable(window)
                                      for window, name in windows()))
        self.screenshot("start_notice_gone_under_pop_up")
        self.assertTrue(viewable(popup), "the pop-up waits")
        self.press(popup, "Return")
        self.gone(popup)
        self.main = self.shown("^ZEL : quor3D$")
        self.quit()

    def test_dialogs_open_beside_their_window_and_come_back_where_left(self):
        self.start_with_scene()
        # From the menu: beside the main window, off its menu bar and off the panel.
        for keys_, title in ((("alt+o", "t"), "Settings"),
                             (("alt+o", "s"), "Animation Speed"),
                             (("alt+o", "d"), "Significant Digits"),
                             (("alt+o", "v"), "Vertical Stretch"),
                             (("alt+o", "l"), "Line Width"),
                             (("alt+f", "u"), "Print Setup"),
                             (("alt+u", "r"), "Reserved Colors"),
                             (("alt+w", "l"), "Macro List"),
                             (("alt+f", "a"), "About quor3D")):
            self.menu(self.main, keys_)
            dialog = self.shown("^%s$" % title)
            place = self.settled(dialog)
            self.screenshot("dialog_" + title.replace(" ", "_").lower())
            self.assert_opened_beside(title, place, "the main window", self.main_frame)
            close_window(dialog)
            self.gone(dialog)

        # A dialog the user moved comes back where it was left.
        self.menu(self.main, ("alt+o", "t"))
        settings = self.shown("^Settings$")
        subprocess.run(["xdotool", "windowmove", "--sync", str(settings), "500", "420"],
                       check=True)
        moved = self.settled(settings)
        close_window(settings)
        self.gone(settings)
        self.menu(self.main, ("alt+o", "t"))
        self.shown("^Settings$")
        self.assertEqual(self.settled(settings), moved, "back where it was left")
        close_window(settings)
        self.gone(settings)

        # So does a window hidden and shown from the Window menu.
        data = self.shown("^Data$")
        subprocess.run(["xdotool", "windowmove", "--sync", str(data), "300", "200"], check=True)
        moved = self.settled(data)
        self.menu(self.main, ("alt+w", "d"))
        self.gone(data)
        self.menu(self.main, ("alt+w", "d"))
        self.wait_for("the data tree back", lambda: viewable(data), PATIENCE)
        self.assertEqual(self.settled(data), moved, "back where it was left")

        # A file dialog and a question from the menu: clear of the menu bar and the panel.
        self.menu(self.main, ("alt+f", "c"))
        files = self.shown("^Load Configuration File$")
        self.assert_opened_beside("the file dialog", self.settled(files), "the main window",
                                  self.main_frame)
        self.screenshot("file_dialog_load_configuration")
        self.press(files, "Escape")
        self.gone(files)
        self.menu(self.main, ("alt+f", "q"))
        question = self.shown("^Quitting quor3D$")
        self.assert_opened_beside("the question", self.settled(question), "the main window",
                                  self.main_frame)
        self.screenshot("pop_up_quit")
        self.press(question, "alt+n")
        self.gone(question)

        # From the control panel: the frame dialog beside the panel.
        self.click(self.panel, "ControlsDialog", "SetFrameButton")
        frame_time = self.shown("^Frame Time$")
        self.assert_opened_beside("Frame Time", self.settled(frame_time), "the control panel",
                                  self.panel_frame)
        self.screenshot("dialog_frame_time")
        close_window(frame_time)
        self.gone(frame_time)

        # From the object window: an option dialog and the slicer beside it.
        objects = self.shown("^Objects and Operators$")
        subprocess.run(["xdotool", "windowactivate", "--sync", str(objects)], check=True)
        objects_frame = self.settled(objects)
        self.click(objects, "OperatorsDialog", "Options2Button")
        options = self.shown("^Colored Field Options$")
        options_frame = self.settled(options)
        self.assert_opened_beside("the option dialog", options_frame, "the object window",
                                  objects_frame)
        self.screenshot("dialog_colored_field_options")
        # The colour editors beside the option dialog they are opened from.
        for button, title in (("EditColorsButton", "Color Editor"),
                              ("ScaleButton", "Value Scale")):
            subprocess.run(["xdotool", "windowactivate", "--sync", str(options)], check=True)
            self.click(options, "ColFieldOptionDialog", button)
            editor = self.shown("^%s$" % title)
            self.assert_opened_beside(title, self.settled(editor), "the option dialog",
                                      options_frame)
            self.screenshot("dialog_" + title.replace(" ", "_").lower())
            close_window(editor)
            self.gone(editor)
        close_window(options)
        self.gone(options)
        subprocess.run(["xdotool", "windowactivate", "--sync", str(objects)], check=True)
        self.click(objects, "OperatorsDialog", "CreateButton")
        slicer = self.shown("^Slicer$")
        self.assert_opened_beside("the slicer", self.settled(slicer), "the object window",
                                  self.settled(objects))
        self.screenshot("dialog_slicer")
        close_window(slicer)
        self.gone(slicer)
        self.quit()

    def test_minimising_one_window_minimises_only_that_window(self):
        self.start_with_scene(placed=False)
        data = self.shown("^Data$")
        objects = self.shown("^Objects and Operators$")
        others = {"main window": self.main, "graphics window": self.graphics,
                  "control panel": self.panel, "object window": objects}
        for name, window in (("data tree", data), ("graphics window", self.graphics),
                             ("main window", self.main)):
            subprocess.run(["xdotool", "windowminimize", "--sync", str(window)], check=True)
            self.wait_for("the %s minimised" % name, lambda: iconic(window), PATIENCE)
            self.screenshot("minimised_" + name.replace(" ", "_"))
            for other_name, other in list(others.items()) + [("data tree", data)]:
                if other != window:
                    self.assertFalse(iconic(other), "minimising the %s minimised the %s" %
                                     (name, other_name))
            # Shown again: the data tree from the Window menu, the others by activation.
            if window == data:
                self.menu(self.main, ("alt+w", "d"))
            else:
                subprocess.run(["xdotool", "windowactivate", str(window)], check=True)
            self.wait_for("the %s back" % name, lambda: not iconic(window), PATIENCE)
        self.quit()

    def test_a_window_closed_by_its_close_box_comes_back_with_one_choice(self):
        self.start_with_scene(placed=False)
        for key, title in (("c", "quor3D Controls"), ("d", "Data"), ("t", "Tools"),
                           ("o", "Objects and Operators")):
            window = self.shown("^%s$" % title)
            close_window(window)
            self.gone(window)
            # The item's mark went with the window: one choice shows it again, the next hides it.
            self.menu(self.main, ("alt+w", key))
            self.wait_for("'%s' back" % title, lambda: viewable(window), PATIENCE)
            self.menu(self.main, ("alt+w", key))
            self.gone(window)
            self.menu(self.main, ("alt+w", key))
            self.wait_for("'%s' back again" % title, lambda: viewable(window), PATIENCE)
        self.quit()

    def test_the_graphics_windows_close_box_is_refused_and_the_scene_stays(self):
        self.start_with_scene(placed=False)
        server = self.servers[-1]
        self.wait_for("the scene drawn", lambda: colours_in_window(self.graphics) > 2, PATIENCE)
        # What the close box and `wmctrl -c` do: ask the window manager to close the window.
        d = display.Display()
        try:
            window = d.create_resource_object("window", self.graphics)
            ask = protocol.event.ClientMessage(
                window=window, client_type=d.intern_atom("_NET_CLOSE_WINDOW"),
                data=(32, [X.CurrentTime, 2, 0, 0, 0]))
            d.screen().root.send_event(ask, event_mask=X.SubstructureRedirectMask |
                                       X.SubstructureNotifyMask)
            d.sync()
        finally:
            d.close()
        refused = "The window manager asked the graphics window to close; it stays open"
        self.wait_for("the request refused, or the server gone",
                      lambda: refused in self.log("quorWIN.log") or not process_alive(server),
                      PATIENCE)
        self.assertTrue(process_alive(server), "the server ended; log:\n" + self.log()[-3000:])
        self.assertTrue(viewable(self.graphics), "the graphics window stays on the screen")
        self.assertFalse(any(name == "quor3D Message" for _, name in windows()))
        self.assertGreater(colours_in_window(self.graphics), 2)
        # The server still serves the front end: it takes the quit command and ends normally,
        # with the end line of its log.
        self.quit()
        deadline = time.monotonic() + PATIENCE
        while process_alive(server) and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertFalse(process_alive(server), "the server did not end")
        self.assertRegex(self.log("quorWIN.log"), r"Debug Ended: [^\n]*\n*$")

    def test_a_graphics_window_larger_than_a_picture_can_be_holds_its_memory_and_is_told(self):
        # A memory limit of 16 MiB holds the picture of the window at its start, and one of
        # 915 x 915 pixels at most.
        self.write_sample()
        with open(os.path.join(self.scratch, "small.cfg"), "w") as config:
            config.write("mem_max = 16\nbounds = on\ndatafile = Sample.TLX\n")
        self.start("small.cfg")
        self.main = self.shown("^ZEL : quor3D$")
        server = self.server_process()
        graphics = self.shown("^Graphics Window$")
        self.wait_for_log("quorWIN: Hard memory maximum set to 16777216 (16MB)")
        self.wait_for("the bounds box drawn", lambda: colours_in_window(graphics) > 1)
        before = resident_mib(server)
        ceiling = before + 256
        told = "quorWIN: The graphics window of 20000 x 20000 pixels is larger than a picture " \
            "the server can draw (at most 16384 pixels a side and 16 MiB, the memory limit): " \
            "its picture is drawn at 915 x 915 in the window's top left corner."

        # At a limit this small the sample's data may pass it too, which the server tells in a
        # pop-up of its own ("... has exceeded it's HardMemory limit ..."), at a moment of its
        # drawing: those pop-ups are closed as they come, and only the window's size is counted.
        def popups():
            return [w for w, name in windows() if name == "quor3D Message" and viewable(w)]

        def close_popups():
            for box in popups():
                self.press(box, "Return")
                self.gone(box)

        def told_times():
            return self.log().replace("\n", " ").count("The graphics window of ")
        subprocess.run(["xdotool", "windowsize", str(graphics), "20000", "20000"], check=True)
        # The server's memory is watched while the pop-up is waited for: a picture of the
        # window's size would take gigabytes.
        peak = [before]

        def told_or_too_large():
            peak[0] = max(peak[0], resident_mib(server))
            return (popups() and told in self.log().replace("\n", " ")) or peak[0] > ceiling
        self.wait_for("the pop-up, or the server past %d MiB" % ceiling, told_or_too_large)
        self.assertLessEqual(peak[0], ceiling, "the server took %d MiB, from %d" % (peak[0],
                                                                                  before))
        self.screenshot("picture_smaller_than_its_window")
        close_popups()
        # The picture is drawn in the window's top left corner; beside it the window is black.
        origin = inside(graphics)
        seen_w = min(915, self.screen.w - origin.x)
        seen_h = min(915, self.screen.h - origin.y)
        self.wait_for("the picture drawn",
                      lambda: len(shown_colours(graphics, 0, 0, seen_w, seen_h)) > 1)
        self.assertEqual(shown_colours(graphics, 920, 0, 40, seen_h), {b"\0\0\0"})

        # Another size past it is not told again.
        subprocess.run(["xdotool", "windowsize", str(graphics), "20000", "19000"], check=True)
        self.wait_for_log("The graphics window is 20000 x 19000 pixels, its picture ",
                          name="quorWIN.log")
        self.assertEqual(self.log("quorWIN.log").count("The graphics window of 20000 x"), 1)
        self.assertLessEqual(resident_mib(server), ceiling)
        self.assertEqual(told_times(), 1, self.log())
        # A pop-up would hold the menu: the server's drawing at the last size may still tell its
        # memory, so the quit waits until none has come for a few seconds.
        quiet_since = [time.monotonic()]

        def quiet():
            if popups():
                close_popups()
                quiet_since[0] = time.monotonic()
            return time.monotonic() - quiet_since[0] >= 5
        self.wait_for("no pop-up for 5 s", quiet, PATIENCE)
        self.quit()

    def test_a_lost_display_connection_ends_the_server_with_its_reason_and_is_told(self):
        self.start_with_scene(placed=False)
        server = self.servers[-1]
        # What xkill does: the X server ends the graphics window's connection.
        subprocess.run(["xdotool", "windowkill", str(self.graphics)], check=True)
        self.wait_for_log("The graphics server quorWIN has ended with exit code 8")
        self.assertFalse(process_alive(server))
        box = self.shown("^quor3D Message$")
        # The server's own reason, naming the display, follows the code's meaning.
        told = "The graphics server quorWIN has ended with exit code 8 (its graphics window " \
            "lost its connection to the X display: the X server ended, or it killed the " \
            "connection), after its last error: \"quorWIN: The graphics window is gone: the " \
            "connection to the X display %s is broken (the X server ended, or it killed the " \
            "connection)\"." % os.environ["DISPLAY"]
        self.wait_for("the pop-up's text in the log",
                      lambda: told in self.log().replace("\n", " "), PATIENCE)
        self.screenshot("server_lost_its_display")
        self.press(box, "Return")
        self.gone(box)
        # The server's own reason, naming the display, in its log and the messages window.
        reason = "quorWIN: The graphics window is gone: the connection to the X display %s is " \
            "broken" % os.environ["DISPLAY"]
        self.assertIn(reason, self.log("quorWIN.log"))
        self.wait_for_log(reason)
        self.assertIsNone(self.process.poll(), "the front end runs on")
        self.quit()

    def test_a_graphics_window_destroyed_from_outside_is_told_by_the_servers_last_error(self):
        self.start_with_scene(placed=False)
        server = self.servers[-1]
        self.wait_for("the scene drawn", lambda: colours_in_window(self.graphics) > 2, PATIENCE)
        # Another program destroys the graphics window; the step makes the server draw into it.
        subprocess.run(["xdotool", "windowclose", str(self.graphics)], check=True)
        self.click(self.panel, "ControlsDialog", "StepForwardButton")
        # The X server refuses the drawing, and Xlib ends the server with exit code 1, which the
        # server gives for its own causes only as it starts.
        self.wait_for_log("The graphics server quorWIN has ended with exit code 1")
        self.assertFalse(process_alive(server))
        box = self.shown("^quor3D Message$")
        told = re.compile(r'The graphics server quorWIN has ended with exit code 1, after its last '
                          r'error: "X Error of failed request: Bad\w+ \([^)]*\); Major opcode '
                          r'of failed request: \d+ \(X_\w+\);')
        self.wait_for("the pop-up's text in the log",
                      lambda: told.search(self.log().replace("\n", " ")), PATIENCE)
        self.assertNotIn("its command line was malformed", self.log())
        self.screenshot("server_ended_by_an_x_error")
        self.press(box, "Return")
        self.gone(box)
        self.assertIsNone(self.process.poll(), "the front end runs on")
        self.quit()


@unittest.skipIf(screen_size()[0] < 1200, "needs a 1280 x 1024 screen")
class OnA1280Screen(WindowPlacement):
    pass


# The base class holds the tests; only its screen-checked copy runs.
del WindowPlacement

if __name__ == "__main__":
    unittest.main()
