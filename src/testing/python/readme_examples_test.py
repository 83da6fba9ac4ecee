"""The README's examples, taken from the README itself and run as a user would run them: the
Fortran lines compiled with gfortran and the C program with the C compiler against the built
library, the calculator's definition file
read by `derived -c` on the sample data set, and the control file run by the graphics server
stand-alone on the sample scene; and the README's tables of the programs' exit codes, held to the
enumerations of the codes in the sources. Each example follows a line
`<!-- readme-example: NAME -->`.

The programs' paths come from the environment (README, TOLIX_LIBRARY, TOLIX_INCLUDE, C_COMPILER,
OUTSIDE_FLAGS, DERIVED, QUORWIN, TOLIX_SAMPLE, QUOR_SAMPLE_SCENE, ENTRY_POINTS, SOURCE_DIR), set by
the test
registration."""

import glob
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest

import numpy as np
import netCDF4
from PIL import Image, ImageChops

from readme_blocks import example, readme_text

TOLIX_LIBRARY = os.environ.get("TOLIX_LIBRARY", "")
# The flags a program linking the library needs (the sanitizers of a sanitized build).
OUTSIDE_FLAGS = shlex.split(os.environ.get("OUTSIDE_FLAGS", ""))
DERIVED = os.environ.get("DERIVED", "")
QUORWIN = os.environ.get("QUORWIN", "")
TOLIX_SAMPLE = os.environ.get("TOLIX_SAMPLE", "")
QUOR_SAMPLE_SCENE = os.environ.get("QUOR_SAMPLE_SCENE", "")
ENTRY_POINTS = os.environ.get("ENTRY_POINTS", "")
SOURCE_DIR = os.environ.get("SOURCE_DIR", "")
C_COMPILER = os.environ.get("C_COMPILER", "")
TOLIX_INCLUDE = os.environ.get("TOLIX_INCLUDE", "")
# Seconds a program may take at most; the sanitizer build is slow to start.
RUN_TIMEOUT = 120


class Folder:
    """A scratch folder of a test, removed afterwards."""

    def __init__(self, test):
        self.path = tempfile.mkdtemp(prefix="readme_example_")
        test.addCleanup(shutil.rmtree, self.path, ignore_errors=True)

    def file(self, name, text=None):
        path = os.path.join(self.path, name)
        if text is not None:
            with open(path, "w") as out:
                out.write(text)
        return path

    def run(self, command, **options):
        return subprocess.run(command, cwd=self.path, capture_output=True, text=True,
                              timeout=RUN_TIMEOUT, **options)


def said(done):
    return "exit %d\n--- stdout\n%s\n--- stderr\n%s" % (done.returncode, done.stdout, done.stderr)


def make_sample(test, folder):
    """The sample data set in the folder, as quor-sample makes it; its header file's path."""
    done = folder.run([TOLIX_SAMPLE, folder.file("Sample")])
    test.assertEqual(done.returncode, 0, said(done))
    headers = glob.glob(os.path.join(folder.path, "Sample*.[Tt][Ll][Xx]"))
    test.assertEqual(len(headers), 1, headers)
    return headers[0]


def fortran_rows():
    """The Fortran entry points of the library's table: name without the underscore, and the
    kinds of their arguments."""
    rows = {}
    with open(ENTRY_POINTS) as table:
        for line in table:
            words = line.split()
            if words and words[0] == "f":
                rows[words[1].rstrip("_")] = words[4:]
    return rows


