// Values a writer marks as missing by declaration: equal to the variable's
// declared fill value (the scalars' fill given through the flat functions,
// "_FillValue" in the file) or outside its declared valid range ("valid_range",
// "valid_min", "valid_max"). They take no part in the max/min, and a reader of
// scalars gets the library's fill value in their place, as for the values
// written as the library's fill value.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "flat_functions_fixture.h"
#include "scheme_fixture.h"
#include "ssclib/nanq.h"
#include "tolix/grid.h"
#include "tolix/markers.h"
#include "tolix/tolix.h"

namespace {

constexpr float Missing = -9999.0f;
constexpr float LibraryFill = NANQ_c::Fill.f;
constexpr int kColumns = 4;
constexpr int kRows = 3;
constexpr int Points = kColumns * kRows;

// The temperature of frame 0: two points missing, the others 280 + i + 10 j.
std::vector<float> temperatures() {
    std::vector<float> t(Points);
    for (int p = 0; p < Points; ++p)
        t[static_cast<size_t>(p)] = 280.0f + static_cast<float>(p % kColumns) + 10.0f * (p / kColumns);
    t[1] = Missing;
    t[11] = Missing; // the warmest point: the warmest left is 302
    return t;
}

struct DeclaredFill : FlatFunctionsFixture {
    // Writes the data file "Storm" through the flat functions with -9999 as
    // the scalars' fill value: frame 0 with points missing in T and in one
    // component of the wind each, frame 1 all missing.
    void writeStorm() {
        const int file = createFile("Storm");
        int grid = -1;
        ASSERT_EQ(mCreateGrid2(file, "Storm", nullptr, "Air", kColumns, kRows, 1, "test", "fill", &grid), 1)
            << error();
        ASSERT_EQ(mConfigureLocations(grid, TX_FIXED_LOCATIONS, TX_STANDARD_CARTESIAN, "meters"), 1)
            << error();
        ASSERT_EQ(mSetScalarFillVal(grid, Missing), 1) << error();
        ASSERT_GE(mDefineScalar(grid, "T", "Temperature", "K", "", 1), 0) << error();
        ASSERT_GE(mDefineScalar(grid, "U", "U", "m/s", "", 1), 0) << error();
        ASSERT_GE(mDefineScalar(grid, "V", "V", "m/s", "", 1), 0) << error();
        ASSERT_GE(mDefineVector(grid, "Wind", "Wind", "U", "V", nullptr), 0) << error();
        ASSERT_EQ(mEndDefineMode(grid), 1) << error();
        std::vector<float> x(Points), y(Points), z(Points, 0.0f);
        for (int p = 0; p < Points; ++p) {
            x[static_cast<size_t>(p)] = 100.0f * static_cast<float>(p % kColumns);
            y[static_cast<size_t>(p)] = 100.0f * static_cast<float>(p / kColumns);
        }
        ASSERT_EQ(mSetXYZLocations(grid, 0, -9, 0, -9, 0, 0, x.data(), y.data(), z.data()), 1)
            << error();
        for (int frame = 0; frame < 2; ++frame) {
            std::vector<float> t = temperatures(), u(Points, 3.0f), v(Points, 4.0f);
            u[2] = Missing;
            v[5] = Missing;
            if (frame == 1)
                t = u = v = std::vector<float>(Points, Missing);
            ASSERT_EQ(mStartFrameW(grid), 1) << error();
            ASSERT_EQ(mSetTimeStamp(grid, 3600.0 * frame), 1) << error();
            ASSERT_EQ(mWriteScalarArray(grid, "T", 0, -9, 0, -9, 0, 0, t.data()), 1) << error();
            ASSERT_EQ(mWriteScalarArray(grid, "U", 0, -9, 0, -9, 0, 0, u.data()), 1) << error();
            ASSERT_EQ(mWriteScalarArray(grid, "V", 0, -9, 0, -9, 0, 0, v.data()), 1) << error();
            ASSERT_EQ(mEndCurrentFrameW(grid), 1) << error();
        }
        ASSERT_EQ(mCloseScheme(grid), 1) << error();
        ASSERT_EQ(mCloseDataFile(file), 1) << error();
    }

