"""quorWIN run stand-alone from a control file: its command line, its console
commands, the texts it prints and its exit codes."""

import os
import shutil
import struct
import subprocess
import unittest

from program_logs import runs_of_log
from server_process import QUORWIN, Result, Scratch, run, server_env
from scene_format import block_kinds, tags
from scene_format import records as record_tags

USAGE = ("\nUsage for quorWIN stand-alone mode:\n\n"
         "quorWIN -control controlfile -config configfile.\n")

# Every command a control file takes, as it is written: no format other than gif.
HELP = ("Available commands:\n"
        "\tLoadMacro macrofile\n"
        "\tUnloadMacro macrofile\n"
        "\tNextFrame\n"
        "\tDump gif filename\n"
        "\tPrint words\n"
        "\tHelp\n"
        "\tExit\n"
        "\t# comment\n")

BUILD_ROOT = os.path.dirname(os.path.dirname(QUORWIN))
QUOR_SAMPLE_SCENE = os.environ.get("QUOR_SAMPLE_SCENE", "")

# A configuration file that holds nothing but its header.
EMPTY_CONFIG = "{Quor_Config}".ljust(32, "\0") + "{1.1}".ljust(10, "\0")

# Seconds within which a run given a FIFO that nobody writes to in the place of a file ends: it is
# refused, never waited on. A run that waits is killed then and fails its test.
FIFO_LIMIT = 30


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.scratch.file("X.cfg", EMPTY_CONFIG)
        self.scratch.file("run.ctl", "Print ran\n")

    def tearDown(self):
        self.scratch.remove()

    def test_options_glued_to_their_words_run_stand_alone(self):
        result = run(["-configX.cfg", "-controlrun.ctl"], self.scratch)
        self.assertEqual(result.code, 0, result)
        self.assertEqual(result.stdout, "Running run.ctl\nran \n", result)
        self.assertEqual(result.stderr, "", result)
        # The configuration named is the one read.
        self.scratch.file("Y.cfg", "not a configuration")
        result = run(["-configY.cfg", "-controlrun.ctl"], self.scratch)
        self.assertEqual(result.code, 3, result)
        self.assertEqual(result.stderr, "File '%s' is not of the correct type\n" %
                         self.scratch.file("Y.cfg"), result)

    def test_usage_cases_and_their_exit_codes(self):
        cases = [
            (["-control", "run.ctl"], 0, USAGE),
            ([], 0, USAGE),
            (["-x"], 1, "Malformed command line. \n" + USAGE),
            (["-config"], 1, "Malformed command line. \n" + USAGE),
            (["-help"], 1, USAGE),
            (["-helpme", "-config", "X.cfg", "-control", "run.ctl"], 1, USAGE),
        ]
        for args, code, stdout in cases:
            with self.subTest(args=args):
                result = run(args, self.scratch)
                self.assertEqual(result.code, code, result)
                self.assertEqual(result.stdout, stdout, result)
                self.assertEqual(result.stderr, "", result)

    def test_a_front_end_with_too_few_words_ends_without_a_message(self):
        result = run(["-guimode", "1", "2", "3", "4", "5", "6", "7"], self.scratch)
        self.assertEqual(result.code, 1, result)
        self.assertEqual(result.stdout + result.stderr, "", result)

    def test_window_sizes(self):
        # The picture is drawn at the size asked, whatever its width; a size that is not the
        # width and the height joined by a lower-case x is told, and the default size drawn.
        told = "Bad window size specified\n"
        cases = [("400x300", "", (400, 300)), ("641x480", "", (641, 480)), ("1x1", "", (1, 1)),
                 ("big", told, (896, 745)), ("1024x", told, (896, 745)),
                 ("640X480", told, (896, 745)), ("640x480px", told, (896, 745)),
                 (" 640x480", told, (896, 745))]
        self.scratch.file("run.ctl", "Print ran\nDump gif size.gif\n")
        for size, stderr, drawn in cases:
            with self.subTest(size=size):
                result = run(["-config", "X.cfg", "-control", "run.ctl", "-winsize", size],
                             self.scratch)
                self.assertEqual(result.code, 0, result)
                self.assertEqual(result.stderr, stderr, result)
                self.assertEqual("Bad window size specified." in result.log, bool(stderr))
                from PIL import Image
                with Image.open(self.scratch.file("size.gif")) as image:
                    image.load()
                    self.assertEqual(image.size, drawn)

    def test_window_sizes_the_drawing_layer_cannot_make_are_refused(self):
        for size in ("20000x20000", "16385x100", "100x16385", "0x0", "-5x10", "640x0"):
            with self.subTest(size=size):
                result = run(["-config", "X.cfg", "-control", "run.ctl", "-winsize", size],
                             self.scratch)
                self.assertEqual(result.code, 1, result)
                self.assertTrue(result.stderr.startswith("Bad window size specified: "), result)
                self.assertIn("Usage for quorWIN stand-alone mode:", result.stdout)
                self.assertFalse([n for n in os.listdir(self.scratch.path) if n.endswith(".gif")])

    def test_private_folders_of_servers_that_have_ended_are_swept(self):
        tmp = os.path.join(self.scratch.path, "tmp")
        ended = os.path.join(tmp, "quorWIN-Ab12Cd")
        unowned = os.path.join(tmp, "quorWIN-Ef34Gh")
        for folder in (ended, unowned):
            os.makedirs(folder)
            self.scratch.file(os.path.join(folder, "a345.tlx"), "left")
        self.scratch.file(os.path.join(ended, "server.lock"), "4242\n")
        result = run(["-config", "X.cfg", "-control", "run.ctl"], self.scratch,
                     env=server_env(TMPDIR=tmp))
        self.assertEqual(result.code, 0, result)
        self.assertFalse(os.path.exists(ended))
        self.assertTrue(os.path.exists(os.path.join(unowned, "a345.tlx")))
        self.assertIn("Removed 1 private folder of servers that have ended", result.log)

    def test_a_control_file_that_cannot_be_opened_ends_the_run(self):
        os.mkdir(self.scratch.file("folder.ctl"))
        os.mkfifo(self.scratch.file("fifo.ctl"))
        cases = [
            ("missing.ctl", "No such file or directory"),
            ("folder.ctl", "it is a directory"),
            # Nobody writes to it: it is refused, not waited on.
            ("fifo.ctl", "it is a FIFO"),
            ("/dev/null", "it is a device"),
        ]
        for control, reason in cases:
            with self.subTest(control):
                result = run(["-config", "X.cfg", "-control", control, "-winsize", "160x120"],
                             self.scratch, timeout=FIFO_LIMIT)
                self.assertEqual(result.code, 1, result)
                self.assertEqual(result.stdout,
                                 "quorWIN Could not open file %s: %s.\n" % (control, reason),
                                 result)

    def test_a_configuration_that_cannot_be_read_ends_the_run_with_its_cause(self):
        self.scratch.file("dump.ctl", "Dump gif never.gif\n")
        self.scratch.file("text.cfg", "a text file, not a configuration\n")
        cases = [
            ("nosuch.cfg", "Unable to open file %s. Reason: No such file or directory\n"
             % self.scratch.file("nosuch.cfg")),
            ("text.cfg", "File '%s' is not of the correct type\n" % self.scratch.file("text.cfg")),
        ]
        for config, cause in cases:
            with self.subTest(config=config):
                result = run(["-config", config, "-control", "dump.ctl"], self.scratch)
                self.assertEqual(result.code, 3, result)
                # The cause once, and nothing that says all went well.
                self.assertEqual(result.stderr, cause, result)
                self.assertFalse(os.path.exists(self.scratch.file("never.gif")))

    def test_the_keyboard_is_no_control_file(self):
        result = run(["-config", "X.cfg", "-control", "-"], self.scratch)
        self.assertEqual(result.code, 0, result)
        self.assertEqual(result.stdout, "Interactive CLI usage not supported on NT\n", result)

    def test_the_root_is_the_folder_above_the_program(self):
        result = run(["-config", "X.cfg", "-control", "run.ctl"], self.scratch)
        self.assertIn("quorWIN Started QuorPath %s\n" % BUILD_ROOT, result.log)
        result = run(["-config", "X.cfg", "-control", "run.ctl"], self.scratch,
                     env=server_env(QUOR_PATH="/some/root"))
        self.assertIn("quorWIN Started QuorPath /some/root\n", result.log)
        # Missing fonts are told in the log; the run goes on.
        self.assertIn("Unable to open font file /some/root/fonts/meteo.fnt", result.log)
        self.assertEqual(result.code, 0, result)

    def test_a_copy_named_for_another_variant_reads_its_variables(self):
        bin_folder = os.path.join(self.scratch.path, "zel", "bin")
        os.makedirs(bin_folder)
        copy = os.path.join(bin_folder, "zelWIN")
        shutil.copy2(QUORWIN, copy)
        zel_output = os.path.join(self.scratch.path, "zel_out")
        quor_output = os.path.join(self.scratch.path, "quor_out")
        os.makedirs(zel_output)
        os.makedirs(quor_output)
        self.scratch.file("dump.ctl", "Dump gif v.gif\n")
        env = server_env(QUOR_PATH="/quor/root", ZEL_PATH="/zel/root",
                         QUOR_OUTPUT_PATH=quor_output, ZEL_OUTPUT_PATH=zel_output)
        result = run(["-config", "X.cfg", "-control", "dump.ctl"], self.scratch, program=copy,
                     env=env)
        self.assertEqual(result.code, 0, result)
        self.assertIn("zelWIN Started QuorPath /zel/root\n", result.log)
        self.assertTrue(os.path.exists(os.path.join(zel_output, "v.gif")))
        self.assertFalse(os.listdir(quor_output))
        # Without ZEL_PATH the copy's own place gives the root, whatever QUOR_PATH says.
        result = run(["-config", "X.cfg", "-control", "run.ctl"], self.scratch, program=copy,
                     env=server_env(QUOR_PATH="/quor/root"))
        self.assertIn("zelWIN Started QuorPath %s\n" % os.path.join(self.scratch.path, "zel"),
                      result.log)

    def test_the_log_holds_every_run_each_with_its_start_and_end(self):
        # Runs that end in each way a stand-alone run ends: done, refused by its own checks, and
        # through the exit of the process from inside the run.
        cases = [
            (["-config", "X.cfg", "-control", "run.ctl"], 0),
            (["-config", "X.cfg", "-control", "run.ctl", "-winsize", "0x0"], 1),
            (["-config", "X.cfg", "-control", "missing.ctl"], 1),
        ]
        for args, code in cases:
            self.assertEqual(run(args, self.scratch).code, code, args)
        runs = runs_of_log(self.scratch.read("quorWIN.log"))
        self.assertIsNotNone(runs, self.scratch.read("quorWIN.log"))
        self.assertEqual(len(runs), len(cases), runs)
        for records in runs:
            self.assertTrue(records[0].endswith("quorWIN Started QuorPath " + BUILD_ROOT), runs)
        self.assertIn("Bad window size specified: 0x0.", "\n".join(runs[1]))
        # Nothing was written after a log was closed.
        self.assertFalse(os.path.exists(self.scratch.file("DEBUG.OUT")))

    def test_the_debug_pause(self):
        env = server_env(QUOR3D_DEBUG_PAUSE="1")
        result = run(["-config", "X.cfg", "-control", "run.ctl"], self.scratch, env=env,
                     stdin_text="n")
        self.assertEqual(result.code, 1, result)
        self.assertEqual(result.stderr, "main.cpp: 222  Continue (y/n)? ", result)
        result = run(["-config", "X.cfg", "-control", "run.ctl"], self.scratch, env=env,
                     stdin_text="y")
        self.assertEqual(result.code, 0, result)
        self.assertIn("ran", result.stdout)


