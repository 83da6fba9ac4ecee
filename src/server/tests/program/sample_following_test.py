"""quorWIN stand-alone on the sample's scene, following a model that writes the sample's data set
as it runs (sample_model, which writes "Anomaly", "Plume" and "Winds" with the sample's values
through the data library's flat C functions): the run is started when the model has published its
first frame, and between its steps the model publishes more.

Each picture is judged by what it shows of each data set: the contour lines of Anomaly's ground
temperature, the surface of the plume's tracer, and the arrows of the wind of Winds.  Pictures of
the frames of the model's whole data set, drawn once a model has written them all and ended, are
the references: a part of a picture shows the frame whose reference it is nearest.

The programs' paths come from the environment (QUORWIN, SAMPLE_MODEL, QUOR_SAMPLE_SCENE), set by
the test registration."""

import os
import subprocess
import unittest

from PIL import Image

from following_test import FollowingRun
from server_process import ModelProcess, Scratch

SAMPLE_MODEL = os.environ.get("SAMPLE_MODEL", "")
QUOR_SAMPLE_SCENE = os.environ.get("QUOR_SAMPLE_SCENE", "")
# The size the sample's scene is made for.
SIZE = (640, 480)
# Palette indices: contour lines over a coloured field, arrows in their single colour; the
# plume's lit surface is drawn in colours past the fixed ones, apart from the coloured field's
# ramp (fully saturated colours: one channel at 255, the lowest at 25).
CONTOUR_OVER_FIELD = 23
ARROW = 22
FIXED_COLOURS = 32
# The frames of the references: as many as the tests' models write.
FRAMES = 5
# How much nearer a part of a picture is to the reference of the frame it shows than to any
# other.  The arrows are scaled by the strongest wind of the frames their data set has published
# so far: while the model runs they are longer than the references' and only their directions
# match.
MARGIN = {"Anomaly": 2.0, "Plume": 2.0, "Winds": 1.5}


def SampleModel(path, first, *words):
    """A run of sample_model into the data file at `path`, made once it has written `first`
    frames."""
    return ModelProcess([SAMPLE_MODEL, path, str(first)] + list(words), first)


