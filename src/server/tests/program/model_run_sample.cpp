// A model run for the server's program tests: it makes the data file anew
// and writes its frames while a server follows it.  The gridded scheme
// "Field" of class "Model" on a 4 x 3 grid has one scalar "Temp"; frame f of
// run r is at 3600 (f + 1) + 60 r seconds and holds 100 r + f everywhere.
// The first frames are written at once; each line read from the standard
// input then writes one more, and the end of the input ends the run.  Once the
// grid is defined and located "defined" goes to the standard output, and after
// each frame "frame <f>".
//
// Usage: model_run_sample <data file path> <run> <first frames>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tolix/grid.h"
#include "tolix/tolix.h"

namespace {

constexpr int kNx = 4;
constexpr int kNy = 3;

int Fail(TXErr& err, const char* what) {
    char text[TXErrMessageBufferSize] = {};
    err.GetErr(text, nullptr, nullptr, nullptr, -1);
    std::fprintf(stderr, "model_run_sample: %s: %s\n", what, text);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: model_run_sample <data file path> <run> <first frames>\n");
        return 2;
    }
    const int run = std::atoi(argv[2]);
    const int first = std::atoi(argv[3]);
    TXDataSet set(argv[1], nullptr, "Model run sample", 1);
    if (set.Is_Valid() != 1)
        return Fail(set.err, "cannot create the data file");
    char file[16] = "Field";
    auto* grid = dynamic_cast<TXGrid*>(
        set.CreateGrid("Field", file, "Model", kNx, kNy, 1, "model_run_sample", "runs"));
    if (grid == nullptr)
        return Fail(set.err, "cannot create the grid");
    if (grid->ConfigureLocations(0, 1, "meters") != 1 ||
        grid->DefineScalar("Temp", "Temperature", "K", "", 1) < 0 || grid->EndDefine() != 1)
        return Fail(grid->err, "cannot define the grid");
    std::vector<float> x(kNx * kNy), y(kNx * kNy), z(kNx * kNy, 0.0f);
    for (int j = 0; j < kNy; ++j)
        for (int i = 0; i < kNx; ++i) {
            x[static_cast<size_t>(j * kNx + i)] = 1000.0f * static_cast<float>(i);
            y[static_cast<size_t>(j * kNx + i)] = 1000.0f * static_cast<float>(j);
        }
    if (grid->SetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), y.data(), z.data()) != 1)
        return Fail(grid->err, "cannot write the locations");
    std::printf("defined\n");
    std::fflush(stdout);
    auto frame = [&](int f) {
        const std::vector<float> values(kNx * kNy, static_cast<float>(100 * run + f));
        if (grid->StartFrameWrite(-1) != 1 ||
            grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0, values.data()) != 1 ||
            grid->SetTimeStamp(3600.0 * (f + 1) + 60.0 * run) != 1 || grid->EndCurrentFrame() != 1)
            return false;
        std::printf("frame %d\n", f);
        std::fflush(stdout);
        return true;
    };
    int f = 0;
    for (; f < first; ++f)
        if (!frame(f))
            return Fail(grid->err, "cannot write a frame");
    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr)
        if (!frame(f++))
            return Fail(grid->err, "cannot write a frame");
    grid->EndModelling();
    return 0;
}
