"""The sample's scene, as quor-sample-scene writes it, with one number of one block changed, as a
damaged copy or a careless edit leaves it: a number outside the range its field takes refuses the
scene with the block and the field named (a stand-alone run ends with 3 before anything is drawn,
the front end gets a pop-up), a setting whose own rule takes a larger value at its end is taken so
and told, and the values "not set" stay as they were. A block of an operator kind the server does
not know, or of a kind an object's block may not hold, refuses the scene the same way."""

import os
import shutil
import struct
import subprocess
import unittest

from PIL import Image, ImageChops

from config_records import block, float32, int32, text
from server_process import QUORWIN, LinkedServer, Scratch, run, server_env
from scene_format import block_kinds, tags

BUILD_ROOT = os.path.dirname(os.path.dirname(QUORWIN))

INT_MAX = 2**31 - 1
INT_MIN = -2**31
NAN = float("nan")
INF = float("inf")
UNSET = 3.4028234663852886e38  # the link's "not set" float
FORMATS = {1: "h", 2: "i", 3: "f", 4: "d"}


def records(scene):
    """(offset, open blocks, tag, type, length) of every record of a scene file; a block's own
    start record counts as inside it, its end as outside."""
    found, open_, at = [], [], 42
    while at + 6 <= len(scene):
        tag, type_, length = struct.unpack(">hhH", scene[at:at + 6])
        if tag == 32467:
            open_.append(struct.unpack(">hh", scene[at + 6:at + 10]))
        elif tag == 32468:
            open_.pop()
        found.append((at, tuple(open_), tag, type_, length))
        at += 6 + length
    return found


def patched(scene, blocks, tag, value, element=0, nth=0):
    """The scene with element `element` of the `nth` record of the tag inside the blocks (the
    (kind, id) of each, outermost first) set to the value; tag 32467 with the blocks' path is the
    innermost block's start record, whose element 0 is its kind and 1 its id."""
    matches = [r for r in records(scene) if r[1] == tuple(blocks) and r[2] == tag]
    at, _, _, type_, _ = matches[nth]
    code = FORMATS[type_]
    out = bytearray(scene)
    struct.pack_into(">" + code, out, at + 6 + element * struct.calcsize(code), value)
    return bytes(out)


def block_end(scene, blocks, nth=0):
    """The offset of the end record that closes the `nth` block of the path."""
    found = records(scene)
    starts = [i for i, r in enumerate(found) if r[2] == 32467 and r[1] == tuple(blocks)]
    depth = len(blocks)
    for at, open_, tag, _, _ in found[starts[nth] + 1:]:
        if tag == 32468 and len(open_) == depth - 1:
            return at
    raise AssertionError("no end of %r" % (blocks,))


ISO = ((4, 0),)
ISO_RENDER = ISO + ((6, 12),)
GROUND = ((4, 4),)
FIELD = GROUND + ((6, 1),)
CONTOURS = GROUND + ((6, 2),)
ARROWS = GROUND + ((6, 0),)
VIEW = ((1, 0),)
TITLE = ((8, 0),)
BOUNDS = ((13, 0),)
RESERVED = ((11, 0),)

OF_FIELD = "the block of operator 'Colored Fields' of object 'Ground temperature'"
OF_CONTOURS = "the block of operator 'Plot Contours' of object 'Ground temperature'"
OF_ARROWS = "the block of operator 'Arrows' of object 'Winds Slice'"
OF_RENDER = "the block of operator 'Render Isosurface' of object 'Plume surface'"
OF_TITLE = "the annotation block of text 'Sample: warm anomaly, wind and tracer plume'"
FINITE = "a finite number"
FACTOR = "a number from -1e+06 to 1e+06"

