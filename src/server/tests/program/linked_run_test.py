"""quorWIN linked to a fake front end over the real shared-memory link: the
front end is written from the link's frame and payload tables, starts the
server with -guimode and the front end's words, sends commands and reads the
back-messages they cause."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image

import quor_frames
from other_user import run_as_unprivileged_user, run_where_it_may_mount
from program_logs import runs_of_log
from server_process import QUORWIN, TOKEN, LinkedServer, Scratch, run, server_env

UNCHANGED = object()


class SmallFolder:
    """A folder on a small tmpfs of its own, which can be filled or made read-only; mounting
    needs root (a test run by another user runs again where it may mount, or is skipped)."""

    def __init__(self, path, size="512k"):
        self.path = path
        os.makedirs(path)
        self.mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs",
                                       path], capture_output=True).returncode == 0

    def fill(self):
        with open(os.path.join(self.path, "filler"), "wb", buffering=0) as out:
            for size in (65536, 1):
                try:
                    while True:
                        out.write(b"\0" * size)
                except OSError:
                    pass

    def make_read_only(self):
        # The mount's own read-only flag: a user namespace may set it where it may not remount
        # the file system itself.
        subprocess.run(["mount", "-o", "remount,bind,ro", self.path], check=True)

    def remove(self):
        if self.mounted:
            subprocess.run(["umount", "-l", self.path], check=False)


class LinkedRun(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.server = None

    def tearDown(self):
        if self.server is not None:
            self.server.close()
        self.scratch.remove()

    def start(self, **kw):
        self.server = LinkedServer(self.scratch, **kw)
        return self.server

    def messages(self, frames):
        return [m["text"] for m in frames if m["type"] == 17]

    def without_texts(self, frames):
        return [m for m in frames if m["type"] != 17]

    def test_the_server_announces_itself_obeys_commands_and_quits(self):
        server = self.start()
        before = server.ready()
        # The fonts are missing in the build tree: told before the server is ready.
        self.assertIn("quorWIN: Unable to open font file '%s/fonts/meteo.fnt'\n" %
                      self.scratch.path, self.messages(before))
        self.assertEqual(before[-1], {"type": 35})

        server.send(7, kind=1, x=177, y=162, width=923, height=807, parent=0)
        frames = self.without_texts(server.acknowledged())
        self.assertIn({"type": 34, "translation": [0.0] * 3, "rotation": [0.0] * 3}, frames)
        handles = [m["window_handle"] for m in frames if m["type"] == 45]
        self.assertEqual(len(handles), 1, frames)
        self.assertNotEqual(handles[0], 0)

        # int16 fields: the mode flag makes the rotation redraw at once.
        server.send(35, flag=1)
        server.send(61, angle=30.0, axis="y")
        frames = server.acknowledged()
        self.assertIn({"type": 46, "text": "Ready"}, frames)
        server.send(35, flag=0)

        # The digits travel after the query flag.
        server.send(65, digits=6, query=0)
        server.send(65, digits=99, query=1)
        frames = self.without_texts(server.acknowledged())
        self.assertEqual(frames[0], {"type": 36, "digits": 6})

        # A translation of flagged axes, then one step of automatic rotation
        # shows the view: x moved, y kept, the y rotation from above.
        server.send(73, translation=[12.5, 99.0, 0.0], flags=[1, 0, 0])
        server.send(5, x=2, y=1, z=1)
        view = server.receive_until(34)[-1]
        server.send(5, x=1, y=1, z=1)
        self.assertEqual(view["translation"][:2], [12.5, 0.0])
        self.assertEqual(view["rotation"][1], 30.0)
        self.assertIn(view["rotation"][0], (5.0, 10.0, 15.0, 20.0))

        # A print before a printer was chosen and a dump into a missing folder
        # write nothing: each is told in a pop-up, and back-message 29 ends
        # the front end's wait all the same.
        server.send(56, first=3, second=8)
        frames = [m for m in server.receive_until(29) if m["type"] in (29, 30, 32)]
        self.assertEqual([m["type"] for m in frames], [30, 29])
        self.assertEqual(frames[0]["text"], "Unable to print: no printer has been chosen")
        missing = os.path.join(self.scratch.path, "no", "such", "pic.gif")
        server.send(55, kind=1, file_name=missing)
        frames = [m for m in server.receive_until(29) if m["type"] in (29, 30, 32)]
        self.assertEqual([m["type"] for m in frames], [30, 29])
        self.assertEqual(frames[0]["text"],
                         "Unable to write GIF file %s: No such file or directory" % missing)

        # Dumping answers when done; the end of printing acknowledges.
        server.send(55, kind=1, file_name="pic.gif")
        server.send(53)
        frames = [m for m in server.receive_until(32) if m["type"] in (29, 32)]
        self.assertEqual([m["type"] for m in frames], [29, 32])
        self.assertEqual(frames[0]["window_handle"], handles[0])

        # Out-of-range indexes are logged; the server goes on.
        server.send(19, index=21)
        server.send(33, index=-4)
        server.send(26, present=1, first=200, last=300, block_id=3)
        server.send(26, present=1, first=-1, last=2, block_id=3)
        self.assertEqual(server.acknowledged()[-1], {"type": 32})

        server.send_raw(27)
        self.assertIn("quorWIN: Unknown message type 27\n",
                      self.messages(server.acknowledged()))

        server.send(52, memory_maximum=400000000, debug_flags=0)
        texts = self.messages(server.acknowledged())
        self.assertIn("quorWIN: Hard memory maximum set to 400000000 (381MB)\n", texts)

        # Texts, doubles and ids at their offsets reach the server whole. The
        # data file does not exist: the load is refused with back-message 11.
        server.send(22, kind=4, path="/data/run.tlx", file_id=5)
        frames = server.acknowledged()
        answers = [f for f in frames if f["type"] == 11]
        self.assertEqual([(f["file_id"], f["loaded"]) for f in answers], [(5, 0)])
        # The reason comes with the answer; the server's own pop-up has told it.
        self.assertIn("Error in TOLIX file /data/run.tlx", answers[0]["reason"])
        self.assertEqual(answers[0]["popup_shown"], 1)
        self.assertEqual([m["text"] for m in frames if m["type"] == 46][:1], ["Loading"])
        # A path that fills its field has no terminator in the frame.
        long_path = "/d/" + "p" * 254
        server.send_raw(22, struct.pack("<i257s3xi", 7, long_path.encode(), 6))
        # Without data the time line answers zeros.
        server.send(25, kind=5, time=1234.5)
        server.send(20)
        frames = server.receive_until(6)
        self.assertEqual(frames[-1], {"type": 6, "current": 0.0, "first": 0.0, "last": 0.0})
        server.send(17, program_path="/r/bin/derived", program_name="derived",
                    output_path="/tmp/out", file_id=1, class_id=2, data_set_id=3)
        # Whether an object name is free is answered at once.
        server.send(45, name="slice 1", request_word=9)
        answers = [m for m in server.acknowledged() if m["type"] == 23]
        self.assertEqual(answers, [{"type": 23, "name": "slice 1", "unique": 1,
                                    "request_word": 9}])

        server.send(57)
        result = server.wait()
        self.assertEqual(result.code, 0, result)
        # The block and the event are the front end's to remove.
        self.assertTrue(server.block_exists())
        self.assertTrue(server.event_exists())

        log = result.log
        self.assertIn("quorWIN Started QuorPath %s" % self.scratch.path, log)
        self.assertIn("Created Window 923, 807", log)
        self.assertIn("command 19: display switch 21 is outside 0-20; ignored", log)
        self.assertIn("command 33: display switch -4 is outside 0-20; ignored", log)
        # Colour records beyond the table are clamped to it; no block has id 3.
        self.assertIn("mt_GetNewColormap: Couldn't get handle for Block 3.", log)
        self.assertIn("'%s'" % long_path, log)
        # A derived-variable request for a file that is not loaded.
        self.assertIn("Unable to find data file with an id of 1", log)

    def test_annotations_and_macros_answer_through_the_link(self):
        server = self.start()
        server.ready()
        server.send(7, kind=1, x=0, y=0, width=800, height=600, parent=0)
        server.acknowledged()

        # A new annotation is answered with the handle the server gave it.
        server.send(4, sub_kind=2, id=0, x=400, y=450, size=12, text="Run {date}")
        items = [m for m in server.acknowledged() if m["type"] == 1]
        self.assertEqual(len(items), 1, items)
        handle = items[0]["id"]
        self.assertEqual(items[0], {"type": 1, "sub_kind": 1, "id": handle, "x": 400,
                                    "y": 450, "size": 12, "text": "Run {date}"})
        # Moving it by its handle answers nothing; deleting it is quiet too.
        server.send(4, sub_kind=1, id=handle, x=10, y=20, size=12, text="moved")
        server.send(4, sub_kind=0, id=handle)
        self.assertEqual([m for m in server.acknowledged() if m["type"] == 1], [])

        # A macro definition of nothing is written as a bare header; the
        # listing of an empty scene is its end alone.
        path = self.scratch.file("empty.mcr")
        server.send(44, sub_kind=5, name=path)
        server.send(44, sub_kind=1, name="")
        server.send(44, sub_kind=4, name="")
        items = [m for m in server.acknowledged() if m["type"] == 22]
        self.assertEqual(items, [{"type": 22, "code": 6, "name": ""},
                                 {"type": 22, "code": 1, "name": ""}])
        with open(path, "rb") as macro:
            self.assertEqual(macro.read(), b"{Quor_Macro}".ljust(32, b"\0") +
                             b"{1.1}".ljust(10, b"\0"))
        # Loading it and unloading it change nothing the front end must hear of.
        server.send(44, sub_kind=2, name=path)
        server.send(44, sub_kind=7, name=path)
        frames = [m for m in server.acknowledged() if m["type"] in (24, 26, 30)]
        self.assertEqual(frames, [])
        server.send(57)
        self.assertEqual(server.wait().code, 0)

    def test_a_wrong_version_ends_the_server_with_its_text(self):
        server = self.start(token="12345")
        result = server.wait()
        self.assertEqual(result.code, 1, result)
        text = "quorWIN version does not match that of quor3D, check your PATH and QUOR_PATH"
        self.assertEqual(result.stderr, text + "\n", result)
        self.assertIn(text, result.log)

    def test_a_variant_names_its_partner_and_its_variable(self):
        folder = os.path.join(self.scratch.path, "bin")
        os.makedirs(folder)
        copy = os.path.join(folder, "morexWIN")
        shutil.copy2(QUORWIN, copy)
        server = self.start(program=copy, token="0")
        result = server.wait()
        self.assertEqual(result.code, 1, result)
        self.assertEqual(result.stderr, "morexWIN version does not match that of morex3D, "
                         "check your PATH and MOREX_PATH\n", result)

    def test_commands_arriving_together_are_all_served(self):
        server = self.start()
        server.ready()
        for _ in range(30):
            server.send(61, angle=10.0, axis="x")
            server.send(58)
            server.send(25, kind=0)
        server.send(21)
        server.send(65, digits=0, query=1)
        frames = server.receive_until(36)
        self.assertEqual([m["type"] for m in frames], [32, 36])
        server.send(57)
        self.assertEqual(server.wait().code, 0)

    def test_every_icon_has_its_own_id(self):
        server = self.start()
        server.ready()
        server.send(29, name="first", image="a", words=[1, 2, 3, 4])
        server.send(29, name="second", image="b", words=[1, 2, 3, 4])
        frames = server.acknowledged()
        made = [(m["name"], m["icon_id"]) for m in frames if m["type"] == 13]
        self.assertEqual([name for name, _ in made], ["first", "second"])
        self.assertNotEqual(made[0][1], made[1][1])
        # Both icons are reached by their ids.
        for _, icon in made:
            server.send(30, point=[1.0, 2.0, 3.0], icon_id=icon)
            server.send(28, point=[1.0, 2.0, 3.0], icon_id=icon)
        texts = [m["text"] for m in server.acknowledged() if m["type"] == 17]
        self.assertFalse([t for t in texts if "Unable to find icon" in t], texts)

    def test_a_map_that_cannot_be_read_is_refused_and_the_server_goes_on(self):
        server = self.start()
        server.ready()
        folder = os.path.join(self.scratch.path, "maps")
        os.makedirs(folder)
        server.send(22, kind=3, path=folder, file_id=9)
        frames = server.acknowledged()
        answers = [f for f in frames if f["type"] == 11]
        self.assertEqual([(f["file_id"], f["loaded"]) for f in answers], [(9, 0)])
        self.assertNotEqual(answers[0]["reason"], "", "the refusal has its reason")
        server.send(57)
        self.assertEqual(server.wait().code, 0)

    def test_printed_pages_go_into_the_variants_output_folder(self):
        copy = os.path.join(self.scratch.path, "zel", "bin", "zelWIN")
        os.makedirs(os.path.dirname(copy))
        shutil.copy2(QUORWIN, copy)
        zel_output = os.path.join(self.scratch.path, "zel_out")
        os.makedirs(zel_output)
        server = self.start(program=copy, env={"ZEL_OUTPUT_PATH": zel_output})
        server.ready()
        server.send(7, kind=1, x=0, y=0, width=120, height=90, parent=0)
        server.send(54)
        printer = server.receive_until(28)[-1]
        self.assertEqual(printer["port_name"], zel_output[:43])
        server.send(56, first=1, second=0)
        frames = [m for m in server.receive_until(29) if m["type"] in (29, 30)]
        self.assertEqual([m["type"] for m in frames], [29], frames)
        self.assertTrue(os.path.exists(os.path.join(zel_output, "print-001.pdf")))

    def test_files_a_user_keeps_stay_whole_in_full_and_read_only_folders(self):
        """A save, a transform, a GIF and a printed page into a folder that is full or read-only:
        the older files stay as they were, nothing partial is left, and the front end hears why
        in a message line and a pop-up, the dump's and the print's before their end (29)."""
        if run_where_it_may_mount(self):
            return
        for case in ("full", "read-only"):
            with self.subTest(case):
                folder = SmallFolder(os.path.join(self.scratch.path, case))
                try:
                    if not folder.mounted:
                        self.skipTest("a small file system cannot be mounted here")
                    self.check_kept_files(folder, case)
                finally:
                    if self.server is not None:
                        self.server.close()
                        self.server = None
                    folder.remove()

    def check_kept_files(self, folder, case):
        server = self.start(env={"QUOR_OUTPUT_PATH": folder.path})
        server.ready()
        server.send(7, kind=1, x=0, y=0, width=160, height=120, parent=0)
        server.acknowledged()
        scene = os.path.join(folder.path, "scene.cfg")
        view = os.path.join(folder.path, "view.tfm")
        picture = os.path.join(folder.path, "QuorDump.gif")
        server.send(24, kind=0, path=scene, file_id=0)
        server.send(24, kind=7, path=view, file_id=0)
        server.acknowledged()
        server.send(55, kind=1, file_name=picture)
        server.receive_until(29)
        # The end of printing is acknowledged (32).
        server.send(53)
        server.receive_until(32)
        server.send(54)
        server.receive_until(28)
        # A printed page is named in a message line before the print's end.
        server.send(56, first=1, second=0)
        frames = [m for m in server.receive_until(29) if m["type"] in (17, 29, 30)]
        page = os.path.join(folder.path, "print-001.pdf")
        self.assertEqual(frames, [{"type": 17, "text": "Printed page written to %s\n" % page},
                                  {"type": 29, "window_handle": frames[-1]["window_handle"]}])
        server.send(53)
        server.receive_until(32)
        older = {}
        for name in ("scene.cfg", "view.tfm", "QuorDump.gif", "print-001.pdf"):
            with open(os.path.join(folder.path, name), "rb") as kept:
                older[name] = kept.read()
            self.assertTrue(older[name], name)

        if case == "full":
            folder.fill()
            reason = "No space left on device"
        else:
            folder.make_read_only()
            reason = "Read-only file system"
        told = "Unable to write configuration file. Reason: '%s'\n" % reason
        server.send(24, kind=0, path=scene, file_id=0)
        frames = [m for m in server.acknowledged() if m["type"] in (17, 30)]
        self.assertEqual([(m["type"], m["text"]) for m in frames], [(17, told), (30, told)])
        server.send(24, kind=7, path=view, file_id=0)
        frames = [m for m in server.acknowledged() if m["type"] in (17, 30)]
        opening = "Uable to open" if case == "read-only" else "Unable to write"
        self.assertEqual([(m["type"], m["text"]) for m in frames],
                         [(17, "quorWIN: %s transform file %s - %s\n" % (opening, view, reason)),
                          (30, "Unable to write transform file '%s'." % view)])
        server.send(55, kind=1, file_name=picture)
        frames = [m for m in server.receive_until(29) if m["type"] in (17, 29, 30)]
        failed = "Unable to write GIF file %s: %s" % (picture, reason)
        self.assertEqual([(m["type"], m.get("text")) for m in frames],
                         [(17, failed + "\n"), (30, failed), (29, None)])
        server.send(53)
        server.receive_until(32)
        server.send(56, first=1, second=0)
        frames = [m for m in server.receive_until(29) if m["type"] in (17, 29, 30)]
        failed = "Unable to write print file %s: %s" % (
            os.path.join(folder.path, "print-002.pdf"), reason)
        self.assertEqual([(m["type"], m.get("text")) for m in frames],
                         [(17, failed + "\n"), (30, failed), (29, None)])
        server.send(57)
        self.assertEqual(server.wait().code, 0)

        for name, data in older.items():
            with open(os.path.join(folder.path, name), "rb") as kept:
                self.assertEqual(kept.read(), data, "%s was changed" % name)
        self.assertEqual(sorted(set(os.listdir(folder.path)) - {"filler"}), sorted(older))

    def test_saves_honour_the_users_protections(self):
        """As a user who is not root: a configuration and a GIF the user made read-only are
        refused and kept, and the front end hears why; a writable file in a folder the user may
        not write into, and a file with a second hard link, are written in place, one file."""
        if run_as_unprivileged_user(self, [QUORWIN]):
            return
        self.assertNotEqual(os.geteuid(), 0)
        kinds = {"read-only": "ro", "shared folder": "shared", "two links": "linked"}
        for folder in kinds.values():
            os.makedirs(os.path.join(self.scratch.path, folder))
        older_gif = os.path.join(self.scratch.path, "older.gif")
        Image.new("P", (8, 8)).save(older_gif)
        with open(older_gif, "rb") as picture:
            older = {"scene.cfg": b"an older configuration", "QuorDump.gif": picture.read()}
        for folder in kinds.values():
            for name, data in older.items():
                with open(os.path.join(self.scratch.path, folder, name), "wb") as out:
                    out.write(data)
        ro, shared, linked = (os.path.join(self.scratch.path, f) for f in kinds.values())
        for name in older:
            os.chmod(os.path.join(ro, name), 0o444)
            os.link(os.path.join(linked, name), os.path.join(linked, "copy-" + name))
        os.chmod(shared, 0o555)
        try:
            self.check_protections(ro, shared, linked, older)
        finally:
            os.chmod(shared, 0o755)

    def check_protections(self, ro, shared, linked, older):
        server = self.start()
        server.ready()
        server.send(7, kind=1, x=0, y=0, width=160, height=120, parent=0)
        server.acknowledged()
        told = {}
        for folder in (ro, shared, linked):
            scene = os.path.join(folder, "scene.cfg")
            picture = os.path.join(folder, "QuorDump.gif")
            server.send(24, kind=0, path=scene, file_id=0)
            told[scene] = [(m["type"], m["text"]) for m in server.acknowledged()
                           if m["type"] in (17, 30)]
            server.send(55, kind=1, file_name=picture)
            told[picture] = [(m["type"], m.get("text")) for m in server.receive_until(29)
                             if m["type"] in (17, 30)]
            server.send(53)
            server.receive_until(32)
        server.send(57)
        self.assertEqual(server.wait().code, 0)

        # Refused, kept as they were, and the user told why in a message line and a pop-up.
        scene, picture = os.path.join(ro, "scene.cfg"), os.path.join(ro, "QuorDump.gif")
        failed = "Unable to write configuration file. Reason: 'File is read-only'\n"
        self.assertEqual(told[scene], [(17, failed), (30, failed)])
        failed = "Unable to write GIF file %s: File is read-only" % picture
        self.assertEqual(told[picture], [(17, failed + "\n"), (30, failed)])
        for name, data in older.items():
            with open(os.path.join(ro, name), "rb") as kept:
                self.assertEqual(kept.read(), data, name)
            self.assertEqual(os.stat(os.path.join(ro, name)).st_mode & 0o777, 0o444)
        self.assertEqual(sorted(os.listdir(ro)), sorted(older))

        # Written in place: the new picture and configuration under every name, one file each.
        for folder, names in ((shared, sorted(older)),
                              (linked, sorted(list(older) + ["copy-" + n for n in older]))):
            with self.subTest(folder=os.path.basename(folder)):
                for key in (os.path.join(folder, "scene.cfg"),
                            os.path.join(folder, "QuorDump.gif")):
                    self.assertEqual(told[key], [], key)
                self.assertEqual(sorted(os.listdir(folder)), names)
                for prefix in ("", "copy-") if folder == linked else ("",):
                    picture = os.path.join(folder, prefix + "QuorDump.gif")
                    # The server's picture (at the dump's size), not the older 8 x 8 one.
                    with Image.open(picture) as gif:
                        size = gif.size
                    self.assertGreater(size, (8, 8))
                    identify = subprocess.run(["identify", "-format", "%m %wx%h", picture],
                                              capture_output=True, text=True)
                    self.assertEqual(identify.stdout, "GIF %dx%d" % size, identify.stderr)
                    with open(os.path.join(folder, prefix + "scene.cfg"), "rb") as scene:
                        self.assertTrue(scene.read().startswith(b"{Quor_Config}"))
        for name in older:
            self.assertTrue(os.path.samefile(os.path.join(linked, name),
                                             os.path.join(linked, "copy-" + name)))
        # Nothing is left where the content was gathered.
        self.assertEqual([n for n in os.listdir(tempfile.gettempdir()) if n.endswith(".saving")],
                         [])

    def window_geometry(self, handle):
        info = subprocess.run(["xwininfo", "-id", str(handle)], capture_output=True, text=True,
                              timeout=30)
        self.assertEqual(info.returncode, 0, info.stderr)
        values = {}
        for line in info.stdout.splitlines():
            name, _, value = line.strip().partition(":")
            values[name] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def test_the_window_is_where_asked_and_every_resize_draws_at_the_new_size(self):
        from PIL import Image
        server = self.start()
        server.ready()
        server.send(7, kind=1, x=100, y=150, width=320, height=240, parent=0)
        frames = server.acknowledged()
        handle = [m["window_handle"] for m in frames if m["type"] == 45][0]
        self.assertEqual(self.window_geometry(handle), (100, 150, 320, 240))
        for n, (width, height) in enumerate([(500, 400), (640, 480), (300, 200), (800, 600),
                                             (332, 222), (700, 500)]):
            subprocess.run(["xdotool", "windowsize", str(handle), str(width), str(height)],
                           check=True, timeout=30)
            # The window and its picture take the new size.
            for _ in range(50):
                if self.window_geometry(handle)[2:] == (width, height):
                    break
                time.sleep(0.1)
            server.acknowledged()
            # A copy of the window has its size; a picture drawn for a file
            # (kind 1) twice its size.
            for kind, scale in ((0, 1), (1, 2)):
                name = os.path.join(self.scratch.path, "size%d-%d.gif" % (n, kind))
                server.send(55, kind=kind, file_name=name)
                server.receive_until(29)
                with Image.open(name) as picture:
                    self.assertEqual(picture.size, (scale * width, scale * height), (n, kind))
        server.send(57)
        self.assertEqual(server.wait().code, 0)

    def test_a_memory_limit_too_small_for_the_windows_picture_holds_it_and_is_told_once(self):
        server = self.start()
        server.ready()
        server.send(7, kind=1, x=100, y=150, width=923, height=807, parent=0)
        server.acknowledged()

        popups = []

        def picture_size(name):
            path = os.path.join(self.scratch.path, name)
            server.send(55, kind=0, file_name=path)
            popups.extend(m["text"] for m in server.receive_until(29) if m["type"] == 30)
            with Image.open(path) as picture:
                return picture.size
        # 8 MiB hold a picture of the window's shape of 692 x 605 pixels (20 bytes a pixel), 6 MiB
        # one of 599 x 524; without a limit of the user's the window's own size is drawn.
        told = "quorWIN: The graphics window of 923 x 807 pixels is larger than a picture the " \
            "server can draw (at most 16384 pixels a side and 8 MiB, the memory limit): its " \
            "picture is drawn at 692 x 605 in the window's top left corner."
        for n, (limit, size) in enumerate([(8 << 20, (692, 605)), (6 << 20, (599, 524)),
                                           (0, (923, 807))]):
            server.send(52, memory_maximum=limit, debug_flags=0)
            popups.extend(m["text"] for m in server.acknowledged() if m["type"] == 30)
            # Told as the limit is given, not only at the next picture.
            self.assertEqual(popups, [told], limit)
            self.assertEqual(picture_size("limited%d.gif" % n), size, limit)
        self.assertEqual(popups, [told])
        server.send(57)
        self.assertEqual(server.wait().code, 0)

    def test_a_server_whose_front_end_has_ended_ends_too(self):
        front_end = subprocess.Popen(["sleep", "300"])
        try:
            server = self.start(front_end_pid=front_end.pid)
            server.ready()
            # With its graphics window open: the way out closes it.
            server.send(7, kind=1, x=0, y=0, width=320, height=240, parent=0)
            server.acknowledged()
            front_end.kill()
            front_end.wait()
            result = server.wait(timeout=30)
        finally:
            if front_end.poll() is None:
                front_end.kill()
                front_end.wait()
        self.assertEqual(result.code, 13, result)
        self.assertIn("the front end has ended", result.log)
        # The block is free again: only the front end's own end holds it.
        server.link.close()
        again = quor_frames.Link.open_front_end()
        again.close()

    def test_the_log_holds_every_run_each_with_its_start_and_end(self):
        ended = subprocess.Popen(["true"])
        ended.wait()
        # Runs in one folder that end in each way a linked run ends: the front end's quit, a
        # front end of another build, and a front end that has ended.
        cases = [("quit", {}, 0), ("another build", {"token": "12345"}, 1),
                 ("no front end", {"front_end_pid": ended.pid}, 13)]
        for name, words, code in cases:
            server = self.start(**words)
            if name == "quit":
                server.ready()
                server.send(7, kind=1, x=0, y=0, width=320, height=240, parent=0)
                server.acknowledged()
                server.send(57)
            self.assertEqual(server.wait().code, code, name)
            server.close()
            self.server = None
        log = self.scratch.read("quorWIN.log")
        runs = runs_of_log(log)
        self.assertIsNotNone(runs, log)
        self.assertEqual(len(runs), len(cases), runs)
        for records in runs:
            self.assertTrue(records[0].endswith("quorWIN Started QuorPath " + self.scratch.path),
                            runs)
        self.assertIn("Created Window 320, 240", "\n".join(runs[0]))
        self.assertIn("quorWIN: no front end is linked; quorWIN ends", "\n".join(runs[2]))
        self.assertFalse(os.path.exists(self.scratch.file("DEBUG.OUT")))

    def test_a_server_on_names_left_by_an_ended_front_end_ends(self):
        suffix = quor_frames.run_name_part("_qwleft%d" % os.getpid())
        env = dict(os.environ, QUOR_LINK_SUFFIX=suffix, PYTHONPATH=os.pathsep.join(sys.path))
        # A front end that makes the block and the event and ends without
        # removing them.
        front_end = subprocess.Popen(
            [sys.executable, "-c",
             "import os, quor_frames; quor_frames.Link.open_front_end(); os._exit(0)"], env=env)
        self.assertEqual(front_end.wait(), 0)
        os.environ["QUOR_LINK_SUFFIX"] = suffix
        try:
            words = [TOKEN, "0", str(front_end.pid), "-1", str(int(time.time())), "-1", "0", "77",
                     self.scratch.path]
            result = run(["-guimode"] + words, self.scratch,
                         env=server_env(QUOR_LINK_SUFFIX=suffix))
            self.assertEqual(result.code, 13, result)
            self.assertIn("no front end is linked", result.log)
        finally:
            for path in (quor_frames.block_path(), quor_frames.event_path()):
                if os.path.exists(path):
                    os.unlink(path)
            os.environ.pop("QUOR_LINK_SUFFIX", None)


if __name__ == "__main__":
    unittest.main()
