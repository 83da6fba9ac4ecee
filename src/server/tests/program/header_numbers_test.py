"""The sample's header file (Sample.TLX) edited as a user would, through ncdump and ncgen -k
classic, or cut short, and a data file's record count zeroed: a number that cannot place the data
refuses its scheme, and every message names the file and the attribute, so that the stand-alone
server never draws a picture from a number that is not one."""

import os
import re
import subprocess
import unittest

import netCDF4
import numpy
from PIL import Image

from data_load_test import SampleMadeOnce, SampleSceneTest, record_layout


def edit_header(header, *expressions):
    """Rewrites the header through its text form: each sed expression applied to ncdump's output,
    which must change it, then ncgen -k classic."""
    dumped = subprocess.run(["ncdump", header], capture_output=True, text=True, timeout=60,
                            check=True).stdout
    edited = dumped
    for expression in expressions:
        edited = subprocess.run(["sed", expression], input=edited, capture_output=True, text=True,
                                timeout=60, check=True).stdout
    assert edited != dumped, expressions
    text = header + ".cdl"
    with open(text, "w") as out:
        out.write(edited)
    subprocess.run(["ncgen", "-k", "classic", "-o", header, text], check=True, timeout=60)
    os.remove(text)


def attribute(name, value):
    """The sed expression that sets an attribute of the header, as ncdump writes its line."""
    return r"s/^\(\t\t%s = \)[^;]*;/\1%s ;/" % (name, value)


class HeaderNumbers(SampleSceneTest):
    """A number of the anomaly's header entry that cannot place its data refuses the scheme: the
    scene that draws from it ends with 4, told with the file, the scheme and the attribute."""

    def test_a_number_that_is_no_number_ends_the_run_with_4(self):
        with open(self.header, "rb") as whole:
            kept = whole.read()
        coordinate = "not a coordinate (a finite number below 1.84467441e+19 in size)"
        cases = [
            ("Scheme-0:XBase", "NaN", "Scheme-0:XBase is NaN, " + coordinate),
            ("Scheme-0:XBase", "Infinity", "Scheme-0:XBase is Infinity, " + coordinate),
            ("Scheme-0:YBase", "-Infinity", "Scheme-0:YBase is -Infinity, " + coordinate),
            ("Scheme-0:ZBase", "1e300", "Scheme-0:ZBase is 1e+300, " + coordinate),
            ("Scheme-0:TotalFrames", "-5",
             "Scheme-0:TotalFrames is -5, not a count of frames (0 or more)"),
            ("Scheme-0:TotalFrames", "13",
             "Scheme-0:TotalFrames is 13, more than the 12 frames its tables hold"),
            ("Scheme-0:NumberofDimensions", "-1s",
             "Scheme-0:NumberofDimensions is -1, not a number of axes (0 to 3)"),
        ]
        for name, value, said in cases:
            with self.subTest(name=name, value=value):
                with open(self.header, "wb") as out:
                    out.write(kept)
                edit_header(self.header, attribute(name, value))
                result = self.run_frames([0])
                self.assertEqual(result.code, 4, result)
                self.assertIn("Scheme 'Anomaly' of %s is left out:" % self.header, result.stderr)
                self.assertIn("Scheme 'Anomaly' of %s: %s\n" % (self.header, said), result.stderr)
                self.assertFalse(os.path.exists(self.scratch.file("frame-00.gif")))

    def test_a_frame_row_that_is_no_number_ends_the_run_with_4(self):
        # A row of the anomaly's frame tables: its time, the data file and the record of frame 1.
        with open(self.header, "rb") as whole:
            kept = whole.read()
        cases = [
            (r"s/\(Scheme-0--TimeStamp = [0-9]*\), [0-9]*,/\1, NaN,/",
             "Scheme-0--TimeStamp gives frame 1 the time NaN, not a time (a finite number)"),
            (r"s/\(Scheme-0--FileNo = 0\), 0,/\1, 7,/",
             "Scheme-0--FileNo gives frame 1 the data file 7, but Scheme-0:TotalFiles is 3: the "
             "scheme's data files are numbered 0 to 2"),
            (r"s/\(Scheme-0--InternalFrameNo = 0\), 1,/\1, -1,/",
             "Scheme-0--InternalFrameNo gives frame 1 the record -1 of its data file, not a "
             "record (0 or more)"),
        ]
        for expression, said in cases:
            with self.subTest(said):
                with open(self.header, "wb") as out:
                    out.write(kept)
                edit_header(self.header, expression)
                result = self.run_frames([0])
                self.assertEqual(result.code, 4, result)
                self.assertIn("Scheme 'Anomaly' of %s: %s\n" % (self.header, said), result.stderr)

    def test_a_finite_base_the_pictures_cannot_place_ends_the_run_with_4(self):
        # Every scheme of the scene: the anomaly's field, the plume's isosurface and the coarse
        # wind's arrows; none is dropped in silence.
        with open(self.header, "rb") as whole:
            kept = whole.read()
        coordinate = "not a coordinate (a finite number below 1.84467441e+19 in size)"
        cases = [
            ("Anomaly", "Scheme-0:XBase", "1e25", coordinate),
            ("Plume", "Scheme-1:ZBase", "-1e25", coordinate),
            # Within the limit, but floats there step further than the wind grid's 78 km.
            ("Winds", "Scheme-2:XBase", "1e15",
             "too far out for the pictures to tell the scheme's locations apart (coordinates "
             "there lie 67108864 apart; the locations span 78000 along X)"),
        ]
        for scheme, name, value, why in cases:
            with self.subTest(name=name, value=value):
                with open(self.header, "wb") as out:
                    out.write(kept)
                edit_header(self.header, attribute(name, value))
                result = self.run_frames([0])
                self.assertEqual(result.code, 4, result)
                self.assertIn("Scheme '%s' of %s is left out:" % (scheme, self.header),
                              result.stderr)
                shown = value.replace("e", "e+").replace("e+-", "e-")
                self.assertIn("Scheme '%s' of %s: %s is %s, %s\n" % (
                    scheme, self.header, name, shown, why), result.stderr)

    def test_location_extremes_that_are_no_coordinates_end_the_run_with_4(self):
        maxmin = self.scratch.file("Anomaly.1.MXM")
        with open(maxmin, "rb") as whole:
            kept = whole.read()
        cases = [("NaNf", "NaN, not a coordinate (a finite number below 1.84467441e+19 in size)"),
                 ("1e25f", "1e+25, not a coordinate (a finite number below 1.84467441e+19 in "
                  "size)")]
        for value, said in cases:
            with self.subTest(value):
                with open(maxmin, "wb") as out:
                    out.write(kept)
                edit_header(maxmin, attribute(":Global-X-Loc-max", value))
                result = self.run_frames([0])
                self.assertEqual(result.code, 4, result)
                self.assertIn("Scheme 'Anomaly' of %s is left out:" % self.header, result.stderr)
                self.assertIn("Anomaly.1.MXM: Global-X-Loc-max is " + said, result.stderr)


