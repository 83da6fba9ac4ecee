"""A benchmark works in a folder of its run's own and leaves nothing behind: not in the folder it
was started in (the libraries' DEBUG.OUT, GMT's gmt.history) nor in its temporary folder (its
scratch folders), whether it ends by itself or a signal ends it; a report it is asked to write
into the folder it was started in is written there."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

BENCH = os.environ["BENCH_DIR"]


def listing(folder, files_only=False):
    """Every name under the folder (or every file's), relative to it."""
    names = []
    for root, folders, files in os.walk(folder):
        names += [os.path.relpath(os.path.join(root, n), folder)
                  for n in (files if files_only else folders + files)]
    return sorted(names)


class RunFolder(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="bench-run-")
        self.child = None
        self.fresh_folders("run")

    def fresh_folders(self, name):
        """An empty folder to start the benchmark in and an empty temporary folder for it."""
        self.start = os.path.join(self.base, name, "start")
        self.tmp = os.path.join(self.base, name, "tmp")
        os.makedirs(self.start)
        os.makedirs(self.tmp)

    def tearDown(self):
        if self.child is not None and self.child.poll() is None:
            self.child.kill()
            self.child.wait()
        shutil.rmtree(self.base, ignore_errors=True)

    def start_benchmark(self, name, *arguments):
        program = os.path.join(BENCH, name)
        # The programs' own leak check is the test set's business, not a benchmark's.
        env = dict(os.environ, TMPDIR=self.tmp,
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        env.pop("QUOR_BENCH_SCRATCH", None)
        self.child = subprocess.Popen([program, *arguments], cwd=self.start, env=env,
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return self.child

    def finish(self, timeout=120):
        output, _ = self.child.communicate(timeout=timeout)
        return self.child.returncode, output

    def test_a_finished_run_leaves_only_the_report_it_was_asked_for(self):
        # The colour look-ups log into DEBUG.OUT; the report is named from the starting folder.
        self.start_benchmark("value_colour_bench", "--benchmark_filter=BM_PlainLookup",
                             "--benchmark_min_time=0.01", "--benchmark_out=report.json",
                             "--benchmark_out_format=json")
        code, output = self.finish()
        self.assertEqual(code, 0, output)
        self.assertEqual(listing(self.start), ["report.json"])
        with open(os.path.join(self.start, "report.json")) as report:
            names = [b["name"] for b in json.load(report)["benchmarks"]]
        self.assertEqual(names, ["BM_PlainLookup"])
        self.assertEqual(listing(self.tmp), [])

    @unittest.skipUnless(shutil.which("gmt"), "GMT is not installed")
    def test_gmt_started_by_a_benchmark_writes_its_history_in_the_run_folder(self):
        self.start_benchmark("map_readers_bench", "--benchmark_filter=BM_CoastlineDxfRead$",
                             "--benchmark_min_time=0.01")
        code, output = self.finish(timeout=300)
        self.assertEqual(code, 0, output)
        self.assertNotIn("ERROR OCCURRED", output)
        self.assertEqual(listing(self.start), [])
        self.assertEqual(listing(self.tmp), [])

    def test_a_signal_from_outside_takes_the_run_folder_with_the_run(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number.name):
                self.fresh_folders(number.name)
                # Frames written into a scratch folder for a long while.
                self.start_benchmark("growth_costs_bench", "--benchmark_filter=BM_WriteFrame/")
                deadline = time.monotonic() + 120
                while not listing(self.tmp, files_only=True):
                    self.assertIsNone(self.child.poll(), "the benchmark ended before it wrote")
                    self.assertLess(time.monotonic(), deadline, "no scratch folder was made")
                    time.sleep(0.05)
                self.child.send_signal(number)
                code, output = self.finish()
                self.assertEqual(code, -number, output)
                self.assertEqual(listing(self.start), [])
                self.assertEqual(listing(self.tmp), [])

    def test_a_signal_from_outside_ends_the_programs_the_benchmark_runs(self):
        for number in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=number.name):
                self.fresh_folders("peers-" + number.name)
                # The contour peers run in Python for a while, started by the benchmark.
                child = self.start_benchmark("contour_tracing_bench",
                                             "--benchmark_filter=BM_Matplotlib/")
                deadline = time.monotonic() + 120
                peers = []
                while not peers:
                    self.assertIsNone(child.poll(), "the benchmark ended before its peers ran")
                    self.assertLess(time.monotonic(), deadline, "no peer was started")
                    time.sleep(0.05)
                    with open("/proc/%d/task/%d/children" % (child.pid, child.pid)) as children:
                        peers = [int(pid) for pid in children.read().split()]
                child.send_signal(number)
                code, output = self.finish()
                self.assertEqual(code, -number, output)
                for pid in peers:
                    self.assertFalse(os.path.exists("/proc/%d" % pid),
                                     "a peer outlived the benchmark")
                self.assertEqual(listing(self.start), [])
                self.assertEqual(listing(self.tmp), [])

    def test_a_scratch_folder_that_is_not_there_is_refused(self):
        missing = os.path.join(self.base, "no", "scratch")
        env = dict(os.environ, TMPDIR=self.tmp, QUOR_BENCH_SCRATCH=missing,
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        run = subprocess.run([os.path.join(BENCH, "value_colour_bench"),
                              "--benchmark_filter=BM_PlainLookup"], cwd=self.start, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             timeout=120)
        self.assertNotEqual(run.returncode, 0, run.stdout)
        self.assertIn("QUOR_BENCH_SCRATCH names %s, which is not there" % missing, run.stdout)
        self.assertNotIn("BM_PlainLookup", run.stdout)
        self.assertEqual(listing(self.start), [])
        self.assertEqual(listing(self.tmp), [])

    def test_a_benchmark_that_cannot_measure_ends_with_an_error(self):
        # Without a display the server's memory cannot be measured: told, and not a success.
        env = dict(os.environ, TMPDIR=self.tmp,
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        env.pop("DISPLAY", None)
        env.pop("QUOR_BENCH_SCRATCH", None)
        run = subprocess.run([os.path.join(BENCH, "memory_limit_bench"),
                              "--benchmark_filter=BM_SteppedLargeFrames/0"], cwd=self.start,
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             timeout=300)
        self.assertEqual(run.returncode, 1, run.stdout)
        self.assertIn("1 benchmark(s) measured nothing", run.stdout)
        self.assertIn("no display", run.stdout)
        self.assertEqual(listing(self.start), [])
        self.assertEqual(listing(self.tmp), [])

    @unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
    def test_a_benchmark_linked_to_the_server_leaves_neither_its_folder_nor_the_links_names(self):
        # The front end's link has signals remove its shared blocks and events; the run's folder
        # goes with them.
        child = self.start_benchmark("front_end_link_bench",
                                     "--benchmark_filter=BM_QueueWhileTheServerDraws")
        deadline = time.monotonic() + 120
        while not any(name.endswith("quorWIN.log") for name in listing(self.tmp, True)):
            self.assertIsNone(child.poll(), "the benchmark ended before its server started")
            self.assertLess(time.monotonic(), deadline, "no server was started")
            time.sleep(0.05)
        with open("/proc/%d/task/%d/children" % (child.pid, child.pid)) as children:
            servers = [int(pid) for pid in children.read().split()]
        self.assertTrue(servers)
        child.send_signal(signal.SIGTERM)
        code, output = self.finish()
        self.assertEqual(code, -signal.SIGTERM, output)
        self.assertEqual(listing(self.start), [])
        self.assertEqual(listing(self.tmp), [])
        suffix = "_link_bench_%d" % child.pid
        self.assertEqual([n for n in os.listdir("/dev/shm") if suffix in n], [])
        # The server sees its front end gone and ends.
        deadline = time.monotonic() + 30
        while any(os.path.exists("/proc/%d" % pid) for pid in servers):
            self.assertLess(time.monotonic(), deadline, "the server outlived its front end")
            time.sleep(0.1)


if __name__ == "__main__":
    unittest.main()
