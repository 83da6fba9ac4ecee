"""quorWIN stand-alone following a model that is still writing its data file (follow_sample,
which writes through the data library's flat C functions): a NextFrame past the last frame the
server knows shows the frames the model published since, and goes round to the first frame only
when the file holds nothing newer.

The model's frame f holds T = i - f at column i of the grid "Field"; the contour of T at 0.5
lies between columns f and f + 1, so each frame draws its own picture.  Pictures of the frames
drawn once the model has ended are the references.

The programs' paths come from the environment (QUORWIN, FOLLOW_SAMPLE), set by the test
registration."""

import glob
import os
import subprocess
import unittest

from PIL import Image

from config_records import block, double, float32, int32, seen_from_above, text
from server_process import QUORWIN, RUN_TIMEOUT, ModelProcess, Scratch, server_env
from scene_format import block_kinds, classes, operator_types, tags

FOLLOW_SAMPLE = os.environ.get("FOLLOW_SAMPLE", "")
WIDTH, HEIGHT = 320, 240
# Lines of Print that fill any pipe the standard output may be: the run waits in them until the
# test reads on.
HOLD = "".join("Print %s\n" % ("x" * 8000) for _ in range(12))
# Palette indices: contour lines drawn alone, value labels, the colours of a coloured field (of
# its scale, and of values past its ends).
CONTOUR_ALONE = 25
LABEL = 31
FIELD = range(32, 256)


def data_set(name, variable):
    kind, characteristic = (1, 3) if name != "Wind" else (0, 0)
    return block(block_kinds.kDataSetInfoBlock, 0, 3, [text(tags.data_set_info.DataSetName, name), text(tags.data_set_info.DataClassName, "Model"), int32(tags.data_set_info.Kind, kind),
                           int32(tags.data_set_info.Characteristic, characteristic), text(tags.data_set_info.VariableName, variable)])


def contours_of_t(header):
    """A slice at the middle height of "Field" with the contour of T at 0.5, seen from above."""
    contour = block(block_kinds.kOperatorBlock, operator_types.OperatorContours, 5, [int32(tags.contours.Enabled, 1), text(tags.contours.Variable, "T"), float32(tags.contours.Top, 0.5),
                              float32(tags.contours.Bottom, 0.5), float32(tags.contours.Interval, 1.0), int32(tags.contours.LineWidth, 1)])
    cut = block(block_kinds.kDataObjectBlock, classes.ObjectSlice, 2, [text(tags.slice.Name, "Cut"), int32(tags.slice.Automatic, 0), int32(tags.slice.Kind, 3), int32(tags.slice.Axis, 2),
                          double(tags.slice.Position, 0.0), int32(tags.slice.LatticeX, 0), int32(tags.slice.LatticeY, 0), double(tags.slice.Angle1, 0.0),
                          double(tags.slice.Angle2, 0.0), data_set("Field", "T"), contour])
    return seen_from_above(header, cut)


def labels_of_u():
    """The point set of "Wind" with the labels of U."""
    plot = block(block_kinds.kOperatorBlock, operator_types.OperatorLabels, 4,
                 [text(tags.labels.Variable, "U"), int32(tags.labels.Enabled, 1),
                  int32(tags.labels.LabelMissing, 0), int32(tags.labels.Dots, 0)])
    return block(block_kinds.kDataObjectBlock, classes.ObjectSetOfPoints, 2,
                 [text(tags.data_object.SetOfPointsName, "Winds"),
                  int32(tags.data_object.SetOfPointsWord, 1), data_set("Wind", "U"), plot])


def field_of_q():
    """A slice at the middle height of "Cube" with the coloured field of Q."""
    field = block(block_kinds.kOperatorBlock, operator_types.OperatorColorFields, 4,
                  [int32(tags.color_fields.Enabled, 1), text(tags.color_fields.Variable, "Q")])
    return block(block_kinds.kDataObjectBlock, classes.ObjectSlice, 2, [text(tags.slice.Name, "Cube cut"), int32(tags.slice.Automatic, 0), int32(tags.slice.Kind, 3), int32(tags.slice.Axis, 2),
                           double(tags.slice.Position, 0.0), int32(tags.slice.LatticeX, 0), int32(tags.slice.LatticeY, 0), double(tags.slice.Angle1, 0.0),
                           double(tags.slice.Angle2, 0.0), data_set("Cube", "Q"), field])


