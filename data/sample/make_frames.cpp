// Writes a data set of large frames through the data library, for runs that
// step through more data than the graphics server may keep: one gridded
// scheme "Volume" of class "Model" on an nx x ny x nz grid of 1 km spacing
// across and 100 m upwards, with two time-varying scalars over hourly frames
// from 00:00 UTC on 1 June 2024:
//   "Tracer" (g/kg): a blob of 100 g/kg at its centre that drifts east from
//     frame to frame, for isosurfaces;
//   "Temperature" (K): waves across the ground that travel east, cooling
//     upwards, for coloured fields and contours.
// Each frame of a scalar takes nx * ny * nz * 4 bytes.
//
// Usage: tolix_frames_sample <data file path> <nx> <ny> <nz> <frames>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tolix/grid.h"
#include "tolix/tolix.h"

namespace {

constexpr float Spacing = 1000.0f;
constexpr float LevelHeight = 100.0f;
constexpr double FirstFrameTime = 1717200000.0;
constexpr double FrameStep = 3600.0;

int Fail(TXErr& err, const char* what) {
    char text[TXErrMessageBufferSize] = {};
    err.GetErr(text, nullptr, nullptr, nullptr, -1);
    std::fprintf(stderr, "tolix_frames_sample: %s: %s\n", what, text);
    return 1;
}

// A count from the command line, 2 or more.
bool Count(const char* text, int& value) {
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || number < 2 || number > 100000)
        return false;
    value = static_cast<int>(number);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int nx = 0, ny = 0, nz = 0, frames = 0;
    if (argc != 6 || !Count(argv[2], nx) || !Count(argv[3], ny) || !Count(argv[4], nz) ||
        !Count(argv[5], frames)) {
        std::fprintf(stderr, "Usage: tolix_frames_sample <data file path> <nx> <ny> <nz> <frames>\n"
                             "  (each count 2 or more)\n");
        return 2;
    }
    TXDataSet dataSet(argv[1], nullptr, "Large frames", 1);
    if (dataSet.Is_Valid() != 1)
        return Fail(dataSet.err, "cannot create the data file");
    char file[16] = "Volume";
    auto* grid = dynamic_cast<TXGrid*>(dataSet.CreateGrid("Volume", file, "Model", nx, ny, nz,
                                                          "tolix_frames_sample", "large frames"));
    if (grid == nullptr)
        return Fail(dataSet.err, "cannot create the grid");
    if (grid->ConfigureLocations(0, 1, "meters") != 1 ||
        grid->DefineScalar("Tracer", "Tracer concentration", "g/kg", "", 1) < 0 ||
        grid->DefineScalar("Temperature", "Air temperature", "K", "", 1) < 0 ||
        grid->EndDefine() != 1)
        return Fail(grid->err, "cannot define the grid");

    const size_t count = static_cast<size_t>(nx) * ny * nz;
    std::vector<float> x(count), y(count), z(count);
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const size_t at = (static_cast<size_t>(k) * ny + j) * nx + i;
                x[at] = Spacing * static_cast<float>(i);
                y[at] = Spacing * static_cast<float>(j);
                z[at] = LevelHeight * static_cast<float>(k);
            }
    if (grid->SetXYZLocations(0, -9, 0, -9, 0, -9, x.data(), y.data(), z.data()) != 1)
        return Fail(grid->err, "cannot write the locations");
    x = {};
    y = {};
    z = {};

    std::vector<float> tracer(count), temperature(count);
    for (int f = 0; f < frames; ++f) {
        // The blob's centre goes from a quarter to three quarters of the
        // grid's width over the frames; the waves travel a quarter of theirs
        // per frame.
        const double share = static_cast<double>(f) / (frames - 1);
        const double cx = (0.25 + 0.5 * share) * (nx - 1);
        const double cy = 0.5 * (ny - 1);
        const double cz = 0.4 * (nz - 1);
        const double spread = 0.12 * (nx < ny ? nx : ny);
        const double rise = 0.25 * nz;
        const double phase = 0.5 * M_PI * f;
        for (int k = 0; k < nz; ++k)
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i) {
                    const size_t at = (static_cast<size_t>(k) * ny + j) * nx + i;
                    const double d2 =
                        ((i - cx) * (i - cx) + (j - cy) * (j - cy)) / (spread * spread) +
                        (k - cz) * (k - cz) / (rise * rise);
                    tracer[at] = static_cast<float>(100.0 * std::exp(-d2));
                    temperature[at] =
                        static_cast<float>(285.0 +
                                           8.0 * std::sin(2.0 * M_PI * i / (nx - 1) - phase) *
                                               std::cos(M_PI * j / (ny - 1)) -
                                           0.0065 * LevelHeight * k);
                }
        if (grid->StartFrameWrite(-1) != 1 ||
            grid->WriteScalarArray("Tracer", 0, -9, 0, -9, 0, -9, tracer.data()) != 1 ||
            grid->WriteScalarArray("Temperature", 0, -9, 0, -9, 0, -9, temperature.data()) != 1 ||
            grid->SetTimeStamp(FirstFrameTime + FrameStep * f) != 1 || grid->EndCurrentFrame() != 1)
            return Fail(grid->err, "cannot write a frame");
    }
    grid->EndModelling();
    std::printf("%d frames of %d x %d x %d\n", frames, nx, ny, nz);
    return 0;
}