# Where the number is, what it becomes, and the field and block the refusal names with what the
# field takes.
REFUSED = [
    ("view stretch", VIEW, 12, 0, INF, "verticalStretch", "the view state block", "inf",
     "a number above 0 up to 1e+06"),
    ("view matrix", VIEW, 10, 14, 3.4e38, "modelMatrix[14]", "the view state block", "3.4e+38",
     FACTOR),
    ("view turn", VIEW, 9, 3, NAN, "view[3]", "the view state block", "nan", FACTOR),
    ("significant digits", VIEW, 6, 0, -1, "significantDigits", "the view state block", "-1",
     "a whole number from 1 to 17 (more is taken as 17)"),
    ("title place", TITLE, 7827, 0, NAN, "relX", OF_TITLE, "nan", "a number from -100 to 100"),
    ("title size", TITLE, 7825, 0, INT_MIN, "size", OF_TITLE, "-2147483648",
     "a whole number from 0 to 1000"),
    ("axis labels size", BOUNDS, 6, 0, NAN, "labelSize", "the bounds block 'Global Bounds'",
     "nan", "a number from 0 to 1000"),
    ("labelled edge", BOUNDS, 9, 0, INT_MAX, "labelEdge[0]", "the bounds block 'Global Bounds'",
     "2147483647", "a whole number from 0 to 4"),
    ("arrows' colour", RESERVED, 3, 1, -1, "green", "the reserved colours block (colour 22)",
     "-1", "a whole number from 0 to 255"),
    ("iso value", ISO_RENDER, 1204, 0, -INF, "isoValue", OF_RENDER, "-inf", FINITE),
    ("surface transparency", ISO_RENDER, 1203, 0, INT_MAX, "transparency", OF_RENDER,
     "2147483647", "a whole number from 0 to 16"),
    ("lower cut", FIELD, 104, 0, NAN, "lower", OF_FIELD, "nan", FINITE),
    ("colour bar", FIELD, 109, 1, INT_MAX, "colorBar[1]", OF_FIELD, "2147483647",
     "a whole number from -1048576 to 1048576"),
    ("contour interval", CONTOURS, 205, 0, INF, "interval", OF_CONTOURS, "inf", FINITE),
    ("contour label size", CONTOURS, 210, 0, 3.4e38, "labelDrawSize", OF_CONTOURS, "3.4e+38",
     "a number from 0 to 1000"),
    ("contour line width", CONTOURS, 206, 0, 5000, "lineWidth", OF_CONTOURS, "5000",
     "a whole number up to 100, or the value not set (2147483647)"),
    ("arrows' lift", ARROWS, 5, 2, NAN, "offset[2]", OF_ARROWS, "nan",
     "a number from -1e+15 to 1e+15"),
    ("arrows' length", ARROWS, 6, 0, 3.4e38, "lengthScale", OF_ARROWS, "3.4e+38",
     "a number from 0 to 1e+06"),
    ("arrows' style", ARROWS, 8, 0, -1, "style", OF_ARROWS, "-1", "a whole number from 0 to 2"),
    ("slice kind", GROUND, 42, 0, INT_MIN, "sliceKind", "the block of slice 'Ground temperature'",
     "-2147483648", "a whole number from 1 to 4"),
    ("slice position", GROUND, 44, 0, NAN, "position", "the block of slice 'Ground temperature'",
     "nan", "a number from -1e+15 to 1e+15"),
    ("data set kind", ISO + ((5, 0),), 14, 0, INT_MAX, "kind",
     "the data-set description of object 'Plume surface'", "2147483647",
     "a whole number from 0 to 4"),
]


