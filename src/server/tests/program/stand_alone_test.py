"""quorWIN run stand-alone from a control file: its command line, its console
commands, the texts it prints and its exit codes."""

import os
import shutil
import struct
import unittest

from server_process import QUORWIN, Result, Scratch, run, server_env

USAGE = ("\nUsage for quorWIN stand-alone mode:\n\n"
         "quorWIN -control controlfile -config configfile.\n")

HELP = ("Available commands:\n"
        "\t\t%t\tLoadMacro macrofile\n"
        "\t\t%t\tNextFrame\n"
        "\t\t%t\tDump [[animate] iv | gif] filename\n"
        "\t\t%t\tUnloadMacro macrofile\n")

BUILD_ROOT = os.path.dirname(os.path.dirname(QUORWIN))


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.scratch.file("X.cfg", "")
        self.scratch.file("run.ctl", "Print ran\n")

    def tearDown(self):
        self.scratch.remove()

    def test_options_glued_to_their_words_run_stand_alone(self):
        result = run(["-configX.cfg", "-controlrun.ctl"], self.scratch)
        self.assertEqual(result.code, 0, result)
        self.assertEqual(result.stdout, "Running run.ctl\nran \n", result)
        self.assertIn("configuration file X.cfg", result.log)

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
        cases = [("1024x", ""), ("400x300", ""), ("big", "Bad window size specified\n")]
        for size, stderr in cases:
            with self.subTest(size=size):
                result = run(["-config", "X.cfg", "-control", "run.ctl", "-winsize", size],
                             self.scratch)
                self.assertEqual(result.code, 0, result)
                self.assertEqual(result.stderr, stderr, result)
                self.assertEqual("Bad window size specified." in result.log, bool(stderr))

    def test_a_control_file_that_cannot_be_opened_ends_the_run(self):
        result = run(["-config", "X.cfg", "-control", "missing.ctl"], self.scratch)
        self.assertEqual(result.code, 1, result)
        self.assertEqual(result.stdout, "quorWIN Could not open file missing.ctl.\n", result)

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
        self.scratch.file("empty.cfg", "")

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
        self.assertEqual(result.code, 0, result)
        self.assertEqual(result.stdout,
                         "Running run.ctl\n" + HELP + HELP + "one two three \n" +
                         line_99[6:] + " \n" +
                         "Maximum number of arguments exceeded!\n" +
                         "w0 w1 w2 w3 w4 w5 w6 w7 w8 \n", result)
        self.assertEqual(result.stderr,
                         "Unknown Command: frobnicate\n"
                         "Unknown output format jpg.\n"
                         "Error: Usage: Dump [[animate] iv | gif] filename.\n"
                         "Error: Usage: Dump [[animate] iv | gif] filename.\n"
                         "Error: Usage: LoadMacro macrofile.\n"
                         "Error: Usage: UnloadMacro macrofile.\n", result)
        for logged in ("Unknown Command: frobnicate", "Dump: Unknown output format jpg",
                       "Error: Usage: LoadMacro macrofile."):
            self.assertIn(logged, result.log)
        self.assertIn("LoadMacro %s/macros/view.mcr" % BUILD_ROOT, result.log)

    def test_a_line_of_100_characters_ends_the_run(self):
        line_100 = "Print " + "y" * 94
        result = self.run_lines("Print before\n" + line_100 + "\nPrint never\n")
        self.assertEqual(result.code, 0, result)
        self.assertEqual(result.stdout, "Running run.ctl\nbefore \n", result)
        self.assertEqual(result.stderr, "Line exceeded maximum length of 100 characters!\n")
        self.assertIn("Line exceeded maximum length of 100 characters!", result.log)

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
        self.assertEqual(result.code, 0, result)
        self.assertEqual(self.gif_size(self.scratch.file("small.gif")), (400, 300))
        self.assertFalse(os.path.exists(self.scratch.file("other")))


if __name__ == "__main__":
    unittest.main()
