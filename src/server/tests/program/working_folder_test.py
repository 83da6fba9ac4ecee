"""The sample's scene drawn by the real quorWIN, stand-alone, from a folder that holds another
run's files of the same names as the sample's (its data files, its max/min files, its map, with
other bytes): the picture is the one drawn from a clean folder, and no file of the working folder
is looked at. The scene names its files by their full paths, or relative to its own folder; a map
list names its maps relative to its own folder.

The programs' paths come from the environment (TOLIX_SAMPLE, QUOR_SAMPLE_SCENE), set by the test
registration."""

import os
import re
import subprocess
import unittest

from PIL import Image

from config_records import block, text
from server_process import QUORWIN, RUN_TIMEOUT, Scratch, server_env
from scene_format import block_kinds, tags

TOLIX_SAMPLE = os.environ.get("TOLIX_SAMPLE", "")
QUOR_SAMPLE_SCENE = os.environ.get("QUOR_SAMPLE_SCENE", "")
BUILD_ROOT = os.path.dirname(os.path.dirname(QUORWIN))


def pixels(path):
    with Image.open(path) as image:
        image.load()
        return image.size, list(image.convert("RGB").getdata())


class AnotherRunsFolder(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        cls.sample = cls.scratch.file("sample")
        os.mkdir(cls.sample)
        done = subprocess.run([TOLIX_SAMPLE, os.path.join(cls.sample, "Sample")],
                              capture_output=True, text=True, timeout=120)
        assert done.returncode == 0, done.stdout + done.stderr
        cls.header = next(os.path.join(cls.sample, name) for name in os.listdir(cls.sample)
                          if name.lower().endswith(".tlx"))

    @classmethod
    def tearDownClass(cls):
        cls.scratch.remove()

    def make_scene(self, scene, relative):
        """The sample's scene and map, naming the data file and the map by their full paths or
        relative to the scene's folder."""
        if relative:
            args = [os.path.basename(self.header), scene]
        else:
            args = [self.header, os.path.join(self.sample, scene)]
        done = subprocess.run([QUOR_SAMPLE_SCENE] + args, cwd=self.sample, capture_output=True,
                              text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return os.path.join(self.sample, scene)

    def make_folder(self, name, decoys):
        """A working folder, empty or with a file of other bytes for each of the sample's."""
        folder = self.scratch.file(name)
        os.makedirs(folder, exist_ok=True)
        if decoys:
            for file in os.listdir(self.sample):
                if not file.endswith(".cfg"):
                    with open(os.path.join(folder, file), "wb") as out:
                        out.write(b"another run's %s\n" % file.encode())
        return folder

    def draw(self, scene, folder, trace):
        """The scene's first frame drawn in the folder; the picture and the names looked at."""
        with open(os.path.join(folder, "one.ctl"), "w") as out:
            out.write("Dump gif frame.gif\nExit\n")
        command = [QUORWIN, "-config", scene, "-control", "one.ctl", "-winsize", "320x240"]
        env = server_env(QUOR_PATH=BUILD_ROOT, QUOR_OUTPUT_PATH=folder)
        if trace:
            # The leak check cannot work under a tracer.
            env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
            command = ["strace", "-f", "-qq", "-e", "trace=%file", "-o", "trace.txt"] + command
        done = subprocess.run(command, cwd=folder, env=env, capture_output=True, text=True,
                              encoding="latin-1", timeout=RUN_TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertNotIn("left out", done.stderr)
        looked = []
        if trace:
            with open(os.path.join(folder, "trace.txt"), encoding="latin-1") as lines:
                looked = [name for line in lines for name in re.findall(r'"([^"]*)"', line)]
        return pixels(os.path.join(folder, "frame.gif")), looked

    def test_the_picture_is_the_clean_folders_and_no_file_of_the_working_folder_is_read(self):
        scenes = {relative: self.make_scene("relative.cfg" if relative else "scene.cfg", relative)
                  for relative in (False, True)}
        work = self.make_folder("other-run", decoys=True)
        decoys = set(os.listdir(work))
        self.assertTrue({"Sample.TLX", "Anomaly.1.1", "Anomaly.1.MXM", "Coast.map"} <= decoys,
                        decoys)
        for relative, scene in scenes.items():
            with self.subTest(relative=relative):
                clean, _ = self.draw(scene, self.make_folder("clean", decoys=False), False)
                decoyed, looked = self.draw(scene, work, True)
                self.assertEqual(decoyed, clean)
                read = [name for name in looked
                        if name in decoys or name.startswith("./") and name[2:] in decoys
                        or os.path.dirname(name) == work and os.path.basename(name) in decoys]
                self.assertEqual(read, [])

    def test_a_map_list_reads_the_maps_of_its_own_folder(self):
        self.make_scene("scene.cfg", relative=False)
        with open(os.path.join(self.sample, "maps.lst"), "w") as out:
            out.write("maplist\nCoast.map\n")
        scene = os.path.join(self.sample, "maps.cfg")
        with open(scene, "wb") as out:
            out.write(b"{Quor_Config}".ljust(32, b"\0") + b"{1.1}".ljust(10, b"\0"))
            out.write(block(block_kinds.kDataFileBlock, 3, 1,
                            [text(tags.data_file.Path, os.path.join(self.sample, "maps.lst"))]))
        work = self.make_folder("other-maps", decoys=True)
        clean, _ = self.draw(scene, self.make_folder("clean-maps", decoys=False), False)
        decoyed, looked = self.draw(scene, work, True)
        # The map's lines are drawn, and alike.
        self.assertGreater(len(set(clean[1])), 1)
        self.assertEqual(decoyed, clean)
        self.assertNotIn("Coast.map", looked)
        self.assertNotIn(os.path.join(work, "Coast.map"), looked)