def ncatted(path, *edits):
    """Edits attributes of a netCDF file in place with NCO's ncatted, one -a argument an edit
    ("name,variable,mode,type,value"), its history left as it was."""
    arguments = ["ncatted", "-h"]
    for edit in edits:
        arguments += ["-a", edit]
    subprocess.run(arguments + [path], check=True, timeout=60, capture_output=True)


class BasesAgainstTheirOwnAxis(SampleMadeOnce):
    """Each base of the sample's schemes judged against the span of the locations along its own
    axis: the anomaly's and the wind's 78000 along X and 58000 along Y, the plume's heights 5500
    along Z; the flat anomaly and wind, spread along no Z, against their widest span."""

    def test_a_base_is_refused_where_floats_step_past_its_own_span(self):
        too_far = ("too far out for the pictures to tell the scheme's locations apart "
                   "(coordinates there lie %s apart; the locations span %s)")
        # The scheme, its entry, the attribute and value, and the floats' step there with the
        # span it is judged against (None: the base is taken).
        cases = [
            ("Plume", 1, "ZBase", "1e12", "65536", "5500 along Z"),
            ("Plume", 1, "ZBase", "3e11", "32768", "5500 along Z"),
            ("Plume", 1, "ZBase", "1e15", "67108864", "5500 along Z"),
            ("Plume", 1, "ZBase", "1e10", None, None),
            ("Anomaly", 0, "YBase", "1e12", "65536", "58000 along Y"),
            ("Plume", 1, "YBase", "1e12", "65536", "58000 along Y"),
            ("Winds", 2, "YBase", "1e12", "65536", "58000 along Y"),
            ("Winds", 2, "XBase", "1e12", None, None),
            ("Anomaly", 0, "ZBase", "1e12", None, None),
            ("Winds", 2, "ZBase", "1e15", "67108864", "nothing along Z and 78000 along X"),
        ]
        for scheme, entry, base, value, step, span in cases:
            name = "Scheme-%d:%s" % (entry, base)
            with self.subTest(name=name, value=value):
                self.put_back()
                ncatted(self.header, "%s,Scheme-%d,o,d,%s" % (base, entry, value))
                result = self.run_frames([0])
                if step is None:
                    self.assertEqual(result.code, 0, result)
                    self.assertNotIn("is left out", result.stderr)
                    continue
                self.assertEqual(result.code, 4, result)
                self.assertIn("Scheme '%s' of %s: %s is %s, %s\n" % (
                    scheme, self.header, name, value.replace("e", "e+"), too_far % (step, span)),
                    result.stderr)