def scene(header, *objects):
    """The contour of T on "Field" and the objects, seen from above."""
    contour = block(block_kinds.kOperatorBlock, operator_types.OperatorContours, 5, [int32(tags.contours.Enabled, 1), text(tags.contours.Variable, "T"), float32(tags.contours.Top, 0.5),
                              float32(tags.contours.Bottom, 0.5), float32(tags.contours.Interval, 1.0), int32(tags.contours.LineWidth, 1)])
    cut = block(block_kinds.kDataObjectBlock, classes.ObjectSlice, 2, [text(tags.slice.Name, "Cut"), int32(tags.slice.Automatic, 0), int32(tags.slice.Kind, 3), int32(tags.slice.Axis, 2),
                          double(tags.slice.Position, 0.0), int32(tags.slice.LatticeX, 0), int32(tags.slice.LatticeY, 0), double(tags.slice.Angle1, 0.0),
                          double(tags.slice.Angle2, 0.0), data_set("Field", "T"), contour])
    return seen_from_above(header, cut + b"".join(objects))


def picture(path):
    """The pixels of the picture."""
    with Image.open(path) as image:
        image.load()
        return image.tobytes()


def contour(path):
    """Where the picture shows the contour (the pixels of contour lines drawn alone): the
    frame it draws, whatever else of the picture its data file's state may change."""
    return bytes(index == CONTOUR_ALONE for index in picture(path))


def Model(path, first, *words):
    """A run of follow_sample into the data file at `path`, made once it has written `first`
    frames."""
    return ModelProcess([FOLLOW_SAMPLE, path, str(first)] + list(words), first)


class FollowingRun(unittest.TestCase):
    """Stand-alone runs beside a model that writes into a scratch folder (self.model, ended by
    the test or killed at its end)."""

    def setUp(self):
        self.scratch = Scratch()
        self.model = None

    def tearDown(self):
        if self.model is not None and self.model.process.poll() is None:
            self.model.process.kill()
            self.model.process.communicate()
        self.scratch.remove()

    def header(self):
        headers = glob.glob(os.path.join(self.scratch.path, "Model*.[Tt][Ll][Xx]"))
        self.assertEqual(len(headers), 1, headers)
        return headers[0]

    def start(self, configuration, lines, size=(WIDTH, HEIGHT)):
        """A stand-alone run of the configuration (bytes; None where scene.cfg is written
        already) and the control file's lines, its standard output a pipe that the test
        reads."""
        if configuration is not None:
            with open(self.scratch.file("scene.cfg"), "wb") as out:
                out.write(configuration)
        self.scratch.file("run.ctl", lines)
        run = subprocess.Popen([QUORWIN, "-config", "scene.cfg", "-control", "run.ctl",
                                "-winsize", "%dx%d" % size],
                               cwd=self.scratch.path, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=server_env())
        self.addCleanup(self.stop, run)
        return run

    def stop(self, run):
        """Ends a run that a failed test left waiting."""
        if run.poll() is None:
            run.kill()
        run.communicate()

    def read_until(self, run, line):
        """Reads the run's standard output up to and with the line, byte by byte: nothing after
        it is taken from the pipe."""
        got = b""
        while not got.endswith(line.encode() + b"\n"):
            byte = os.read(run.stdout.fileno(), 1)
            if not byte:
                run.wait(timeout=RUN_TIMEOUT)
                self.fail("the run ended with %d before %r: %r\n%s" % (
                    run.returncode, line, got[-200:], run.stderr.read().decode("latin-1")))
            got += byte

    def finish(self, run):
        out, err = run.communicate(timeout=RUN_TIMEOUT)
        return run.returncode, err.decode("latin-1")

    def step_beside(self, configuration, published, size=(WIDTH, HEIGHT)):
        """A stand-alone run that dumps picture p0.gif, steps with NextFrame, dumps p1.gif and
        so on, one step for each count of `published`: before each step the run waits while
        the model publishes that many frames.  The exit code and the standard error."""
        lines = ""
        for n in range(len(published)):
            lines += "Dump gif p%d.gif\nPrint step%d\n%sNextFrame\n" % (n, n, HOLD)
        run = self.start(configuration, lines + "Dump gif p%d.gif\nExit\n" % len(published),
                         size)
        for n, count in enumerate(published):
            # The run has drawn picture n and waits in the lines after it.
            self.read_until(run, "step%d " % n)
            self.model.more(count)
        return self.finish(run)


