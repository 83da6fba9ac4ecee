// Names as long as the library can keep them: a name is refused when it is defined, with the
// longest that works, or every frame written under it ends; the names the library derives from
// it (the max/min file's attributes and variables, a length dimension) are netCDF names too.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "flat_functions_fixture.h"
#include "model_program.h"
#include "tolix/error_stack.h"
#include "tolix/scheme.h"
#include "tolix/text_sizes.h"

namespace name_widths {

constexpr int NX = 4, NY = 3, NZ = 2, Points = NX * NY * NZ;

// The values the model program writes: point p of frame f holds offset + 100 f + p.
float modelValue(int offset, int frame, int point) {
    return static_cast<float>(offset + 100 * frame + point);
}

class NameWidths : public FlatFunctionsFixture {
protected:
    // Runs the model program with the words given, in the scratch folder, to its end.
    quor_test::CommandResult Model(const std::vector<std::string>& words) const {
        return RunModelProgram(path(""), words);
    }
};

TEST_F(NameWidths, AModelWritesFramesUnderTheLongestNamesAndIsRefusedOneLonger) {
    static_assert(TXMaxMinVarNameLength == 245);
    const std::string scalar(TXMaxMinVarNameLength, 'S');
    const std::string vector(TXMaxMinVarNameLength, 'V');
    const auto done = Model({"names", "Model", "245", "245", "3"});
    ASSERT_EQ(done.status, 0) << done.output;
    EXPECT_NE(done.output.find("published 2\n"), std::string::npos) << done.output;

    // Read back through the library: the frames, and the max/min kept under the long names.
    int set = -1, grid = -1;
    ASSERT_EQ(mOpenDataFile(path("Model").c_str(), 0, &set), 1) << error();
    ASSERT_EQ(mOpenScheme(set, "Field", &grid), 1) << error();
    ASSERT_EQ(mGetNumFrames(grid), 3);
    std::vector<float> values(Points), want(Points);
    ASSERT_EQ(mSetReadFrame(grid, 1), 1) << error();
    ASSERT_EQ(mGetScalar(grid, scalar.c_str(), 0, NX - 1, 0, NY - 1, 0, NZ - 1, values.data()), 1)
        << error();
    for (int p = 0; p < Points; ++p)
        want[p] = modelValue(0, 1, p);
    EXPECT_EQ(values, want);
    float max = 0, min = 0;
    ASSERT_EQ(mGetScGlobalMaxMin(grid, scalar.c_str(), &max, &min), 1) << error();
    EXPECT_EQ(max, modelValue(0, 2, Points - 1));
    EXPECT_EQ(min, modelValue(0, 0, 0));
    ASSERT_EQ(mGetVeGlobalMaxMin(grid, vector.c_str(), &max, &min), 1) << error();
    EXPECT_FLOAT_EQ(max, std::hypot(modelValue(0, 2, Points - 1), modelValue(1000, 2, Points - 1)));
    EXPECT_FLOAT_EQ(min, std::hypot(modelValue(0, 0, 0), modelValue(1000, 0, 0)));
    const int scalarId = mGetVarID(grid, scalar.c_str());
    ASSERT_GE(scalarId, 0) << error();
    ASSERT_EQ(mGetVarMaxMinI(grid, scalarId, 1, 0, NX - 1, 0, NY - 1, 0, NZ - 1, values.data()), 1)
        << error();
    for (int p = 0; p < Points; ++p)
        want[p] = modelValue(0, 2, p);
    EXPECT_EQ(values, want);
    ASSERT_EQ(mCloseDataFile(set), 1);

    // And by outside readers: the max/min file holds the variables and attributes of both
    // names, with the values written.  (ncdump 4.9 garbles a name of netCDF's full 256
    // characters, as the attributes' are, so netCDF4 reads those.)
    const std::string maxMin = path("Model.1.MXM");
    const std::string header = ncdumpHeader(maxMin);
    for (const std::string& name :
         {"float " + scalar + "-max(NumberZPoints, NumberYPoints", "float " + scalar + "-min(",
          "float " + vector + "-max(", "float " + vector + "-min("})
        EXPECT_NE(header.find(name), std::string::npos) << name << "\n" << header;
    EXPECT_EQ(
        runPython("import math, netCDF4\n"
                  "m = netCDF4.Dataset('" +
                  maxMin +
                  "')\n"
                  "s, v = 'S' * 245, 'V' * 245\n"
                  "print(m.getncattr('Global-%s-max' % s), m.getncattr('Global-%s-min' % s))\n"
                  "print(m.variables[s + '-max'][:].ravel().tolist())\n"
                  "print(math.isclose(m.getncattr('Global-%s-max' % v), math.hypot(223, "
                  "1223), rel_tol=1e-6), len('Global-%s-max' % v))\n"),
        "223.0 0.0\n[200.0, 201.0, 202.0, 203.0, 204.0, 205.0, 206.0, 207.0, 208.0, 209.0, "
        "210.0, 211.0, 212.0, 213.0, 214.0, 215.0, 216.0, 217.0, 218.0, 219.0, 220.0, 221.0, "
        "222.0, 223.0]\nTrue 256\n");

    // A name one longer, or as long as netCDF's names, is refused when it is defined, with the
    // longest that works, and no frame is written.
    struct Refused {
        std::string scalar, vector, call;
    } refused[] = {
        {"246", "1", "mDefineScalar"},
        {"256", "1", "mDefineScalar"},
        {"1", "246", "mDefineVector"},
        {"1", "256", "mDefineVector"},
    };
    for (const Refused& r : refused) {
        const auto again = Model({"names", "Refused", r.scalar, r.vector, "3"});
        EXPECT_EQ(again.status, 1) << again.output;
        EXPECT_EQ(again.output.rfind("failed: " + r.call +
                                         ":  - VarName longer than 245 characters, the longest "
                                         "that leaves room for its max/",
                                     0),
                  0)
            << r.call << " " << r.scalar << " " << r.vector << ": " << again.output;
        EXPECT_EQ(again.output.find("published"), std::string::npos) << again.output;
    }
}

// A scheme of the kind named, in a data file of its own: a grid of NX x NY x NZ points or a
// TIN of four nodes on two layers.
int makeScheme(bool tin, int file) {
    int scheme = -1;
    if (tin) {
        EXPECT_EQ(mCreateTIN(file, "Sea", nullptr, "Water", "s", "m", &scheme), 1) << mGetError();
        EXPECT_GE(mtConfigureTIN(scheme, 0, 4, 2, 2), 0) << mGetError();
        EXPECT_EQ(mConfigureLocations(scheme, 1, 1, "meters"), 1) << mGetError();
    } else {
        EXPECT_EQ(mCreateGrid2(file, "Field", nullptr, "Atmosphere", NX, NY, NZ, "m", "r", &scheme),
                  1)
            << mGetError();
        EXPECT_EQ(mConfigureLocations(scheme, TX_FIXED_LOCATIONS, TX_STANDARD_CARTESIAN, "meters"),
                  1)
            << mGetError();
    }
    return scheme;
}

// Writes one frame with the value of every point of the variable; 1 when the frame ends.
int writeFrame(bool tin, int scheme, int variable, int points) {
    if (mStartFrameW(scheme) != 1)
        return -1;
    if (tin) {
        float x[4] = {0, 1, 1, 0}, y[4] = {0, 0, 1, 1};
        float z[8] = {0, 0, 0, 0, -1, -1, -1, -1};
        const int32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        if (mtSetXYLocations(scheme, 0, 3, x, y) != 1 || mtSetZLocations(scheme, 0, 7, z) != 1 ||
            mtWriteTINNodeIDs(scheme, 0, 1, triangles) != 1)
            return -1;
    }
    std::vector<float> values(static_cast<size_t>(points));
    for (int p = 0; p < points; ++p)
        values[static_cast<size_t>(p)] = static_cast<float>(p);
    if (variable >= 0 &&
        mWriteVarArrayI(scheme, variable, 0, -1, 0, -1, 0, -1, 0, -1, values.data()) != 1)
        return -1;
    return mEndCurrentFrameW(scheme);
}

TEST_F(NameWidths, EveryNameTheLibraryDerivesFromANameIsANetCDFName) {
    struct Case {
        const char* what;
        bool tin;
        int nameLength; // of the data set's names: 256, or the default 64
        int works;      // the longest name that works
        int points;     // values a frame writes
        int (*define)(int scheme, const char* name);
        std::string refusal; // the message of a name one longer
    } cases[] = {
        {"a TIN's scalar on its triangles, which keeps max/min values", true, 256, 245, 8,
         [](int s, const char* name) {
             return mDefineScalarE(s, name, "", "K", "", 1, mtGetTINElementID(s));
         },
         "VarName longer than 245 characters, the longest that leaves room for its max/min "
         "names"},
        {"a variable of three values a point, on a dimension of its own", false, 256,
         TXNameLength - TXLengthDimAffixLength, 3,
         [](int s, const char* name) { return mDefineVariable(s, name, "", NC_FLOAT, 3, 1, 0); },
         "VarName longer than 252 characters, the longest that leaves room for its length "
         "dimension"},
        {"a float variable at the points, which keeps no max/min", false, 256, TXNameLength, Points,
         [](int s, const char* name) { return mDefineVariable(s, name, "", NC_FLOAT, 1, 1, 1); },
         ""},
        {"a scalar in a data set of names of 64 characters", false, 64, 64, Points,
         [](int s, const char* name) { return mDefineScalar(s, name, "", "K", "", 1); },
         "VarName longer than 64 characters, the data set's longest name"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const int length : {c.works, c.works + 1}) {
            const std::string file = path("names" + std::to_string(n++));
            int set = -1;
            ASSERT_EQ(mCreateDataFileCust(file.c_str(), nullptr, "Lab", 4, 4, 20, 10, 128,
                                          c.nameLength, 1, &set),
                      1)
                << error();
            const int scheme = makeScheme(c.tin, set);
            const std::string name(static_cast<size_t>(length), 'N');
            const int id = c.define(scheme, name.c_str());
            if (length == c.works) {
                EXPECT_GE(id, 0) << error();
            } else if (!c.refusal.empty()) {
                EXPECT_EQ(id, -1);
                EXPECT_EQ(error().rfind(" - " + c.refusal.substr(0, 77), 0), 0) << error();
                // The whole message, on the scheme's error stack, goes on with the name as far
                // as the message's room lets it.
                const TXScheme* object = TXSchemeHandles().slots[static_cast<size_t>(scheme)];
                ASSERT_NE(object, nullptr);
                EXPECT_EQ(latestMessage(object->err),
                          (c.refusal + ": " + name).substr(0, TXErrMessageBufferSize - 1));
            }
            // The frames of the scheme end, the variable's values in them where it was taken.
            ASSERT_EQ(mEndDefineMode(scheme), 1) << error();
            EXPECT_EQ(writeFrame(c.tin, scheme, id, c.points), 1) << length << ": " << error();
            EXPECT_EQ(writeFrame(c.tin, scheme, id, c.points), 1) << length << ": " << error();
            EXPECT_EQ(mCloseDataFile(set), 1) << error();
        }
    }
}

} // namespace name_widths
