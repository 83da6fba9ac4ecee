"""The colour bar's legend inside the picture: the real quorWIN draws the
sample scene, whose colour bar lies along the bottom with its value labels
hanging below it, with few and with many significant digits, in the main
job's 640 x 480 picture and in the front end's smallest graphics window
(550 x 436, on a screen of 700 x 600): stand-alone as GIF pictures, and linked
to a fake front end as a printed PDF page. Every text of the legend (the
title, the value labels, the variable's name and units) stays inside the
picture, clear of a band at its edges, and none is lost: the picture shows as
many value labels, and the title as wide, as the 640 x 480 picture at 4 digits,
where the legend fits as the bar lays it out. The value labels keep clear of
the bar as they do there, however many digits they show.

The programs' paths come from the environment (TOLIX_SAMPLE,
QUOR_SAMPLE_SCENE), set by the test registration; the printed page needs a
display."""

import os
import shutil
import struct
import subprocess
import unittest

import numpy
from PIL import Image
from scipy import ndimage

from data_load_test import make_sample
from print_picture_test import pdf_picture, shrink, whitish
from server_process import QUORWIN, LinkedServer, Scratch, draw_stand_alone

QUOR_SAMPLE_SCENE = os.environ.get("QUOR_SAMPLE_SCENE", "")
BUILD_ROOT = os.path.dirname(os.path.dirname(QUORWIN))
# Copies of the pictures and the page for review.
KEPT = os.path.join(BUILD_ROOT, "screenshots", "colour_bar_legend")

# The sample scene's colour bar, window pixels from the bottom-left corner.
BAR_LEFT, BAR_RIGHT, BAR_BOTTOM = 150, 420, 58
# The rows (from the picture's foot) of the legend: the bar's title over the
# bar, the value labels and the name and units under it.
LEGEND_ROWS = 110
TITLE_ROWS = (72, LEGEND_ROWS)
# Window pixels at the picture's edges that no text of the legend may touch.
BAND = 5
# Strokes of one text lie this close together; texts lie farther apart.
TEXT_REACH = 4


def with_digits(scene, digits):
    """The configuration with its view block's significant digits set."""
    data = bytearray(scene)
    at, blocks, found = 42, [], 0
    while at < len(data):
        tag, kind, length = struct.unpack(">hhH", data[at:at + 6])
        body = at + 6
        if tag == 32467:
            blocks.append(struct.unpack(">h", data[body:body + 2])[0])
        elif tag == 32468:
            blocks.pop()
        elif blocks and blocks[-1] == 1 and tag == 6 and kind == 2:
            data[body:body + 4] = struct.pack(">i", digits)
            found += 1
        at = body + length
    assert found == 1, "the scene's view block holds no significant digits"
    return bytes(data)


def gif_colours(path, width, height):
    """The colours of a GIF picture of a window of that size (rows from the
    top)."""
    with Image.open(path) as image:
        return numpy.array(image.convert("RGB"), dtype=numpy.int32)[:height, :width]


def ink(rgb):
    """Pixels other than the background."""
    return (rgb != rgb[0, 0]).any(axis=2)


def gap_under_bar(rgb, scale):
    """Window pixels between the foot of the bar's strip and the highest text
    under its top in its columns (the value labels), in a picture drawn at
    `scale` picture pixels per window pixel: less than 0 where text lies in
    the strip's rows. The strip is drawn in saturated colours, texts in
    white."""
    height = rgb.shape[0]
    columns = rgb[height - LEGEND_ROWS * scale:, BAR_LEFT * scale:BAR_RIGHT * scale]
    saturated = columns.max(axis=2) - columns.min(axis=2) > 80
    strip = numpy.nonzero(saturated.mean(axis=1) > 0.5)[0]
    assert len(strip), "no strip of the bar"
    text = numpy.nonzero(whitish(columns[strip[0]:]).any(axis=1))[0]
    assert len(text), "no value labels under the bar"
    return (strip[0] + text[0] - strip[-1] - 1) / scale


def legend(ink):
    """What the picture shows of the legend: ink in the band at its foot or at
    its sides beside the legend, the value labels (texts starting along the
    bar, under it), the other texts under the bar (the name and units), and
    the box (left, right) of the title."""
    height, width = ink.shape
    rows = ink[height - LEGEND_ROWS:]
    in_band = int(ink[height - BAND:].sum() + rows[:, :BAND].sum() + rows[:, width - BAND:].sum())
    under = ink[height - BAR_BOTTOM + 1:]
    parts, _ = ndimage.label(ndimage.binary_dilation(under, iterations=TEXT_REACH),
                             structure=numpy.ones((3, 3)))
    boxes = [(found[1].start + TEXT_REACH, found[1].stop - TEXT_REACH)
             for found in ndimage.find_objects(parts)]
    values = [box for box in boxes if BAR_LEFT <= box[0] < BAR_RIGHT + 50]
    others = [box for box in boxes if box not in values]
    title = ink[height - TITLE_ROWS[1]:height - TITLE_ROWS[0]]
    columns = numpy.nonzero(title.any(axis=0))[0]
    title_box = (int(columns[0]), int(columns[-1])) if len(columns) else None
    return in_band, values, others, title_box