class FortranExample(unittest.TestCase):
    def test_the_entry_points_named_without_a_status_are_those_of_the_table(self):
        listed = re.findall(r"`(\w+)`", example("fortran-without-status"))
        self.assertEqual(len(listed), len(set(listed)), listed)
        rows = fortran_rows()
        self.assertEqual(sorted(listed),
                         sorted(name for name, kinds in rows.items() if "status" not in kinds))
        # The one entry point whose status is not its last argument is named with its place.
        elsewhere = [name for name, kinds in rows.items()
                     if "status" in kinds and kinds[-1] != "status"]
        self.assertEqual(elsewhere, ["mgetmodrun"])
        self.assertEqual(rows["mgetmodrun"].index("status"), 1)
        self.assertIn("`mgetmodrun` takes its status second", readme_text())

    def test_the_lines_compile_and_make_the_data_file(self):
        gfortran = shutil.which("gfortran")
        if gfortran is None:
            self.fail("gfortran is missing: run scripts/setup")
        lines = example("fortran")
        folder = Folder(self)
        # The README's lines in a program of their own, which tells their results.
        folder.file("readme.f", "      program readme\n" + lines +
                    "      print *, 'results', iret, istat, id\n      end\n")
        library = os.path.dirname(TOLIX_LIBRARY)
        done = folder.run([gfortran, "-Wall", *OUTSIDE_FLAGS, "readme.f", "-o", "readme",
                           TOLIX_LIBRARY, "-Wl,-rpath," + library])
        self.assertEqual(done.returncode, 0, said(done))
        done = folder.run([folder.file("readme")])
        self.assertEqual(done.returncode, 0, said(done))
        results = done.stdout.split()
        self.assertEqual(results[:3], ["results", "1", "1"], said(done))
        self.assertGreaterEqual(int(results[3]), 0, said(done))
        # The data file of the name given, and no other: its header file, a netCDF file, keeps
        # the second text as the data file's organisation.
        made = sorted(os.listdir(folder.path))
        headers = [name for name in made if name.lower() == "myrun.tlx"]
        self.assertEqual(len(headers), 1, made)
        with netCDF4.Dataset(folder.file(headers[0])) as header:
            self.assertEqual(header.OrganizationName, "My lab")
        self.assertEqual([name for name in made if name.lower().endswith(".tlx")], headers)

    def compile_and_run(self, folder, name, lines):
        """The lines in a program of their own, compiled against the library and run in the
        folder; what it printed."""
        gfortran = shutil.which("gfortran")
        if gfortran is None:
            self.fail("gfortran is missing: run scripts/setup")
        folder.file(name + ".f", "      program readme\n" + lines + "      end\n")
        library = os.path.dirname(TOLIX_LIBRARY)
        done = folder.run([gfortran, "-Wall", *OUTSIDE_FLAGS, name + ".f", "-o", name,
                           TOLIX_LIBRARY, "-Wl,-rpath," + library])
        self.assertEqual(done.returncode, 0, said(done))
        done = folder.run([folder.file(name)])
        self.assertEqual(done.returncode, 0, said(done))
        return done.stdout

    def test_the_text_lines_give_the_name_that_compares_and_trims(self):
        folder = Folder(self)
        make_sample(self, folder)
        lines = example("fortran-text")
        # Built as `sample` beside the sample, the program opens the data set by its name alone:
        # its own header, not the program; nor an empty file of the name in other letter case.
        folder.file("SAMPLE", "")
        self.assertEqual(self.compile_and_run(folder, "sample", lines).split(),
                         ["first", "scheme:", "Anomaly"])
        # Without the lines that blank the field from its NUL on, the name does not compare, as
        # the README says: the field holds blanks and a NUL after the text.
        kept = [line for line in lines.splitlines(True)
                if "char(0)" not in line and "name(n:)" not in line]
        self.assertEqual(len(kept), len(lines.splitlines()) - 2, lines)
        probe = "".join(kept).replace(
            "      iret = mclosedatafile",
            "      print *, 'nul at', index(name, char(0)), len_trim(name)\n"
            "      iret = mclosedatafile")
        self.assertEqual(self.compile_and_run(folder, "raw", probe).split(),
                         ["nul", "at", "256", "256"])


