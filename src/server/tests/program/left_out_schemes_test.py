"""Schemes of the sample that cannot be read, and files in the sample's places that are no data
files: the real quorWIN, stand-alone and linked to a fake front end, on copies of the sample whose
scene quor-sample-scene writes again for each copy.  An object of the scene is drawn from the data
set its configuration names or not at all, never from another data set's variables of the same
names; each damage is told with the file and what it is.

The programs' paths come from the environment (QUORWIN, TOLIX_SAMPLE, QUOR_SAMPLE_SCENE), set by
the test registration."""

import os
import shutil
import unittest

import netCDF4

from data_load_test import SampleSceneTest, fixed_data_range

# The kind of operator that draws arrows (the scene's only arrows are the coarse wind's).
ARROWS = 0


class Damage:
    """Changes one file of the sample in place and puts it back as it was."""

    def __init__(self, path):
        self.path = path
        self.kept = path + ".kept"

    def replace(self, make):
        """Moves the file aside and lets `make` put something in its place."""
        os.rename(self.path, self.kept)
        make(self.path)

    def change(self, change):
        shutil.copyfile(self.path, self.kept)
        change(self.path)

    def undo(self):
        if os.path.isdir(self.path) and not os.path.islink(self.path):
            os.rmdir(self.path)
        elif os.path.lexists(self.path):
            os.remove(self.path)
        os.rename(self.kept, self.path)


def loop(path):
    os.symlink(os.path.basename(path), path)


def fifo(path):
    os.mkfifo(path)


def cut_to(length):
    return lambda path: os.truncate(path, length)


def scheme_type(index, kind):
    """Sets the type of the data set's scheme `index` in its header entry, as an editor of the
    header would."""
    def change(path):
        with netCDF4.Dataset(path, "a") as header:
            header.variables["Scheme-%d" % index].SchemeType = kind
    return change


class WindsLeftOut(SampleSceneTest):
    """The scene's arrows are drawn from the coarse wind (`Winds`, the data set's third scheme).
    The anomaly holds wind components of the same names: with the coarse wind left out, the arrows
    must not be drawn from them."""

    def test_a_stand_alone_run_ends_with_4_whichever_way_it_is_left_out(self):
        folder = self.scratch.path
        base = self.scratch.file("Winds.3.1")
        cases = [
            ("its first data file gone", base, lambda d: d.replace(lambda p: None),
             "Unable to find Winds.3.1 in %s" % folder),
            ("a folder in its place", base, lambda d: d.replace(os.mkdir),
             "Winds.3.1 is a directory, not a data file"),
            ("a FIFO in its place", base, lambda d: d.replace(fifo),
             "Winds.3.1 is a FIFO, not a data file"),
            ("a link loop in its place", base, lambda d: d.replace(loop),
             "Winds.3.1 is a loop of symbolic links, not a data file"),
            ("its header cut", base, lambda d: d.change(cut_to(300)),
             "File %s is cut short: its header runs past its end" % base),
            ("its max/min file cut", self.scratch.file("Winds.3.MXM"),
             lambda d: d.change(cut_to(2000)),
             "Winds.3.MXM is cut short: its maxima and minima lie past its end"),
            ("a scheme type the server does not know", self.header,
             lambda d: d.change(scheme_type(2, "Quantum")),
             "Unknown scheme type 'Quantum': the types read are Gridded, Discrete, Particle and "
             "TIN"),
            ("the data file's header cut by its last byte", self.header,
             lambda d: d.change(cut_to(os.path.getsize(self.header) - 1)), None),
        ]
        for what, place, damage, said in cases:
            with self.subTest(what):
                damaged = Damage(place)
                damage(damaged)
                try:
                    result = self.run_frames([0])
                finally:
                    damaged.undo()
                self.assertEqual(result.code, 4, result)
                self.assertEqual(result.stderr.count(" is left out:\n"), 1, result)
                self.assertIn("Scheme 'Winds' of %s is left out:\n" % self.header, result.stderr)
                if said is not None:
                    self.assertIn(said, result.stderr)
                # No name that only a search tried is given as a reason.
                self.assertNotIn("Sample.3.1", result.stderr)
                self.assertIn("Object 'Winds' is left out: it draws from data set 'Winds' of %s, "
                              "which is left out. Unable to continue." % self.header,
                              result.stderr)
                self.assertFalse(os.path.exists(self.scratch.file("frame-00.gif")))

    def shown_arrows(self, loaded):
        """The data sets of the arrows operators shown after the scene was loaded."""
        return [f["data_set_id"] for f in loaded
                if f["type"] == 26 and f["operator_kind"] == ARROWS and f["shown"]]

    def test_the_front_end_is_told_and_the_arrows_are_drawn_from_no_other_data_set(self):
        # Whole, the scene shows the arrows on the coarse wind.
        loaded = self.linked_scene()
        winds = [f["data_set_id"] for f in loaded if f["type"] == 9 and f["name"] == "Winds"]
        self.assertEqual(self.shown_arrows(loaded), winds)
        self.server.send(57)
        self.assertEqual(self.server.wait().code, 0)
        self.server.close()

        os.remove(self.scratch.file("Winds.3.1"))
        loaded = self.linked_scene()
        self.assertEqual([f for f in loaded if f["type"] == 9 and f["name"] == "Winds"], [])
        self.assertEqual(self.shown_arrows(loaded), [])
        popups = [f["text"] for f in loaded if f["type"] == 30]
        schemes = [t for t in popups if "Scheme 'Winds' of %s is left out" % self.header in t]
        self.assertEqual(len(schemes), 1, popups)
        self.assertIn("Unable to find Winds.3.1 in %s" % self.scratch.path, schemes[0])
        objects = [t for t in popups if t.startswith("Object ")]
        self.assertEqual(objects, ["Object 'Winds' is left out: it draws from data set 'Winds' of "
                                   "%s, which is left out." % self.header], popups)
        # The rest of the scene is there and draws.
        popups = [f["text"] for f in self.redraw_frame(1) if f["type"] == 30]
        self.assertEqual(popups, [])
        self.server.send(57)
        self.assertEqual(self.server.wait().code, 0)


