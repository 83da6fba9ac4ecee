"""What a stand-alone run tells of a data file it cannot use as it stands, so that the user can
mend it: damaged copies of the sample (a file gone, cut short or of another kind, a frame table or
a time chart edited as a user would, through ncdump and ncgen) each name the file, the attribute
and the frame that are wrong, with the run's exit code."""

import os
import re
import subprocess
import unittest

from data_load_test import BUILD_ROOT, SampleSceneTest
from header_numbers_test import attribute, edit_header
from server_process import run, server_env

DERIVED = os.environ.get("DERIVED_PROGRAM", os.path.join(BUILD_ROOT, "bin", "derived"))


class DamagedSample(SampleSceneTest):
    """Each case spoils one file of the sample and runs the scene's frames (0 and 5, or the first
    alone where the data set cannot load at all) on a fresh copy: the error stream must hold what
    the case names, and none of the texts that point the user elsewhere."""

    def setUp(self):
        super().setUp()
        self.folder = os.path.dirname(self.header)
        self.kept = {}
        for name in os.listdir(self.folder):
            with open(os.path.join(self.folder, name), "rb") as whole:
                self.kept[name] = whole.read()

    def put_back(self):
        for name in os.listdir(self.folder):
            if name not in self.kept:
                os.remove(os.path.join(self.folder, name))
        for name, data in self.kept.items():
            with open(os.path.join(self.folder, name), "wb") as out:
                out.write(data)

    def cut(self, name, length):
        os.truncate(os.path.join(self.folder, name), length)

    def check(self, cases, frames=(0, 5)):
        for what, spoil, code, said, wrong in cases:
            with self.subTest(what):
                self.put_back()
                spoil()
                result = self.run_frames(list(frames))
                self.assertEqual(result.code, code, result)
                if isinstance(said, str):
                    self.assertIn(said, result.stderr)
                else:
                    self.assertRegex(result.stderr, said)
                for text in wrong:
                    self.assertNotIn(text, result.stderr)

    def test_files_that_are_gone_cut_short_or_no_netcdf_files_are_named(self):
        header = self.header
        anomaly = os.path.join(self.folder, "Anomaly.1.1")
        header_name = os.path.basename(header)

        def no_maxmin():
            os.remove(os.path.join(self.folder, "Anomaly.1.MXM"))

        def text_for_data():
            with open(anomaly, "w") as out:
                out.write("Anomaly, frames 0 to 3\n" * 40)

        netcdf = "NC_MAX_NAME"
        cases = [
            ("no max/min file", no_maxmin, 4,
             "Unable to load data set Anomaly. \n    This data set has no MaxMin file: "
             "Anomaly.1.MXM is not in %s\n" % self.folder, ["Guide"]),
        ]
        # Every length ends inside the file's netCDF header (the list of its names and attributes).
        for length in (100, 1000, 3000, 6000):
            cases.append(("header cut at %d bytes" % length,
                          lambda length=length: self.cut(header_name, length), 4,
                          "Cannot Open file %s: the file is cut short: its header runs past its "
                          "end\n" % header, [netcdf]))
        for length in (100, 1000, 3000):
            cases.append(("first data file cut at %d bytes" % length,
                          lambda length=length: self.cut("Anomaly.1.1", length), 4,
                          "File %s is cut short: its header runs past its end\n" % anomaly,
                          [netcdf]))
        cases += [
            ("header of text", lambda: self.cut(header_name, 0) or open(header, "w").write(
                "Sample data set\n"), 4,
             "Cannot Open file %s: the file is no netCDF file\n" % header, ["Unknown file format"]),
            ("first data file of text", text_for_data, 4,
             "File %s is no netCDF file\n" % anomaly, ["Unknown file format"]),
        ]
        self.check(cases, frames=[0])

    def test_frame_tables_and_times_that_cannot_be_so_are_named(self):
        header = self.header

        def record_of_frame_5(value):
            # The anomaly's frames 4 to 7 are records 0 to 3 of Anomaly.1.2.
            return lambda: edit_header(header, r"s/\(Scheme-0--InternalFrameNo = 0, 1, 2, 3, 0\), "
                                               r"1,/\1, %s,/" % value)

        # The anomaly's frames are an hour apart: frame 4 at 1717236000, frame 5 at 1717239600.
        def time_of_frame_5(value):
            return lambda: edit_header(header, r"s/ 1717239600,/ %s,/" % value)

        chart = "Time chart for data set 'Anomaly' has nonascending or nonunique entries: " \
                "Scheme-0--TimeStamp of %s gives frame " % header
        cases = [
            ("frame 5 in record 40", record_of_frame_5(40), 5,
             "Scheme-0--InternalFrameNo of %s gives frame 5 the record 40 of Anomaly.1.2, which "
             "holds 4 records: the frame table points past the file's frames" % header,
             ["cut short", "lies past its end"]),
            ("frame 5 in record 4", record_of_frame_5(4), 5,
             "gives frame 5 the record 4 of Anomaly.1.2, which holds 4 records", ["cut short"]),
            ("frame 5 before frame 4", time_of_frame_5("0"), 4,
             chart + "5 the time 0, not later than the time 1717236000 of frame 4", []),
            ("frame 5 at frame 4's time", time_of_frame_5("1717236000"), 4,
             chart + "5 the time 1717236000, not later than the time 1717236000 of frame 4", []),
            ("frame 5 at 1e300", time_of_frame_5("1e300"), 4,
             chart + "6 the time 1717243200, not later than the time 1e+300 of frame 5", []),
        ]
        self.check(cases)

    def test_data_sets_in_systems_that_cannot_be_shown_together_are_both_named(self):
        header = self.header
        cases = [
            ("first data set made spherical",
             lambda: edit_header(header, attribute("Scheme-0:CoordSystem", '"Global Spherical"')),
             4,
             "data set 'Plume' of %s is in the coordinate system \"Standard Cartesian\" "
             "(Scheme-1:CoordSystem), but data set 'Anomaly' of %s is in the coordinate system "
             "\"Global Spherical\" (Scheme-0:CoordSystem)\n" % (header, header), []),
        ]
        self.check(cases, frames=[0])

    def test_a_calculator_output_of_other_letter_case_is_not_taken_for_a_missing_file(self):
        # The calculator's output beside the sample, named as the anomaly's files are in other
        # letter case: ANOMALY.TLX, ANOMALY.1.1 and ANOMALY.1.MXM.
        self.scratch.file("double.drvd", "!\n{NAME}=Double[\n{UNITS}=\"u\"\n{COMMENT}=\"d\"\n"
                          "{NUMRSCALARS}=0\n$Temperature[] * 2#\n@\n")
        done = subprocess.run([DERIVED, "-f", os.path.basename(self.header), "-o", "ANOMALY",
                               "-c", "double.drvd", "-i", "0"], cwd=self.folder,
                              capture_output=True, text=True, timeout=120,
                              env=server_env(QUOR_PATH=BUILD_ROOT))
        self.assertIn(done.returncode, (0, 1), done.stdout + done.stderr)
        self.assertTrue(os.path.exists(os.path.join(self.folder, "ANOMALY.1.1")))
        anomaly = os.path.join(self.folder, "Anomaly.1.1")
        with open(anomaly, "rb") as whole:
            kept = whole.read()
        os.remove(anomaly)
        result = self.run_frames([0, 5])
        self.assertEqual(result.code, 4, result)
        self.assertIn("Unable to find Anomaly.1.1 in %s: ANOMALY.1.1, its name in other letter "
                      "case, is a calculator's output, not a file of this scheme\n" % self.folder,
                      result.stderr)
        for wrong in ("not found", "Parent Dataset"):
            self.assertNotIn(wrong, result.stderr)
        # The sample's own file under other letter case is still found.
        for name in ("ANOMALY.TLX", "ANOMALY.1.1", "ANOMALY.1.MXM"):
            os.remove(os.path.join(self.folder, name))
        with open(os.path.join(self.folder, "ANOMALY.1.1"), "wb") as out:
            out.write(kept)
        result = self.run_frames([0, 5])
        self.assertEqual(result.code, 0, result)
        self.assertTrue(os.path.exists(self.scratch.file("frame-05.gif")))


if __name__ == "__main__":
    unittest.main()