class CExample(unittest.TestCase):
    def test_the_program_compiles_as_c_and_makes_its_grid(self):
        folder = Folder(self)
        folder.file("myprog.c", example("c"))
        library = os.path.dirname(TOLIX_LIBRARY)
        # The constants are plain C: the program builds as C89 and C99 alike.
        for standard in ("c89", "c99"):
            done = folder.run([C_COMPILER, "-std=" + standard, "-pedantic", "-Wall", "-Wextra",
                               "-Werror", *OUTSIDE_FLAGS, "-I" + TOLIX_INCLUDE, "myprog.c",
                               "-o", "myprog", TOLIX_LIBRARY, "-Wl,-rpath," + library])
            self.assertEqual(done.returncode, 0, said(done))
        done = folder.run([folder.file("myprog")])
        self.assertEqual(done.returncode, 0, said(done))
        self.assertEqual(done.stdout, "coordinate system 1\n")
        # The data file's header keeps the system by its name, and the grid's locations are fixed:
        # the location variables of its base file have no time dimension.
        headers = [name for name in os.listdir(folder.path) if name.lower() == "mygrid.tlx"]
        self.assertEqual(len(headers), 1, os.listdir(folder.path))
        with netCDF4.Dataset(folder.file(headers[0])) as header:
            self.assertEqual(header.variables["Scheme-0"].getncattr("CoordSystem").rstrip("\0 "),
                             "Standard Cartesian")
            self.assertEqual(header.variables["Scheme-0"].getncattr("TimeVarLocFlag"), 0)
        with netCDF4.Dataset(folder.file(headers[0][:-len(".TLX")] + ".1.1")) as base:
            for axis in ("X-Loc", "Y-Loc", "Z-Loc"):
                self.assertEqual(base.variables[axis].dimensions,
                                 ("NumberZPoints", "NumberYPoints", "NumberXPoints"), axis)
                self.assertEqual(base.variables[axis].units, "meters", axis)
            # The scalar's missing values are those of the fill value the program declares.
            self.assertEqual(base.variables["T"]._FillValue, -9999.0)


class SavesInAFolderTheUserMayNotWrite(unittest.TestCase):
    def test_the_readme_and_the_saving_page_tell_a_writable_file_written_in_place(self):
        saving = os.path.join(os.path.dirname(os.environ.get("README", "")), "docs", "saving.md")
        with open(saving, encoding="utf-8") as page:
            texts = {"README": readme_text(), "docs/saving.md": page.read()}
        for name, text in texts.items():
            flat = " ".join(text.split())
            # A writable file in a folder the user may not write is written in place (the
            # platform's file replacement tests show it, and the graphics server's stand-alone
            # runs): no page says that a read-only folder keeps the older file.
            self.assertFalse("read-only folder the older file stays" in flat,
                             name + " says that a read-only folder keeps the older file")
            self.assertTrue("In a folder where you may not make files, a file you may write is "
                            "written in place" in flat, name + " does not say it")


