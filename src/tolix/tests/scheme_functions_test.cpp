// The flat functions of a scheme: a grid written frame by frame and read back
// in another data-set identifier, the frame and time functions, variable
// inquiries, extremes, substances, and what bad input gets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "flat_functions_fixture.h"
#include "tolix/tolixc.h"

namespace {

// A grid has 4 * 3 * 2 = 24 points, numbered with i running fastest, then j, then k.
constexpr int GridNX = 4, GridNY = 3, GridNZ = 2, Points = GridNX * GridNY * GridNZ;

// A value that differs by frame, point and component.
float sample(int frame, int point, int component = 0) {
    // Point numbers stay below 100 and components add quarters, so two frames, points or
    // components can't give the same value: sample(1, 5, 2) is 105.5. Quarters and numbers this
    // small are exact in a float, which is why the tests can compare with EXPECT_EQ.
    return static_cast<float>(100 * frame + point) + 0.25f * static_cast<float>(component);
}

struct FlatSchemes : FlatFunctionsFixture {
    int createGrid(int file, const char* name = "Winds") {
        int grid = -7;
        // EXPECT instead of ASSERT, since an ASSERT leaves with a bare return and so can't be used
        // in a function that returns an int. A creation that fails is reported here and the caller
        // still gets a number.
        EXPECT_EQ(mCreateGrid2(file, name, nullptr, "Atmosphere", GridNX, GridNY, GridNZ, "src",
                               "mdl", &grid),
                  1)
            << error();
        return grid;
    }

    // A grid with a scalar "T", its components "U", "V", "W" and the vector
    // "Wind" of them, written over three stamped frames; the data file is
    // closed again.
    void writeGridFile(const std::string& name) {
        const int file = createFile(name);
        const int grid = createGrid(file);
        // Definitions have to be finished before mEndDefineMode, and the components come before
        // the vector that refers to them by name. The define calls answer with an id of 0 or more,
        // the others with 1.
        ASSERT_EQ(mSetTimeBase(grid, "seconds", 2001, 2, 3, 0, 0, 0.0, 0, 0), 1) << error();
        ASSERT_EQ(mConfigureLocations(grid, 0, 1, "meters"), 1) << error();
        ASSERT_GE(mDefineScalar(grid, "T", "Temperature", "K", "air", 1), 0) << error();
        for (const char* component : {"U", "V", "W"})
            ASSERT_GE(mDefineScalar(grid, component, component, "m/s", "wind", 1), 0) << error();
        ASSERT_GE(mDefineVector(grid, "Wind", "Wind vector", "U", "V", "W"), 0) << error();
        ASSERT_EQ(mEndDefineMode(grid), 1) << error();
        std::vector<float> x(Points), y(Points), z(Points);
        for (int p = 0; p < Points; ++p) {
            // The coordinates are the indices taken back out of the point number. Point 17 gives x
            // = 17 % 4 = 1, y = 17 / 4 % 3 = 1 and z = 17 / 12 = 1.
            x[p] = static_cast<float>(p % GridNX);
            y[p] = static_cast<float>(p / GridNX % GridNY);
            z[p] = static_cast<float>(p / (GridNX * GridNY));
        }
        // Index ranges include both ends, so 0 to GridNX - 1 covers the whole axis.
        ASSERT_EQ(mSetXYZLocations(grid, 0, GridNX - 1, 0, GridNY - 1, 0, GridNZ - 1, x.data(),
                                   y.data(), z.data()),
                  1)
            << error();
        // A frame is opened, stamped, filled and ended before the next begins. The stamps are
        // 1000, 1060 and 1120, which the readers below look for.
        for (int frame = 0; frame < 3; ++frame) {
            ASSERT_EQ(mStartFrameW(grid), 1) << error();
            ASSERT_EQ(mSetTimeStamp(grid, 1000.0 + 60.0 * frame), 1) << error();
            std::vector<float> t(Points), u(Points), v(Points), w(Points);
            for (int p = 0; p < Points; ++p) {
                t[p] = sample(frame, p);
                u[p] = sample(frame, p, 1);
                v[p] = sample(frame, p, 2);
                w[p] = sample(frame, p, 3);
            }
            ASSERT_EQ(
                mWriteScalarArray(grid, "T", 0, GridNX - 1, 0, GridNY - 1, 0, GridNZ - 1, t.data()),
                1)
                << error();
            // U goes through the variable id and the other scalars through their names, so both
            // ways of writing are covered in one file.
            const int uId = mGetVarID(grid, "U");
            ASSERT_EQ(mWriteScalarArrayI(grid, uId, 0, GridNX - 1, 0, GridNY - 1, 0, GridNZ - 1,
                                         u.data()),
                      1);
            ASSERT_EQ(
                mWriteScalarArray(grid, "V", 0, GridNX - 1, 0, GridNY - 1, 0, GridNZ - 1, v.data()),
                1);
            ASSERT_EQ(
                mWriteScalarArray(grid, "W", 0, GridNX - 1, 0, GridNY - 1, 0, GridNZ - 1, w.data()),
                1);
            ASSERT_EQ(mEndCurrentFrameW(grid), 1) << error();
        }
        ASSERT_EQ(mCloseScheme(grid), 1);
        ASSERT_EQ(mCloseDataFile(file), 1);
    }

