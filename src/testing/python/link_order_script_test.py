"""The check that layers link in one order (cmake/check_link_order.py) on small static libraries
of its own: it names a call upward and a call sideways with the object that makes it, and passes
layers whose every call goes down a link, also through a layer between, to a symbol the layer
defines itself in another object, or to a library below every layer."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "..", "cmake", "check_link_order.py")
CXX = os.environ.get("CXX", "c++")
AR = os.environ.get("AR", "ar")
NM = os.environ.get("NM", "nm")

# The layers of every case, lowest first, and those each links (directly or through others).
LINKS = {
    "low": [],
    "left": ["low"],
    "right": ["low"],
    "top": ["left", "right", "low"],
}

# The sources of each layer (file: text) where every call goes down a link.
CLEAN = {
    "low": {"low_value.cpp": "int LowValue() { return 1; }"},
    "left": {"left_value.cpp": "int LowValue();\nint LeftValue() { return LowValue() + 1; }"},
    "right": {"right_value.cpp": "int RightValue() { return 3; }"},
    # Through left to low, and straight to low.
    "top": {"top_value.cpp": "int LeftValue(); int RightValue(); int LowValue();\n"
                             "int TopValue() { return LeftValue() + RightValue() + LowValue(); }"},
}
# Each case: its name, the sources that differ from the clean layers' (layer: {file: text}, in
# place of or beside the clean layer's), and the lines the check prints (none: it passes).
CASES = [
    ("every call down a link", {}, []),
    ("a call upward", {
        "low": {"low_value.cpp": "namespace up { int Reach(int); }\n"
                                 "int LowValue() { return up::Reach(1); }"},
        "top": {"top_reach.cpp": "namespace up { int Reach(int v) { return v; } }"},
    }, ["low (low_value.o) needs up::Reach(int), which only top defines: "
        "a layer low does not link"]),
    ("a call sideways", {
        "left": {"left_value.cpp": "int RightValue();\nint LeftValue() { return RightValue(); }"},
    }, ["left (left_value.o) needs RightValue(), which only right defines: "
        "a layer left does not link"]),
    ("a call the layer answers itself in another object, though one above defines it too", {
        "low": {"low_value.cpp": "int Shared();\nint LowValue() { return Shared(); }",
                "low_shared.cpp": "int Shared() { return 2; }"},
        "top": {"top_shared.cpp": "[[gnu::weak]] int Shared() { return 2; }"},
    }, []),
    ("a call to a library below every layer", {
        "right": {"right_value.cpp": "#include <cstdlib>\n"
                                     "int RightValue() { return std::abs(-3) + std::rand(); }"},
    }, []),
]


def build(folder, layers):
    """The archive of each layer in `layers` (layer: {source name: text}), made in `folder`."""
    for files in layers.values():
        for name, text in files.items():
            with open(os.path.join(folder, name), "w") as out:
                out.write(text + "\n")
    # One compiler run for every source: each object lands beside its source.
    subprocess.run([CXX, "-O0", "-c"] + [name for files in layers.values() for name in files],
                   cwd=folder, check=True)
    archives = {}
    for layer, files in layers.items():
        archives[layer] = os.path.join(folder, f"lib{layer}.a")
        subprocess.run([AR, "rcs", archives[layer]] +
                       [os.path.join(folder, name[:-len(".cpp")] + ".o") for name in files],
                       check=True)
    return archives


class LinkOrderCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.clean_folder = tempfile.TemporaryDirectory()
        cls.clean = build(cls.clean_folder.name, CLEAN)

    @classmethod
    def tearDownClass(cls):
        cls.clean_folder.cleanup()

    def specs(self, folder, sources):
        """The check's arguments for the clean layers with the case's own in their place."""
        own = {layer: {**CLEAN[layer], **files} for layer, files in sources.items()}
        archives = {**self.clean, **(build(folder, own) if own else {})}
        return [f"{layer}|{archives[layer]}|{','.join(links)}" for layer, links in LINKS.items()]

    def run_check(self, specs):
        return subprocess.run([sys.executable, "-B", CHECK, "--nm", NM] + specs,
                              capture_output=True, text=True)

    def test_cases(self):
        for name, sources, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                result = self.run_check(self.specs(folder, sources))
                if expected:
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertEqual(result.stdout.splitlines(), expected)
                else:
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    self.assertIn("each links with its own symbols", result.stdout)

    def test_a_layer_that_links_one_not_listed_is_refused(self):
        specs = self.specs(None, {})
        result = self.run_check(specs[:1] + [specs[1].replace("|low", "|lower")])
        self.assertEqual(result.returncode, 2)
        self.assertIn("left links layers not listed: lower", result.stderr)

    def test_a_missing_archive_is_an_error_not_a_pass(self):
        result = self.run_check(["low|/nonexistent/liblow.a|"])
        self.assertEqual(result.returncode, 2)


if __name__ == "__main__":
    unittest.main()