    // The scheme opened again for reading, as a viewer opens it.
    int openStorm() {
        int file = -1, grid = -1;
        EXPECT_EQ(mOpenDataFile(path("Storm").c_str(), 0, &file), 1) << error();
        EXPECT_EQ(mOpenScheme(file, "Storm", &grid), 1) << error();
        return grid;
    }

    // The file of the folder that carries the global attribute.
    std::string fileWithAttribute(const char* attribute) {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            int ncid = -1;
            if (nc_open(entry.path().c_str(), NC_NOWRITE, &ncid) != NC_NOERR)
                continue;
            const bool found = nc_inq_att(ncid, NC_GLOBAL, attribute, nullptr, nullptr) == NC_NOERR;
            nc_close(ncid);
            if (found)
                return entry.path().string();
        }
        return {};
    }
};

TEST_F(DeclaredFill, ValuesAtTheFillTakeNoPartInTheMaxMin) {
    writeStorm();
    const int grid = openStorm();
    float max = 0.0f, min = 0.0f;
    ASSERT_EQ(mGetScGlobalMaxMin(grid, "T", &max, &min), 1) << error();
    EXPECT_EQ(max, 302.0f);
    EXPECT_EQ(min, 280.0f);
    // One component missing leaves the point out of the vector's extremes.
    ASSERT_EQ(mGetVeGlobalMaxMin(grid, "Wind", &max, &min), 1) << error();
    EXPECT_FLOAT_EQ(max, 5.0f);
    EXPECT_FLOAT_EQ(min, 5.0f);

    // Each point's extremes over the frames: none where the point never had a value.
    std::vector<float> highest(Points), lowest(Points);
    const int t = mGetVarID(grid, "T");
    ASSERT_EQ(mGetVarMaxMinI(grid, t, 1, 0, -9, 0, -9, 0, 0, highest.data()), 1) << error();
    ASSERT_EQ(mGetVarMaxMinI(grid, t, 0, 0, -9, 0, -9, 0, 0, lowest.data()), 1) << error();
    const std::vector<float> values = temperatures();
    for (size_t p = 0; p < values.size(); ++p) {
        if (values[p] == Missing) {
            EXPECT_TRUE(NANQ_c::IsMissing(highest[p])) << p << ": " << highest[p];
            EXPECT_TRUE(NANQ_c::IsMissing(lowest[p])) << p << ": " << lowest[p];
        } else {
            EXPECT_EQ(highest[p], values[p]) << p;
            EXPECT_EQ(lowest[p], values[p]) << p;
        }
    }

    // The max/min file as netCDF's own tools read it.
    const std::string maxMinFile = fileWithAttribute("Global-T-min");
    ASSERT_FALSE(maxMinFile.empty());
    const auto result = quor_test::runCommand(
        quor_test::python() +
        " -c \"import sys,netCDF4; d=netCDF4.Dataset(sys.argv[1]); "
        "print(d.getncattr('Global-T-min'), d.getncattr('Global-T-max'))\" '" +
        maxMinFile + "'");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "280.0 302.0\n");
}

TEST_F(DeclaredFill, ReadersOfScalarsGetTheLibrarysFillInTheirPlace) {
    writeStorm();
    const int grid = openStorm();
    // The declared fill stays the variable's.
    float fill = 0.0f;
    ASSERT_EQ(mGetFillValue(grid, "T", &fill), 1) << error();
    EXPECT_EQ(fill, Missing);

    std::vector<float> want = temperatures();
    for (float& v : want)
        v = v == Missing ? LibraryFill : v;
    std::vector<float> got(Points);
    ASSERT_EQ(mSetReadFrame(grid, 0), 1) << error();
    ASSERT_EQ(mGetScalar(grid, "T", 0, -9, 0, -9, 0, 0, got.data()), 1) << error();
    EXPECT_EQ(got, want);
    ASSERT_EQ(mGetVarAsScalar(grid, mGetVarID(grid, "T"), 0, -9, 0, -9, 0, 0, got.data()), 1)
        << error();
    EXPECT_EQ(got, want);
    // The vector's magnitude is missing where a component is.
    ASSERT_EQ(mGetVarAsScalar(grid, mGetVarID(grid, "Wind"), 0, -9, 0, -9, 0, 0, got.data()), 1)
        << error();
    for (int p = 0; p < Points; ++p) {
        if (p == 2 || p == 5)
            EXPECT_TRUE(NANQ_c::IsMissing(got[static_cast<size_t>(p)])) << p;
        else
            EXPECT_FLOAT_EQ(got[static_cast<size_t>(p)], 5.0f) << p;
    }

    ASSERT_EQ(mSetReadFrame(grid, 1), 1) << error();
    ASSERT_EQ(mGetScalar(grid, "U", 0, -9, 0, -9, 0, 0, got.data()), 1) << error();
    EXPECT_EQ(got, std::vector<float>(Points, LibraryFill));
}