class LegendInsideThePicture(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        try:
            header = make_sample(cls.scratch)
            path = cls.scratch.file("scene.cfg")
            done = subprocess.run([QUOR_SAMPLE_SCENE, header, path], capture_output=True,
                                  text=True, timeout=60)
            assert done.returncode == 0, done.stdout + done.stderr
            with open(path, "rb") as stream:
                cls.scene = stream.read()
            os.makedirs(KEPT, exist_ok=True)
            colours = cls.picture(4, 640, 480)
            cls.reference = legend(ink(colours)), gap_under_bar(colours, 1)
        except BaseException:
            cls.scratch.remove()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.scratch.remove()

    @classmethod
    def picture(cls, digits, width, height):
        """The scene drawn stand-alone at that size with that many digits
        (once: the reference is among the cases)."""
        name = "legend-%d-%dx%d" % (digits, width, height)
        if os.path.exists(cls.scratch.file(name + ".gif")):
            return gif_colours(cls.scratch.file(name + ".gif"), width, height)
        result = draw_stand_alone(cls.scratch, name, with_digits(cls.scene, digits), width,
                                  height)
        assert result.code == 0, result
        shutil.copy(cls.scratch.file(name + ".gif"), KEPT)
        return gif_colours(cls.scratch.file(name + ".gif"), width, height)

    def check(self, found, gap, what):
        in_band, values, others, title = found
        # The reference holds the whole legend, its labels clear of the bar.
        (_, want_values, _, want_title), want_gap = self.reference
        self.assertGreaterEqual(len(want_values), 3, want_values)
        self.assertGreater(want_title[1] - want_title[0], 300, want_title)
        self.assertGreaterEqual(want_gap, 8, "value labels at 4 digits")
        # Labels made smaller to fit lie up to two rows nearer at few digits
        # too: where their first strokes fall on the rows.
        self.assertGreaterEqual(gap, want_gap - 2,
                                "%s: value labels %g rows under the bar, at 4 digits %g"
                                % (what, gap, want_gap))
        self.assertEqual(in_band, 0, "%s: legend pixels in the band at the edges" % what)
        self.assertEqual(len(values), len(want_values),
                         "%s: value labels %s, at 4 digits %s" % (what, values, want_values))
        self.assertTrue(others, "%s: no name and units" % what)
        self.assertIsNotNone(title, "%s: no title" % what)
        self.assertLessEqual(abs((title[1] - title[0]) - (want_title[1] - want_title[0])), 2,
                             "%s: title %s, at 4 digits %s" % (what, title, want_title))

    def test_every_text_stays_inside_at_any_number_of_digits(self):
        cases = [(digits, width, height) for width, height in ((550, 436), (640, 480))
                 for digits in (1, 4, 13, 17)] + [(5, 640, 480)]
        for digits, width, height in cases:
            with self.subTest(digits=digits, size="%dx%d" % (width, height)):
                colours = self.picture(digits, width, height)
                self.check(legend(ink(colours)), gap_under_bar(colours, 1),
                           "%d digits at %dx%d" % (digits, width, height))

    def test_the_printed_page_keeps_the_legend_inside(self):
        # The most digits, printed as a page, from the front end's smallest
        # window and from the main job's picture size.
        shutil.copytree(os.path.join(BUILD_ROOT, "fonts"),
                        os.path.join(self.scratch.path, "fonts"), dirs_exist_ok=True)
        for width, height in ((550, 436), (640, 480)):
            with self.subTest(size="%dx%d" % (width, height)):
                self.check_print(17, width, height)

    def check_print(self, digits, width, height):
        name = "print-%d-%dx%d" % (digits, width, height)
        scene = self.scratch.file(name + ".cfg")
        with open(scene, "wb") as out:
            out.write(with_digits(self.scene, digits))
        server = LinkedServer(self.scratch, env={"QUOR_OUTPUT_PATH": self.scratch.path})
        try:
            server.ready()
            server.send(7, kind=1, x=0, y=0, width=width, height=height, parent=0)
            server.acknowledged()
            server.send(22, kind=0, path=scene, file_id=31)
            loaded = server.acknowledged()
            self.assertEqual([f["text"] for f in loaded if f["type"] == 30], [])
            server.send(54)
            server.receive_until(28)
            server.send(56, first=1, second=0)
            frames = server.receive_until(29)
            self.assertEqual([f for f in frames if f["type"] == 30], [])
            server.send(57)
            result = server.wait()
            self.assertEqual(result.code, 0, result)
        finally:
            server.close()
        printed = self.scratch.file("print-001.pdf")
        kept = os.path.join(KEPT, "legend-%s.pdf" % name)
        shutil.move(printed, kept)
        page = pdf_picture(kept, self.scratch, 2 * width)[:2 * height]
        self.check(legend(shrink(whitish(page), 2)), gap_under_bar(page, 2),
                   "the printed page of %d digits at %dx%d" % (digits, width, height))


if __name__ == "__main__":
    unittest.main()
