"""quorWIN's graphics window grown and shrunk again under a window manager (openbox, started
here, on the display of run_under_xvfb.sh), as a user drags it or a script sizes it: what the
server took for the larger window is given back once the window is small again, however often
it grows. The renderer keeps a larger picture's buffers only under the system's allocator, not
under the sanitizers' this test usually runs with; the drawing layer's context memory check,
built without them, looks for that."""

import os
import subprocess
import time
import unittest

from PIL import Image

from server_process import LinkedServer, Scratch

# Seconds to wait for what is waited for.
PATIENCE = 60.0
_wm = None


def setUpModule():
    """A window manager of the test's own on the test's display."""
    global _wm
    _wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        check = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                               capture_output=True, text=True)
        if "window id" in check.stdout:
            return
        if _wm.poll() is not None:
            break
        time.sleep(0.1)
    raise RuntimeError("openbox did not start")


def tearDownModule():
    if _wm is not None and _wm.poll() is None:
        _wm.terminate()
        _wm.wait()


def resident_kib(pid):
    """The process's resident memory in KiB."""
    with open("/proc/%d/smaps_rollup" % pid) as rollup:
        for line in rollup:
            if line.startswith("Rss:"):
                return int(line.split()[1])
    raise AssertionError("no Rss in smaps_rollup")


class WindowMemory(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.server = None

    def tearDown(self):
        if self.server is not None:
            self.server.close()
        self.scratch.remove()

    def sized(self, handle, width, height):
        subprocess.run(["xdotool", "windowsize", str(handle), str(width), str(height)],
                       check=True, timeout=30)

    def drawn_at(self, handle, width, height):
        """Sizes the window and waits until the server draws its picture at that size."""
        self.sized(handle, width, height)
        name = os.path.join(self.scratch.path, "window.gif")
        deadline = time.monotonic() + PATIENCE
        while True:
            self.server.send(55, kind=0, file_name=name)
            self.server.receive_until(29, timeout=PATIENCE)
            with Image.open(name) as picture:
                size = picture.size
            if size == (width, height) or time.monotonic() > deadline:
                break
        self.assertEqual(size, (width, height))

    def grown_past(self, handle, width, height, resident):
        """Sizes the window and waits until the server holds more than `resident` KiB, as it
        does once it has drawn at that size; what it holds then."""
        self.sized(handle, width, height)
        deadline = time.monotonic() + PATIENCE
        while resident_kib(self.server.process.pid) <= resident and \
                time.monotonic() < deadline:
            time.sleep(0.02)
        return resident_kib(self.server.process.pid)

    def settled_below(self, bound, timeout=10.0):
        """The server's resident KiB once below `bound`, or after the timeout: the window's
        thread lets go of the larger picture once it has shown the smaller one."""
        deadline = time.monotonic() + timeout
        resident = resident_kib(self.server.process.pid)
        while resident >= bound and time.monotonic() < deadline:
            time.sleep(0.05)
            resident = resident_kib(self.server.process.pid)
        return resident

    def test_memory_taken_for_a_larger_window_is_given_back_when_it_shrinks(self):
        small, large = (640, 480), (2400, 1800)
        # The sanitizer's quarantine would hold on to what the server gives back.
        asan = os.environ.get("ASAN_OPTIONS")
        self.server = LinkedServer(self.scratch, env={
            "ASAN_OPTIONS": (asan + ":" if asan else "") + "quarantine_size_mb=1"})
        self.server.ready()
        self.server.send(7, kind=1, x=20, y=20, width=small[0], height=small[1], parent=0)
        handle = [m["window_handle"] for m in self.server.acknowledged() if m["type"] == 45][0]
        pid = self.server.process.pid
        # Once at each size first: what a size costs only once (the renderer's code for it, the
        # pictures' encoder) is not what this test looks for.
        self.drawn_at(handle, *large)
        self.drawn_at(handle, *small)
        before = resident_kib(pid)
        # The large window takes at least its picture's 4 bytes a pixel more; drawn and shown,
        # more than 16. It shrinks again as soon as it is shown, as a user's drag or a script's
        # sizes come one after another.
        taken = large[0] * large[1] * 4 // 1024
        # Once small again, the server holds no more than a small part of what the large window
        # took.
        bound = before + taken // 4
        grown, shrunk = [], []
        for _ in range(3):
            grown.append(self.grown_past(handle, *large, before + 4 * taken))
            self.drawn_at(handle, *small)
            shrunk.append(self.settled_below(bound))
        self.assertGreater(min(grown), before + 4 * taken, (before, grown, shrunk))
        self.assertLess(max(shrunk), bound, (before, grown, shrunk))
        self.server.send(57)
        self.assertEqual(self.server.wait().code, 0)


if __name__ == "__main__":
    unittest.main()