class DefinitionFileExample(unittest.TestCase):
    def test_the_file_is_read_by_a_batch_run_on_the_sample(self):
        folder = Folder(self)
        make_sample(self, folder)
        definitions = example("definition-file")
        # The command the README gives for the file, run in the sample's folder.
        command = re.findall(r"`derived (-f [^`]* -c [^`]*)`", readme_text())
        self.assertEqual(len(command), 1)
        arguments = command[0].split()
        definition_file = arguments[arguments.index("-c") + 1]
        output = arguments[arguments.index("-o") + 1]
        folder.file(definition_file, definitions)
        done = folder.run([DERIVED] + arguments)
        # Exit code 1: a complete output was written, every definition computed.
        self.assertEqual(done.returncode, 1, said(done))
        self.assertNotIn("Definition Error", done.stderr)
        self.assertNotIn("Missing Scalar", done.stderr)
        self.assertEqual(len(glob.glob(folder.file(output + ".[Tt][Ll][Xx]"))), 1)

        def frames(base, name):
            files = [f for f in glob.glob(folder.file(base + ".*"))
                     if f.rsplit(".", 1)[1].isdigit()]
            files.sort(key=lambda f: int(f.rsplit(".", 1)[1]))
            parts = []
            for path in files:
                with netCDF4.Dataset(path) as data:
                    data.set_auto_mask(False)
                    if name in data.variables:
                        parts.append(np.array(data.variables[name][:], dtype=np.float64))
            self.assertTrue(parts, (base, name))
            values = np.concatenate(parts)
            values[np.abs(values) >= 9.95e36] = np.nan
            return values

        temperature = frames("Anomaly.1", "Temperature")
        vapour = frames(output + ".1", "VapourPressure")
        want = 6.112 * np.exp(17.67 * (temperature - 273.15) / (temperature - 29.65))
        self.assertEqual(vapour.shape, want.shape)
        self.assertTrue(np.array_equal(np.isnan(vapour), np.isnan(want)))
        self.assertLess(np.nanmax(np.abs(vapour - want) / want), 5e-6)
        # Some hPa over the sample's ground, cold and warm.
        self.assertGreater(np.nanmin(vapour), 3.0)
        self.assertLess(np.nanmax(vapour), 30.0)
        calm = frames(output + ".1", "Calm")
        u = frames("Anomaly.1", "U")
        self.assertTrue(np.array_equal(np.isnan(calm), np.isnan(u)))
        self.assertEqual(np.nanmax(np.abs(calm)), 0.0)
        with netCDF4.Dataset(folder.file(output + ".1.1")) as data:
            flow = data.variables["Flow"]
            self.assertEqual((flow.Xcomp, flow.Ycomp, flow.Zcomp), ("U", "V", "Calm"))


class ControlFileExample(unittest.TestCase):
    def env(self, **extra):
        """The server's environment: none of its folder variables set unless given."""
        env = {key: value for key, value in os.environ.items()
               if not re.match(r"(QUOR|ZEL|PLIM|MOREX)_(INPUT_|OUTPUT_)?PATH$", key)}
        env.setdefault("LP_NUM_THREADS", "2")
        env.update(extra)
        return env

    def test_the_file_draws_the_first_two_frames_of_the_sample(self):
        folder = Folder(self)
        header = make_sample(self, folder)
        done = folder.run([QUOR_SAMPLE_SCENE, header, folder.file("scene.cfg")])
        self.assertEqual(done.returncode, 0, said(done))
        folder.file("first-two.ctl", example("control-file"))
        done = folder.run([QUORWIN, "-config", "scene.cfg", "-control", "first-two.ctl",
                           "-winsize", "640x480"], env=self.env())
        self.assertEqual(done.returncode, 0, said(done))
        self.assertIn("drawing the first frame", done.stdout)
        # The pictures in the current folder, with no output folder set: two frames apart.
        with Image.open(folder.file("first.gif")) as first, \
                Image.open(folder.file("second.gif")) as second:
            self.assertEqual((first.format, first.size), ("GIF", (640, 480)))
            self.assertEqual((second.format, second.size), ("GIF", (640, 480)))
            changed = ImageChops.difference(first.convert("RGB"), second.convert("RGB"))
            self.assertIsNotNone(changed.getbbox(), "the second picture shows the same frame")

    def test_a_macro_is_looked_for_in_the_roots_macros_folder_or_by_its_absolute_path(self):
        folder = Folder(self)
        header = make_sample(self, folder)
        done = folder.run([QUOR_SAMPLE_SCENE, header, folder.file("scene.cfg")])
        self.assertEqual(done.returncode, 0, said(done))
        root = os.path.dirname(os.path.dirname(QUORWIN))
        mine = folder.file("mine.mcr")
        folder.file("macros.ctl", "LoadMacro theirs.mcr\nLoadMacro %s\nExit\n" % mine)
        done = folder.run([QUORWIN, "-config", "scene.cfg", "-control", "macros.ctl",
                           "-winsize", "64x48"], env=self.env(QUOR_PATH=root))
        for path in (os.path.join(root, "macros", "theirs.mcr"), mine):
            self.assertIn("Unable to open file %s." % path, done.stderr, said(done))


