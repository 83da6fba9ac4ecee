#include "benchmark_run.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

namespace {

// The library's own display (console, JSON or CSV, as asked), noting the runs that reported an
// error, whose figures are no measurement.
class ErrorNotingReporter : public benchmark::BenchmarkReporter {
public:
    explicit ErrorNotingReporter(benchmark::BenchmarkReporter* shown) : shown_(shown) {}

    bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.error_occurred)
                failed_.push_back(run.benchmark_name() + ": " + run.error_message);
        shown_->ReportRuns(runs);
    }
    void Finalize() override { shown_->Finalize(); }

    const std::vector<std::string>& Failed() const { return failed_; }

private:
    benchmark::BenchmarkReporter* shown_;
    std::vector<std::string> failed_;
};

} // namespace

int RunBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The library keeps its default display for the whole run.
    ErrorNotingReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.Failed().empty())
        return 0;
    std::fprintf(stderr, "%zu benchmark(s) measured nothing:\n", reporter.Failed().size());
    for (const std::string& line : reporter.Failed())
        std::fprintf(stderr, "  %s\n", line.c_str());
    return 1;
}

} // namespace bench
