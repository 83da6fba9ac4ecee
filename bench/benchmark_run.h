#pragma once

// Runs the registered benchmarks as Google Benchmark's own main function does, after a main
// function of a benchmark's own has done its part: 1 for arguments the library does not know
// (told on standard error), or when a benchmark could not measure what it measures (it reported
// an error, such as a missing display or a peer that did not run: told last, with their names on
// standard error), else 0.

namespace bench {

int RunBenchmarks(int argc, char** argv);

} // namespace bench
