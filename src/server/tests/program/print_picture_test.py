"""Prints that match the screen: the real quorWIN, linked to a fake front end,
shows the sample scene in a 640 x 480 graphics window; its picture drawn again
at twice the window's size, as a GIF (command 55, kind 1) and as a printed PDF
page (command 56), must show every text and legend where the window's own
picture (command 55, kind 0) has it, scaled: the colour bar's title, the
variable's name and units and the value labels, the annotations at the top,
and in the scene the bounds box's labels and the contour labels.

The programs' paths come from the environment (TOLIX_SAMPLE,
QUOR_SAMPLE_SCENE), set by the test registration; the run needs a display."""

import glob
import os
import shutil
import subprocess
import unittest

import numpy
from PIL import Image

from data_load_test import make_sample
from server_process import QUORWIN, LinkedServer, Scratch

QUOR_SAMPLE_SCENE = os.environ.get("QUOR_SAMPLE_SCENE", "")
BUILD_ROOT = os.path.dirname(os.path.dirname(QUORWIN))

WIDTH, HEIGHT = 640, 480
# The palette index of contour lines and their labels over a coloured field.
CONTOUR_OVER_FIELD = 23
# How far (in window pixels) a text of the print may stand from where the
# screen has it, scaled.
TOLERANCE = 2

# Parts of the sample scene's 640 x 480 picture (columns and rows from the
# top-left corner, window pixels): the annotations at the top (the title, the
# frame's date and time), the scene, the colour bar's title under it, the
# value labels below the bar (from its left end to where the variable's name
# begins) and the variable's name and units at the bar's right end.
ANNOTATIONS = (0, 0, WIDTH, 60)
SCENE = (0, 60, WIDTH, 365)
BAR_TITLE = (0, 365, WIDTH, 405)
VALUE_LABELS = (140, 422, 495, HEIGHT)
NAME_AND_UNITS = (495, 395, WIDTH, HEIGHT)


def gif_masks(path):
    """The text in the foreground colour and the contour lines and labels of a
    GIF picture, as boolean arrays (rows from the top)."""
    with Image.open(path) as image:
        image.load()
        palette = image.getpalette()
        indices = numpy.array(image)
    rgb = numpy.array(palette[:768], dtype=numpy.int32).reshape(-1, 3)[indices]
    return whitish(rgb), indices == CONTOUR_OVER_FIELD


def whitish(rgb):
    """Pixels of the foreground colour (white): light and grey; a printed page
    blends a line's edges a little with its neighbours."""
    lowest = rgb.min(axis=2)
    return (lowest >= 128) & (rgb.max(axis=2) - lowest <= 40)