    // Opens the first scheme of a data file for reading; its identifier.
    int openFirst(const std::string& name, int* file) {
        EXPECT_EQ(mOpenDataFile(path(name).c_str(), 0, file), 1) << error();
        int scheme = -7;
        EXPECT_EQ(mOpenSchemeI(*file, 0, &scheme), 1) << error();
        return scheme;
    }
};

TEST_F(FlatSchemes, GridWrittenOverThreeFramesReadsBackInAnotherOpening) {
    writeGridFile("grid");
    int file = -1;
    const int grid = openFirst("grid", &file);
    EXPECT_STREQ(mGetName(grid), "Winds");
    EXPECT_STREQ(mGetType(grid), "Gridded");
    EXPECT_STREQ(mGetDataClass(grid), "Atmosphere");
    EXPECT_STREQ(mGetSchemeSource(grid), "src");
    EXPECT_STREQ(mGetModel(grid), "mdl");
    EXPECT_EQ(mGetNumFrames(grid), 3);
    // The reopened scheme lists its scalars, the vector's magnitude and the
    // locations.
    std::string scalars;
    // Walks the scalar list by position and takes just the names; the null arguments leave out the
    // other answers.
    for (int i = 0; i < mGetNumScalars(grid); ++i) {
        char name[257] = "";
        ASSERT_GE(mScalarInqI(grid, i, name, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        scalars += std::string(name) + " ";
    }
    EXPECT_EQ(scalars, "T U V W Wind X-Loc Y-Loc Z-Loc ");
    EXPECT_EQ(mGetNumVectors(grid), 1);

    // Two more elements than there are frames: their -9 must survive, which shows that the chart
    // call writes three times and no further.
    std::vector<double> chart(5, -9.0);
    ASSERT_EQ(mGetTimeChart(grid, chart.data()), 1) << error();
    EXPECT_EQ(chart, std::vector<double>({1000.0, 1060.0, 1120.0, -9.0, -9.0}));

    for (int frame = 0; frame < 3; ++frame) {
        // Frame 0 is selected outright and the later ones are reached by stepping, so the passes
        // have to run in frame order.
        ASSERT_EQ(frame == 0 ? mSetReadFrame(grid, 0) : mReadNextFrame(grid), 1) << error();
        int32_t nx = 0, ny = 0, nz = 0;
        EXPECT_EQ(mGetNumPoints(grid, &nx, &ny, &nz), 1);
        EXPECT_EQ(std::vector<int32_t>({nx, ny, nz}),
                  std::vector<int32_t>({GridNX, GridNY, GridNZ}));
        double time = 0.0;
        EXPECT_EQ(mGetTimeStamp(grid, &time), 1);
        EXPECT_EQ(time, 1000.0 + 60.0 * frame);
        // No sample is negative, so a point that the read leaves out keeps its -1 and fails the
        // comparison.
        std::vector<float> t(Points, -1.0f), v(Points, -1.0f);
        ASSERT_EQ(mGetScalar(grid, "T", 0, GridNX - 1, 0, GridNY - 1, 0, GridNZ - 1, t.data()), 1)
            << error();
        // This is a position in the scalar list, as mGetScalarI takes it, not the variable id that
        // mGetVarID returns.
        const int vIndex = mGetScalarListID(grid, "V");
        ASSERT_GE(vIndex, 0) << error();
        ASSERT_EQ(mGetScalarI(grid, vIndex, 0, GridNX - 1, 0, GridNY - 1, 0, GridNZ - 1, v.data()),
                  1);
        for (int p = 0; p < Points; ++p) {
            EXPECT_EQ(t[p], sample(frame, p)) << "frame " << frame << " point " << p;
            EXPECT_EQ(v[p], sample(frame, p, 2));
        }
        // One point, i j k, is the same value.
        float one = 0.0f;
        // A range with equal ends picks a single point. Here i = 1, j = 2, k = 1 is point 1 + 8 +
        // 12 = 21, so frame 2 must give 221.
        ASSERT_EQ(mGetScalar(grid, "T", 1, 1, 2, 2, 1, 1, &one), 1);
        EXPECT_EQ(one, sample(frame, 1 + 2 * GridNX + 1 * GridNX * GridNY));
    }

    // Calendar forms of the times and the frame of a time.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, zh = 5, zm = 5;
    double seconds = 0.0;
    // The stamp of frame 1 is 1060 seconds, which counted from the start of 1970 is 00:17:40. The
    // zone fields start at 5 so that their zeros are seen to be written.
    EXPECT_EQ(mGetTimeStampFU(grid, 1, &year, &month, &day, &hour, &minute, &seconds, &zh, &zm), 1);
    EXPECT_EQ(std::vector<int>({year, month, day, hour, minute, zh, zm}),
              std::vector<int>({1970, 1, 1, 0, 17, 0, 0}));
    EXPECT_EQ(seconds, 40.0);
    int32_t frame = -5;
    EXPECT_EQ(mGetFrameID(grid, 1060.0, &frame), 1);
    EXPECT_EQ(frame, 1);
    // The way back from a calendar time: 18 minutes and 40 seconds are 1120 seconds, the stamp of
    // frame 2.
    EXPECT_EQ(mGetFrameIDU(grid, 1970, 1, 1, 0, 18, 40.0, 0, 0, &frame), 1);
    EXPECT_EQ(frame, 2);

    // Inquiries of the variables.
    char units[257] = "", comment[257] = "", longName[257] = "", name[257] = "";
    int global = -1, timeVarying = -1;
    EXPECT_GE(mScalarInq(grid, "T", units, comment, longName, &global, &timeVarying), 0) << error();
    EXPECT_STREQ(units, "K");
    EXPECT_STREQ(comment, "air");
    EXPECT_STREQ(longName, "Temperature");
    EXPECT_EQ(timeVarying, 1);
    char xName[257] = "", yName[257] = "", zName[257] = "";
    EXPECT_GE(mVectorInqI(grid, 0, name, xName, yName, zName), 0) << error();
    EXPECT_STREQ(name, "Wind");
    EXPECT_EQ(std::string(xName) + yName + zName, "UVW");
    int record = -1, point = -1, depth = -1, type = -1;
    uint32_t flags = 0;
    const int tId = mGetVarID(grid, "T");
    // The inquiry answers with the variable's own id, by name here and by id below, so the two
    // forms can be held against each other.
    EXPECT_EQ(mVarInq(grid, "T", &timeVarying, &record, &point, &depth, &type, &flags), tId);
    EXPECT_EQ(type, NC_FLOAT);
    EXPECT_EQ(mVarInqI(grid, tId, name, &timeVarying, &record, &point, &depth, &type, &flags), tId);
    EXPECT_STREQ(name, "T");
    int numDims = 0;
    std::vector<int> dims(8, -1);
    EXPECT_EQ(mVarInqD(grid, tId, name, &numDims, dims.data(), &type), 1) << error();
    // A scalar that varies in time on a grid of three axes is expected to have four dimensions.
    EXPECT_EQ(numDims, 4);

    // Extremes over all frames, per point and global.
    std::vector<float> most(Points), least(Points);
    ASSERT_EQ(mGetScalarMax(grid, "T", 0, GridNX - 1, 0, GridNY - 1, 0, GridNZ - 1, most.data()), 1)
        << error();
    ASSERT_EQ(mGetScalarMin(grid, "T", 0, GridNX - 1, 0, GridNY - 1, 0, GridNZ - 1, least.data()),
              1);
    // Samples grow with the frame number, so the largest value of a point comes from frame 2 and
    // the smallest from frame 0: point 5 gives 205 and 5.
    for (int p = 0; p < Points; ++p) {
        EXPECT_EQ(most[p], sample(2, p));
        EXPECT_EQ(least[p], sample(0, p));
    }
    float high = 0.0f, low = 0.0f;
    ASSERT_EQ(mGetScGlobalMaxMin(grid, "T", &high, &low), 1) << error();
    // The highest sample is that of the last point in the last frame, 200 + 23 = 223.
    EXPECT_EQ(high, sample(2, Points - 1));
    EXPECT_EQ(low, sample(0, 0));
    EXPECT_EQ(mCloseDataFile(file), 1);
}

TEST_F(FlatSchemes, NcdumpShowsTheFramesWritten) {
    writeGridFile("dumped");
    int file = -1;
    const int grid = openFirst("dumped", &file);
    ASSERT_GE(grid, 0);
    // The scheme's data file holds the values of every frame.
    const std::string dataFile = path("dumped.1.1");
    // The data file is closed before ncdump, a separate program, reads the scheme's file.
    mCloseDataFile(file);
    const std::string dump = ncdumpVariable(dataFile, "T");
    // The first row holds frame 0 at j = 0 and k = 0, and 223 is the last point of the last frame,
    // so the dump is checked at both ends.
    EXPECT_NE(dump.find(" T =\n  0, 1, 2, 3,"), std::string::npos) << dump;
    EXPECT_NE(dump.find("223"), std::string::npos) << dump;
    const std::string times = ncdumpVariable(dataFile, "Time");
    EXPECT_NE(times.find("1000, 1060, 1120"), std::string::npos) << times;
}

} // namespace
