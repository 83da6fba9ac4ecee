#pragma once

// The folder a benchmark run works in: made for the run in the temporary folder and removed when
// the run ends, also by a signal, so that a benchmark leaves nothing behind.

namespace bench {

// Makes a folder of this run's own (in QUOR_BENCH_SCRATCH, a folder with room for a benchmark's
// data, when it is set, else in the temporary folder: TMPDIR, else /tmp) and works in it:
// it becomes the working folder (where the libraries' logs, such as DEBUG.OUT, and the programs
// the benchmark starts write beside themselves) and the temporary folder (TMPDIR) of this
// process and of every program it starts, so that scratch folders lie in it too. An output file
// named relative to the folder the run was started in (--benchmark_out, BENCHMARK_OUT) stays
// there. The folder is removed when the program exits and, with the names the run made in the
// system's shared namespaces, when an interrupt, a termination request or a hang-up ends it
// (platform/signal_cleanup.h); the signal then ends the program as it would have. Called first in
// main, before any thread starts; false, with the reason on standard error, when the folder
// cannot be made (also when QUOR_BENCH_SCRATCH names no folder).
bool EnterRunFolder(int argc, char** argv);

} // namespace bench
