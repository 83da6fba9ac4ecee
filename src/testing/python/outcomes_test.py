"""CTest reports each test as it ended: a failure as failed, never as skipped or passed, also
beside a skip; a skip as skipped; a test that ran nothing as failed. The tests are registered as
the build registers its own: a GoogleTest program (the probe, src/testing/probe/outcome_probe.cpp)
by cmake/gtest_suites.cmake, and Python modules (written here) by the functions of
cmake/QuorTesting.cmake in a small project (src/testing/probe), which also shows that the time
limit of a test that sets none is the configure's QUOR_TEST_TIME_LIMIT.

Environment: OUTCOME_PROBE (the probe program), CMAKE_COMMAND, CTEST_COMMAND, QUOR_PYTHON and
QUOR_SOURCE_DIR.
"""

import json
import os
import re
import shutil
import subprocess
import tempfile
import textwrap
import unittest

PROBE = os.environ.get("OUTCOME_PROBE", "")
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
CTEST = os.environ.get("CTEST_COMMAND", "ctest")
PYTHON = os.environ.get("QUOR_PYTHON", "python3")
SOURCE = os.environ.get("QUOR_SOURCE_DIR", "")
SUITES_SCRIPT = os.path.join(SOURCE, "cmake", "gtest_suites.cmake")
PROBE_PROJECT = os.path.join(SOURCE, "src", "testing", "probe")


def outcomes(folder):
    """Each test's outcome as CTest reports it ("Passed", "Skipped", "Failed"...), by name."""
    run = subprocess.run([CTEST, "--test-dir", folder, "--timeout", "120"],
                         capture_output=True, text=True, timeout=600)
    found = {}
    for name, outcome in re.findall(r"Test +#\d+: (\S+) \.*(?:\*\*\*| +)([A-Za-z][A-Za-z ]*?) +"
                                     r"[0-9.]+ sec", run.stdout):
        found[name] = outcome
    return found, run.stdout + run.stderr