// A value beyond the limit of valid data (9.95e36) yet short of the fill value
// (9.96921e36), of either sign, is missing as the fill is wherever a reader
// meets it: read back it is missing, a vector with it as a component has the
// fill as its magnitude, and a static scalar's extremes there say that there
// are none.
struct BeyondTheLimit : FlatFunctionsFixture {};

TEST_F(BeyondTheLimit, ValuesBetweenTheLimitAndTheFillAreMissingAsTheFillIs) {
    constexpr float between = 9.96e36f;
    static_assert(NANQ_c::IsMissing(between) && between < LibraryFill);
    // Point 0 a value, point 1 the fill, points 2 and 3 the values between.
    const std::vector<float> u = {3.0f, LibraryFill, between, -between};
    const std::vector<float> v(u.size(), 4.0f);
    const auto points = static_cast<int32_t>(u.size());
    const int file = createFile("Beyond");
    int grid = -1;
    ASSERT_EQ(mCreateGrid2(file, "Beyond", nullptr, "Air", points, 1, 1, "test", "limit", &grid), 1)
        << error();
    ASSERT_EQ(mConfigureLocations(grid, TX_FIXED_LOCATIONS, TX_STANDARD_CARTESIAN, "meters"), 1)
        << error();
    ASSERT_GE(mDefineScalar(grid, "U", "U", "m/s", "", 1), 0) << error();
    ASSERT_GE(mDefineScalar(grid, "V", "V", "m/s", "", 1), 0) << error();
    ASSERT_GE(mDefineVector(grid, "Wind", "Wind", "U", "V", nullptr), 0) << error();
    ASSERT_GE(mDefineScalar(grid, "Depth", "Depth", "m", "", 0), 0) << error();
    ASSERT_EQ(mEndDefineMode(grid), 1) << error();
    std::vector<float> x(u.size()), zero(u.size(), 0.0f);
    for (size_t p = 0; p < x.size(); ++p)
        x[p] = 100.0f * static_cast<float>(p);
    ASSERT_EQ(mSetXYZLocations(grid, 0, -9, 0, 0, 0, 0, x.data(), zero.data(), zero.data()), 1)
        << error();
    ASSERT_EQ(mStartFrameW(grid), 1) << error();
    ASSERT_EQ(mSetTimeStamp(grid, 0.0), 1) << error();
    ASSERT_EQ(mWriteScalarArray(grid, "U", 0, -9, 0, 0, 0, 0, u.data()), 1) << error();
    ASSERT_EQ(mWriteScalarArray(grid, "V", 0, -9, 0, 0, 0, 0, v.data()), 1) << error();
    ASSERT_EQ(mWriteScalarArray(grid, "Depth", 0, -9, 0, 0, 0, 0, u.data()), 1) << error();
    ASSERT_EQ(mEndCurrentFrameW(grid), 1) << error();
    ASSERT_EQ(mCloseScheme(grid), 1) << error();
    ASSERT_EQ(mCloseDataFile(file), 1) << error();

    int reader = -1;
    ASSERT_EQ(mOpenDataFile(path("Beyond").c_str(), 0, &reader), 1) << error();
    ASSERT_EQ(mOpenScheme(reader, "Beyond", &grid), 1) << error();
    ASSERT_EQ(mSetReadFrame(grid, 0), 1) << error();
    std::vector<float> read(u.size()), magnitude(u.size()), highest(u.size()), lowest(u.size());
    ASSERT_EQ(mGetScalar(grid, "U", 0, -9, 0, 0, 0, 0, read.data()), 1) << error();
    ASSERT_EQ(mGetVarAsScalar(grid, mGetVarID(grid, "Wind"), 0, -9, 0, 0, 0, 0, magnitude.data()),
              1)
        << error();
    const int depth = mGetVarID(grid, "Depth");
    ASSERT_EQ(mGetVarMaxMinI(grid, depth, 1, 0, -9, 0, 0, 0, 0, highest.data()), 1) << error();
    ASSERT_EQ(mGetVarMaxMinI(grid, depth, 0, 0, -9, 0, 0, 0, 0, lowest.data()), 1) << error();
    EXPECT_EQ(read[0], 3.0f);
    EXPECT_FLOAT_EQ(magnitude[0], 5.0f);
    EXPECT_EQ(highest[0], 3.0f);
    EXPECT_EQ(lowest[0], 3.0f);
    // What the fill gives: the fill, and the extremes' markers for none.
    EXPECT_EQ(magnitude[1], LibraryFill);
    EXPECT_EQ(highest[1], TXNoMaxYet);
    EXPECT_EQ(lowest[1], TXNoMinYet);
    for (size_t p = 2; p < u.size(); ++p) {
        SCOPED_TRACE(u[p]);
        EXPECT_TRUE(NANQ_c::IsMissing(read[p])) << read[p];
        EXPECT_EQ(magnitude[p], magnitude[1]);
        EXPECT_EQ(highest[p], highest[1]);
        EXPECT_EQ(lowest[p], lowest[1]);
    }
}

