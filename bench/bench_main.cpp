// The main function of the benchmarks that have none of their own: Google Benchmark's, run in a
// folder of the run's own (run_folder.h).
#include "benchmark_run.h"
#include "run_folder.h"

int main(int argc, char** argv) {
    if (!bench::EnterRunFolder(argc, argv))
        return 1;
    return bench::RunBenchmarks(argc, argv);
}