class DamagedHeaderMessages(SampleMadeOnce):
    """A damaged header of the sample, made with ncatted: the server's message keeps the data
    library's own words and names the file and the attribute."""

    def test_each_message_names_the_file_and_the_attribute(self):
        header = self.header
        damaged = "%s is damaged: " % header
        reading = "Error Reading Tolix Header: " + damaged
        no_tag = ("Cannot Read Tolix Header: %s is damaged or no Tolix file: its format tag "
                  "(attribute TXKA) is " % header)
        cases = [
            ("NumberofSchemes,global,o,s,5",
             "Unable to Open DataSet, header incompatible: " + damaged + "its attribute "
             "NumberofSchemes is 5, but it holds the entries of 3 schemes"),
            ("NumberofSchemes,global,o,s,-1",
             reading + "its attribute NumberofSchemes is -1, not a count of schemes (0 to 33)"),
            ("NumberofSchemes,global,o,c,three",
             reading + "its attribute NumberofSchemes is text, not a number"),
            ("NumberofSchemes,global,d,,", reading + "its attribute NumberofSchemes is missing"),
            ("TXKA,global,d,,", no_tag + "missing"),
            ("TXKA,global,o,c,2307", no_tag + "text, not a number"),
            ("SchemeType,Scheme-2,o,c,Particle",
             "Unable to find Source Information: Scheme 'Winds' of %s: Scheme-2:NumberofSources "
             "is missing, which the entry of a scheme of type \"Particle\" "
             "(Scheme-2:SchemeType) holds" % header),
            # The anomaly's frames 4 to 7 lie in its data file 1, 8 to 11 in file 2.
            ("TotalFiles,Scheme-0,o,s,0",
             "Scheme-0--FileNo gives frame 4 the data file 1, but Scheme-0:TotalFiles is 0: the "
             "scheme has only its first data file, numbered 0"),
            ("TotalFiles,Scheme-0,o,s,1",
             "Scheme-0--FileNo gives frame 4 the data file 1, but Scheme-0:TotalFiles is 1: the "
             "scheme has only its first data file, numbered 0"),
            ("TotalFiles,Scheme-0,o,s,2",
             "Scheme-0--FileNo gives frame 8 the data file 2, but Scheme-0:TotalFiles is 2: the "
             "scheme's data files are numbered 0 to 1"),
        ]
        for edit, said in cases:
            with self.subTest(edit):
                self.put_back()
                ncatted(header, edit)
                result = self.run_frames([0])
                self.assertEqual(result.code, 4, result)
                self.assertIn(said + "\n", result.stderr)
                self.assertFalse(os.path.exists(self.scratch.file("frame-00.gif")))


def pixels(path):
    """The picture's colours, one (r, g, b) row per pixel, and its width."""
    with Image.open(path) as image:
        rgb = image.convert("RGB")
        return numpy.asarray(rgb).reshape(-1, 3), rgb.size[0]


class MissingLocations(SampleSceneTest):
    """One location of the anomaly's grid (X-Loc of column 8, row 10, in its first data file: the
    anomaly's centre in frame 0, inside its inner contour ring) set to what is no coordinate: the
    point is missing, so the cells around it are not drawn, and nothing reaches for the point off
    the picture."""

    def test_the_cells_around_a_missing_location_are_not_drawn(self):
        column, row = 8, 10
        first = self.scratch.file("Anomaly.1.1")
        with open(first, "rb") as whole:
            kept = whole.read()
        result = self.run_frames([0])
        self.assertEqual(result.code, 0, result)
        whole_picture, width = pixels(self.scratch.file("frame-00.gif"))
        for value in (numpy.float32(9.96921e36), numpy.float32(1e30)):
            with self.subTest(value=value):
                with open(first, "wb") as out:
                    out.write(kept)
                with netCDF4.Dataset(first, "r+") as data:
                    locations = data.variables["X-Loc"]
                    locations.set_auto_maskandscale(False)
                    values = numpy.array(locations[:])
                    flat = values.reshape(-1)
                    self.assertEqual(flat[row * 40 + column], 2000.0 * column)
                    flat[row * 40 + column] = value
                    locations[:] = flat.reshape(values.shape)
                result = self.run_frames([0])
                self.assertEqual(result.code, 0, result)
                picture, _ = pixels(self.scratch.file("frame-00.gif"))
                changed = numpy.nonzero(numpy.any(picture != whole_picture, axis=1))[0]
                # Some pixels of the field are gone, all of them about the point: the four
                # cells round it span some 40 pixels at 640 x 480, where a band from the point
                # off the picture would cross it.
                self.assertGreater(len(changed), 20)
                rows, columns = changed // width, changed % width
                self.assertLess(rows.max() - rows.min(), 60, (rows.min(), rows.max()))
                self.assertLess(columns.max() - columns.min(), 60,
                                (columns.min(), columns.max()))


