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

    def test_discrete_and_the_kinds_still_to_come(self):
        data_set = self.create_file(b"vbkinds")
        scheme = c_int32(-5)
        self.assertEqual(self.lib.VBTXDCreateDisc(ctypes.byref(data_set), b"Stations",
                                                  b"", b"Surface", ref(12), b"src", b"mdl",
                                                  ctypes.byref(scheme)), 1, self.error())
        self.assertGreaterEqual(scheme.value, 0)
        # A kind whose scheme objects the library cannot make yet fails
        # cleanly; either way the identifier tells the outcome.
        for create in (
                lambda out: self.lib.VBTXDCreatePart(ctypes.byref(data_set), b"Puffs", b" ",
                                                     b"Air", ref(5), b"s", b"m", out),
                lambda out: self.lib.VBCreateTIN(ctypes.byref(data_set), b"Mesh", b" ",
                                                 b"Sea", b"s", b"m", out)):
            scheme = c_int32(-5)
            result = create(ctypes.byref(scheme))
            if result == 1:
                self.assertGreaterEqual(scheme.value, 0)
            else:
                self.assertEqual((result, scheme.value), (-1, -1))
                self.assertNotEqual(self.error(), "No Error Reported")

    def test_name_with_trailing_blanks_is_passed_on_unchanged(self):
        # The file name former turns the blanks into underscores; a trimmed
        # name would have given "vbblank.TLX".
        data_set = self.create_file(b"vbblank  ")
        self.lib.mGetDFTitle.restype = ctypes.c_char_p
        self.assertEqual(self.lib.mGetDFTitle(data_set.value), b"vbblank__.TLX")
        self.assertTrue(os.path.exists("vbblank__.TLX"))
        self.assertFalse(os.path.exists("vbblank.TLX"))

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
    global LIBRARY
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