# Each program's table of exit codes in the README, the header and enumeration that hold its codes,
# and the folders of the sources that end it (the link is shared by the server and the front end).
EXIT_CODE_TABLES = [
    ("quorwin-exit-codes", "src/link/include/link/server_exit_codes.h", "ServerExitCode",
     ["src/server", "src/link"]),
    ("quor3d-exit-codes", "src/frontend/core/include/core/exit_codes.h", "FrontEndExitCode",
     ["src/frontend", "src/gui", "src/link"]),
    ("derived-exit-codes", "src/link/include/link/derived_exit_codes.h", "DerivedExitCode",
     ["src/derived"]),
]


def readme_exit_codes(name):
    """The README's table of exit codes after the marker of the name: code -> meaning."""
    rows = example(name).splitlines()
    if len(rows) < 3 or not re.fullmatch(r"\| -+ \| -+ \|", rows[1]):
        raise AssertionError("no table of exit codes after the marker %s: %r" % (name, rows[:2]))
    codes = {}
    for row in rows[2:]:
        match = re.fullmatch(r"\| (\d+) \| (.*) \|", row)
        if match is None:
            raise AssertionError("a row of %s that is no code and meaning: %r" % (name, row))
        code = int(match.group(1))
        if code in codes:
            raise AssertionError("the code %d is in %s twice" % (code, name))
        codes[code] = match.group(2)
    return codes


def enumerated_exit_codes(path, name):
    """The codes of the header's enumeration of the name: code -> the comment above its first
    name, its lines joined. A name whose value is an earlier name is that code again."""
    with open(path) as header:
        text = header.read()
    body = re.search(r"^enum %s : int \{\n(.*?)^\};" % re.escape(name), text, re.S | re.M)
    if body is None:
        raise AssertionError("%s has no enumeration %s" % (path, name))
    codes = {}
    names = {}
    comment = []
    for line in body.group(1).splitlines():
        line = line.strip()
        if line.startswith("//"):
            comment.append(line[2:].strip())
            continue
        match = re.fullmatch(r"(\w+) = (\w+),", line)
        if match is None:
            raise AssertionError("a line of %s that is no code: %r" % (name, line))
        enumerator, value = match.groups()
        if value.isdigit():
            code = int(value)
            if code in codes:
                raise AssertionError("the code %d is in %s twice" % (code, name))
            codes[code] = " ".join(comment)
        elif value in names:
            code = names[value]
        else:
            raise AssertionError("%s = %s names no earlier code" % (enumerator, value))
        names[enumerator] = code
        comment = []
    return codes


# A call that ends the program (or its event loop) with a code given as a bare number.
BARE_EXIT = re.compile(r"\b(?:std::)?(?:exit|_exit|_Exit|quick_exit|Exit|EndProgram)\(\s*-?\d+\s*\)")


class ExitCodeTables(unittest.TestCase):
    def test_each_programs_table_names_the_codes_of_its_enumeration_and_their_meanings(self):
        for marker, header, enumeration, _ in EXIT_CODE_TABLES:
            with self.subTest(table=marker):
                self.assertEqual(readme_exit_codes(marker),
                                 enumerated_exit_codes(os.path.join(SOURCE_DIR, header),
                                                       enumeration))

    def test_the_programs_end_with_their_codes_by_name(self):
        bare = []
        for _, _, _, folders in EXIT_CODE_TABLES:
            for folder in folders:
                for directory, subfolders, files in os.walk(os.path.join(SOURCE_DIR, folder)):
                    subfolders[:] = [name for name in subfolders if name != "tests"]
                    for name in files:
                        if not name.endswith((".cpp", ".h")):
                            continue
                        path = os.path.join(directory, name)
                        with open(path, encoding="utf-8") as source:
                            for number, line in enumerate(source, 1):
                                if BARE_EXIT.search(line):
                                    bare.append("%s:%d: %s" % (os.path.relpath(path, SOURCE_DIR),
                                                               number, line.strip()))
        self.assertEqual(bare, [])


if __name__ == "__main__":
    unittest.main()