class HeaderMessages(SampleSceneTest):
    """What the header and the data files tell, each with the file and the attribute."""

    def test_each_message_names_the_file_and_the_attribute(self):
        header = self.header
        first = self.scratch.file("Anomaly.1.1")
        with open(header, "rb") as whole:
            kept_header = whole.read()
        with open(first, "rb") as whole:
            kept_first = whole.read()
        begin, record = record_layout(header, 12)

        def cut_in_tables():
            # Past the header's own description, inside its table of paths.
            os.truncate(header, 10000)

        def cut_in_frame_rows():
            os.truncate(header, begin + record // 2)

        def no_frames():
            edit_header(header, attribute("Scheme-0:TotalFrames", "0"))

        def unknown_system():
            edit_header(header, attribute("Scheme-0:CoordSystem", '"Martian Polar"'))

        def other_system():
            edit_header(header, attribute("Scheme-1:CoordSystem", '"Global Spherical"'))

        def points_not_in_file():
            edit_header(header, r"s/\(Scheme-0--NumXPoints = 40\), 40,/\1, 0,/")

        def no_records():
            with open(first, "r+b") as out:
                out.seek(4)
                out.write(b"\0\0\0\0")

        cases = [
            (cut_in_tables, 4, "Error in TOLIX file %s\n  Unable to Open DataSet, %s is cut "
             "short: its tables of paths and schemes lie past its end\n" % (header, header), ""),
            (cut_in_frame_rows, 4, re.compile(
                r"Error in TOLIX data set Winds\n  %s is cut short: the frame tables of scheme "
                r"'Winds' lie past its end \(Scheme-2--\w+\)\n" % re.escape(header)), ""),
            (no_frames, 4, "No time frames were found: data set 'Anomaly' of %s has none "
             "(Scheme-0:TotalFrames 0)\n" % header, ""),
            (unknown_system, 4, "Attempted to create a Coordinate system that is not compatible "
             "with current coordinate systems: data set 'Anomaly' of %s is in the coordinate "
             "system \"Martian Polar\" (Scheme-0:CoordSystem), which is none the data library "
             "knows\n" % header, ""),
            (other_system, 4, "Attempted to create a Coordinate system that is not compatible "
             "with current coordinate systems: data set 'Plume' of %s is in the coordinate "
             "system \"Global Spherical\" (Scheme-1:CoordSystem), but data set 'Anomaly' of %s is "
             "in the coordinate system \"Standard Cartesian\" (Scheme-0:CoordSystem)\n"
             % (header, header), ""),
            (points_not_in_file, 4, "Scheme Corrupt : frame 1 has 0 points along X where its "
             "file holds 40 (Scheme-0--NumXPoints of %s; its file Anomaly.1.1)\n" % header, ""),
            (no_records, 5, "Coordinates out of range in Anomaly.1.1: its record count is 0, "
             "where record 0 is read", ""),
        ]
        for spoil, code, said, printed in cases:
            with self.subTest(spoil.__name__):
                with open(header, "wb") as out:
                    out.write(kept_header)
                with open(first, "wb") as out:
                    out.write(kept_first)
                spoil()
                result = self.run_frames([0])
                self.assertEqual(result.code, code, result)
                if isinstance(said, str):
                    self.assertIn(said, result.stderr)
                else:
                    self.assertRegex(result.stderr, said)
                self.assertIn(printed, result.stdout)
                # The data library prints nothing of its own.
                self.assertNotIn("TXGetVariable", result.stdout)
                self.assertNotIn("TOLIX data set \n", result.stderr)


if __name__ == "__main__":
    unittest.main()
