"""Widths, figures and codes that the sources spell once, by name: no text buffer of a bare 255,
256 or 257 bytes outside the tests (each is sized by the width it holds, or is a string); no
ellipsoid eccentricity written out but in the earth models' header; no bare projection code in the
map projections; and a program's name made from its path by one helper only.

    SOURCE_DIR=<the repository> unittest_main.py spelled_once_test
"""

import os
import re
import unittest

SOURCE_DIR = os.environ.get("SOURCE_DIR", "")

# Folders of the programs' and libraries' own sources; their tests/ folders are left out.
SOURCE_FOLDERS = ("src", "bench", "fuzz", "data")
SOURCE_SUFFIXES = (".cpp", ".h", ".c", ".l", ".y")

BARE_BUFFER = re.compile(r"\bchar\s+\w+\s*\[\s*25[5-7]\s*\]")
# The squared eccentricities of the background maps' ellipsoids begin 0.00669438..., their roots
# 0.08181921...; WGS-84's own begin the same.
ECCENTRICITY = re.compile(r"\b0\.00669438\d*|\b0\.0818192\d*")
EARTH_MODELS = os.path.join("src", "ssclib", "include", "ssclib", "earth_models.h")
MAP_PROJECTION = os.path.join("src", "tolix", "src", "projections", "map_projection.cpp")
BARE_CASE = re.compile(r"\bcase\s+-?\d+\s*:")
EXE_TEXT = re.compile(r'"\.exe"')
PROGRAM_NAME_HELPER = os.path.join("src", "ssclib", "src", "path_forms.cpp")


def sources():
    """Each source outside the tests: (path relative to the repository, its lines)."""
    for folder in SOURCE_FOLDERS:
        for directory, subfolders, files in os.walk(os.path.join(SOURCE_DIR, folder)):
            subfolders[:] = sorted(name for name in subfolders if name != "tests")
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(directory, name)
                    with open(path, encoding="utf-8", errors="replace") as source:
                        yield os.path.relpath(path, SOURCE_DIR), source.read().splitlines()


def matches(pattern, keep=lambda path: True, code_only=False):
    """The lines of the sources that `keep` takes where `pattern` is found (in the code before a
    line comment, with `code_only`)."""
    return ["%s:%d: %s" % (path, number, line.strip())
            for path, lines in sources() if keep(path)
            for number, line in enumerate(lines, 1)
            if pattern.search(line.split("//")[0] if code_only else line)]


class SpelledOnce(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.path.isdir(os.path.join(SOURCE_DIR, "src")), SOURCE_DIR)

    def test_no_text_buffer_has_a_bare_width(self):
        self.assertEqual(matches(BARE_BUFFER), [])

    def test_the_ellipsoids_figures_are_written_in_the_earth_models_only(self):
        self.assertEqual(matches(ECCENTRICITY, lambda path: path != EARTH_MODELS), [])
        with open(os.path.join(SOURCE_DIR, EARTH_MODELS), encoding="utf-8") as header:
            self.assertRegex(header.read(), ECCENTRICITY)

    def test_the_projection_codes_are_taken_by_name(self):
        self.assertEqual(matches(BARE_CASE, lambda path: path == MAP_PROJECTION), [])

    def test_one_helper_makes_a_programs_name_from_its_path(self):
        self.assertEqual(matches(EXE_TEXT, lambda path: path != PROGRAM_NAME_HELPER, True), [])


if __name__ == "__main__":
    unittest.main()
