"""The check that scene writes name their block kinds and record tags (cmake/scene_numbers.py) on
small sources of its own: it finds a bare number however the call is spelled or wrapped, and
passes names, expressions of names, comments, texts and calls of other objects; in C++ sources
and in the Python tests' writers of scenes."""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "..", "cmake", "scene_numbers.py")

# Each case: its name, the source, and the (line, call, number) the check reports (none: it
# passes).
CASES = [
    ("a block start and end of a bare kind", """
        int counter = file.WriteBlockStart(4, 0);
        file.WriteBlockEnd(4, 0, counter);
        """, [(1, "WriteBlockStart", "4"), (2, "WriteBlockEnd", "4")]),
    ("a record of a bare tag through a pointer, wrapped after the parenthesis", """
        out->WriteRecord(
            1202, RecordInt32, 4, &on);
        """, [(1, "WriteRecord", "1202")]),
    ("a bare tag in an expression or in parentheses", """
        file.WriteRecord(22 - 19, RecordInt16, 6, colour);
        file.WriteRecord((7826), RecordBytes, 4, "cut");
        file.WriteRecord(0x1F, RecordInt32, 4, &value);
        """, [(1, "WriteRecord", "22"), (2, "WriteRecord", "7826"), (3, "WriteRecord", "0x1F")]),
    ("the record helpers with a bare tag, qualified or not", """
        Int(file, 14, 1);
        scene_records::Text(file, 13, "Plume");
        record_test::Float(out, 1204, 30.0f);
        """, [(1, "Int", "14"), (2, "Text", "13"), (3, "Float", "1204")]),
    ("names and expressions of names", """
        const int counter = file.WriteBlockStart(kDataObjectBlock, ObjectSlice);
        Int(file, slice::Automatic, 1);
        file.WriteRecord(bounds::LabelEdgeX + axis, RecordInt32, 4, &edge);
        file.WriteRecord(tag, RecordInt32, 4, &value);
        file.WriteBlockEnd(kDataObjectBlock, 4, counter);
        """, []),
    ("numbers in comments and texts, and calls of other objects", """
        // file.WriteBlockStart(4, 0) opens an object block.
        /* Int(file, 14, 1) */
        const char* text = "WriteRecord(1202, ...)";
        canvas.Text(48, 5, title, kBlack);
        painter->Int(file, 3);
        """, []),
]


class SceneNumbers(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="scene-numbers-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_check(self, *roots):
        return subprocess.run([sys.executable, "-B", CHECK, *roots], capture_output=True,
                              text=True, timeout=60)

    def test_cases(self):
        for name, source, expected in CASES:
            with self.subTest(name):
                path = os.path.join(self.folder, "writer.cpp")
                with open(path, "w") as out:
                    out.write(textwrap.dedent(source).lstrip("\n"))
                result = self.run_check(self.folder)
                reported = [line for line in result.stdout.splitlines() if line.startswith(path)]
                self.assertEqual(reported, [
                    "%s:%d: %s with the bare number %s: name it from link/scene_format.h" %
                    (path, line, call, number) for line, call, number in expected])
                self.assertEqual(result.returncode, 1 if expected else 0, result.stdout)

    def test_only_cpp_sources_and_not_the_record_files_own_tests(self):
        bare = "void Write(RecordFile_c& file) { file.WriteBlockStart(4, 0); }\n"
        for relative in ("notes.txt", "tool.sh", os.path.join("link", "tests",
                                                              "record_file_test.cpp")):
            path = os.path.join(self.folder, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as out:
                out.write(bare)
        self.assertEqual(self.run_check(self.folder).returncode, 0)
        for relative in ("writer.h", os.path.join("link", "tests", "scene_test.cpp")):
            with open(os.path.join(self.folder, relative), "w") as out:
                out.write(bare)
        result = self.run_check(self.folder)
        self.assertEqual(result.returncode, 1)
        self.assertIn("2 scene writes with a bare number", result.stdout)

    def test_python_writers_of_blocks_and_records(self):
        path = os.path.join(self.folder, "scene_test.py")
        with open(path, "w") as out:
            out.write(textwrap.dedent("""
                view = block(1, 0, 6, [float32(10, *model), float32(tags.view_state.VerticalStretch, 1.0)])
                data = block(block_kinds.kDataFileBlock, 4, 1, [text(1, header)])
                # block(4, 4, 2, []) in a comment, and in a text:
                note = "int32(14, 1)"
                value = numpy.float32(1e30) + struct.pack(">i", 7).record(5)
                """).lstrip("\n"))
        result = self.run_check(self.folder)
        self.assertEqual(result.returncode, 1)
        self.assertEqual([line for line in result.stdout.splitlines() if line.startswith(path)], [
            "%s:%d: %s with the bare number %s: name it from link/scene_format.h" %
            (path, line, call, number)
            for line, call, number in [(1, "block", "1"), (1, "float32", "10"), (2, "text", "1")]])

    def test_without_a_folder_it_says_how_it_is_called(self):
        result = self.run_check()
        self.assertEqual(result.returncode, 2)
        self.assertIn("usage: scene_numbers.py", result.stderr)


if __name__ == "__main__":
    unittest.main()
