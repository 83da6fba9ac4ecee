// Writes a small data file for the server's program tests: a gridded scheme
// "Ramp" of class "Plane" whose one scalar "F" equals the x coordinate, on a
// 21 x 11 x 3 grid spanning x 0.05..1.05, y 0..0.5 and z 0..0.2 (metres), one
// frame.
//
// Usage: ramp_sample <data file path>
#include <cstdio>
#include <vector>

#include "tolix/grid.h"
#include "tolix/tolix.h"

namespace {

constexpr int kNx = 21;
constexpr int kNy = 11;
constexpr int kNz = 3;

int Fail(TXErr& err, const char* what) {
    char text[TXErrMessageBufferSize] = {};
    err.GetErr(text, nullptr, nullptr, nullptr, -1);
    std::fprintf(stderr, "ramp_sample: %s: %s\n", what, text);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ramp_sample <data file path>\n");
        return 2;
    }
    TXDataSet set(argv[1], nullptr, "Ramp sample", 1);
    if (set.Is_Valid() != 1)
        return Fail(set.err, "cannot create the data file");
    char file[16] = "Ramp";
    auto* grid = dynamic_cast<TXGrid*>(
        set.CreateGrid("Ramp", file, "Plane", kNx, kNy, kNz, "ramp_sample", "f = x"));
    if (grid == nullptr)
        return Fail(set.err, "cannot create the grid");
    if (grid->ConfigureLocations(0, 1, "meters") != 1 ||
        grid->DefineScalar("F", "The x coordinate", "m", "", 1) < 0 || grid->EndDefine() != 1)
        return Fail(grid->err, "cannot define the grid");
    const size_t count = static_cast<size_t>(kNx) * kNy * kNz;
    std::vector<float> x(count), y(count), z(count), f(count);
    for (int k = 0; k < kNz; ++k)
        for (int j = 0; j < kNy; ++j)
            for (int i = 0; i < kNx; ++i) {
                const size_t at = static_cast<size_t>((k * kNy + j) * kNx + i);
                x[at] = 0.05f + static_cast<float>(i) / (kNx - 1);
                y[at] = 0.5f * static_cast<float>(j) / (kNy - 1);
                z[at] = 0.1f * static_cast<float>(k);
                f[at] = x[at];
            }
    if (grid->SetXYZLocations(0, -9, 0, -9, 0, -9, x.data(), y.data(), z.data()) != 1 ||
        grid->StartFrameWrite(-1) != 1 ||
        grid->WriteScalarArray("F", 0, -9, 0, -9, 0, -9, f.data()) != 1 ||
        grid->SetTimeStamp(0.0) != 1 || grid->EndCurrentFrame() != 1)
        return Fail(grid->err, "cannot write the frame");
    grid->EndModelling();
    return 0;
}
