// A whole batch run of the calculator (bin/derived computing the wind speed
// over 100 frames of 256 x 256 x 20 points into a new data file) beside peers
// that read, compute and write the same values from a plain netCDF file
// holding them: a numexpr pipeline (bench/derived_numexpr_pipeline.py,
// netCDF4 reading and writing frame by frame), CDO's `cdo expr` and NCO's `ncap2`.
//
// Each run is a process of its own, timed from start to end; three runs a
// row, whose median is the figure.  The peak resident memory of each run (its
// maximum resident set, from wait4) is reported beside the time, with the
// values written.  Rows come twice: with every process held to one core (the
// calculator then evaluates on one thread, numexpr is set to one thread, CDO
// runs one thread) and with all cores (the calculator's default threads,
// numexpr's default threads, CDO with one thread per core; NCO has no
// threads).
#include <benchmark/benchmark.h>
#include <netcdf.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_runs.h"
#include "testing/test_support.h"
#include "tolix/tolix.h"

namespace {

namespace fs = std::filesystem;

constexpr int NX = 256, NY = 256, NZ = 20, Frames = 100;
constexpr size_t Points = static_cast<size_t>(NX) * NY * NZ;

// A folder of this run's own in the temporary folder, removed when the program ends.
const fs::path& Scratch() {
    static const quor_test::ScratchDir folder;
    return folder.path();
}

float Wind(int component, int frame, size_t p) {
    const double x = static_cast<double>(p % 7919) * 0.002 + frame;
    return static_cast<float>(component == 0 ? 15.0 * std::cos(x) : 12.0 * std::sin(1.3 * x));
}

// The same values as a data file of the library and as a plain netCDF file.
void WriteData() {
    static bool written = false;
    if (written)
        return;
    written = true;
    TXDataSet set((Scratch() / "Bench").string().c_str(), nullptr, "bench", 1);
    char file[16] = "Grid";
    TXScheme* grid = set.CreateGrid("Grid", file, "bench", NX, NY, NZ, "bench", "bench");
    grid->ConfigureMaxMins(1);
    grid->ConfigureLocations(0, 1, "meters");
    grid->DefineScalar("U", nullptr, "m/s", nullptr, 1);
    grid->DefineScalar("V", nullptr, "m/s", nullptr, 1);
    grid->EndDefine();

    int ncid = -1, dims[4], u = -1, v = -1, time = -1;
    nc_create((Scratch() / "plain.nc").string().c_str(), NC_CLOBBER | NC_64BIT_OFFSET, &ncid);
    nc_def_dim(ncid, "time", NC_UNLIMITED, &dims[0]);
    nc_def_dim(ncid, "z", NZ, &dims[1]);
    nc_def_dim(ncid, "y", NY, &dims[2]);
    nc_def_dim(ncid, "x", NX, &dims[3]);
    nc_def_var(ncid, "time", NC_DOUBLE, 1, dims, &time);
    nc_put_att_text(ncid, time, "units", 33, "seconds since 1970-01-01 00:00:00");
    nc_def_var(ncid, "U", NC_FLOAT, 4, dims, &u);
    nc_def_var(ncid, "V", NC_FLOAT, 4, dims, &v);
    nc_enddef(ncid);

    std::vector<float> values(Points);
    for (int f = 0; f < Frames; ++f) {
        grid->StartFrameWrite(-1);
        grid->SetTimeStamp(3600.0 * f);
        const size_t start[4] = {static_cast<size_t>(f), 0, 0, 0};
        const size_t count[4] = {1, NZ, NY, NX};
        const size_t at[1] = {static_cast<size_t>(f)};
        const double seconds = 3600.0 * f;
        nc_put_var1_double(ncid, time, at, &seconds);
        for (int c = 0; c < 2; ++c) {
            for (size_t p = 0; p < Points; ++p)
                values[p] = Wind(c, f, p);
            grid->WriteScalarArray(c == 0 ? "U" : "V", 0, -9, 0, -9, 0, -9, values.data());
            nc_put_vara_float(ncid, c == 0 ? u : v, start, count, values.data());
        }
        grid->EndCurrentFrame();
    }
    nc_close(ncid);
    std::ofstream(Scratch() / "speed.drvd")
        << "!\n{NAME}=Speed[\n{UNITS}=\"m/s\"\n{COMMENT}=\"wind speed\"\n{NUMRSCALARS}=2\n"
           "{RSCALAR}=\"V\"\n{RSCALAR}=\"U\"\n$Sqrt(U[]^2+V[]^2)#\n@\n";
}

// The cores a row runs on: one, or every core this process may use.
cpu_set_t CoreSet(bool oneCore) {
    cpu_set_t all;
    CPU_ZERO(&all);
    sched_getaffinity(0, sizeof all, &all);
    if (!oneCore)
        return all;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    return one;
}

std::string DerivedProgram() {
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "derived")
        .string();
}

