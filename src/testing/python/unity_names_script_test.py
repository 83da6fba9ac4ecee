"""The check of sources compiled in batches (cmake/unity_names.py) on small targets of its own:
it finds the names two sources each define for themselves, whatever the definitions begin with,
and the file-scope using-directives that reach past their source, and passes a target without
either."""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "..", "cmake", "unity_names.py")

# A header of helpers in a namespace, found beside the sources or in an include folder.
HELPERS = """
    #pragma once
    namespace helpers {
    int twice(int value);
    }
    """

# Each case: its name, its files (by path in the target's folder; the sources are the .cpp
# files), the include folders of the target, and what the check reports (empty: it passes).
CASES = [
    ("a helper each source defines with an attribute", {
        "a.cpp": "[[maybe_unused]] static int twice(int v) { return 2 * v; }",
        "b.cpp": "[[maybe_unused]] static long twice(long v) { return 2 * v; }",
    }, [], ["probe: twice is defined in"]),
    ("a template each source defines whose type is a capital letter", {
        "a.cpp": "namespace {\ntemplate <typename T> T twice(T v) { return v + v; }\n}",
        "b.cpp": "namespace {\ntemplate <class T>\nT twice(T v) { return 2 * v; }\n}",
    }, [], ["probe: twice is defined in"]),
    ("a directive whose namespace holds a name another source defines", {
        "helpers.h": HELPERS,
        "a.cpp": '#include "helpers.h"\nusing namespace helpers;\nint four() { return twice(2); }',
        "b.cpp": "namespace {\nlong twice(long v) { return 2 * v; }\n}\nlong eight() { return twice(4); }",
    }, [], ["a.cpp has `using namespace helpers;` at file scope, which brings helpers::twice "
            "beside the twice that"]),
    ("a directive whose namespace comes from a header of an include folder", {
        "include/helpers.h": HELPERS,
        "a.cpp": '#include "helpers.h"\nusing namespace helpers;',
        "b.cpp": "static int twice(int v) { return v << 1; }",
    }, ["include"], ["brings helpers::twice beside the twice"]),
    ("a directive whose namespace no check can see", {
        "a.cpp": "#include <unseen>\nusing namespace unseen;",
        "b.cpp": "static int twice(int v) { return v << 1; }",
    }, [], ["a.cpp has `using namespace unseen;` at file scope, whose names no check can see"]),
    ("sources that share nothing", {
        "helpers.h": HELPERS,
        "a.cpp": textwrap.dedent('''\
            #include "helpers.h"
            template <typename T> T doubled(T v) { return v + v; }
            [[nodiscard]] static int half(int v) { return v / 2; }
            TEST(Suite, Case) { int x = helpers::twice(1); }
            int eight() {
                using namespace helpers;
                return twice(4);
            }
            '''),
        "b.cpp": '#include "helpers.h"\nusing namespace helpers;\nstatic int thrice(int v) { return 3 * v; }',
    }, [], []),
]


class UnityNames(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="unity-names-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def check(self, files, includes):
        target = tempfile.mkdtemp(dir=self.folder)
        sources = []
        for path, text in files.items():
            full = os.path.join(target, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as out:
                out.write(textwrap.dedent(text))
            if path.endswith(".cpp"):
                sources.append(full)
        manifest = os.path.join(target, "probe.txt")
        with open(manifest, "w") as out:
            out.write("\n".join(["probe"] + sources +
                                ["-I" + os.path.join(target, i) for i in includes]) + "\n")
        return subprocess.run([sys.executable, "-B", CHECK, manifest], capture_output=True,
                              text=True, timeout=60)

    def test_cases(self):
        for name, files, includes, reported in CASES:
            with self.subTest(name):
                done = self.check(files, includes)
                self.assertEqual(done.returncode, 1 if reported else 0, done.stdout)
                for text in reported:
                    self.assertIn(text, done.stdout)


if __name__ == "__main__":
    unittest.main()
