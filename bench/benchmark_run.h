#pragma once

// Runs the registered benchmarks as Google Benchmark's own main function does, after a main
// function of a benchmark's own has done its part: 1 for arguments the library does not know
// (told on standard error), else 0.

namespace bench {

int RunBenchmarks(int argc, char** argv);

} // namespace bench