// A valid range declared on a variable while the scheme is defined: values
// outside it are left out of the writer's max/min and read as missing by a
// reader that opens the scheme again.
struct DeclaredRange : SchemeFixture {};

TEST_F(DeclaredRange, ValuesOutsideTheRangeAreMissing) {
    const float range[2] = {0.0f, 100.0f};
    const struct {
        const char* name;
        std::function<int(TXScheme*)> declare;
    } cases[] = {
        {"valid_range",
         [&](TXScheme* s) { return s->SetAttribute("Q", "valid_range", NC_FLOAT, 2, range); }},
        {"valid_min and valid_max",
         [&](TXScheme* s) {
             return s->SetAttribute("Q", "valid_min", NC_FLOAT, 1, &range[0]) == 1 &&
                            s->SetAttribute("Q", "valid_max", NC_FLOAT, 1, &range[1]) == 1
                        ? 1
                        : -1;
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "Humid" + std::to_string(n++);
        TXGrid* grid = MakeGrid(name.c_str(), kColumns, kRows, 1);
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->ConfigureLocations(0, 1, "meters"), 1) << latestMessage(grid->err);
        ASSERT_GE(grid->DefineScalar("Q", "Humidity", "%", "", 1), 0);
        ASSERT_EQ(c.declare(grid), 1) << latestMessage(grid->err);
        ASSERT_EQ(grid->EndDefine(), 1) << latestMessage(grid->err);
        std::vector<float> x(Points), y(Points), z(Points, 0.0f);
        for (int p = 0; p < Points; ++p) {
            x[static_cast<size_t>(p)] = static_cast<float>(p % kColumns);
            y[static_cast<size_t>(p)] = static_cast<float>(p / kColumns);
        }
        ASSERT_EQ(grid->SetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), y.data(), z.data()), 1);
        std::vector<float> q(Points);
        for (int p = 0; p < Points; ++p)
            q[static_cast<size_t>(p)] = 10.0f + 5.0f * static_cast<float>(p);
        q[0] = -1.0f;  // below the range
        q[4] = 100.5f; // above it
        q[7] = 100.0f; // its ends are valid
        q[8] = 0.0f;
        ASSERT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err);
        ASSERT_EQ(grid->WriteScalarArray("Q", 0, -9, 0, -9, 0, 0, q.data()), 1);
        ASSERT_EQ(grid->SetTimeStamp(0.0), 1);
        ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
        float max = 0.0f, min = 0.0f;
        ASSERT_EQ(grid->GetGlobalMaxMin("Q", &max, &min), 1) << latestMessage(grid->err);
        EXPECT_EQ(max, 100.0f);
        EXPECT_EQ(min, 0.0f);
        grid->EndModelling();

        // Another program's reader of the scheme.
        TXDataSet reader(path("Model").c_str(), 2);
        TXScheme* scheme = reader.OpenScheme(name.c_str(), 0);
        ASSERT_NE(scheme, nullptr) << latestMessage(reader.err);
        float low = 0.0f, high = 0.0f;
        ASSERT_EQ(scheme->GetValidRange("Q", &low, &high), 1);
        EXPECT_EQ(low, 0.0f);
        EXPECT_EQ(high, 100.0f);
        ASSERT_EQ(scheme->GetGlobalMaxMin("Q", &max, &min), 1);
        EXPECT_EQ(max, 100.0f);
        EXPECT_EQ(min, 0.0f);
        std::vector<float> got(Points);
        ASSERT_EQ(scheme->ReadFrame(0, 2), 1) << latestMessage(scheme->err);
        ASSERT_EQ(
            scheme->GetVarAsScalar(scheme->GetVarID("Q", ~0u), 0, -9, 0, -9, 0, 0, got.data()), 1)
            << latestMessage(scheme->err);
        std::vector<float> want = q;
        want[0] = want[4] = LibraryFill;
        EXPECT_EQ(got, want);
    }
}

