"""The sample data set loaded into the real quorWIN: by the fake front end's
load command over the link, and stand-alone from a configuration file whose
data-set block also asks the real calculator for a derived variable.

The sample maker's path comes from the environment (TOLIX_SAMPLE), set by the
test registration."""

import glob
import os
import re
import shutil
import socket
import struct
import subprocess
import unittest

import netCDF4
import numpy
from PIL import Image

from config_records import block, record
from other_user import run_as_unprivileged_user
from server_process import QUORWIN, LinkedServer, Scratch, run, server_env
from scene_format import block_kinds, tags

TOLIX_SAMPLE = os.environ.get("TOLIX_SAMPLE", "")
QUOR_SAMPLE_SCENE = os.environ.get("QUOR_SAMPLE_SCENE", "")
BUILD_ROOT = os.path.dirname(os.path.dirname(QUORWIN))
FRAMES = 12


def make_sample(scratch):
    """Writes the sample data set into the scratch folder; the header's path."""
    done = subprocess.run([TOLIX_SAMPLE, scratch.file("Sample")], capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    headers = glob.glob(os.path.join(scratch.path, "Sample*.[Tt][Ll][Xx]"))
    assert len(headers) == 1, os.listdir(scratch.path)
    return headers[0]


def configuration(data_file, definition=None):
    """A configuration file of one data-file block naming the data file; with a
    definition, a block of the sample's data set asks for it."""
    records = [record(tags.data_file.Path, 5, data_file.encode() + b"\0")]
    if definition is not None:
        records.append(block(block_kinds.kDataSetDerivedBlock, 1, 2, [
            record(tags.data_set.Name, 5, b"Anomaly\0"), record(tags.data_set.Kind, 2, struct.pack(">i", 1)),
            record(tags.data_set.Id, 2, struct.pack(">i", 99)), record(tags.data_set.DerivedScalar, 5, definition.encode() + b"\0")]))
    header = b"{Quor_Config}".ljust(32, b"\0") + b"{1.1}".ljust(10, b"\0")
    return header + block(block_kinds.kDataFileBlock, 4, 1, records)


class LoadCommand(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.server = None

    def tearDown(self):
        if self.server is not None:
            self.server.close()
        self.scratch.remove()

    def test_the_front_end_loads_the_sample_and_fills_its_data_tree(self):
        header = make_sample(self.scratch)
        self.server = LinkedServer(self.scratch)
        self.server.ready()
        self.server.send(22, kind=4, path=header, file_id=21)
        frames = self.server.acknowledged()
        frames = [f for f in frames if f["type"] != 32]
        types = [f["type"] for f in frames]
        # The status word and the loading text; the class, the global bounds
        # box and the grid's own box, the data set, its scalars and its vector;
        # the load's result last.
        self.assertEqual(types[:6], [46, 17, 7, 2, 2, 9], frames)
        self.assertEqual(frames[0], {"type": 46, "text": "Loading"})
        self.assertIn("Loading Data File %s" % header, frames[1]["text"])
        self.assertEqual(frames[2]["name"], "Atmosphere")
        self.assertEqual(frames[2]["file_id"], 21)
        self.assertEqual([(f["sub_kind"], f["name"], f["data_set_id"]) for f in frames[3:5]],
                         [(1, "Global Bounds", -1), (1, "Anomaly", frames[5]["data_set_id"])])
        data_set = frames[5]
        self.assertEqual(data_set["name"], "Anomaly")
        self.assertEqual(data_set["class_id"], frames[2]["class_id"])
        # 40 x 30 points in one level: a grid of two long axes.
        self.assertEqual(data_set["kind"], 1)
        # The sample's second data set is the three-dimensional plume, its
        # third the coarse wind.
        sets = [f for f in frames if f["type"] == 9]
        self.assertEqual([s["name"] for s in sets], ["Anomaly", "Plume", "Winds"])
        self.assertTrue(all(s["class_id"] == data_set["class_id"] for s in sets))
        plume_scalars = [f["name"] for f in frames
                         if f["type"] == 33 and f["data_set_id"] == sets[1]["data_set_id"]]
        self.assertEqual(plume_scalars[0], "Tracer")
        # The plume's atmosphere, for soundings.
        self.assertEqual(plume_scalars[1:7],
                         ["Pressure", "Temperature", "RH", "Height", "U", "V"])
        scalars = [f for f in frames
                   if f["type"] == 33 and f["data_set_id"] == data_set["data_set_id"]]
        self.assertEqual([s["name"] for s in scalars][:4], ["Temperature", "U", "V", "Wind"])
        self.assertEqual(scalars[0]["units"], "K")
        self.assertEqual(len({s["record_id"] for s in scalars}), len(scalars))
        vectors = [f for f in frames if f["type"] == 44]
        self.assertEqual([v["name"] for v in vectors], ["Wind", "Wind", "Wind"])
        self.assertEqual(vectors[0]["data_set_id"], data_set["data_set_id"])
        self.assertEqual(vectors[1]["data_set_id"], sets[1]["data_set_id"])
        self.assertEqual(vectors[2]["data_set_id"], sets[2]["data_set_id"])
        self.assertGreater(types.index(44), types.index(33))
        self.assertEqual([f for f in frames if f["type"] == 11],
                         [{"type": 11, "file_id": 21, "loaded": 1, "popup_shown": 0, "reason": ""}])
        self.assertGreater(types.index(11), types.index(44))

        # The time line holds the sample's twelve hourly frames, as the data
        # files hold them.
        self.server.send(20)
        span = self.server.receive_until(6)[-1]
        self.assertEqual(span["last"] - span["first"], 3600.0 * (FRAMES - 1))
        self.assertEqual(span["current"], span["first"])

        self.server.send(57)
        result = self.server.wait()
        self.assertEqual(result.code, 0, result)


    def loaded_objects(self, path):
        """Loads a configuration into a new server; the back-messages of the load."""
        self.server = LinkedServer(self.scratch)
        self.server.ready()
        self.server.send(22, kind=0, path=path, file_id=31)
        frames = self.server.acknowledged()
        # The data file the configuration names is loaded, and nothing fails.
        self.assertIn(1, [f["loaded"] for f in frames if f["type"] == 11])
        self.assertEqual([f["text"] for f in frames if f["type"] == 30], [])
        return frames

    def test_the_sample_scenes_objects_keep_their_names_through_a_save_and_a_load(self):
        header = make_sample(self.scratch)
        scene = self.scratch.file("scene.cfg")
        done = subprocess.run([QUOR_SAMPLE_SCENE, header, scene], capture_output=True,
                              text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

        def objects(frames):
            return [(f["object_class"], f["name"]) for f in frames if f["type"] == 19]

        # The ground temperature is a slice of its own, named for the reader
        # (its colour bar takes its title from the name), beside the slices
        # that loading the flat data sets makes by itself.
        frames = self.loaded_objects(scene)
        shown = objects(frames)
        self.assertIn((4, "Ground temperature"), shown)
        self.assertIn((0, "Plume surface"), shown)
        ground = [f["object_id"] for f in frames
                  if f["type"] == 19 and f["name"] == "Ground temperature"][0]
        switched_on = {(f["object_id"], f["operator_kind"]) for f in frames
                       if f["type"] == 26 and f["shown"] == 1}
        self.assertIn((ground, 1), switched_on)  # coloured field
        self.assertIn((ground, 2), switched_on)  # contours
        saved = self.scratch.file("saved.cfg")
        self.server.send(24, kind=0, path=saved, file_id=0)
        self.assertNotIn(30, [f["type"] for f in self.server.acknowledged()])
        self.server.send(57)
        self.assertEqual(self.server.wait().code, 0)
        self.server.close()

        # Loaded again, the saved scene has the same objects under the same
        # names, and the ground temperature its field and contours.
        frames = self.loaded_objects(saved)
        self.assertEqual(objects(frames), shown)
        ground = [f["object_id"] for f in frames
                  if f["type"] == 19 and f["name"] == "Ground temperature"][0]
        switched_on = {(f["object_id"], f["operator_kind"]) for f in frames
                       if f["type"] == 26 and f["shown"] == 1}
        self.assertIn((ground, 1), switched_on)
        self.assertIn((ground, 2), switched_on)
        self.server.send(57)
        self.assertEqual(self.server.wait().code, 0)


class StandAloneConfiguration(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()

    def tearDown(self):
        self.scratch.remove()

    def test_a_configuration_loads_the_sample_and_its_derived_variable(self):
        header = make_sample(self.scratch)
        definition = ("!\n{NAME}=Warmer[\n{UNITS}=\"K\"\n{COMMENT}=\"ten degrees up\"\n"
                      "{NUMRSCALARS}=0\n$Temperature[] + 10#\n@\n")
        with open(self.scratch.file("scene.cfg"), "wb") as out:
            out.write(configuration(header, definition))
        self.scratch.file("run.ctl", "Print loaded\n")
        temporary = self.scratch.file("tmp")
        os.mkdir(temporary)
        result = run(["-config", "scene.cfg", "-control", "run.ctl"], self.scratch,
                     env=server_env(QUOR_PATH=BUILD_ROOT, TMPDIR=temporary))
        self.assertEqual(result.code, 0, result)
        self.assertIn("Loading '%s' Id = 10001" % header, result.log)
        self.assertIn("Loading Data File %s" % header, result.log)
        self.assertNotIn("Error", result.log)
        # The real calculator ran for the data set and its output was merged.
        self.assertIn("derived ExitCode = 1", result.log)
        # Its outputs went with the server.
        self.assertEqual(os.listdir(temporary), [])

    def test_a_run_whose_data_file_is_missing_ends_with_its_cause(self):
        # The configuration names a data file in a folder that has gone, and
        # the data file is not beside the configuration either.
        missing = os.path.join(self.scratch.path, "gone", "Sample.TLX")
        with open(self.scratch.file("scene.cfg"), "wb") as out:
            out.write(configuration(missing))
        self.scratch.file("run.ctl", "Dump gif never.gif\n")
        result = run(["-config", "scene.cfg", "-control", "run.ctl"], self.scratch)
        self.assertEqual(result.code, 4, result)
        self.assertNotIn("No Errors.", result.stderr)
        # The cause, once: the path the configuration gave, and each place it was looked for,
        # with the paths joined by '/'.
        beside = os.path.join(self.scratch.path, "Sample.TLX")
        self.assertIn("Unable to open Datafile: %s is in none of the places looked in:\n"
                      "    %s\n    %s\n" % (missing, missing, beside), result.stderr)
        self.assertEqual(result.stderr.count("Unable to open Datafile"), 1, result)
        self.assertNotIn("\\", result.stderr)
        self.assertFalse(os.path.exists(self.scratch.file("never.gif")))


class DamagedScheme(unittest.TestCase):
    """One data file of the sample's anomaly, after its first, replaced by random bytes: the
    scheme is kept, and only the frames of that file cannot be read."""

    def setUp(self):
        self.scratch = Scratch()
        self.server = None
        self.header = make_sample(self.scratch)
        damaged = self.scratch.file("Anomaly.1.2")
        self.assertTrue(os.path.exists(damaged), os.listdir(self.scratch.path))
        size = os.path.getsize(damaged)
        with open(damaged, "wb") as out:
            out.write(bytes((n * 7919 + 13) % 251 for n in range(size)))

    def tearDown(self):
        if self.server is not None:
            self.server.close()
        self.scratch.remove()

    def test_every_scheme_loads_over_the_link(self):
        self.server = LinkedServer(self.scratch)
        self.server.ready()
        self.server.send(22, kind=4, path=self.header, file_id=21)
        frames = [f for f in self.server.acknowledged() if f["type"] != 32]
        self.assertEqual([f["name"] for f in frames if f["type"] == 9],
                         ["Anomaly", "Plume", "Winds"], frames)
        self.assertEqual([f for f in frames if f["type"] == 11],
                         [{"type": 11, "file_id": 21, "loaded": 1, "popup_shown": 0, "reason": ""}])
        self.assertEqual([f for f in frames if f["type"] in (17, 30) and "left out" in f["text"]],
                         [])
        self.server.send(57)
        result = self.server.wait()
        self.assertEqual(result.code, 0, result)
        self.assertNotIn("left out", result.stderr)

    def test_a_stand_alone_run_loads_every_scheme(self):
        with open(self.scratch.file("scene.cfg"), "wb") as out:
            out.write(configuration(self.header))
        self.scratch.file("run.ctl", "Dump gif frame.gif\n")
        result = run(["-config", "scene.cfg", "-control", "run.ctl"], self.scratch)
        self.assertEqual(result.code, 0, result)
        self.assertTrue(os.path.exists(self.scratch.file("frame.gif")))
        self.assertNotIn("left out", result.stderr + result.log)


def ramp_pixels_in_scene(path):
    """The pixels of the scene (between the texts at the top and the colour bar at the bottom of
    a 640 x 480 picture) in the colours of the colour scale's ramp: the coloured field."""
    with Image.open(path) as image:
        image.load()
        palette = image.getpalette()
        indices = list(image.getdata())
        width = image.size[0]
    count = 0
    for n, index in enumerate(indices):
        colour = palette[3 * index:3 * index + 3]
        if 70 <= n // width < 370 and min(colour) == 25 and max(colour) == 255:
            count += 1
    return count


def record_layout(path, records):
    """Where the records of a closed netCDF file of the classic format begin and how long one is,
    from its variables as the format lays them out: a record holds each record variable's values
    padded to four bytes, a lone record variable's without padding; the file ends with its last
    record."""
    with netCDF4.Dataset(path) as data:
        sizes = [v.dtype.itemsize * int(numpy.prod(v.shape[1:])) for v in data.variables.values()
                 if v.dimensions and data.dimensions[v.dimensions[0]].isunlimited()]
    record = sum((size + 3) // 4 * 4 for size in sizes) if len(sizes) > 1 else sizes[0]
    return os.path.getsize(path) - records * record, record


class SampleSceneTest(unittest.TestCase):
    """The sample and its scene, as quor-sample-data and quor-sample-scene write them, in a scratch
    folder of the test's own."""

    def setUp(self):
        self.scratch = Scratch()
        self.server = None
        self.header = make_sample(self.scratch)
        done = subprocess.run([QUOR_SAMPLE_SCENE, self.header, self.scratch.file("scene.cfg")],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def tearDown(self):
        if self.server is not None:
            self.server.close()
        self.scratch.remove()

    def run_frames(self, frames, config="scene.cfg"):
        """A stand-alone run that draws the frames given (frame-NN.gif), none of which is there
        before it."""
        for picture in glob.glob(self.scratch.file("frame-*.gif")):
            os.remove(picture)
        lines = []
        for f in range(max(frames) + 1):
            if f in frames:
                lines.append("Dump gif frame-%02d.gif" % f)
            lines.append("NextFrame")
        self.scratch.file("run.ctl", "\n".join(lines + [""]))
        return run(["-config", config, "-control", "run.ctl", "-winsize", "640x480"],
                   self.scratch, env=server_env(QUOR_PATH=BUILD_ROOT))

    def linked_scene(self, config=None):
        """A linked server with its window, the scene loaded; the back-messages of the load."""
        self.server = LinkedServer(self.scratch)
        self.server.ready()
        self.server.send(7, kind=1, x=0, y=0, width=640, height=480, parent=0)
        self.server.acknowledged()
        self.server.send(22, kind=0, path=config or self.scratch.file("scene.cfg"), file_id=31)
        return self.server.acknowledged()

    def redraw_frame(self, frame):
        """Steps the linked server to a frame of the anomaly, drawn at once; the back-messages."""
        self.server.send(20)
        span = self.server.receive_until(6)[-1]
        self.server.send(25, kind=6, time=span["first"] + frame * 3600.0)
        return self.server.acknowledged()


class CutDataFile(SampleSceneTest):
    """The sample's second data file of the anomaly (its frames 4 to 7) cut short, as a full disk
    or an interrupted copy leaves it: the frames it still holds whole are drawn, the others are
    told with the file's name and the frame."""

    def setUp(self):
        super().setUp()
        self.cut = self.scratch.file("Anomaly.1.2")
        with open(self.cut, "rb") as whole:
            self.whole = whole.read()

    def test_a_stand_alone_run_draws_what_it_can_and_ends_with_5(self):
        begin, record = record_layout(self.cut, 4)
        # Where the file ends, and the first of its frames (4 to 7) that it does not hold whole.
        cases = [("inside the first record", begin + record // 2, 4),
                 ("between two records", begin + 2 * record, 6),
                 ("inside the last record", len(self.whole) - 1, 7)]
        for where, length, refused in cases:
            with self.subTest(where):
                with open(self.cut, "wb") as out:
                    out.write(self.whole[:length])
                # The frame before the first refused one, where the file holds it, the refused
                # one, and frame 8 of the next file.
                drawn = [f for f in (refused - 1, refused, 8) if f >= 4]
                lines = []
                for f in range(9):
                    if f in drawn:
                        lines.append("Dump gif frame-%02d.gif" % f)
                    lines.append("NextFrame")
                self.scratch.file("run.ctl", "\n".join(lines + [""]))
                result = run(["-config", "scene.cfg", "-control", "run.ctl", "-winsize",
                              "640x480"], self.scratch, env=server_env(QUOR_PATH=BUILD_ROOT))
                self.assertEqual(result.code, 5, result)
                # Each operator of the ground temperature that could not draw the refused frame
                # is told once, with the file and the frame.
                for operator in ("Colored Fields", "Plot Contours"):
                    self.assertEqual(result.stderr.count(
                        "Unable to do '%s' for object 'Ground temperature'" % operator), 1,
                        result)
                self.assertEqual(result.stderr.count(
                    "Anomaly.1.2 is cut short: frame %d lies past its end" % refused), 2, result)
                # The frame the file holds whole and frame 8 of the next file are drawn with the
                # coloured field (the operators stay on), the refused frame without it.
                for f in drawn:
                    field = ramp_pixels_in_scene(self.scratch.file("frame-%02d.gif" % f))
                    if f == refused:
                        self.assertLess(field, 20, f)
                    else:
                        self.assertGreater(field, 600, f)

    def test_the_front_end_is_told_in_a_pop_up(self):
        os.truncate(self.cut, len(self.whole) // 2)
        self.server = LinkedServer(self.scratch)
        self.server.ready()
        self.server.send(7, kind=1, x=0, y=0, width=640, height=480, parent=0)
        self.server.acknowledged()
        self.server.send(22, kind=0, path=self.scratch.file("scene.cfg"), file_id=31)
        loaded = self.server.acknowledged()
        self.assertEqual([f["text"] for f in loaded if f["type"] == 30], [])
        # To frame 6, drawn at once.
        self.server.send(20)
        span = self.server.receive_until(6)[-1]
        self.server.send(25, kind=6, time=span["first"] + 6 * 3600.0)
        frames = self.server.acknowledged()
        popups = [f["text"] for f in frames if f["type"] == 30]
        told = [t for t in popups if "Anomaly.1.2 is cut short: frame 6 lies past its end" in t]
        self.assertTrue(told, popups)
        self.server.send(57)
        self.assertEqual(self.server.wait().code, 0)


class SampleMadeOnce(unittest.TestCase):
    """The sample and its scene, made once for the test class in a scratch folder of its own; each
    test starts from the files as they were written, whatever the test before spoiled."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        try:
            cls.header = make_sample(cls.scratch)
            done = subprocess.run([QUOR_SAMPLE_SCENE, cls.header, cls.scratch.file("scene.cfg")],
                                  capture_output=True, text=True, timeout=60)
            assert done.returncode == 0, done.stdout + done.stderr
            cls.written = {}
            for name in os.listdir(cls.scratch.path):
                with open(cls.scratch.file(name), "rb") as whole:
                    cls.written[name] = whole.read()
        except BaseException:
            cls.scratch.remove()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.scratch.remove()

    def setUp(self):
        self.put_back()

    def put_back(self):
        """The sample's files as they were written, and nothing else beside them."""
        for name in os.listdir(self.scratch.path):
            if name not in self.written:
                os.remove(self.scratch.file(name))
        for name, data in self.written.items():
            with open(self.scratch.file(name), "wb") as out:
                out.write(data)

    run_frames = SampleSceneTest.run_frames


class CutFirstDataFile(SampleMadeOnce):
    """The anomaly's first data file (its frames 0 to 3) cut where its frame records begin, its
    locations whole: only the frames it cannot give are refused, each told once by each operator
    that draws it, with its own number; the outlines and the bounds box, drawn from the
    locations, and every frame of the anomaly's whole files (4 to 11) are drawn."""

    def test_only_the_frames_of_the_cut_file_are_refused(self):
        first = self.scratch.file("Anomaly.1.1")
        begin, _ = record_layout(first, 4)
        os.truncate(first, begin)
        result = self.run_frames(list(range(FRAMES)))
        self.assertEqual(result.code, 5, result)
        # Each reason with the operator it is told under.
        told = []
        operator = None
        for line in result.stderr.splitlines():
            heading = re.match(r"Unable to (?:do '(.*)' for object|draw) ", line)
            if heading:
                operator = heading.group(1) or line
            reason = re.search(r"Anomaly\.1\.1 is cut short: (.*)", line)
            if reason:
                told.append((operator, reason.group(1)))
        self.assertEqual(sorted(told), sorted(
            (operator, "frame %d lies past its end" % f)
            for operator in ("Colored Fields", "Plot Contours") for f in range(4)), result)
        for f in range(FRAMES):
            field = ramp_pixels_in_scene(self.scratch.file("frame-%02d.gif" % f))
            if f < 4:
                self.assertLess(field, 20, f)
            else:
                self.assertGreater(field, 600, f)


class DataFileInPlace(unittest.TestCase):
    """A data file or a max/min file of the sample replaced by a FIFO that nobody writes to: the
    server leaves the scheme out with the reason and draws the others, without waiting on it."""

    def setUp(self):
        self.scratch = Scratch()
        self.header = make_sample(self.scratch)

    def tearDown(self):
        self.scratch.remove()

    def test_a_fifo_leaves_its_scheme_out(self):
        with open(self.scratch.file("scene.cfg"), "wb") as out:
            out.write(configuration(self.header))
        self.scratch.file("run.ctl", "Dump gif frame.gif\n")
        for scheme, name in (("Plume", "Plume.2.1"), ("Anomaly", "Anomaly.1.MXM")):
            with self.subTest(name):
                place = self.scratch.file(name)
                kept = place + ".kept"
                os.rename(place, kept)
                os.mkfifo(place)
                result = run(["-config", "scene.cfg", "-control", "run.ctl"], self.scratch)
                os.remove(place)
                os.rename(kept, place)
                self.assertEqual(result.code, 0, result)
                self.assertEqual(result.stderr.count("left out"), 1, result)
                self.assertIn("Scheme '%s' of %s is left out:\n  " % (scheme, self.header),
                              result.stderr)
                self.assertIn("%s is a FIFO, not a data file" % name, result.stderr)
                self.assertTrue(os.path.exists(self.scratch.file("frame.gif")))


def fixed_data_range(path):
    """Where the values of a closed classic netCDF file's variables without the record dimension
    lie: from the end of its header to where its records begin."""
    begin, record = record_layout(path, 4)
    with netCDF4.Dataset(path) as data:
        fixed = sum(v.dtype.itemsize * int(numpy.prod(v.shape)) for v in data.variables.values()
                    if not (v.dimensions and data.dimensions[v.dimensions[0]].isunlimited()))
    return begin - fixed, begin


class CutInsideLocations(SampleSceneTest):
    """The anomaly's first data file cut inside its locations (or its first record): no frame of
    the anomaly in it can be drawn, the rest of the scene is, and the user is told which file and
    why. Locations cut short leave the slice's outline and the bounds box undrawn too; whole, they
    are drawn."""

    def test_a_stand_alone_run_tells_the_file_and_ends_with_5(self):
        cut = self.scratch.file("Anomaly.1.1")
        with open(cut, "rb") as whole:
            data = whole.read()
        start, begin = fixed_data_range(cut)
        for length in (start + 100, (start + begin) // 2, begin + 1000):
            with self.subTest(length=length):
                with open(cut, "wb") as out:
                    out.write(data[:length])
                result = self.run_frames([0, 1])
                self.assertEqual(result.code, 5, result)
                self.assertNotIn("terminate", result.stderr)
                # The slice's outline and the data set's bounds box, each told once where the
                # locations are cut, and the operators that could not draw, each time; with the
                # file and why.
                for part in ("the outline of object 'Ground temperature'",
                             "the bounds box of data set 'Anomaly'"):
                    self.assertEqual(result.stderr.count("Unable to draw %s\n" % part),
                                     1 if length < begin else 0, result)
                self.assertIn("Anomaly.1.1 is cut short", result.stderr)
                # The pictures are drawn, without the coloured field.
                for f in (0, 1):
                    picture = self.scratch.file("frame-%02d.gif" % f)
                    self.assertTrue(os.path.exists(picture), f)
                    self.assertLess(ramp_pixels_in_scene(picture), 20, f)

    def test_the_linked_server_tells_it_in_a_pop_up_once_and_goes_on(self):
        os.truncate(self.scratch.file("Anomaly.1.1"),
                    sum(fixed_data_range(self.scratch.file("Anomaly.1.1"))) // 2)
        self.linked_scene()
        popups = [f["text"] for f in self.redraw_frame(1) if f["type"] == 30]
        told = [t for t in popups if t.startswith("Unable to draw the outline of object "
                                                  "'Ground temperature'")]
        self.assertEqual(len(told), 1, popups)
        self.assertIn("Anomaly.1.1 is cut short", told[0])
        # Drawn again, nothing is told again; the server goes on and quits when asked.
        popups = [f["text"] for f in self.redraw_frame(2) if f["type"] == 30]
        self.assertEqual([t for t in popups if "Unable to draw" in t], [], popups)
        self.server.send(57)
        self.assertEqual(self.server.wait().code, 0)


class LaterDataFileUnreadable(SampleSceneTest):
    """The anomaly's second data file (its frames 4 to 7) gone or unreadable: the scheme is kept,
    the frames of its other files are drawn, and those of that file are refused with its name and
    the reason."""

    def check_frames_refused(self, said):
        result = self.run_frames([2, 5, 9])
        self.assertEqual(result.code, 5, result)
        self.assertNotIn("left out", result.stderr)
        self.assertIn(said, result.stderr)
        self.assertNotIn("\\", result.stderr)
        for f, drawn in ((2, True), (5, False), (9, True)):
            field = ramp_pixels_in_scene(self.scratch.file("frame-%02d.gif" % f))
            if drawn:
                self.assertGreater(field, 600, f)
            else:
                self.assertLess(field, 20, f)

    def test_its_frames_are_refused_and_the_others_drawn(self):
        place = self.scratch.file("Anomaly.1.2")
        shown = os.path.normpath(place)

        def remove():
            os.remove(place)

        def fifo():
            remove()
            os.mkfifo(place)

        def folder():
            remove()
            os.mkdir(place)

        def device():
            remove()
            os.symlink("/dev/null", place)

        def sock():
            remove()
            # Bound by its name in its folder, which a socket's address holds whatever the path.
            here = os.getcwd()
            os.chdir(self.scratch.path)
            try:
                with socket.socket(socket.AF_UNIX) as bound:
                    bound.bind("Anomaly.1.2")
            finally:
                os.chdir(here)

        def overwrite_header():
            with open(place, "r+b") as out:
                out.write(b"X" * 16)

        def cut_header():
            os.truncate(place, 12)

        def netcdf4_cut():
            done = subprocess.run(["nccopy", "-k", "nc4", place, place + ".nc4"],
                                  capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr)
            os.replace(place + ".nc4", place)
            os.truncate(place, os.path.getsize(place) // 2)

        with open(place, "rb") as whole:
            kept = whole.read()
        cases = [(remove, "Unable to find Anomaly.1.2"),
                 (fifo, "Anomaly.1.2 is a FIFO, not a data file"),
                 (folder, "Anomaly.1.2 is a directory, not a data file"),
                 (device, "Anomaly.1.2 is a device, not a data file"),
                 (sock, "Anomaly.1.2 is a socket, not a data file"),
                 (overwrite_header, "File %s is no netCDF file" % shown),
                 (cut_header, "File %s is cut short: its header runs past its end" % shown),
                 (netcdf4_cut, "File %s (NetCDF: " % shown)]
        for make, said in cases:
            with self.subTest(make.__name__):
                make()
                try:
                    self.check_frames_refused(said)
                finally:
                    if os.path.isdir(place) and not os.path.islink(place):
                        os.rmdir(place)
                    elif os.path.lexists(place):
                        os.remove(place)
                    with open(place, "wb") as out:
                        out.write(kept)

    def test_a_data_file_the_user_may_not_read(self):
        if run_as_unprivileged_user(self, [QUORWIN, TOLIX_SAMPLE, QUOR_SAMPLE_SCENE]):
            return
        if os.geteuid() == 0:
            self.skipTest("root reads every file")
        os.chmod(self.scratch.file("Anomaly.1.2"), 0)
        self.check_frames_refused("Unable to open Anomaly.1.2: Permission denied")
        # A data set whose header the user may not read is named with the reason.
        os.chmod(self.header, 0)
        result = self.run_frames([0])
        self.assertEqual(result.code, 4, result)
        self.assertIn("Cannot Open file %s: Permission denied" % self.header, result.stderr)

    def test_a_zeroed_record_count_is_told_with_the_file(self):
        with open(self.scratch.file("Anomaly.1.2"), "r+b") as out:
            out.seek(4)
            out.write(b"\0\0\0\0")
        result = self.run_frames([2, 5, 9])
        self.assertEqual(result.code, 5, result)
        self.assertIn("in Anomaly.1.2", result.stderr)
        self.assertNotIn("ncvarget", result.stderr)


class SchemeLeftOut(SampleSceneTest):
    """The anomaly's max/min file or its first data file unreadable: the scheme is left out. A
    stand-alone run whose scene draws from it ends with 4, whether the file is gone or cut short,
    and the front end is told in a pop-up."""

    def test_a_stand_alone_run_that_draws_from_it_ends_with_4(self):
        maxmin = self.scratch.file("Anomaly.1.MXM")
        size = os.path.getsize(maxmin)
        cases = [("max/min file gone", "Anomaly.1.MXM", None),
                 ("max/min file cut in its fields", "Anomaly.1.MXM", size - 100),
                 ("max/min file cut in its header", "Anomaly.1.MXM", 40),
                 ("first data file gone", "Anomaly.1.1", None)]
        for what, name, length in cases:
            with self.subTest(what):
                place = self.scratch.file(name)
                with open(place, "rb") as whole:
                    kept = whole.read()
                if length is None:
                    os.remove(place)
                else:
                    os.truncate(place, length)
                result = self.run_frames([0])
                with open(place, "wb") as out:
                    out.write(kept)
                self.assertEqual(result.code, 4, result)
                self.assertIn("Scheme 'Anomaly' of %s is left out" % self.header, result.stderr)
                self.assertIn("Object 'Ground temperature' is left out: it draws from data set "
                              "'Anomaly' of %s, which is left out. Unable to continue."
                              % self.header, result.stderr)
                self.assertNotIn("\\", result.stderr)
                self.assertFalse(os.path.exists(self.scratch.file("frame-00.gif")))

    def test_the_front_end_is_told_in_a_pop_up(self):
        os.truncate(self.scratch.file("Anomaly.1.MXM"), 40)
        loaded = self.linked_scene()
        popups = [f["text"] for f in loaded if f["type"] == 30]
        told = [t for t in popups if "Scheme 'Anomaly' of %s is left out" % self.header in t]
        self.assertEqual(len(told), 1, popups)
        self.assertIn("Anomaly.1.MXM", told[0])
        self.server.send(57)
        self.assertEqual(self.server.wait().code, 0)


class HeaderInOtherCase(SampleSceneTest):
    """The sample's header renamed SAMPLE.TLX, its scenes naming Sample.TLX by its absolute path
    or by its name alone: the header is found under its name in other letter case, as its scheme
    files are, and the scene is drawn as it was before the header was renamed; the front end's
    load makes every object of it."""

    def setUp(self):
        super().setUp()
        done = subprocess.run([QUOR_SAMPLE_SCENE, "Sample.TLX", "named.cfg"],
                              cwd=self.scratch.path, capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        result = self.run_frames([0])
        self.assertEqual(result.code, 0, result)
        with Image.open(self.scratch.file("frame-00.gif")) as picture:
            self.before = picture.convert("RGB").tobytes()
        os.rename(self.header, self.scratch.file("SAMPLE.TLX"))

    def test_a_stand_alone_run_draws_the_scene_as_before(self):
        for config in ("scene.cfg", "named.cfg"):
            with self.subTest(config=config):
                result = self.run_frames([0], config=config)
                self.assertEqual(result.code, 0, result)
                self.assertNotIn("Unable to open Datafile", result.stderr)
                self.assertNotIn("left out", result.stderr)
                with Image.open(self.scratch.file("frame-00.gif")) as picture:
                    self.assertTrue(picture.convert("RGB").tobytes() == self.before,
                                    "the picture differs from the one before the rename")

    def test_the_front_end_loads_every_data_set_and_object(self):
        loaded = self.linked_scene()
        popups = [f["text"] for f in loaded if f["type"] == 30]
        self.assertEqual(popups, [])
        self.assertEqual([f["name"] for f in loaded if f["type"] == 9],
                         ["Anomaly", "Plume", "Winds", "Coast.map"])
        # The objects of the data sets and of the scene: its map, isosurface and coloured field.
        self.assertEqual([f["name"] for f in loaded if f["type"] == 19],
                         ["Anomaly Slice", "Winds Slice", "Map", "Plume surface",
                          "Ground temperature"])
        self.assertEqual([(f["file_id"], f["loaded"]) for f in loaded if f["type"] == 11],
                         [(10001, 1), (10002, 1)])
        self.server.send(57)
        self.assertEqual(self.server.wait().code, 0)


class MovedConfiguration(SampleSceneTest):
    """The scene moved into a folder of its own without its data set and map: the data set is named
    as the scene gave it and with each place it was looked for, once; the map's file in one
    pop-up."""

    def setUp(self):
        super().setUp()
        os.mkdir(self.scratch.file("moved"))
        os.rename(self.scratch.file("scene.cfg"), self.scratch.file("moved/scene.cfg"))
        os.rename(self.scratch.path, self.scratch.path + ".old")
        os.mkdir(self.scratch.path)
        os.rename(self.scratch.path + ".old/moved", self.scratch.file("moved"))
        self.data = self.scratch.path + ".old"
        self.places = [self.header, self.scratch.file("moved/Sample.TLX")]

    def tearDown(self):
        shutil.rmtree(self.data, ignore_errors=True)
        super().tearDown()

    def test_a_stand_alone_run_names_the_path_given_and_the_places_looked_in(self):
        result = self.run_frames([0], config="moved/scene.cfg")
        self.assertEqual(result.code, 4, result)
        self.assertEqual(result.stderr.count("Unable to open Datafile"), 1, result)
        self.assertIn("Unable to open Datafile: %s is in none of the places looked in:" %
                      self.header, result.stderr)
        for place in self.places:
            self.assertIn("\n    %s\n" % place, result.stderr + "\n")

    def test_the_front_end_gets_one_pop_up_for_each_file(self):
        loaded = self.linked_scene(self.scratch.file("moved/scene.cfg"))
        popups = [f["text"] for f in loaded if f["type"] == 30]
        data = [t for t in popups if "Sample.TLX" in t]
        self.assertEqual(len(data), 1, popups)
        for place in self.places:
            self.assertIn(place, data[0])
        maps = [t for t in popups if "Coast.map" in t]
        self.assertEqual(len(maps), 1, popups)
        self.assertIn("it is in none of the places looked in", maps[0])
        self.server.send(57)
        self.assertEqual(self.server.wait().code, 0)

    def test_a_map_that_cannot_be_read_is_one_pop_up(self):
        # The data set and its map back beside the scene, the map a folder.
        for name in os.listdir(self.data):
            os.rename(os.path.join(self.data, name), self.scratch.file("moved/" + name))
        os.remove(self.scratch.file("moved/Coast.map"))
        os.mkdir(self.scratch.file("moved/Coast.map"))
        loaded = self.linked_scene(self.scratch.file("moved/scene.cfg"))
        maps = [f["text"] for f in loaded if f["type"] == 30 and "Coast.map" in f["text"]]
        self.assertEqual(len(maps), 1, maps)
        self.assertIn("Unable to build map from file", maps[0])
        self.assertIn("it is a directory", maps[0])
        self.server.send(57)
        self.assertEqual(self.server.wait().code, 0)


if __name__ == "__main__":
    unittest.main()