class SampleScene(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sample = Scratch()
        cls.scene = cls.sample.write_sample_scene()
        cls.sample.file("run.ctl", "Dump gif f.gif\n")

    @classmethod
    def tearDownClass(cls):
        cls.sample.remove()

    def run_scene(self, scene):
        """A stand-alone run that draws the first frame of the scene given."""
        with open(self.sample.file("scene.cfg"), "wb") as out:
            out.write(scene)
        if os.path.exists(self.sample.file("f.gif")):
            os.remove(self.sample.file("f.gif"))
        return run(["-config", "scene.cfg", "-control", "run.ctl", "-winsize", "320x240"],
                   self.sample, env=server_env(QUOR_PATH=BUILD_ROOT))

    def picture(self):
        with Image.open(self.sample.file("f.gif")) as picture:
            return picture.convert("RGB")


class FieldsOutOfRange(SampleScene):
    def test_a_number_outside_its_fields_range_ends_the_run_with_the_block_and_field(self):
        for what, blocks, tag, element, value, field, block, shown, takes in REFUSED:
            with self.subTest(what):
                result = self.run_scene(patched(self.scene, blocks, tag, value, element))
                self.assertEqual(result.code, 3, result)
                self.assertEqual(result.stderr,
                                 "The configuration file 'scene.cfg' is refused: the field %s of "
                                 "%s is %s, where it takes %s. Unable to continue.\n"
                                 % (field, block, shown, takes), result)
                self.assertFalse(os.path.exists(self.sample.file("f.gif")))

    def test_more_significant_digits_than_a_double_shows_are_taken_as_17_and_told(self):
        result = self.run_scene(patched(self.scene, VIEW, 6, INT_MAX))
        self.assertEqual(result.code, 0, result)
        self.assertEqual(result.stderr,
                         "quorWIN: In '%s', the field significantDigits of the view state block "
                         "is 2147483647: it is taken as 17.\n" % self.sample.file("scene.cfg"),
                         result)
        self.assertTrue(os.path.exists(self.sample.file("f.gif")))

    def test_values_not_set_are_taken_as_not_set(self):
        # The contour levels and the lower cut not set: no contour lines, nothing cut.
        for what, blocks, tag, value in [("contour top", CONTOURS, 203, UNSET),
                                         ("contour interval", CONTOURS, 205, UNSET),
                                         ("lower cut", FIELD, 104, -UNSET)]:
            with self.subTest(what):
                result = self.run_scene(patched(self.scene, blocks, tag, value))
                self.assertEqual(result.code, 0, result)
                self.assertEqual(result.stderr, "", result)
                self.assertTrue(os.path.exists(self.sample.file("f.gif")))
        # A contour line width not set draws at the width in force, as one of 0 does.
        result = self.run_scene(patched(self.scene, CONTOURS, 206, 0))
        self.assertEqual(result.code, 0, result)
        in_force = self.picture()
        result = self.run_scene(patched(self.scene, CONTOURS, 206, INT_MAX))
        self.assertEqual((result.code, result.stderr), (0, ""), result)
        self.assertIsNone(ImageChops.difference(self.picture(), in_force).getbbox())


class RefusedMacro(SampleScene):
    def test_a_macro_with_a_number_outside_its_range_is_a_line_not_carried_out(self):
        macro = self.sample.file("place.mcr")
        with open(macro, "wb") as out:
            out.write(b"{Quor_Macro}".ljust(32, b"\0") + b"{1.1}".ljust(10, b"\0") +
                      block(block_kinds.kAnnotationBlock, 0, 1, [int32(tags.annotation.Size, 20), text(tags.annotation.Text, "HH"), float32(tags.annotation.RelX, NAN),
                                      float32(tags.annotation.RelY, 0.0)]))
        self.sample.file("macro.ctl", "LoadMacro %s\nDump gif f.gif\n" % macro)
        with open(self.sample.file("scene.cfg"), "wb") as out:
            out.write(self.scene)
        result = run(["-config", "scene.cfg", "-control", "macro.ctl", "-winsize", "320x240"],
                     self.sample, env=server_env(QUOR_PATH=BUILD_ROOT))
        self.assertEqual(result.code, 7, result)
        self.assertEqual(result.stderr,
                         "The macro file '%s' is refused: the field relX of the annotation block "
                         "of text 'HH' is nan, where it takes a number from -100 to 100. Unable "
                         "to continue.\n" % macro, result)
        # The rest of the control file ran.
        self.assertTrue(os.path.exists(self.sample.file("f.gif")))


class UnknownBlocks(SampleScene):
    def test_an_operator_or_block_kind_an_object_may_not_hold_ends_the_run(self):
        iso_end = block_end(self.scene, ISO_RENDER)
        arrows_end = block_end(self.scene, ARROWS)
        field_end = block_end(self.scene, FIELD)
        stranger = struct.pack(">hhH3h", 32467, 1, 6, 99, 0, 77) + \
            struct.pack(">hhH3h", 32468, 1, 6, 99, 0, 77)

        def end_marker(scene, at, kind, id_):
            out = bytearray(scene)
            struct.pack_into(">hh", out, at + 6, kind, id_)
            return bytes(out)

        no_kind = "object '%s' holds an operator block of kind 99, which is no kind of operator " \
                  "(0 to 20)."
        not_held = "object '%s' holds a block of kind 99, which the block of an object may not " \
                   "hold."
        cases = [
            # The isosurface's operator: its kind and its end marker 0x63.
            ("operator kind and end", end_marker(patched(self.scene, ISO_RENDER, 32467, 99, 1),
                                                 iso_end, 99, 99), no_kind % "Plume surface"),
            # The block inside the isosurface's: its kind 99.
            ("block kind", patched(self.scene, ISO_RENDER, 32467, 99, 0),
             not_held % "Plume surface"),
            # The arrows of the slice of the coarse wind, which its operators' loader reads.
            ("slice operator kind", end_marker(patched(self.scene, ARROWS, 32467, 99, 1),
                                               arrows_end, 99, 99), no_kind % "Winds Slice"),
            ("slice block kind", end_marker(patched(self.scene, ARROWS, 32467, 99, 0),
                                            arrows_end, 99, 0), not_held % "Winds Slice"),
            # Labels go on sets of points: on a slice nothing would draw them. The contours of the
            # ground temperature made a labels block, with its end as labels write it.
            ("labels in a slice", end_marker(patched(self.scene, CONTOURS, 32467, 4, 1),
                                             block_end(self.scene, CONTOURS), 4, 4),
             "object 'Ground temperature' holds an operator block of kind 4 (Plot Labels), "
             "which a slice may not hold."),
            ("contours in an isosurface", end_marker(patched(self.scene, ISO_RENDER, 32467, 2, 1),
                                                     iso_end, 2, 2),
             "object 'Plume surface' holds an operator block of kind 2 (Plot Contours), which "
             "an isosurface may not hold."),
            # A block of kind 99 inside the coloured field's, where only colour blocks may be.
            ("block in an operator", self.scene[:field_end] + stranger + self.scene[field_end:],
             "%s holds a block of kind 99, which the block of an operator may not hold."
             % OF_FIELD),
        ]
        for what, scene, reason in cases:
            with self.subTest(what):
                result = self.run_scene(scene)
                self.assertEqual(result.code, 3, result)
                self.assertEqual(result.stderr,
                                 "The configuration file 'scene.cfg' is refused: %s Unable to "
                                 "continue.\n" % reason, result)
                self.assertFalse(os.path.exists(self.sample.file("f.gif")))


class FrontEnd(SampleScene):
    """The scene loaded by the front end's command: the refusal is a pop-up, and the server goes
    on."""

    def test_the_front_end_is_told_in_a_pop_up(self):
        cases = [(patched(self.scene, ARROWS, 6, NAN),
                  "the field lengthScale of %s is nan" % OF_ARROWS),
                 (patched(self.scene, ISO_RENDER, 32467, 99, 1),
                  "object 'Plume surface' holds an operator block of kind 99")]
        for scene, told in cases:
            with self.subTest(told):
                with open(self.sample.file("linked.cfg"), "wb") as out:
                    out.write(scene)
                server = LinkedServer(self.sample)
                try:
                    server.ready()
                    server.send(7, kind=1, x=0, y=0, width=320, height=240, parent=0)
                    server.acknowledged()
                    server.send(22, kind=0, path=self.sample.file("linked.cfg"), file_id=31)
                    popups = [m["text"] for m in server.acknowledged() if m["type"] == 30]
                    refused = [t for t in popups if "is refused" in t]
                    self.assertEqual(len(refused), 1, popups)
                    self.assertIn("The configuration file '%s' is refused: %s"
                                  % (self.sample.file("linked.cfg"), told), refused[0])
                    server.send(57)
                    self.assertEqual(server.wait().code, 0)
                finally:
                    server.close()


if __name__ == "__main__":
    unittest.main()