class Following(FollowingRun):
    def references(self, frames):
        """The pictures of the frames 0 .. frames - 1 of the whole data file."""
        lines = "".join("Dump gif ref%d.gif\nNextFrame\n" % f for f in range(frames))
        run = self.start(contours_of_t(self.header()), lines + "Exit\n")
        code, err = self.finish(run)
        self.assertEqual(code, 0, err)
        contours = [contour(self.scratch.file("ref%d.gif" % f)) for f in range(frames)]
        self.assertEqual(len(set(contours)), frames, "each frame draws its own contour")
        return contours

    def test_a_step_past_the_last_known_frame_shows_the_frames_published_since(self):
        self.model = Model(self.scratch.file("Model"), 3)
        run = self.start(contours_of_t(self.header()),
                         "Dump gif a.gif\nNextFrame\nNextFrame\nDump gif b.gif\n"
                         "Print published\n" + HOLD +
                         "NextFrame\nDump gif c.gif\nNextFrame\nDump gif d.gif\n"
                         "NextFrame\nDump gif e.gif\nExit\n")
        # The run has drawn the last of the three frames it loaded, and waits: two more are
        # published before it steps on.
        self.read_until(run, "published ")
        self.model.more(2)
        code, err = self.finish(run)
        self.assertEqual(code, 0, err)
        self.model.end()

        ref = self.references(5)
        drawn = [contour(self.scratch.file(name + ".gif")) for name in "abcde"]
        shown = [ref.index(p) if p in ref else None for p in drawn]
        # Frames 3 and 4 follow frame 2; with nothing newer the next step goes round to frame 0.
        self.assertEqual(shown, [0, 2, 3, 4, 0])

    def test_a_scheme_without_frames_is_told_and_the_others_draw(self):
        # The model has defined "Wind" but written frames of "Field" and "Cube" alone.
        self.model = Model(self.scratch.file("Model"), 2, "empty")
        run = self.start(scene(self.header(), field_of_q(), labels_of_u()),
                         "NextFrame\nDump gif before.gif\nPrint published\n" + HOLD +
                         "NextFrame\nDump gif after.gif\nExit\n")
        self.read_until(run, "published ")
        # The next frame is the first of "Wind" too.
        self.model.more(1)
        code, err = self.finish(run)
        self.model.end()
        self.assertEqual(code, 0, err)
        self.assertEqual(err, "quorWIN: Data set 'Wind' of %s has no frames yet: it is drawn "
                              "from the first frame its model writes\n" % self.header())
        # The contour of T on "Field" and the coloured field of Q on "Cube" draw; the labels of
        # U on "Wind" have nothing to draw until its first frame.
        for name, labelled in (("before", False), ("after", True)):
            drawn = picture(self.scratch.file(name + ".gif"))
            self.assertIn(CONTOUR_ALONE, drawn, name)
            # The coloured field under the slice of "Field" covers it: some 30,000 pixels.
            self.assertGreater(sum(index in FIELD for index in drawn), 10000, name)
            self.assertEqual(LABEL in drawn, labelled, name)

if __name__ == "__main__":
    unittest.main()
