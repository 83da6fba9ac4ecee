// The main function of the benchmarks that have none of their own: Google Benchmark's, run in a
// folder of the run's own (run_folder.h).
#include "run_folder.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    if (!bench::EnterRunFolder(argc, argv))
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