// Variables stored as shorts, ints or doubles and read as floats: a value at
// the fill value declared for the variable, or above its declared valid
// maximum, is handed over as the library's fill value.
TEST_F(DeclaredRange, OtherTypesReadAsFloatsWithTheirDeclarations) {
    constexpr int32_t points = 4;
    TXGrid* grid = MakeGrid("Types", points, 1, 1);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->ConfigureLocations(0, 1, "meters"), 1) << latestMessage(grid->err);
    const short shorts[points] = {-99, 5, 700, 30000};
    const short shortFill = -99, shortMax = 1000;
    const int ints[points] = {-99, 5, 700, 2000000};
    const int intFill = -99, intMax = 1000;
    const double doubles[points] = {-99.0, 5.0, 700.0, 1.0e10};
    const double doubleFill = -99.0, doubleMax = 1000.0;
    const struct {
        const char* name;
        nc_type type;
        const void* values;
        const void* fill;
        const void* max;
    } cases[] = {
        {"Shorts", NC_SHORT, shorts, &shortFill, &shortMax},
        {"Ints", NC_INT, ints, &intFill, &intMax},
        {"Doubles", NC_DOUBLE, doubles, &doubleFill, &doubleMax},
    };
    int ids[std::size(cases)];
    for (size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(cases[c].name);
        ids[c] = grid->DefineVariable(cases[c].name, nullptr, cases[c].type, 1, 1, 1);
        ASSERT_GE(ids[c], 0) << latestMessage(grid->err);
        ASSERT_EQ(grid->SetFillValue(ids[c], cases[c].fill), 1) << latestMessage(grid->err);
        ASSERT_EQ(grid->SetAttribute(cases[c].name, "valid_max", cases[c].type, 1, cases[c].max),
                  1)
            << latestMessage(grid->err);
    }
    ASSERT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err);
    for (size_t c = 0; c < std::size(cases); ++c)
        ASSERT_EQ(grid->WriteVarArray(ids[c], 0, -9, 0, 0, 0, 0, 0, 0, cases[c].values), 1)
            << cases[c].name << ": " << latestMessage(grid->err);
    ASSERT_EQ(grid->SetTimeStamp(0.0), 1);
    ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
    const std::vector<float> want = {LibraryFill, 5.0f, 700.0f, LibraryFill};
    for (size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(cases[c].name);
        std::vector<float> got(points);
        ASSERT_EQ(grid->GetVarAsScalar(ids[c], 0, -9, 0, 0, 0, 0, got.data()), 1)
            << latestMessage(grid->err);
        EXPECT_EQ(got, want);
    }
}

} // namespace
