// Evaluating formulas of the calculator over a 256 x 256 x 64 float grid in
// memory, beside numexpr evaluating the same formulas on the same arrays.
//
// The data set (four frames of U, V and T) is written through the data
// library; the calculator's frames are read before timing starts, and the
// numexpr side reads the same arrays from the data files with netCDF4.  Both
// sides run on the same number of threads: one, and one per core.  The
// numexpr rows are timed inside Python (the median of five runs of five
// evaluations) and reported as manual times.  Times are wall-clock times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base_data_set.h"
#include "definitions.h"
#include "formula_parser.h"
#include "program_runs.h"
#include "testing/test_support.h"
#include "tolix/tolix.h"

namespace {

constexpr int NX = 256, NY = 256, NZ = 64, Frames = 4;
constexpr size_t Points = static_cast<size_t>(NX) * NY * NZ;

// A folder of this run's own in the temporary folder, removed when the program ends.
const std::filesystem::path& Scratch() {
    static const quor_test::ScratchDir folder;
    return folder.path();
}

float Field(int variable, int frame, size_t p) {
    const double x = static_cast<double>(p % 9973) * 0.001 + frame + variable;
    return static_cast<float>(variable == 2 ? 270.0 + 10.0 * std::sin(x) : 20.0 * std::cos(x));
}

std::string WriteDataSet() {
    TXDataSet set((Scratch() / "Bench").string().c_str(), nullptr, "bench", 1);
    char file[16] = "Grid";
    TXScheme* grid = set.CreateGrid("Grid", file, "bench", NX, NY, NZ, "bench", "bench");
    grid->ConfigureMaxMins(1);
    grid->ConfigureLocations(0, 1, "meters");
    const char* names[] = {"U", "V", "T"};
    for (const char* name : names)
        grid->DefineScalar(name, nullptr, nullptr, nullptr, 1);
    grid->EndDefine();
    std::vector<float> values(Points);
    for (int f = 0; f < Frames; ++f) {
        grid->StartFrameWrite(-1);
        grid->SetTimeStamp(3600.0 * f);
        for (int v = 0; v < 3; ++v) {
            for (size_t p = 0; p < Points; ++p)
                values[p] = Field(v, f, p);
            grid->WriteScalarArray(names[v], 0, -9, 0, -9, 0, -9, values.data());
        }
        grid->EndCurrentFrame();
    }
    return (Scratch() / "Bench.TLX").string();
}

// The run's base data set and a definition for each formula.
struct Calculator {
    std::unique_ptr<BaseDataSet_c> base;
    std::map<std::string, std::unique_ptr<ScalarDef_c>> definitions;
};

Calculator& TheCalculator() {
    static Calculator calculator = [] {
        Calculator made;
        made.base = std::make_unique<BaseDataSet_c>(WriteDataSet(), 0);
        SetBaseDataSet(made.base.get());
        const std::pair<const char*, const char*> formulas[] = {
            {"WindSpeed", "Sqrt(U[]^2+V[]^2)"},
            {"Anomaly", "T[] - Avg(T[T1...Tn])"},
        };
        for (const auto& [name, formula] : formulas) {
            const std::string record = std::string("!\n{NAME}=") + name +
                                       "[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=0\n$" +
                                       formula + "#\n@\n";
            ReadScalarRecord(record);
        }
        for (auto& definition : ScalarDefs) {
            // Every frame is read before timing starts.
            for (int f = 0; f < Frames; ++f)
                definition->EvaluateFrame(f, Frames, NX, NY, NZ);
            made.definitions[definition->name] = std::move(definition);
        }
        ScalarDefs.clear();
        return made;
    }();
    return calculator;
}

// Threads on each side of the rows with one thread per core.
int AllThreads() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void BM_Calculator(benchmark::State& state, const char* name) {
    ScalarDef_c& definition = *TheCalculator().definitions.at(name);
    const int threads = state.range(0) == 1 ? 1 : AllThreads();
    SetEvaluationThreads(threads);
    int frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(definition.EvaluateFrame(frame, Frames, NX, NY, NZ));
        frame = (frame + 1) % Frames;
    }
    SetEvaluationThreads(0);
    state.counters["threads"] = threads;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Points));
}
// Argument 1: one thread; 0: one thread per core.
void OneAndAllThreads(benchmark::internal::Benchmark* bench) {
    bench->ArgName("one_thread")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_Calculator, WindSpeed, "WindSpeed")->Apply(OneAndAllThreads)->UseRealTime();
BENCHMARK_CAPTURE(BM_Calculator, Anomaly, "Anomaly")->Apply(OneAndAllThreads)->UseRealTime();

std::map<std::string, double>& NumexprTimes() {
    static std::map<std::string, double> times = [] {
        std::map<std::string, double> measured;
        TheCalculator();
        // Seconds per evaluation that numexpr takes, by formula and thread
        // count, from the bench's script.
        const std::string script = QUOR_BENCH_DIR "/derived_numexpr_evaluation.py";
        // Debian's own interpreter, without a shell; its lines go to a file.
        const std::string output = (Scratch() / "numexpr_times.txt").string();
        const std::string data = (Scratch() / "Grid.1.1").string();
        const std::string threads = std::to_string(AllThreads());
        bench::ProgramStart start;
        start.output = output;
        start.keepErrors = true;
        bench::RunProgram({"/usr/bin/python3", script, data, threads}, start);
        std::ifstream lines(output);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string name;
            int threads = 0;
            double seconds = 0.0;
            if (fields >> name >> threads >> seconds)
                measured[name + (threads == 1 ? "/1" : "/all")] = seconds;
        }
        return measured;
    }();
    return times;
}

void BM_Numexpr(benchmark::State& state, const char* name) {
    const std::string key = std::string(name) + (state.range(0) == 1 ? "/1" : "/all");
    const auto found = NumexprTimes().find(key);
    if (found == NumexprTimes().end()) {
        state.SkipWithError("numexpr could not be run");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(found->second);
    state.counters["threads"] = state.range(0) == 1 ? 1 : AllThreads();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Points));
}
BENCHMARK_CAPTURE(BM_Numexpr, WindSpeed, "WindSpeed")->Apply(OneAndAllThreads)->UseManualTime();
BENCHMARK_CAPTURE(BM_Numexpr, Anomaly, "Anomaly")->Apply(OneAndAllThreads)->UseManualTime();

} // namespace