def write_scene(scratch, header):
    """The sample's scene over the data file, as quor-sample-scene writes it, in scene.cfg."""
    done = subprocess.run([QUOR_SAMPLE_SCENE, header, scratch.file("scene.cfg")],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stdout + done.stderr


def parts(path):
    """Where the picture shows each data set: its pixels of the contour lines (Anomaly), of the
    plume's surface (Plume) and of the arrows (Winds)."""
    with Image.open(path) as image:
        image.load()
        palette = image.getpalette()
        indices = image.tobytes()
    ramp = {i for i in range(len(palette) // 3)
            if min(palette[3 * i:3 * i + 3]) == 25 and max(palette[3 * i:3 * i + 3]) == 255}
    return {"Anomaly": bytes(i == CONTOUR_OVER_FIELD for i in indices),
            "Plume": bytes(i >= FIXED_COLOURS and i not in ramp for i in indices),
            "Winds": bytes(i == ARROW for i in indices)}


def distance(a, b):
    return sum(x != y for x, y in zip(a, b))


class SampleFollowing(FollowingRun):
    @classmethod
    def setUpClass(cls):
        # The references: every frame of a model run that wrote FRAMES frames and ended, drawn
        # from the first frame on.
        scratch = Scratch()
        try:
            SampleModel(scratch.file("Model"), FRAMES).end()
            write_scene(scratch, scratch.file("Model.TLX"))
            scratch.file("ref.ctl", "".join("Dump gif ref%d.gif\nNextFrame\n" % f
                                            for f in range(FRAMES)) + "Exit\n")
            done = subprocess.run(
                [os.environ["QUORWIN"], "-config", "scene.cfg", "-control", "ref.ctl",
                 "-winsize", "%dx%d" % SIZE], cwd=scratch.path, capture_output=True,
                timeout=120)
            assert done.returncode == 0, done.stderr.decode("latin-1")
            cls.references = [parts(scratch.file("ref%d.gif" % f)) for f in range(FRAMES)]
        finally:
            scratch.remove()

    def test_references_tell_the_frames_apart(self):
        for name in ("Anomaly", "Plume", "Winds"):
            drawn = [reference[name] for reference in self.references]
            for f in range(FRAMES):
                self.assertGreater(sum(drawn[f]), 300, (name, f))
            self.assertEqual(len(set(drawn)), FRAMES, name)

    def shown(self, path):
        """The frame of each data set that the picture shows: the reference frame whose part its
        own is nearest, by its margin nearer than any other; None where it shows nothing of
        it."""
        found = {}
        for name, pixels in parts(path).items():
            if not any(pixels):
                found[name] = None
                continue
            near = sorted((distance(pixels, reference[name]), f)
                          for f, reference in enumerate(self.references))
            self.assertLess(MARGIN[name] * near[0][0], near[1][0], (path, name, near))
            found[name] = near[0][1]
        return found

    def follow(self, published, *words):
        """The model started with its first frame, and the stand-alone run on the sample's scene
        started then, stepping as step_beside does; the frames each picture shows, as (Anomaly,
        Plume, Winds)."""
        self.model = SampleModel(self.scratch.file("Model"), 1, *words)
        write_scene(self.scratch, self.header())
        code, err = self.step_beside(None, published, SIZE)
        self.model.end()
        pictures = []
        for n in range(len(published) + 1):
            frames = self.shown(self.scratch.file("p%d.gif" % n))
            pictures.append((frames["Anomaly"], frames["Plume"], frames["Winds"]))
        return code, err, pictures

    def test_a_data_set_loaded_with_one_frame_takes_in_the_frames_published_later(self):
        # Nothing new before the first step; then one frame, one more, and two at once; then
        # nothing new, twice.
        code, err, pictures = self.follow([0, 1, 1, 2, 0, 0])
        self.assertEqual(code, 0, err)
        self.assertEqual(err, "")
        # The only frame stays while nothing is newer; each new frame is shown as it comes, and
        # the step after the last goes round to the first.
        self.assertEqual([anomaly for anomaly, _, _ in pictures], [0, 0, 1, 2, 3, 4, 0])
        # The three data sets go together.
        for picture in pictures:
            self.assertEqual(len(set(picture)), 1, pictures)

    def test_data_sets_without_frames_draw_from_their_first_frame_and_the_others_at_once(self):
        # "Plume" and "Winds" get their first frame three steps after "Anomaly".
        code, err, pictures = self.follow([0, 1, 1, 1, 1], "late", "3")
        self.assertEqual(code, 0, err)
        header = self.header()
        self.assertEqual(err, "".join("quorWIN: Data set '%s' of %s has no frames yet: it is drawn "
                                      "from the first frame its model writes\n" % (name, header)
                                      for name in ("Plume", "Winds")))
        # The ground temperature of "Anomaly" draws from its first frame on; the plume and the
        # arrows draw nothing until their first frame, step 3, and then their frames.
        self.assertEqual(pictures, [(0, None, None), (0, None, None), (1, None, None),
                                    (2, None, None), (3, 3, 3), (4, 4, 4)])

    def test_a_first_data_set_without_frames_draws_from_its_first_frame_and_the_others_at_once(
            self):
        # "Anomaly", the data file's first data set, gets its first frame three steps after
        # "Plume" and "Winds".  The scene is placed by the data sets that have locations, not by
        # the references' first data set, so the pictures are judged among themselves: what
        # each shows of each data set, and whether it changes from one step to the next.
        self.model = SampleModel(self.scratch.file("Model"), 1, "late-anomaly", "3")
        write_scene(self.scratch, self.header())
        code, err = self.step_beside(None, [0, 1, 1, 1, 1], SIZE)
        self.model.end()
        self.assertEqual(code, 0, err)
        self.assertEqual(err, "quorWIN: Data set 'Anomaly' of %s has no frames yet: it is drawn "
                              "from the first frame its model writes\n" % self.header())
        shown = [parts(self.scratch.file("p%d.gif" % n)) for n in range(6)]
        # The plume and the arrows draw from the first picture on, the ground temperature's
        # contours from its first frame, step 3 (the fifth picture), on.
        for n, picture in enumerate(shown):
            self.assertGreater(sum(picture["Plume"]), 300, n)
            self.assertGreater(sum(picture["Winds"]), 300, n)
            self.assertEqual(sum(picture["Anomaly"]) > 300, n >= 4, n)
        # The first step shows the only frame again; each later step a new frame of the plume
        # and of the wind, and of the ground temperature once it has two.
        for name in ("Plume", "Winds"):
            self.assertEqual(shown[0][name], shown[1][name], name)
            for n in range(1, 5):
                self.assertNotEqual(shown[n][name], shown[n + 1][name], (name, n))
        self.assertNotEqual(shown[4]["Anomaly"], shown[5]["Anomaly"])


if __name__ == "__main__":
    unittest.main()