int Cores(bool oneCore) {
    const cpu_set_t set = CoreSet(oneCore);
    return CPU_COUNT(&set);
}

void Measure(benchmark::State& state, const std::vector<std::string>& command, int success,
             bool oneCore) {
    WriteData();
    const cpu_set_t cores = CoreSet(oneCore);
    long peak = 0;
    for (auto _ : state) {
        for (const char* output : {"out.TLX", "out.1.1", "out.1.MXM", "cdo.nc", "nco.nc", "ne.nc"})
            fs::remove(Scratch() / output);
        bench::ProgramStart start;
        start.folder = Scratch().string();
        start.cores = &cores;
        start.keepErrors = true;
        const bench::ProgramEnd run = bench::RunProgram(command, start);
        if (run.status != success) {
            state.SkipWithError(("exit status " + std::to_string(run.status)).c_str());
            break;
        }
        peak = std::max(peak, run.peakKilobytes);
    }
    state.counters["cores"] = Cores(oneCore);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
    state.counters["values"] = static_cast<double>(Points) * Frames;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Points) * Frames);
}

void BM_Derived(benchmark::State& state) {
    Measure(state,
            {DerivedProgram(), "-f", "Bench.TLX", "-o", "out", "-c", "speed.drvd", "-i", "0", "-m",
             "1"},
            1, state.range(0) == 1);
}

void BM_NumexprPipeline(benchmark::State& state) {
    Measure(state,
            {"/usr/bin/python3", QUOR_BENCH_DIR "/derived_numexpr_pipeline.py", "plain.nc", "ne.nc",
             state.range(0) == 1 ? "1" : "0"},
            0, state.range(0) == 1);
}

void BM_CdoExpr(benchmark::State& state) {
    const bool oneCore = state.range(0) == 1;
    Measure(state,
            {"cdo", "-s", "-O", "-P", std::to_string(Cores(oneCore)), "expr,Speed=sqrt(U*U+V*V)",
             "plain.nc", "cdo.nc"},
            0, oneCore);
}

void BM_Ncap2(benchmark::State& state) {
    Measure(state, {"ncap2", "-O", "-v", "-s", "Speed=sqrt(U*U+V*V)", "plain.nc", "nco.nc"}, 0,
            true);
}

// Three runs, each a fresh process; argument 1: one core, 0: all cores.
void Runs(benchmark::internal::Benchmark* bench, bool bothCoreCounts) {
    bench->ArgName("one_core")->Arg(1);
    if (bothCoreCounts)
        bench->Arg(0);
    bench->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
}
void OneAndAllCores(benchmark::internal::Benchmark* bench) {
    Runs(bench, true);
}
void OneCore(benchmark::internal::Benchmark* bench) {
    Runs(bench, false);
}

BENCHMARK(BM_Derived)->Apply(OneAndAllCores);
BENCHMARK(BM_NumexprPipeline)->Apply(OneAndAllCores);
BENCHMARK(BM_CdoExpr)->Apply(OneAndAllCores);
BENCHMARK(BM_Ncap2)->Apply(OneCore);

} // namespace
