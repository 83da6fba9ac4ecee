// A whole batch run of the calculator (bin/derived computing the wind speed
// of four 256 x 256 x 64 frames into a new data file) beside CDO's `cdo expr`
// and NCO's `ncap2` computing the same from a plain netCDF file that holds the
// same values.  Each run is a process of its own, timed from start to end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netcdf.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tolix/tolix.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int NX = 256, NY = 256, NZ = 64, Frames = 4;
constexpr size_t Points = static_cast<size_t>(NX) * NY * NZ;

const fs::path& Scratch() {
    static const fs::path folder = [] {
        auto path = fs::temp_directory_path() / "quor_derived_batch_bench";
        fs::remove_all(path);
        fs::create_directories(path);
        return path;
    }();
    return folder;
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

// Runs a program in the scratch folder, without a shell; its exit status.
int Run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, Scratch().c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string DerivedProgram() {
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "derived")
        .string();
}

void Measure(benchmark::State& state, const std::vector<std::string>& command, int success) {
    WriteData();
    for (auto _ : state) {
        for (const char* output : {"out.TLX", "out.1.1", "out.1.MXM", "cdo.nc", "nco.nc"})
            fs::remove(Scratch() / output);
        const int status = Run(command);
        if (status != success) {
            state.SkipWithError(("exit status " + std::to_string(status)).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Points) * Frames);
}

void BM_Derived(benchmark::State& state) {
    Measure(state,
            {DerivedProgram(), "-f", "Bench.TLX", "-o", "out", "-c", "speed.drvd", "-i", "0", "-m",
             "1"},
            1);
}
BENCHMARK(BM_Derived)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CdoExpr(benchmark::State& state) {
    Measure(state, {"cdo", "-s", "-O", "expr,Speed=sqrt(U*U+V*V)", "plain.nc", "cdo.nc"}, 0);
}
BENCHMARK(BM_CdoExpr)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Ncap2(benchmark::State& state) {
    Measure(state, {"ncap2", "-O", "-v", "-s", "Speed=sqrt(U*U+V*V)", "plain.nc", "nco.nc"}, 0);
}
BENCHMARK(BM_Ncap2)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