class ConsoleCommands(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.scratch.file("empty.cfg", EMPTY_CONFIG)

    def tearDown(self):
        self.scratch.remove()

    def run_lines(self, text, env=None):
        self.scratch.file("run.ctl", text)
        return run(["-config", "empty.cfg", "-control", "run.ctl"], self.scratch, env=env)

    def test_a_control_file_of_every_kind_of_line(self):
        line_99 = "Print " + "x" * 93
        ten_words = "Print " + " ".join("w%d" % i for i in range(10))
        lines = [
            "helpme",
            "hello",
            "Print one  two\tthree",
            "# a comment line Print nothing",
            "",
            "   \t ",
            line_99,
            ten_words,
            "Print " + " ".join("w%d" % i for i in range(9)),
            "frobnicate now",
            "Dump jpg x",
            "Dumpgif",
            "Dump gif",
            "LoadMacro",
            "UnloadMacro",
            "LoadMacro view.mcr",
            "NextFrame",
            "Transforms",
            "q",
            "Print after q",
        ]
        result = self.run_lines("\n".join(lines) + "\n")
        # Lines that could not be carried out (7), among them a picture of a format that cannot
        # be written (5), which the exit code tells.
        self.assertEqual(result.code, 5, result)
        self.assertEqual(result.stdout,
                         "Running run.ctl\n" + HELP + HELP + "one two three \n" +
                         line_99[6:] + " \n" +
                         "Maximum number of arguments exceeded!\n" +
                         "w0 w1 w2 w3 w4 w5 w6 w7 w8 \n", result)
        self.assertEqual(result.stderr,
                         "Unknown Command: frobnicate\n"
                         "Unknown output format jpg.\n"
                         "Error: Usage: Dump gif filename.\n"
                         "Error: Usage: Dump gif filename.\n"
                         "Error: Usage: LoadMacro macrofile.\n"
                         "Error: Usage: UnloadMacro macrofile.\n" +
                         # The missing macro file, once.
                         "Unable to open file %s/macros/view.mcr. Reason: No such file or "
                         "directory\n" % BUILD_ROOT, result)
        for logged in ("Unknown Command: frobnicate", "Dump: Unknown output format jpg",
                       "Error: Usage: LoadMacro macrofile."):
            self.assertIn(logged, result.log)

    def test_dumps_to_long_paths_are_written(self):
        folder = "f" * 120
        os.makedirs(self.scratch.file(folder))
        # Folders of long names nested to a path near the longest the system takes (PATH_MAX,
        # 4096 bytes with its end), the scratch folder's path and a temporary name's added bytes
        # left aside.
        deep = os.path.join(*["d%03d" % i + "e" * 245 for i in range(15)])
        os.makedirs(self.scratch.file(deep))
        deepest = os.path.join(deep, "x" * 200 + ".gif")
        output = self.scratch.file("out")
        inside = os.path.join("m" * 250, "n" * 250, "pic.gif")
        os.makedirs(os.path.join(output, os.path.dirname(inside)))
        cases = [
            ("a 120-character folder between two short paths",
             ["first.gif", folder + "/second.gif", "third.gif"], None, self.scratch.path),
            ("a path of %d bytes" % len(deepest), [deepest], None, self.scratch.path),
            # The output folder and the name joined pass 512 bytes: the picture goes there all the
            # same.
            ("a name of %d bytes in the output folder" % len(inside), [inside], output, output),
        ]
        for what, names, output_path, where in cases:
            with self.subTest(what):
                env = server_env(QUOR_OUTPUT_PATH=output_path) if output_path else None
                text = "".join("Dump gif %s\n" % name for name in names) + "Exit\n"
                result = self.run_lines(text, env=env)
                self.assertEqual(result.code, 0, result)
                self.assertEqual(result.stderr, "", result)
                self.assertEqual(result.stdout, "Running run.ctl\n" + "\n" * len(names))
                for name in names:
                    self.assertEqual(self.pillow_size(os.path.join(where, name)), (896, 745))

    def test_a_line_longer_than_the_longest_ends_the_run_with_its_own_code(self):
        longest = "Print " + "y" * (8192 - 6)
        result = self.run_lines("Print before\n" + longest + "\n" + longest + "z\nPrint never\n")
        self.assertEqual(result.code, 6, result)
        self.assertEqual(result.stdout, "Running run.ctl\nbefore \n" + longest[6:] + " \n")
        told = ("Line 3 of run.ctl exceeded maximum length of 8192 characters! The rest of the "
                "control file is not run.")
        self.assertEqual(result.stderr, told + "\n")
        self.assertIn(told, result.log)

    def pillow_size(self, path):
        from PIL import Image
        with Image.open(path) as image:
            image.load()
            self.assertEqual(image.format, "GIF")
            return image.size

    def gif_size(self, path):
        with open(path, "rb") as gif:
            header = gif.read(10)
        self.assertEqual(header[:6], b"GIF87a")
        return struct.unpack("<HH", header[6:10])

    def test_a_dump_writes_into_the_output_folder(self):
        output = os.path.join(self.scratch.path, "out")
        os.makedirs(output)
        result = self.run_lines("Dump gif pic.gif\n", env=server_env(QUOR_OUTPUT_PATH=output))
        self.assertEqual(result.code, 0, result)
        self.assertEqual(result.stdout, "Running run.ctl\n\n", result)
        self.assertEqual(result.stderr, "", result)
        self.assertEqual(self.gif_size(os.path.join(output, "pic.gif")), (896, 745))

    def test_the_window_size_is_the_pictures_size(self):
        self.scratch.file("run.ctl", "Dump gif small.gif\nDump jpg other\n")
        result = run(["-config", "empty.cfg", "-control", "run.ctl", "-winsize", "400x300"],
                     self.scratch)
        # The picture of a format other than gif is not written.
        self.assertEqual(result.code, 5, result)
        self.assertEqual(self.gif_size(self.scratch.file("small.gif")), (400, 300))
        self.assertFalse(os.path.exists(self.scratch.file("other")))


class ControlFileFailures(unittest.TestCase):
    """What a stand-alone run's exit code says of its control file's lines: 0 when every line
    read was carried out; 7 when one could not be, 5 when an output could not be written (the
    rest of the control file runs after either); 6 for a line too long to read (nothing runs
    after it). Of several in one run, the lowest of the three. Each line that fails is told as
    it is today, on its stream."""

    def setUp(self):
        self.scratch = Scratch()
        self.scratch.file("empty.cfg", EMPTY_CONFIG)
        # A folder takes the name of a picture: the picture cannot be written.
        os.mkdir(self.scratch.file("taken.gif"))

    def tearDown(self):
        self.scratch.remove()

    def test_the_exit_code_tells_which_lines_failed(self):
        unknown = "Unknown Command: Frobnicate\n"
        png = "Unknown output format png.\n"
        taken = "Error: Unable to write GIF file taken.gif: Is a directory.\n"
        missing_macro = ("Unable to open file %s/macros/nosuch.mcl. Reason: No such file or "
                         "directory\n" % BUILD_ROOT)
        no_macro = "File '%s' is not of the correct type\n" % self.scratch.file("empty.cfg")
        too_long = "Print " + "y" * 8200
        long_told = ("Line 2 of run.ctl exceeded maximum length of 8192 characters! The rest of "
                     "the control file is not run.\n")
        ten_words = "Print " + " ".join("w%d" % i for i in range(10))
        nul_told = ("Error: Line %d of run.ctl holds a NUL byte, which no command takes: it is not "
                    "run.\n")
        # What, the lines, the exit code, the error stream, and whether the last line ran.
        cases = [
            ("every line carried out", ["Print ran", "# a comment", "", "Help", "NextFrame",
                                        "Transforms"], 0, "", True),
            ("an unknown command", ["Frobnicate"], 7, unknown, True),
            ("a Dump without its file", ["Dump gif"], 7,
             "Error: Usage: Dump gif filename.\n", True),
            ("a LoadMacro without its file", ["LoadMacro"], 7,
             "Error: Usage: LoadMacro macrofile.\n", True),
            ("an UnloadMacro without its file", ["UnloadMacro"], 7,
             "Error: Usage: UnloadMacro macrofile.\n", True),
            # Told on the standard output, as it always was.
            ("a command of too many words", [ten_words], 7, "", True),
            ("a macro that cannot be opened", ["LoadMacro nosuch.mcl"], 7, missing_macro, True),
            ("a macro file that is no macro", ["LoadMacro " + self.scratch.file("empty.cfg")],
             7, no_macro, True),
            ("an UnloadMacro of a file that does not exist", ["UnloadMacro nosuch.mcl"], 7,
             "Error: Unable to unload macro %s/macros/nosuch.mcl: No such file or directory.\n"
             % BUILD_ROOT, True),
            ("an UnloadMacro of a file not loaded",
             ["UnloadMacro " + self.scratch.file("empty.cfg")], 7,
             "Error: Unable to unload macro %s: it is not loaded.\n"
             % self.scratch.file("empty.cfg"), True),
            ("a Dump of a format other than gif", ["Dump png x.png"], 5, png, True),
            ("a picture not written", ["Dump gif taken.gif"], 5, taken, True),
            ("an unknown command, a Dump of png and a missing macro",
             ["Frobnicate", "Dump png x.png", "LoadMacro nosuch.mcl"], 5,
             unknown + png + missing_macro, True),
            ("an unknown command, then a picture not written",
             ["Frobnicate", "Dump gif taken.gif"], 5, unknown + taken, True),
            ("a picture not written, then an unknown command",
             ["Dump gif taken.gif", "Frobnicate"], 5, taken + unknown, True),
            ("an unknown command, then a line too long", ["Frobnicate", too_long], 6,
             unknown + long_told, False),
            ("a picture not written, then a line too long", ["Dump gif taken.gif", too_long],
             5, taken + long_told, False),
            ("an unknown command after Exit", ["Exit", "Frobnicate"], 0, "", False),
            # A NUL byte would cut the line short: the picture would be written as "n".
            ("a NUL byte in a path", ["Print ran", "Dump gif n\0ul.gif"], 7,
             nul_told % 2, True),
            ("a NUL byte after a command", ["Help\0Dump gif n"], 7, nul_told % 1, True),
        ]
        for what, lines, code, stderr, rest_ran in cases:
            with self.subTest(what):
                self.scratch.file("run.ctl", "\n".join(lines + ["Print the rest"]) + "\n")
                result = run(["-config", "empty.cfg", "-control", "run.ctl", "-winsize",
                              "160x120"], self.scratch)
                self.assertEqual(result.code, code, result)
                self.assertEqual(result.stderr, stderr, result)
                self.assertEqual(result.stdout.endswith("the rest \n"), rest_ran, result)
                self.assertFalse(os.path.exists(self.scratch.file("x.png")))
                self.assertFalse(os.path.exists(self.scratch.file("n")))


def record(tag, type_, data):
    return struct.pack(">hhH", tag, type_, len(data)) + data


# A kind of block that no configuration file holds.
NO_SUCH_KIND = 2


def block(kind, counter, records, id_=0):
    triple = struct.pack(">hhh", kind, id_, counter)
    return (record(record_tags.RecordBlockStart, 1, triple) + b"".join(records) +
            record(record_tags.RecordBlockEnd, 1, triple))


def annotation(counter, text, size, rel_x=None, rel_y=None, x=0, y=0):
    records = [record(tags.annotation.X, 2, struct.pack(">i", x)),
               record(tags.annotation.Y, 2, struct.pack(">i", y)),
               record(tags.annotation.Size, 2, struct.pack(">i", size)),
               record(tags.annotation.Text, 5, text.encode() + b"\0")]
    if rel_y is not None:
        records += [record(tags.annotation.RelX, 3, struct.pack(">f", rel_x)),
                    record(tags.annotation.RelY, 3, struct.pack(">f", rel_y))]
    return block(block_kinds.kAnnotationBlock, counter, records)


def scene_file(path, blocks, magic="{Quor_Config}"):
    with open(path, "wb") as out:
        out.write(magic.encode().ljust(32, b"\0") + b"{1.1}".ljust(10, b"\0"))
        out.write(b"".join(blocks))
    return path


def macros_folder(scratch):
    """The macros folder of a root of the scratch folder's own, with the build's fonts; a run
    given QUOR_PATH=<scratch>/root loads its macros from there."""
    macros = os.path.join(scratch.path, "root", "macros")
    os.makedirs(macros)
    shutil.copytree(os.path.join(BUILD_ROOT, "fonts"), os.path.join(scratch.path, "root", "fonts"))
    return macros


def foreground_box(path):
    """The box (left, top, right, bottom, rows counted from the top) of the
    pixels of the foreground colour, index 10, or None."""
    from PIL import Image
    with Image.open(path) as image:
        width, height = image.size
        pixels = image.load()
        points = [(x, y) for y in range(height) for x in range(width) if pixels[x, y] == 10]
    if not points:
        return None
    xs = [x for x, _ in points]
    ys = [y for _, y in points]
    return min(xs), min(ys), max(xs), max(ys)


class SceneFiles(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()

    def tearDown(self):
        self.scratch.remove()

    def test_an_annotation_is_drawn_where_its_relative_place_says_in_any_window_size(self):
        # Half a window height left of the centre, at the centre's height.
        scene_file(self.scratch.file("title.cfg"), [annotation(1, "HHHH", 20, -0.5, 0.0)])
        self.scratch.file("run.ctl", "Dump gif a.gif\n")
        boxes = {}
        for size in ("400x300", "800x300"):
            result = run(["-config", "title.cfg", "-control", "run.ctl", "-winsize", size],
                         self.scratch)
            self.assertEqual(result.code, 0, result)
            self.assertEqual(result.stderr, "", result)
            boxes[size] = foreground_box(self.scratch.file("a.gif"))
            self.assertIsNotNone(boxes[size], size)
        small, wide = boxes["400x300"], boxes["800x300"]
        # x = 200 - 0.5 x 150 = 125 in the small window, 400 - 75 = 325 in the wide one.
        self.assertTrue(115 <= small[0] <= 135, small)
        self.assertEqual(wide[0] - small[0], 200, boxes)
        # The text stands on the centre line (row 150 from the top), four
        # characters of a 2.09-pixel unit wide.
        self.assertTrue(140 <= small[3] <= 152, small)
        self.assertTrue(small[1] < 130, small)
        self.assertTrue(120 < small[2] - small[0] < 220, small)
        self.assertEqual(wide[1:4:2], small[1:4:2])

    def test_an_annotation_without_relative_place_stays_at_its_pixels(self):
        scene_file(self.scratch.file("pixels.cfg"), [annotation(1, "H", 20, x=50, y=250)])
        self.scratch.file("run.ctl", "Dump gif p.gif\n")
        result = run(["-config", "pixels.cfg", "-control", "run.ctl", "-winsize", "400x300"],
                     self.scratch)
        self.assertEqual(result.code, 0, result)
        box = foreground_box(self.scratch.file("p.gif"))
        self.assertIsNotNone(box)
        self.assertTrue(40 <= box[0] <= 60, box)
        self.assertTrue(40 <= box[3] <= 52, box)  # row 300 - 250 = 50 from the top

    def test_a_macro_loaded_from_the_control_file_adds_its_annotation(self):
        macros = macros_folder(self.scratch)
        scene_file(os.path.join(macros, "label.mcr"), [annotation(1, "HH", 20, 0.0, 0.0)],
                   magic="{Quor_Macro}")
        scene_file(os.path.join(macros, "data.mcr"), [block(block_kinds.kDataFileBlock, 1, [])],
                   magic="{Quor_Macro}")
        self.scratch.file("empty.cfg", EMPTY_CONFIG)
        self.scratch.file("run.ctl", "Dump gif before.gif\nLoadMacro label.mcr\n"
                          "Dump gif after.gif\nUnloadMacro label.mcr\nLoadMacro data.mcr\n")
        result = run(["-config", "empty.cfg", "-control", "run.ctl", "-winsize", "400x300"],
                     self.scratch, env=server_env(QUOR_PATH=os.path.join(self.scratch.path,
                                                                         "root")))
        # The macro that cannot be loaded is a line not carried out.
        self.assertEqual(result.code, 7, result)
        self.assertIsNone(foreground_box(self.scratch.file("before.gif")))
        box = foreground_box(self.scratch.file("after.gif"))
        self.assertIsNotNone(box)
        self.assertTrue(195 <= box[0] <= 215, box)
        # A macro cannot hold data files: its loading stops with the texts, in the log and on the
        # error stream, once.
        told = ("Unrecognized Start Code in '%s'. Unable to continue."
                % os.path.join(self.scratch.path, "root", "macros", "data.mcr"))
        self.assertIn(told, result.log)
        self.assertEqual(result.stderr, told + "\n", result)

    def test_a_macro_cut_inside_a_block_is_a_line_not_carried_out(self):
        macros = macros_folder(self.scratch)
        scene_file(os.path.join(macros, "whole.mcr"), [annotation(1, "HH", 20, 0.0, 0.0)],
                   magic="{Quor_Macro}")
        with open(os.path.join(macros, "whole.mcr"), "rb") as whole:
            data = whole.read()
        with open(os.path.join(macros, "cut.mcr"), "wb") as cut:
            cut.write(data[:-3])
        self.scratch.file("empty.cfg", EMPTY_CONFIG)
        self.scratch.file("run.ctl", "LoadMacro cut.mcr\nDump gif cut.gif\nLoadMacro whole.mcr\n"
                          "Dump gif whole.gif\n")
        result = run(["-config", "empty.cfg", "-control", "run.ctl", "-winsize", "400x300"],
                     self.scratch, env=server_env(QUOR_PATH=os.path.join(self.scratch.path,
                                                                         "root")))
        self.assertEqual(result.code, 7, result)
        self.assertEqual(result.stderr,
                         "The macro file '%s' is incomplete: it was cut short at byte %d, inside "
                         "a block that begins at byte 42. Unable to continue.\n"
                         % (os.path.join(macros, "cut.mcr"), len(data) - 3), result)
        # Nothing of the cut macro is drawn; the whole one draws its annotation.
        self.assertIsNone(foreground_box(self.scratch.file("cut.gif")))
        self.assertIsNotNone(foreground_box(self.scratch.file("whole.gif")))


    def test_a_configuration_that_holds_a_block_it_cannot_ends_the_run(self):
        scene_file(self.scratch.file("odd.cfg"), [annotation(1, "H", 20, 0.0, 0.0),
                                                  block(NO_SUCH_KIND, 2, []),
                                                  annotation(3, "H", 20, -1.0, 0.0)])
        self.scratch.file("run.ctl", "Dump gif o.gif\n")
        result = run(["-config", "odd.cfg", "-control", "run.ctl", "-winsize", "400x300"],
                     self.scratch)
        self.assertEqual(result.code, 3, result)
        self.assertIn("Unrecognized Start Code in 'odd.cfg'. Unable to continue.", result.log)
        self.assertEqual(result.stderr,
                         "Unrecognized Start Code in 'odd.cfg'. Unable to continue.\n", result)
        self.assertFalse(os.path.exists(self.scratch.file("o.gif")))


def top_level_blocks(data):
    """(start, end, nested starts, kind) of each top-level block of a scene file, read from
    its records: a block start (tag 32467, 6 bytes) opens a block, a block end (32468) closes
    the innermost."""
    blocks, open_, at = [], [], 42
    while at + 6 <= len(data):
        tag, _, length = struct.unpack(">hhH", data[at:at + 6])
        if tag == 32467 and length == 6:
            open_.append((at, []))
        elif tag == 32468:
            start, nested = open_.pop()
            if open_:
                open_[-1][1].append(start)
            else:
                kind = struct.unpack(">h", data[start + 6:start + 8])[0]
                blocks.append((start, at + 6 + length, nested, kind))
        at += 6 + length
    return blocks


class SampleScene(unittest.TestCase):
    """A copy of the sample and its scene, as quor-sample-scene writes it (the map beside it),
    for each test; the control file run.ctl draws a picture."""

    @classmethod
    def setUpClass(cls):
        cls.sample = Scratch()
        cls.scene = cls.sample.write_sample_scene()

    @classmethod
    def tearDownClass(cls):
        cls.sample.remove()

    def setUp(self):
        self.scratch = Scratch()
        for name in os.listdir(self.sample.path):
            shutil.copy(self.sample.file(name), self.scratch.path)
        self.scratch.file("run.ctl", "Dump gif f.gif\n")

    def tearDown(self):
        self.scratch.remove()


class SceneFilesThatAreNoRegularFiles(SampleScene):
    """The sample's map, its configuration or a macro in the place of a regular file: a FIFO that
    nobody writes to, or a folder. Each is refused as what it is, with its path, and the run ends
    with the code of such a file that cannot be read; none is waited on."""

    def test_each_is_refused_as_what_it_is_without_waiting(self):
        # The scene written again by relative names, so that it names the copy's map.
        done = subprocess.run([QUOR_SAMPLE_SCENE, "Sample.TLX", "scene.cfg"], cwd=self.scratch.path,
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        macros_folder(self.scratch)
        scene_file(self.scratch.file("root/macros/label.mcr"),
                   [annotation(1, "HH", 20, 0.0, 0.0)], magic="{Quor_Macro}")
        self.scratch.file("run.ctl", "LoadMacro label.mcr\nDump gif f.gif\n")
        env = server_env(QUOR_PATH=self.scratch.file("root"))
        cases = [
            # What, the file replaced and by what, the exit code, the words on the error stream,
            # and whether the control file ran.
            ("a map that is a FIFO", "Coast.map", os.mkfifo, 4,
             "Cannot open map file '{}': it is a FIFO", False),
            ("a map that is a folder", "Coast.map", os.mkdir, 4,
             "Cannot open map file '{}': it is a directory", False),
            ("a configuration that is a FIFO", "scene.cfg", os.mkfifo, 3,
             "Unable to open file {}. Reason: it is a FIFO", False),
            ("a macro that is a FIFO", "root/macros/label.mcr", os.mkfifo, 7,
             "Unable to open file {}. Reason: it is a FIFO", True),
        ]
        for what, name, make, code, told, control_ran in cases:
            with self.subTest(what):
                place = self.scratch.file(name)
                os.rename(place, place + ".kept")
                make(place)
                try:
                    result = run(["-config", "scene.cfg", "-control", "run.ctl", "-winsize",
                                  "160x120"], self.scratch, env=env, timeout=FIFO_LIMIT)
                finally:
                    (os.rmdir if os.path.isdir(place) else os.remove)(place)
                    os.rename(place + ".kept", place)
                self.assertEqual(result.code, code, result)
                self.assertIn(told.format(place), result.stderr)
                self.assertEqual(os.path.exists(self.scratch.file("f.gif")), control_ran, result)
                if control_ran:
                    os.remove(self.scratch.file("f.gif"))


class CutScenes(SampleScene):
    """The sample's scene, as quor-sample-scene writes it, cut as a full disk or a broken copy
    leaves it."""

    def run_cut(self, size):
        with open(self.scratch.file("cut.cfg"), "wb") as cut:
            cut.write(self.scene[:size])
        if os.path.exists(self.scratch.file("f.gif")):
            os.remove(self.scratch.file("f.gif"))
        return run(["-config", "cut.cfg", "-control", "run.ctl", "-winsize", "160x120"],
                   self.scratch, env=server_env(QUOR_PATH=BUILD_ROOT))

    def test_a_scene_cut_inside_a_block_ends_the_run_before_anything_is_drawn(self):
        blocks = top_level_blocks(self.scene)
        objects = [block for block in blocks if block[2]]
        self.assertGreaterEqual(len(objects), 2, blocks)
        view = [block for block in blocks if block[3] == 1][0]
        cases = [
            # Inside the first data object, before and after its first block inside.
            (objects[0][0] + 20, objects[0][0]),
            (objects[0][2][-1] + 30, objects[0][0]),
            # Just before a data object's end record is whole.
            (objects[1][1] - 1, objects[1][0]),
            # Inside the start record of the view's block.
            (view[0] + 9, None),
            # Inside the last block, one byte short of the whole file.
            (len(self.scene) - 1, blocks[-1][0]),
        ]
        for size, block in cases:
            with self.subTest(size=size):
                result = self.run_cut(size)
                self.assertEqual(result.code, 3, result)
                where = ("inside a block that begins at byte %d" % block if block is not None
                         else "inside a record that begins at byte %d" % view[0])
                self.assertEqual(result.stderr,
                                 "The configuration file 'cut.cfg' is incomplete: it was cut "
                                 "short at byte %d, %s. Unable to continue.\n" % (size, where),
                                 result)
                self.assertFalse(os.path.exists(self.scratch.file("f.gif")))
                self.assertNotIn("Loading Data File", result.log)

    def test_a_scene_cut_between_two_blocks_is_a_shorter_scene(self):
        # Cut after its data objects: the scene without its view, annotations and the rest.
        objects = [block for block in top_level_blocks(self.scene) if block[3] == 4]
        result = self.run_cut(objects[-1][1])
        self.assertEqual(result.code, 0, result)
        self.assertEqual(result.stderr, "", result)
        self.assertTrue(os.path.exists(self.scratch.file("f.gif")))


if __name__ == "__main__":
    unittest.main()