class Scratch(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="outcomes-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class GoogleTestSuites(Scratch):
    def register(self, **env):
        """Registers the probe's suites: the exit code, what the registration printed, and the
        names it registered."""
        suites = os.path.join(self.folder, "suites.cmake")
        run = subprocess.run(
            [CMAKE, "-DTEST_EXECUTABLE=" + PROBE, "-DTEST_NAME=probe",
             "-DTEST_WORKING_DIR=" + self.folder, "-DTEST_TIMEOUT=120", "-DTEST_LABELS=",
             "-DCTEST_FILE=" + suites, "-P", SUITES_SCRIPT],
            env=dict(os.environ, **env), capture_output=True, text=True, timeout=120)
        names = []
        if os.path.exists(suites):
            with open(suites) as text:
                names = re.findall(r"add_test\(\[==\[([^]]+)\]==\]", text.read())
        return run.returncode, run.stdout + run.stderr, sorted(names)

    def test_only_suites_with_a_test_that_runs_are_registered(self):
        registered = ["probe.Passes", "probe.Skips", "probe.SkipsBesideAFailure"]
        # Also when the program prints a line that reads like a suite's before its listing.
        for env in ({}, {"PROBE_STRAY_LINE": "1"}):
            with self.subTest(env=env):
                code, output, names = self.register(**env)
                self.assertEqual(code, 0, output)
                self.assertEqual(names, registered, output)

    def test_a_program_that_lists_no_test_to_run_fails_to_register(self):
        code, output, names = self.register(GTEST_FILTER="NoSuchSuite.*")
        self.assertNotEqual(code, 0, output)
        # CMake wraps its message where the line grows long, which depends on the build's path.
        self.assertIn("lists no test to run", " ".join(output.split()), output)
        self.assertEqual(names, [])
        self.assertFalse(os.path.exists(os.path.join(self.folder, "suites.cmake")))

    def test_each_suite_is_reported_as_it_ended(self):
        code, output, _ = self.register()
        self.assertEqual(code, 0, output)
        # Beside the registered suites, one whose filter matches nothing, as a suite read from a
        # stray line of output would be registered.
        with open(os.path.join(self.folder, "CTestTestfile.cmake"), "w") as out:
            out.write(textwrap.dedent('''\
                include(suites.cmake)
                add_test(probe.Stray [==[%s]==] --gtest_filter=Stray.*)
                set_tests_properties(probe.Stray PROPERTIES
                  ENVIRONMENT QUOR_TEST_SKIP_EXIT_CODE=77 SKIP_RETURN_CODE 77)
                ''' % PROBE))
        found, output = outcomes(self.folder)
        self.assertEqual(found, {"probe.Passes": "Passed", "probe.Skips": "Skipped",
                                 "probe.SkipsBesideAFailure": "Failed",
                                 "probe.Stray": "Failed"}, output)


# Modules of Python tests, each registered as a test of the probe project.
MODULES = {
    "passes": '''
        import unittest

        class Probe(unittest.TestCase):
            def test_passes(self):
                pass
        ''',
    "skips": '''
        import unittest

        class Probe(unittest.TestCase):
            def test_passes(self):
                pass

            def test_skips(self):
                self.skipTest("the probe skips")
        ''',
    # The failure's message quotes what a run whose tests passed but some skipped prints.
    "skips_beside_a_failure": '''
        import unittest

        class Probe(unittest.TestCase):
            def test_skips(self):
                self.skipTest("the probe skips")

            def test_fails(self):
                self.fail("\\nOK (skipped=1)\\n")
        ''',
    "skipped_whole": '''
        import unittest

        def setUpModule():
            raise unittest.SkipTest("the probe skips it all")

        class Probe(unittest.TestCase):
            def test_passes(self):
                pass
        ''',
    "without_tests": '''
        import unittest
        ''',
}


class ProbeProject(Scratch):
    def configure(self, *options, build=None):
        """Configures the probe project over the modules; its build folder."""
        build = build or os.path.join(self.folder, "build")
        modules = os.path.join(self.folder, "modules")
        os.makedirs(modules, exist_ok=True)
        for name, text in MODULES.items():
            with open(os.path.join(modules, name + ".py"), "w") as out:
                out.write(textwrap.dedent(text))
        run = subprocess.run(
            [CMAKE, "-S", PROBE_PROJECT, "-B", build, "-G", "Ninja", "-DQUOR_PYTHON=" + PYTHON,
             "-DPROBE_FOLDER=" + modules, "-DPROBE_MODULES=" + ";".join(MODULES)] +
            list(options), capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        return build

    def time_limits(self, build):
        listing = subprocess.run([CTEST, "--test-dir", build, "--show-only=json-v1"],
                                 capture_output=True, text=True, check=True, timeout=120)
        return {test["name"]: {p["name"]: p["value"] for p in test["properties"]}["TIMEOUT"]
                for test in json.loads(listing.stdout)["tests"]}

    def test_each_python_test_is_reported_as_it_ended(self):
        found, output = outcomes(self.configure())
        self.assertEqual(found, {"passes": "Passed", "skips": "Skipped",
                                 "skips_beside_a_failure": "Failed",
                                 "skipped_whole": "Skipped", "without_tests": "Failed"}, output)

    def test_the_time_limit_of_a_test_that_sets_none_is_the_configures(self):
        every = dict.fromkeys(MODULES)
        self.assertEqual(self.time_limits(self.configure()), dict.fromkeys(every, 300))
        build = self.configure("-DQUOR_TEST_TIME_LIMIT=123", build=os.path.join(self.folder, "b"))
        self.assertEqual(self.time_limits(build), dict.fromkeys(every, 123))
        # Configured again with another.
        self.configure("-DQUOR_TEST_TIME_LIMIT=45", build=build)
        self.assertEqual(self.time_limits(build), dict.fromkeys(every, 45))


if __name__ == "__main__":
    unittest.main()
