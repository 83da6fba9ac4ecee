"""A client of the VB-callable entry points through ctypes, as a Visual Basic
program calls them: every argument by reference, texts NUL-terminated, output
texts in fields of fixed width.

usage: vb_caller_test.py <libTOLIX.so>

The files go into a new temporary folder, which is left behind for a look
after a failure only: it is removed when every test passed.

A library built with AddressSanitizer needs its runtime loaded first: the
script then starts itself again with the runtime preloaded.
"""

import ctypes
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

LIBRARY = None
LIBRARY_PATH = None
c_int32 = ctypes.c_int32


def asan_runtime(library):
    """The AddressSanitizer runtime the library was linked with, or None."""
    listing = subprocess.run(["ldd", library], capture_output=True, text=True).stdout
    match = re.search(r"(\S*libasan\.so\S*) => (\S+)", listing)
    return match.group(2) if match else None


def ref(value):
    return ctypes.byref(c_int32(value))


class VBCaller(unittest.TestCase):
    def setUp(self):
        self.lib = LIBRARY
        self.library_path = LIBRARY_PATH
        self.lib.mGetError.restype = ctypes.c_char_p

    def error(self):
        return self.lib.mGetError().decode()

    def create_file(self, name):
        data_set = c_int32(-5)
        self.assertEqual(self.lib.VBCreateDataFile(name, b"VB Lab", ref(1),
                                                   ctypes.byref(data_set)), 1, self.error())
        self.addCleanup(self.lib.VBCloseDataFile, ctypes.byref(c_int32(data_set.value)))
        return data_set

    def create_grid(self, data_set, name, path=b"", sizes=(4, 3, 2)):
        scheme = c_int32(-5)
        result = self.lib.VBCreateGrid(ctypes.byref(data_set), name, path, b"Atmosphere  ",
                                       *(ref(n) for n in sizes), b"Test source", b"Test model",
                                       ctypes.byref(scheme))
        return result, scheme.value

    def test_data_file_with_grid_and_fixed_width_catalogue(self):
        data_set = self.create_file(b"vbmodel")
        self.assertEqual(self.create_grid(data_set, b"Winds   ", b"    ")[0], 1, self.error())
        self.assertEqual(self.create_grid(data_set, b"A title of 23 characters")[0], 1,
                         self.error())

        count = c_int32(-5)
        self.assertEqual(self.lib.VBGetNumDatasets(ctypes.byref(data_set),
                                                   ctypes.byref(count)), 1)
        self.assertEqual(count.value, 2)

        field = ctypes.create_string_buffer(b"#" * 20, 20)
        self.assertEqual(self.lib.VBGetDatasetType(ctypes.byref(data_set), ref(0), field), 1)
        self.assertEqual(field.raw[:16], b"Gridded" + b" " * 8 + b"\0")
        self.assertEqual(field.raw[16:], b"####")
        self.assertEqual(self.lib.VBGetDatasetTitle(ctypes.byref(data_set), ref(0), field), 1)
        self.assertEqual(field.raw[:16], b"Winds" + b" " * 10 + b"\0")
        self.assertEqual(self.lib.VBGetDatasetTitle(ctypes.byref(data_set), ref(1), field), 1)
        self.assertEqual(field.raw[:16], b"A title of 23 c\0")

        # Closed and reopened, the data file has the same catalogue.
        self.assertEqual(self.lib.VBCloseDataFile(ctypes.byref(data_set)), 1)
        reopened = c_int32(-5)
        self.assertEqual(self.lib.VBOpenDataFile(b"vbmodel", ref(0), ctypes.byref(reopened)),
                         1, self.error())
        self.addCleanup(self.lib.VBCloseDataFile, ctypes.byref(c_int32(reopened.value)))
        self.assertEqual(self.lib.VBGetNumDatasets(ctypes.byref(reopened),
                                                   ctypes.byref(count)), 1)
        self.assertEqual(count.value, 2)
        self.assertEqual(self.lib.VBGetDatasetTitle(ctypes.byref(reopened), ref(0), field), 1)
        self.assertEqual(field.raw[:6], b"Winds ")

        scheme = c_int32(-5)
        self.assertEqual(self.lib.VBOpenDataset(ctypes.byref(reopened), b"NoSuchScheme",
                                                ctypes.byref(scheme)), -1)
        self.assertEqual(scheme.value, -1)
        self.assertIn("NoSuchScheme is not a SchemeName", self.error())

    def test_discrete_particle_and_mesh_schemes(self):
        data_set = self.create_file(b"vbkinds")
        scheme = c_int32(-5)
        self.assertEqual(self.lib.VBTXDCreateDisc(ctypes.byref(data_set), b"Stations",
                                                  b"", b"Surface", ref(12), b"src", b"mdl",
                                                  ctypes.byref(scheme)), 1, self.error())
        self.assertGreaterEqual(scheme.value, 0)
        for create in (
                lambda out: self.lib.VBTXDCreatePart(ctypes.byref(data_set), b"Puffs", b" ",
                                                     b"Air", ref(5), b"s", b"m", out),
                lambda out: self.lib.VBCreateTIN(ctypes.byref(data_set), b"Mesh", b" ",
                                                 b"Sea", b"s", b"m", out)):
            scheme = c_int32(-5)
            self.assertEqual(create(ctypes.byref(scheme)), 1, self.error())
            self.assertGreaterEqual(scheme.value, 0)
        field = ctypes.create_string_buffer(b"#" * 20, 20)
        self.assertEqual(self.lib.VBGetDatasetType(ctypes.byref(data_set), ref(1), field), 1)
        self.assertEqual(field.raw[:16], b"Particle" + b" " * 7 + b"\0")

    def test_name_with_trailing_blanks_is_passed_on_unchanged(self):
        # The file name former turns the blanks into underscores; a trimmed
        # name would have given "vbblank.TLX".
        data_set = self.create_file(b"vbblank  ")
        self.lib.mGetDFTitle.restype = ctypes.c_char_p
        self.assertEqual(self.lib.mGetDFTitle(data_set.value), b"vbblank__.TLX")
        self.assertTrue(os.path.exists("vbblank__.TLX"))
        self.assertFalse(os.path.exists("vbblank.TLX"))

    def test_grid_written_and_read_back_with_fixed_width_outputs(self):
        lib = self.lib
        data_set = self.create_file(b"vbgrid")
        result, grid = self.create_grid(data_set, b"Winds")
        self.assertEqual(result, 1, self.error())
        scheme = ctypes.byref(c_int32(grid))
        self.assertEqual(lib.VBSetTimeBase(scheme, b"seconds  ", ref(2001), ref(2), ref(3),
                                           ref(0), ref(0), ctypes.byref(ctypes.c_double(0)),
                                           ref(0), ref(0)), 1, self.error())
        self.assertEqual(lib.VBConfigureLocations(scheme, ref(0), ref(1), b"meters"), 1,
                         self.error())
        self.assertGreaterEqual(lib.VBDefineScalar(scheme, b"T  ", b"Temperature", b"K",
                                                   b"air", ref(1)), 0, self.error())
        for name in (b"U", b"V", b"W"):
            self.assertGreaterEqual(lib.VBDefineScalar(scheme, name, name, b"m/s", b"wind",
                                                       ref(1)), 0, self.error())
        self.assertGreaterEqual(lib.VBDefineVector(scheme, b"Wind", b"Wind vector", b"U",
                                                   b"V", b"W"), 0, self.error())
        self.assertEqual(lib.VBEndDefineMode(scheme), 1, self.error())
        points = 4 * 3 * 2
        Values = ctypes.c_float * points
        for frame in range(3):
            self.assertEqual(lib.VBStartFrameW(scheme), 1, self.error())
            self.assertEqual(lib.VBSetTimeStamp(scheme, ctypes.byref(
                ctypes.c_double(1000.0 + 60 * frame))), 1, self.error())
            for component, name in enumerate((b"T", b"U", b"V", b"W")):
                values = Values(*(100 * frame + p + 1000 * component + 0.5
                                  for p in range(points)))
                self.assertEqual(lib.VBWriteScalarArray(scheme, name, ref(0), ref(3), ref(0),
                                                        ref(2), ref(0), ref(1), values), 1,
                                 self.error())
            self.assertEqual(lib.VBEndCurrentFrameW(scheme), 1, self.error())
        # The Fortran C-side name of a twin is the same function.
        self.assertEqual(lib.txsclosescheme_(scheme), 1)
        self.assertEqual(lib.VBCloseScheme(scheme), -1)
        self.assertEqual(self.error(), f"Scheme ID {grid} is invalid.")

        reader = c_int32(-5)
        self.assertEqual(lib.VBOpenDataFile(b"vbgrid", ref(0), ctypes.byref(reader)), 1,
                         self.error())
        self.addCleanup(lib.VBCloseDataFile, ctypes.byref(c_int32(reader.value)))
        opened = c_int32(-5)
        self.assertEqual(lib.VBOpenDataset(ctypes.byref(reader), b"Winds",
                                           ctypes.byref(opened)), 1, self.error())
        scheme = ctypes.byref(opened)
        field = ctypes.create_string_buffer(b"#" * 300, 300)
        self.assertEqual(lib.VBGetName(scheme, field), 1)
        self.assertEqual(field.raw[:256], b"Winds" + b"\0" * 251)
        self.assertEqual(field.raw[256:], b"#" * 44)
        self.assertEqual(lib.VBGetType(scheme, field), 1)
        self.assertEqual(field.raw[:16], b"Gridded" + b"\0" * 9)
        self.assertEqual(lib.VBGetDataClass(scheme, field), 1)
        self.assertEqual(field.raw[:30], b"Atmosphere" + b"\0" * 20)

        units = ctypes.create_string_buffer(b"#" * 40, 40)
        comment = ctypes.create_string_buffer(b"#" * 260, 260)
        long_name = ctypes.create_string_buffer(b"#" * 260, 260)
        flags = (c_int32(-1), c_int32(-1))
        self.assertGreaterEqual(lib.VBScalarInq(scheme, b"T ", units, comment, long_name,
                                                *(ctypes.byref(f) for f in flags)), 0,
                                self.error())
        self.assertEqual(units.raw[:30], b"K" + b" " * 29)
        self.assertEqual(units.raw[30:], b"#" * 10)
        self.assertEqual(comment.raw[:256], b"air" + b" " * 253)
        self.assertEqual(long_name.raw[:256], b"Temperature" + b" " * 245)
        self.assertEqual(flags[1].value, 1)
        names = [ctypes.create_string_buffer(b"#" * 256, 256) for _ in range(4)]
        self.assertGreaterEqual(lib.VBVectorInqI(scheme, ref(0), *names), 0, self.error())
        self.assertEqual([n.raw.rstrip(b" ") for n in names], [b"Wind", b"U", b"V", b"W"])
        unit = ctypes.create_string_buffer(b"#" * 30, 30)
        ints = [c_int32(-1) for _ in range(7)]
        seconds = ctypes.c_double(-1)
        self.assertEqual(lib.VBGetTimeBase(scheme, unit, *(ctypes.byref(i) for i in ints[:5]),
                                           ctypes.byref(seconds), ctypes.byref(ints[5]),
                                           ctypes.byref(ints[6])), 1, self.error())
        self.assertEqual(unit.raw, b"seconds" + b" " * 23)
        self.assertEqual([i.value for i in ints[:3]], [2001, 2, 3])

        count = lib.VBGetNumScalars(scheme)
        self.assertEqual(lib.txsgetnumscalars_(scheme), count)
        for frame in range(3):
            self.assertEqual(lib.VBSetReadFrame(scheme, ref(frame)), 1, self.error())
            time = ctypes.c_double(-1)
            self.assertEqual(lib.VBGetTimeStamp(scheme, ctypes.byref(time)), 1)
            self.assertEqual(time.value, 1000.0 + 60 * frame)
            for component, name in enumerate((b"T", b"U", b"V", b"W")):
                values = Values()
                self.assertEqual(lib.VBGetScalar(scheme, name, ref(0), ref(3), ref(0), ref(2),
                                                 ref(0), ref(1), values), 1, self.error())
                self.assertEqual(list(values), [100 * frame + p + 1000 * component + 0.5
                                                for p in range(points)])
        frame = c_int32(-5)
        self.assertEqual(lib.VBGetFrameID(scheme, ctypes.byref(ctypes.c_double(1060.0)),
                                          ctypes.byref(frame)), 1)
        self.assertEqual(frame.value, 1)

    def test_character_values_are_cut_at_their_count(self):
        lib = self.lib
        data_set = self.create_file(b"vbchars")
        scheme_id = c_int32(-5)
        self.assertEqual(lib.VBTXDCreateDisc(ctypes.byref(data_set), b"Stations", b"",
                                             b"Surface", ref(3), b"src", b"mdl",
                                             ctypes.byref(scheme_id)), 1, self.error())
        scheme = ctypes.byref(scheme_id)
        self.assertEqual(lib.VBConfigureLocations(scheme, ref(0), ref(1), b"meters"), 1,
                         self.error())
        label = lib.VBDefineVariable(scheme, b"Label", b"name of a point", ref(2), ref(8),
                                     ref(1), ref(1))
        self.assertGreaterEqual(label, 0, self.error())
        self.assertEqual(lib.VBdStartFrameW(scheme, ref(3)), 1, self.error())
        self.assertEqual(lib.VBdWriteVarPointCI(scheme, ref(label), ref(0), ref(3),
                                                b"abcdef  "), 1, self.error())
        self.assertEqual(lib.VBdWriteVarPointCI(scheme, ref(label), ref(1), ref(8), b"xyz"), 1,
                         self.error())
        for count in (256, -1):
            self.assertEqual(lib.VBdWriteVarPointCI(scheme, ref(label), ref(2), ref(count),
                                                    b"abc"), -1)
            self.assertEqual(self.error(), f"Character count {count} of argument 5 is not in "
                                           "0..255.")
        self.assertEqual(lib.VBEndCurrentFrameW(scheme), 1, self.error())
        self.assertEqual(lib.VBSetReadFrame(scheme, ref(0)), 1, self.error())
        stored = ctypes.create_string_buffer(16)
        self.assertEqual(lib.mdGetVarI(scheme_id.value, label, 0, 1, 0, 7, stored), 1,
                         self.error())
        self.assertEqual(stored.raw, b"abc" + b"\0" * 5 + b"xyz" + b"\0" * 5)

    def test_one_function_under_two_names(self):
        listing = subprocess.run(["nm", "-D", "--defined-only", self.library_path],
                                 capture_output=True, text=True, check=True).stdout
        addresses = {parts[2]: parts[0] for parts in
                     (line.split() for line in listing.splitlines()) if len(parts) == 3}
        for first, second in (("VBdWriteVarArrayCI", "VBdWriteVarArrayI"),
                              ("txsclosescheme_", "VBCloseScheme"),
                              ("fmgetvarasscalar_", "VBGetVarAsScalar")):
            self.assertEqual(addresses[first], addresses[second], first)

    def test_bad_input_gives_minus_one_and_a_message(self):
        data_set = self.create_file(b"vbbad")
        count = c_int32(-5)
        self.assertEqual(self.lib.VBGetNumDatasets(ref(42), ctypes.byref(count)), -1)
        self.assertEqual(count.value, -1)
        self.assertEqual(self.error(), "DataSet ID 42 is invalid.")

        self.assertEqual(self.lib.VBGetNumDatasets(None, ctypes.byref(count)), -1)
        self.assertEqual(self.error(), "NULL pointer passed for argument 1.")
        self.assertEqual(self.lib.VBGetNumDatasets(ctypes.byref(data_set), None), -1)
        self.assertEqual(self.error(), "NULL pointer passed for the scheme count.")

        field = ctypes.create_string_buffer(b"untouched", 16)
        self.assertEqual(self.lib.VBGetDatasetType(ctypes.byref(data_set), ref(3), field), -1)
        self.assertEqual(field.value, b"untouched")
        self.assertIn("Invalid Scheme 3", self.error())
        self.assertEqual(self.create_grid(data_set, b"G")[0], 1)
        self.assertEqual(self.lib.VBGetDatasetType(ctypes.byref(data_set), ref(0), None), -1)
        self.assertEqual(self.error(), "NULL pointer passed for argument 3.")

        result, scheme = self.create_grid(data_set, b"n" * 300)
        self.assertEqual((result, scheme), (-1, -1))
        self.assertEqual(self.error(), "Text argument 2 is longer than 255 characters.")
        result, scheme = self.create_grid(data_set, b"G2", b"d" * 256)
        self.assertEqual((result, scheme), (-1, -1))
        self.assertEqual(self.error(), "Text argument 3 is longer than 255 characters.")

        closed = c_int32(-5)
        self.assertEqual(self.lib.VBCreateDataFile(b"vbclosed", b"Lab", ref(1),
                                                   ctypes.byref(closed)), 1)
        self.assertEqual(self.lib.VBCloseDataFile(ctypes.byref(closed)), 1)
        self.assertEqual(self.lib.VBCloseDataFile(ctypes.byref(closed)), -1)
        self.assertEqual(self.error(), f"DataSet ID {closed.value} is invalid.")

        with open("vbnotes.txt", "w") as notes:
            notes.write("plain text, not a data file\n")
        opened = c_int32(-5)
        self.assertEqual(self.lib.VBOpenDataFile(b"vbnotes.txt", ref(0),
                                                 ctypes.byref(opened)), -1)
        self.assertEqual(opened.value, -1)
        self.assertNotEqual(self.error(), "No Error Reported")
        self.assertEqual(self.lib.VBOpenDataFile(b"vbnotes.txt", ref(0), None), -1)
        self.assertEqual(self.error(), "NULL pointer passed for the data-set identifier.")


def main():
    global LIBRARY, LIBRARY_PATH
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    library = os.path.abspath(sys.argv[1])
    runtime = asan_runtime(library)
    if runtime and runtime not in os.environ.get("LD_PRELOAD", ""):
        environment = dict(os.environ, LD_PRELOAD=runtime)
        # The interpreter's own allocations are no leaks of the library.
        options = os.environ.get("ASAN_OPTIONS", "")
        environment["ASAN_OPTIONS"] = ":".join(
            [o for o in options.split(":") if o and not o.startswith("detect_leaks")] +
            ["detect_leaks=0"])
        os.execve(sys.executable, [sys.executable] + sys.argv, environment)
    LIBRARY = ctypes.CDLL(library)
    LIBRARY_PATH = library
    folder = tempfile.mkdtemp(prefix="vb_caller.")
    os.chdir(folder)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(VBCaller)
    if not unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful():
        print(f"files left in {folder}")
        return 1
    os.chdir("/")
    shutil.rmtree(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