class FilesTold(SampleSceneTest):
    """Each damage of the sample told as what it is, naming the file."""

    def test_each_damage_is_told_with_the_file_and_what_it_is(self):
        header = self.header
        anomaly = self.scratch.file("Anomaly.1.1")
        start, begin = fixed_data_range(anomaly)
        cases = [
            ("the data file a folder", header, lambda d: d.replace(os.mkdir), 4,
             "Unable to open Datafile: %s is a directory, not a data file" % header),
            ("the data file a FIFO", header, lambda d: d.replace(fifo), 4,
             "Unable to open Datafile: %s is a FIFO, not a data file" % header),
            ("the data file a link loop", header, lambda d: d.replace(loop), 4,
             "Unable to open Datafile: %s is a loop of symbolic links, not a data file" % header),
            ("a max/min file a link loop", self.scratch.file("Anomaly.1.MXM"),
             lambda d: d.replace(loop), 4,
             "Anomaly.1.MXM is a loop of symbolic links, not a data file"),
            # Every frame needs the locations, also those of the whole files after it.
            ("a first data file cut inside its locations", anomaly,
             lambda d: d.change(cut_to((start + begin) // 2)), 5,
             "Anomaly.1.1 is cut short: the scheme's locations lie past its end"),
        ]
        for what, place, damage, code, said in cases:
            with self.subTest(what):
                damaged = Damage(place)
                damage(damaged)
                try:
                    result = self.run_frames([0, 5])
                finally:
                    damaged.undo()
                self.assertEqual(result.code, code, result)
                self.assertIn(said, result.stderr)
                # Neither a file that is not there, nor a frame.
                for wrong in ("does not exist", "none of the places", "has no MaxMin file",
                              "lies past its end"):
                    self.assertNotIn(wrong, result.stderr)
                if code == 5:
                    self.assertTrue(os.path.exists(self.scratch.file("frame-05.gif")))


if __name__ == "__main__":
    unittest.main()