def pdf_picture(path, scratch, width):
    """The page's picture rendered at one pixel of the page's image per pixel:
    the page is as wide as the picture, its picture at the top."""
    base = os.path.join(scratch.path, "page")
    done = subprocess.run(["pdftoppm", "-png", "-f", "1", "-l", "1", "-scale-to-x", str(width),
                           "-scale-to-y", "-1", path, base], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, done.stderr
    with Image.open(glob.glob(base + "*.png")[0]) as image:
        return numpy.array(image.convert("RGB"), dtype=numpy.int32)


def region(mask, part, scale):
    x0, y0, x1, y1 = part
    return mask[y0 * scale:y1 * scale, x0 * scale:x1 * scale]


def bands(mask, axis, gap):
    """Runs of rows (axis 0) or columns (axis 1) that hold text, apart where
    more than `gap` empty ones lie between."""
    lines = numpy.nonzero(mask.any(axis=1 - axis))[0]
    runs = []
    for line in lines:
        if runs and line - runs[-1][1] <= gap + 1:
            runs[-1][1] = line
        else:
            runs.append([line, line])
    return runs


def box(mask):
    """The box (left, top, right, bottom) of the text in the mask."""
    rows = numpy.nonzero(mask.any(axis=1))[0]
    columns = numpy.nonzero(mask.any(axis=0))[0]
    if len(rows) == 0:
        return None
    return (columns[0], rows[0], columns[-1] + 1, rows[-1] + 1)


def pieces(mask, part, scale, axis, gap):
    """The boxes of the texts of a part of a picture, one per band of rows
    (axis 0) or columns (axis 1) apart by more than `gap` window pixels, in
    window pixels from the part's corner."""
    inside = region(mask, part, scale)
    found = []
    for first, last in bands(inside, axis, (gap + 1) * scale - 1):
        strip = numpy.zeros_like(inside)
        if axis == 0:
            strip[first:last + 1, :] = inside[first:last + 1, :]
        else:
            strip[:, first:last + 1] = inside[:, first:last + 1]
        found.append(tuple(v / scale for v in box(strip)))
    return found


def shrink(mask, scale):
    """A picture's mask at the window's size: a window pixel is marked when any
    of its picture pixels is."""
    height, width = mask.shape[0] // scale, mask.shape[1] // scale
    return mask[:height * scale, :width * scale].reshape(height, scale, width,
                                                         scale).any(axis=(1, 3))


def near_share(reference, other, reach):
    """The share of the reference's marked pixels that the other mask, of the
    same size, marks too within `reach` pixels."""
    grown = numpy.zeros_like(other)
    for dy in range(-reach, reach + 1):
        for dx in range(-reach, reach + 1):
            grown |= numpy.roll(numpy.roll(other, dy, axis=0), dx, axis=1)
    marked = reference.sum()
    return (reference & grown).sum() / marked if marked else 1.0


class PrintedPicture(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        try:
            cls.draw(cls.scratch)
        except BaseException:
            cls.scratch.remove()
            raise

    @classmethod
    def draw(cls, scratch):
        # The fonts of the build, in the root folder the server is given.
        shutil.copytree(os.path.join(BUILD_ROOT, "fonts"), os.path.join(scratch.path, "fonts"))
        header = make_sample(scratch)
        scene = scratch.file("scene.cfg")
        done = subprocess.run([QUOR_SAMPLE_SCENE, header, scene], capture_output=True,
                              text=True, timeout=60)
        assert done.returncode == 0, done.stdout + done.stderr
        server = LinkedServer(scratch, env={"QUOR_OUTPUT_PATH": scratch.path})
        try:
            server.ready()
            server.send(7, kind=1, x=0, y=0, width=WIDTH, height=HEIGHT, parent=0)
            server.acknowledged()
            server.send(22, kind=0, path=scene, file_id=31)
            loaded = server.acknowledged()
            assert [f["text"] for f in loaded if f["type"] == 30] == [], loaded
            # To the seventh hourly frame, drawn at once: the anomaly's rings
            # are wide enough there for their value labels.
            server.send(20)
            span = server.receive_until(6)[-1]
            server.send(25, kind=6, time=span["first"] + 6 * 3600.0)
            server.acknowledged()
            cls.pictures = {}
            for kind, name in ((0, "screen.gif"), (1, "print.gif")):
                server.send(55, kind=kind, file_name=scratch.file(name))
                server.receive_until(29)
                cls.pictures[kind] = scratch.file(name)
            server.send(54)
            server.receive_until(28)
            server.send(56, first=1, second=0)
            frames = server.receive_until(29)
            assert not [f for f in frames if f["type"] == 30], frames
            cls.page = scratch.file("print-001.pdf")
            server.send(57)
            result = server.wait()
            assert result.code == 0, result
        finally:
            server.close()
        # Copies for review in the build's "screenshots/print_picture".
        kept = os.path.join(BUILD_ROOT, "screenshots", "print_picture")
        os.makedirs(kept, exist_ok=True)
        for path in list(cls.pictures.values()) + [cls.page]:
            shutil.copy(path, kept)
        cls.screen, cls.screen_contours = gif_masks(cls.pictures[0])

    @classmethod
    def tearDownClass(cls):
        cls.scratch.remove()

    def check_legends(self, text, scale, contours=None):
        """The texts of a print (scale times the window's size) against the
        screen's."""
        self.assertEqual(text.shape[:2], (HEIGHT * scale, WIDTH * scale))
        screen = self.screen

        def same_boxes(part, axis, gap, count, what):
            expected = pieces(screen, part, 1, axis, gap)
            got = pieces(text, part, scale, axis, gap)
            self.assertEqual(len(expected), count, "%s on screen: %s" % (what, expected))
            self.assertEqual(len(got), count, "%s in the print, apart: %s (screen %s)" % (
                what, got, expected))
            for want, have in zip(expected, got):
                for a, b in zip(want, have):
                    self.assertLessEqual(abs(a - b), TOLERANCE, "%s: print %s, screen %s" % (
                        what, got, expected))

        # The scene's title and the frame's date and time, one above the other.
        same_boxes(ANNOTATIONS, 0, 2, 2, "the annotations")
        # The colour bar's title; the variable's name over its units; the
        # four value labels side by side, none running off the picture.
        same_boxes(BAR_TITLE, 0, 2, 1, "the colour bar's title")
        same_boxes(NAME_AND_UNITS, 0, 0, 2, "the variable's name and units")
        same_boxes(VALUE_LABELS, 1, 5, 4, "the value labels")
        # In the scene, the bounds box with its labels and titles: the print
        # marks where the screen does, and nothing where it does not.
        inside = region(screen, SCENE, 1)
        printed = shrink(region(text, SCENE, scale), scale)
        self.assertGreater(inside.sum(), 2000)
        self.assertGreater(near_share(inside, printed, 1), 0.97)
        self.assertGreater(near_share(printed, inside, 1), 0.97)
        if contours is not None:
            # The contour lines with their value labels.
            lines = self.screen_contours
            printed = shrink(contours, scale)
            self.assertGreater(lines.sum(), 500)
            self.assertGreater(near_share(lines, printed, 1), 0.95)
            self.assertGreater(near_share(printed, lines, 1), 0.95)

    def test_the_picture_for_a_file_places_every_text_where_the_screen_has_it(self):
        text, contours = gif_masks(self.pictures[1])
        self.check_legends(text, 2, contours)

    def test_the_printed_page_places_every_text_where_the_screen_has_it(self):
        page = pdf_picture(self.page, self.scratch, 2 * WIDTH)
        # The picture across the page's width at its top; white paper below.
        self.assertTrue((page[2 * HEIGHT + 2:] == 255).all())
        self.check_legends(whitish(page[:2 * HEIGHT]), 2)


if __name__ == "__main__":
    unittest.main()
