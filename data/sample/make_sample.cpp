// Writes a sample data set through the data library, then reads it back and
// prints each frame's time, minimum and maximum.
//
// The data set holds one gridded scheme: a warm anomaly that drifts across a
// 40 x 30 grid over twelve hourly frames from 06:00 UTC on 1 June 2024, on a
// slowly rising background, with a wind vector circling the anomaly.  A small file-size limit
// spreads the frames over several data files.  A second, three-dimensional scheme holds a tracer
// plume that follows the anomaly and rises through twelve levels: the sample's volume, for
// isosurfaces and slices; it carries an atmosphere as well (pressure in Pa, temperature in K,
// relative humidity in percent, height and wind at every level), for soundings.  A third scheme
// holds the same wind on a coarser grid over the same ground, as a model's winds often come.
//
// Usage: quor-sample-data <data file path>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sample_fields.h"

#include "ssclib/path_forms.h"
#include "tolix/grid.h"
#include "tolix/tolix.h"

namespace {

// The grid sizes and times come from the same header as the sample_ functions that compute the
// fields, so the loops below and the formulas stay in step.
constexpr int NX = SAMPLE_NX;
constexpr int NY = SAMPLE_NY;
constexpr int Frames = 12;
constexpr int NZ = SAMPLE_NZ;
constexpr int WX = SAMPLE_WX;
constexpr int WY = SAMPLE_WY;
constexpr double FirstFrameTime = SAMPLE_FIRST_FRAME_TIME;
constexpr double FrameStep = SAMPLE_FRAME_STEP;

constexpr const char* Usage = "Usage: quor-sample-data <data file path>\n";

// Prints the library's own text for the error after what was being attempted, and returns 1 so
// that main can leave with it in one statement. Wrong calls leave with 2 instead.
int fail(TXErr& err, const char* what) {
    char text[TXErrMessageBufferSize] = {};
    err.GetErr(text, nullptr, nullptr, nullptr, -1);
    std::fprintf(stderr, "quor-sample-data: %s: %s\n", what, text);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // The usage on standard output when asked for; after a wrong call on standard error, and
    // nothing is written.
    for (int a = 1; a < argc; ++a)
        if (std::strcmp(argv[a], "-h") == 0 || std::strcmp(argv[a], "--help") == 0) {
            // This loop runs before the arguments are counted, so a request for help wins even
            // when the rest of the call is wrong.
            std::fputs(Usage, stdout);
            return 0;
        }
    // The count is tested first, so argv[1] is not looked into when it is missing. An empty path
    // is refused like a missing one.
    if (argc != 2 || argv[1][0] == '\0') {
        std::fputs(Usage, stderr);
        return 2;
    }
    // A leading dash is taken as a mistyped option and not as a file name; a file so named can
    // still be given as ./-name.
    if (argv[1][0] == '-') {
        std::fprintf(stderr, "quor-sample-data: unknown option %s\n%s", argv[1], Usage);
        return 2;
    }
    const std::string path = argv[1];
    // Declared outside the block below because the reader needs it after the writing data set is
    // gone.
    std::string headerPath;
    {
        // The block bounds this data set's life: it is destroyed at the closing brace, before the
        // reader opens the same files.
        TXDataSet dataSet(path.c_str(), nullptr, "Sample maker", 1);
        if (dataSet.Is_Valid() != 1)
            return fail(dataSet.err, "cannot create the data file");
        char file[16] = "Anomaly";
        // The cast gives null both when nothing was created and when the result is not a grid, so
        // the one test below covers both cases.
        auto* grid = dynamic_cast<TXGrid*>(dataSet.CreateGrid(
            "Anomaly", file, "Atmosphere", NX, NY, 1, "tolix_sample", "drifting anomaly"));
        if (grid == nullptr)
            return fail(dataSet.err, "cannot create the grid");
        // The chain stops at the first call that fails, so the error printed is that call's.
        // Success looks different by call: 1 from ConfigureLocations, but zero or more from the
        // Define calls. U and V are defined before the vector that names them as its components.
        if (grid->ConfigureLocations(0, 1, "meters") != 1 ||
            grid->DefineScalar("Temperature", "Air temperature", "K", "", 1) < 0 ||
            grid->DefineScalar("U", "Eastward wind", "m/s", "", 1) < 0 ||
            grid->DefineScalar("V", "Northward wind", "m/s", "", 1) < 0 ||
            grid->DefineVector("Wind", "Wind", "U", "V", nullptr) < 0)
            return fail(grid->err, "cannot define the variables");
        // About five frames per data file.
        grid->SetMaxFileSize(80.0f);
        // All three schemes keep one order: define the variables, end the definitions, write the
        // locations, then write the frames.
        if (grid->EndDefine() != 1)
            return fail(grid->err, "cannot end the definitions");
        char plumeFile[16] = "Plume";
        auto* plume = dynamic_cast<TXGrid*>(dataSet.CreateGrid(
            "Plume", plumeFile, "Atmosphere", NX, NY, NZ, "tolix_sample", "rising tracer plume"));
        if (plume == nullptr)
            return fail(dataSet.err, "cannot create the plume");
        // Names belong to their scheme, so Temperature, U, V and Wind can be defined here again
        // beside those of the anomaly.
        if (plume->ConfigureLocations(0, 1, "meters") != 1 ||
            plume->DefineScalar("Tracer", "Tracer concentration", "g/kg", "", 1) < 0 ||
            plume->DefineScalar("Pressure", "Air pressure", "Pa", "", 1) < 0 ||
            plume->DefineScalar("Temperature", "Air temperature", "K", "", 1) < 0 ||
            plume->DefineScalar("RH", "Relative humidity", "%", "", 1) < 0 ||
            plume->DefineScalar("Height", "Height above ground", "m", "", 1) < 0 ||
            plume->DefineScalar("U", "Eastward wind", "m/s", "", 1) < 0 ||
            plume->DefineScalar("V", "Northward wind", "m/s", "", 1) < 0 ||
            plume->DefineVector("Wind", "Wind", "U", "V", nullptr) < 0)
            return fail(plume->err, "cannot define the plume's variables");
        if (plume->EndDefine() != 1)
            return fail(plume->err, "cannot end the plume's definitions");
        char windsFile[16] = "Winds";
        auto* winds = dynamic_cast<TXGrid*>(dataSet.CreateGrid(
            "Winds", windsFile, "Atmosphere", WX, WY, 1, "tolix_sample", "coarse wind"));
        if (winds == nullptr)
            return fail(dataSet.err, "cannot create the wind grid");
        if (winds->ConfigureLocations(0, 1, "meters") != 1 ||
            winds->DefineScalar("U", "Eastward wind", "m/s", "", 1) < 0 ||
            winds->DefineScalar("V", "Northward wind", "m/s", "", 1) < 0 ||
            winds->DefineVector("Wind", "Wind", "U", "V", nullptr) < 0)
            return fail(winds->err, "cannot define the wind grid's variables");
        if (winds->EndDefine() != 1)
            return fail(winds->err, "cannot end the wind grid's definitions");
        // Points in the whole plume grid: 40 x 30 x 12 gives 14400 values for each field.
        const size_t volume = static_cast<size_t>(NX * NY * NZ);
        std::vector<float> px(volume), py(volume), pz(volume), c(volume);
        std::vector<float> pp(volume), pt(volume), ph(volume), pu(volume), pv(volume);
        for (int k = 0; k < NZ; ++k)
            for (int j = 0; j < NY; ++j)
                for (int i = 0; i < NX; ++i) {
                    // East runs fastest, then north, then height, the order of the arrays handed
                    // to the library. On the 40 x 30 grid the point i = 3, j = 2, k = 1 lies at (1
                    // * 30 + 2) * 40 + 3 = 1283.
                    const size_t n = static_cast<size_t>((k * NY + j) * NX + i);
                    // Points 2000 m apart span 0 to 78000 m east and 0 to 58000 m north. The
                    // coarse wind below is turned back into these grid steps through
                    // SAMPLE_SPACING, so the two have to agree.
                    px[n] = 2000.0f * i;
                    py[n] = 2000.0f * j;
                    // Level 0 lies on the ground. The array is kept after the locations are
                    // written, since it also serves as the Height variable.
                    pz[n] = SAMPLE_LEVEL_HEIGHT * k;
                }
        // A pair 0, -9 covers the whole of its axis, so the arrays must hold the full grid.
        if (plume->SetXYZLocations(0, -9, 0, -9, 0, -9, px.data(), py.data(), pz.data()) != 1)
            return fail(plume->err, "cannot write the plume's locations");
        // The anomaly is flat: its heights stay at the zeros they are filled with.
        std::vector<float> x(NX * NY), y(NX * NY), z(NX * NY, 0.0f);
        for (int j = 0; j < NY; ++j)
            for (int i = 0; i < NX; ++i) {
                x[static_cast<size_t>(j * NX + i)] = 2000.0f * i;
                y[static_cast<size_t>(j * NX + i)] = 2000.0f * j;
            }
        // The last pair is 0, 0 here because the grid has a single level; the arrays hold NX * NY
        // values.
        if (grid->SetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), y.data(), z.data()) != 1)
            return fail(grid->err, "cannot write the locations");
        std::vector<float> wx(WX * WY), wy(WX * WY), wz(WX * WY, 0.0f);
        for (int j = 0; j < WY; ++j)
            for (int i = 0; i < WX; ++i) {
                // The same two functions place the wind samples in the frame loop, so a stored
                // vector belongs exactly to the point written here.
                wx[static_cast<size_t>(j * WX + i)] = static_cast<float>(sample_coarse_x(i));
                wy[static_cast<size_t>(j * WX + i)] = static_cast<float>(sample_coarse_y(j));
            }
        if (winds->SetXYZLocations(0, -9, 0, -9, 0, 0, wx.data(), wy.data(), wz.data()) != 1)
            return fail(winds->err, "cannot write the wind grid's locations");
        // The buffers are made once and overwritten in full for every frame, so nothing of the
        // frame before is left in them.
        std::vector<float> wu(WX * WY), wv(WX * WY);
        std::vector<float> t(NX * NY), u(NX * NY), v(NX * NY);
        // Each pass writes one frame to all three schemes with the same time stamp, so frame f
        // means the same hour in each of them.
        for (int f = 0; f < Frames; ++f) {
            for (int j = 0; j < NY; ++j)
                for (int i = 0; i < NX; ++i) {
                    // Here k is the place in the flat array, not a level as in the plume's loops.
                    const size_t k = static_cast<size_t>(j * NX + i);
                    t[k] = sample_temperature(f, i, j);
                    sample_wind(f, i, j, &u[k], &v[k]);
                }
            // A frame is started, filled, stamped and then ended. Frame 3 gets the first time plus
            // three steps. The vector Wind is not written itself: its components U and V are, and
            // the vector refers to them.
            if (grid->StartFrameWrite(-1) != 1 ||
                grid->WriteScalarArray("Temperature", 0, -9, 0, -9, 0, 0, t.data()) != 1 ||
                grid->WriteScalarArray("U", 0, -9, 0, -9, 0, 0, u.data()) != 1 ||
                grid->WriteScalarArray("V", 0, -9, 0, -9, 0, 0, v.data()) != 1 ||
                grid->SetTimeStamp(FirstFrameTime + FrameStep * f) != 1 ||
                grid->EndCurrentFrame() != 1)
                return fail(grid->err, "cannot write a frame");
            for (int k = 0; k < NZ; ++k)
                for (int j = 0; j < NY; ++j)
                    for (int i = 0; i < NX; ++i) {
                        const size_t n = static_cast<size_t>((k * NY + j) * NX + i);
                        c[n] = sample_tracer(f, i, j, k);
                        // One call gives the pressure, temperature, humidity and wind of a point,
                        // so the parts of a sounding come from the same state of the air.
                        const sample_air air = sample_atmosphere(f, i, j, k);
                        pp[n] = air.pressure;
                        pt[n] = air.temperature;
                        ph[n] = air.humidity;
                        pu[n] = air.u;
                        pv[n] = air.v;
                    }
            // Height is written anew in each frame from the unchanging pz, as the levels do not
            // move.
            if (plume->StartFrameWrite(-1) != 1 ||
                plume->WriteScalarArray("Tracer", 0, -9, 0, -9, 0, -9, c.data()) != 1 ||
                plume->WriteScalarArray("Pressure", 0, -9, 0, -9, 0, -9, pp.data()) != 1 ||
                plume->WriteScalarArray("Temperature", 0, -9, 0, -9, 0, -9, pt.data()) != 1 ||
                plume->WriteScalarArray("RH", 0, -9, 0, -9, 0, -9, ph.data()) != 1 ||
                plume->WriteScalarArray("Height", 0, -9, 0, -9, 0, -9, pz.data()) != 1 ||
                plume->WriteScalarArray("U", 0, -9, 0, -9, 0, -9, pu.data()) != 1 ||
                plume->WriteScalarArray("V", 0, -9, 0, -9, 0, -9, pv.data()) != 1 ||
                plume->SetTimeStamp(FirstFrameTime + FrameStep * f) != 1 ||
                plume->EndCurrentFrame() != 1)
                return fail(plume->err, "cannot write a plume frame");
            for (int j = 0; j < WY; ++j)
                for (int i = 0; i < WX; ++i) {
                    const size_t k = static_cast<size_t>(j * WX + i);
                    // The wind function counts in steps of the fine grid, whole or fractional, so
                    // metres are divided by the spacing: at 2000 m spacing a point at 6000 m is
                    // step 3. Both grids thus sample one wind field.
                    sample_wind(f, sample_coarse_x(i) / SAMPLE_SPACING,
                                sample_coarse_y(j) / SAMPLE_SPACING, &wu[k], &wv[k]);
                }
            if (winds->StartFrameWrite(-1) != 1 ||
                winds->WriteScalarArray("U", 0, -9, 0, -9, 0, 0, wu.data()) != 1 ||
                winds->WriteScalarArray("V", 0, -9, 0, -9, 0, 0, wv.data()) != 1 ||
                winds->SetTimeStamp(FirstFrameTime + FrameStep * f) != 1 ||
                winds->EndCurrentFrame() != 1)
                return fail(winds->err, "cannot write a wind frame");
        }
        // Each scheme is finished after its last frame and before the path of the data set is
        // asked for.
        grid->EndModelling();
        plume->EndModelling();
        winds->EndModelling();
        // Room for the longest directory and file name together, zeroed so that it starts as an
        // empty text.
        char full[TXDataSet::DirectorySize + TXDataSet::FileNameSize] = {};
        dataSet.GetFullCurrentPath(full);
        // Kept in the outer string now, since the data set that knows the path ends with this
        // block.
        headerPath = HostPath(full);
    }

    // A separate data set opened from the path the writer reported, so the table below shows what
    // reached the files and not the arrays still in memory.
    TXDataSet reader(headerPath.c_str(), 2);
    if (reader.Is_Valid() != 1)
        return fail(reader.err, "cannot open the data file");
    // Of the three schemes, the anomaly alone is read back.
    TXScheme* scheme = reader.OpenScheme("Anomaly", 0);
    if (scheme == nullptr)
        return fail(reader.err, "cannot open the grid");
    // The mask has all bits set and serves for the scalar here and the vector below, so the search
    // is not narrowed to one kind of variable.
    const int temperatureId = scheme->GetVarID("Temperature", ~0u);
    const int windId = scheme->GetVarID("Wind", ~0u);
    std::printf("%-6s %10s %10s %10s %10s\n", "frame", "time (h)", "T min", "T max", "wind max");
    std::vector<float> values(NX * NY), speed(NX * NY);
    // The count comes from the file and not from Frames, so the table shows what was really
    // stored.
    for (int f = 0; f < scheme->NumFrames(); ++f) {
        // The frame is read in first, then its values are fetched. Fetching the vector as a scalar
        // gives one number per point, the wind's speed, which fills the last column.
        if (scheme->ReadFrame(f, 2) != 1 ||
            scheme->GetVarAsScalar(temperatureId, 0, -9, 0, -9, 0, 0, values.data()) != 1 ||
            scheme->GetVarAsScalar(windId, 0, -9, 0, -9, 0, 0, speed.data()) != 1)
            return fail(scheme->err, "cannot read a frame");
        // These are iterators into values, so they are used before the next frame overwrites it.
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        // Time since the first frame in steps, which are hours here: frame 3 prints as 3.0.
        const double hours = (scheme->GetTime(f, nullptr) - FirstFrameTime) / FrameStep;
        std::printf("%-6d %10.1f %10.3f %10.3f %10.3f\n", f, hours, *low, *high,
                    *std::max_element(speed.begin(), speed.end()));
    }
    // The maximum is passed first and the minimum second, the reverse of the order in which they
    // are printed.
    float high = 0.0f, low = 0.0f;
    if (scheme->GetGlobalMaxMin("Temperature", &high, &low) != 1)
        return fail(scheme->err, "cannot read the extremes");
    // The library's own extremes over the whole run, to be compared with the lowest and highest
    // temperatures in the table above.
    std::printf("Temperature over all frames: %.3f .. %.3f K\n", low, high);
    std::printf("%d frames in %d data files\n", scheme->NumFrames(), scheme->GetNumFiles());
    // The exit status is 0 when the scheme holds no error after all reads; otherwise its text is
    // printed and the status is 1.
    return scheme->err.Is_Err() == 0 ? 0 : fail(scheme->err, "reading left an error");
}
