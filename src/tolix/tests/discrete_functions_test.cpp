// The flat functions of discrete, particle and TIN schemes and of data masks,
// and the edge cases of the scheme functions: point and range writes that
// must agree, groups named with or without their prefix, tag fields, frames
// read past the end and the time chart's size.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data_file_fixture.h"
#include "tolix/handle_tables.h"
#include "tolix/scheme_kinds.h"
#include "tolix/time_base.h"
#include "tolix/tolixc.h"

namespace {

// Drives the library through functions that name files and schemes by integer handles and answer
// -1 when they refuse a call. The usual path creates a file and a scheme, defines variables,
// starts a frame, writes, ends the frame and closes the file; reopen then gives a new handle
// through which the stored values are compared. Definitions must come before the first frame,
// since starting it ends define mode. The fixture's destructor closes the data sets still in the
// shared handle table, so a test that stops early does not leave them to the next one.
struct FlatKinds : DataFileFixture {
    FlatKinds() {
        TXUseLibrarySchemeKinds();
        InitializeTolix();
    }
    ~FlatKinds() override {
        auto& sets = TXDataSetHandles();
        // A handle is the index of its slot, so an occupied slot can be closed by its number
        // alone.
        for (int id = 0; id < sets.Capacity(); ++id)
            if (sets.slots[static_cast<size_t>(id)] != nullptr)
                mCloseDataSet(id);
    }
    // Tests stream this after their checks. GoogleTest evaluates the streamed part only when a
    // check fails, so the text is then that of the failed call.
    static std::string error() { return mGetError(); }
    // The helpers return a value, so they use EXPECT: the ASSERT macros return nothing and do not
    // compile here. After a failure the test goes on with the handle as it was left, -7 if the
    // call did not set it.
    int createFile(const std::string& name) {
        int id = -7;
        EXPECT_EQ(mCreateDataFile(path(name).c_str(), "Test Lab", 1, &id), 1) << error();
        return id;
    }
    int reopen(const std::string& name, int* file) {
        EXPECT_EQ(mOpenDataFile(path(name).c_str(), 0, file), 1) << error();
        // Index 0 is the first scheme of the file, so the scheme to be read back must be created
        // first.
        int scheme = -1;
        EXPECT_EQ(mOpenSchemeI(*file, 0, &scheme), 1) << error();
        return scheme;
    }
};

TEST_F(FlatKinds, PointAndRangeWritesAgree) {
    const int file = createFile("points");
    int grid = -1;
    ASSERT_EQ(mCreateGrid2(file, "G", nullptr, "c", 3, 2, 2, "s", "m", &grid), 1) << error();
    ASSERT_GE(mDefineScalar(grid, "A", "a", "K", "c", 1), 0) << error();
    ASSERT_GE(mDefineScalar(grid, "B", "b", "K", "c", 1), 0) << error();
    ASSERT_GE(mDefineVariable(grid, "Six", "six per point", NC_INT, 6, 1, 1), 0) << error();
    // Starting the frame ends define mode.
    ASSERT_EQ(mStartFrameW(grid), 1) << error();
    // The definition comes too late and has to fail with a message, not add a variable to a
    // running frame.
    EXPECT_EQ(mDefineScalar(grid, "Late", "l", "K", "c", 1), -1);
    EXPECT_NE(error().find("Defines Finished"), std::string::npos) << error();
    ASSERT_EQ(mSetTimeStamp(grid, 10.0), 1) << error();
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) {
            // The value encodes its place: i = 2, j = 1 gives 12, so swapped indexes would show.
            const float value = static_cast<float>(10 * j + i);
            ASSERT_EQ(mWriteScalarPoint(grid, "A", i, j, 0, value), 1) << error();
            // The range holds just the one point that A gets by the point function, so A and B
            // must end up equal.
            ASSERT_EQ(mWriteScalarArray(grid, "B", i, i, j, j, 0, 0, &value), 1) << error();
        }
    const int32_t five[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(mWriteVarPoint(grid, "Six", 1, 1, 0, 5, five), 1) << error();
    ASSERT_EQ(mEndCurrentFrameW(grid), 1) << error();
    ASSERT_EQ(mCloseDataFile(file), 1);

    int reader = -1;
    const int scheme = reopen("points", &reader);
    // The z = 0 plane of a grid of three dimensions.
    std::vector<float> a(6), b(6);
    // The ranges are inclusive pairs for x, y and z. In the result x runs fastest: 0, 1, 2 for j =
    // 0, then 10, 11, 12 for j = 1.
    ASSERT_EQ(mGetScalar(scheme, "A", 0, 2, 0, 1, 0, 0, a.data()), 1) << error();
    ASSERT_EQ(mGetScalar(scheme, "B", 0, 2, 0, 1, 0, 0, b.data()), 1) << error();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, std::vector<float>({0, 1, 2, 10, 11, 12}));
    // Count 5 writes elements 0 to 4; the sixth keeps its fill.
    int32_t six[6] = {};
    ASSERT_EQ(mGetVar(scheme, "Six", 1, 1, 1, 1, 0, 0, 0, 5, six), 1) << error();
    EXPECT_EQ(std::vector<int32_t>(six, six + 5), std::vector<int32_t>(five, five + 5));
    // The sixth source value is 6, so a write that ignored the count of 5 would leave a 6 here.
    EXPECT_NE(six[5], 6);
}

// A point write of no elements, or of a negative count, names no element: it
// is refused and reads nothing of the values, in define mode (where writes
// wait for the end of the definitions) and in a frame alike.
TEST_F(FlatKinds, PointWritesOfNoElementsAreRefused) {
    const int file = createFile("counts");
    int grid = -1, disc = -1;
    ASSERT_EQ(mCreateGrid2(file, "G", nullptr, "c", 3, 2, 1, "s", "m", &grid), 1) << error();
    ASSERT_EQ(mCreateDisc(file, "D", nullptr, "c", 4, "s", "m", &disc), 1) << error();
    ASSERT_EQ(mConfigureLocations(disc, 1, 1, "meters"), 1) << error();
    const int six = mDefineVariable(grid, "Six", "six per point", NC_INT, 6, 1, 1);
    const int triple = mDefineVariable(disc, "Triple", "three per point", NC_INT, 3, 1, 1);
    ASSERT_GE(six, 0) << error();
    ASSERT_GE(triple, 0) << error();
    // One value: a write that read the whole element dimension would run
    // past it under the address sanitizer.
    const auto one = std::make_unique<int32_t[]>(1);
    // One signature serves all four functions: each entry gets both schemes and both variable
    // numbers and uses only its own. The lambdas capture nothing, so they convert to plain
    // function pointers.
    const struct {
        const char* name;
        int (*write)(int grid, int six, int disc, int triple, int count, const int32_t* values);
    } writes[] = {
        {"mWriteVarPoint",
         [](int g, int, int, int, int n, const int32_t* v) {
             return mWriteVarPoint(g, "Six", 0, 0, 0, n, v);
         }},
        {"mWriteVarPointI", [](int g, int id, int, int, int n,
                               const int32_t* v) { return mWriteVarPointI(g, id, 0, 0, 0, n, v); }},
        {"mdWriteVarPoint", [](int, int, int d, int, int n,
                               const int32_t* v) { return mdWriteVarPoint(d, "Triple", 0, n, v); }},
        {"mdWriteVarPointI", [](int, int, int d, int id, int n,
                                const int32_t* v) { return mdWriteVarPointI(d, id, 0, n, v); }},
    };
    // The round in define mode must come first, because starting the frames ends that mode for
    // good.
    for (const bool inFrame : {false, true}) {
        if (inFrame) {
            ASSERT_EQ(mStartFrameW(grid), 1) << error();
            // The frame of a discrete scheme is started with its number of points, here 4.
            ASSERT_EQ(mdStartFrameWCust(disc, 4), 1) << error();
        }
        // For INT_MIN even count - 1 overflows, so the refusal has to come before any such
        // arithmetic.
        for (const auto& w : writes)
            for (const int count : {0, -1, INT_MIN})
                EXPECT_EQ(w.write(grid, six, disc, triple, count, one.get()), -1)
                    << w.name << " count " << count << (inFrame ? " in a frame" : "");
    }
    // A count of one still writes.
    EXPECT_EQ(mWriteVarPointI(grid, six, 0, 0, 0, 1, one.get()), 1) << error();
    EXPECT_EQ(mdWriteVarPointI(disc, triple, 0, 1, one.get()), 1) << error();
}

// A negative start names no point.  A write there is refused before any
// value is read: a packed variable would otherwise pack as many values as
// the range from the start to the end of the dimension holds, from a caller
// who gave one.
TEST_F(FlatKinds, WritesAtNegativeIndexesAreRefused) {
    const int file = createFile("negative");
    int grid = -1;
    ASSERT_EQ(mCreateGrid2(file, "G", nullptr, "c", 3, 2, 1, "s", "m", &grid), 1) << error();
    const int plain = mDefineScalar(grid, "Plain", "p", "K", "c", 1);
    const int packed = mDefineScalar(grid, "Packed", "p", "K", "c", 1);
    ASSERT_GE(plain, 0) << error();
    ASSERT_GE(packed, 0) << error();
    // Values of this variable, from 0 to 100, are stored as shorts, so a write has to convert them
    // first; the plain variable takes the same cases without that step.
    ASSERT_EQ(mConfigureVarPacking(grid, packed, 0.0f, 100.0f, NC_SHORT), 1) << error();
    const auto one = std::make_unique<float[]>(1);
    one[0] = 1.0f;
    struct Case {
        const char* name;
        int32_t i, toI, j;
    };
    // Each case is a range of a single point, so one float is all the caller provides. INT_MIN is
    // the start for which subtracting from the index would overflow.
    const Case cases[] = {
        {"x -1", -1, -1, 0}, {"y -1", 0, 0, -1}, {"x INT_MIN", INT_MIN, INT_MIN, 0}};
    for (const bool inFrame : {false, true}) {
        if (inFrame) {
            ASSERT_EQ(mStartFrameW(grid), 1) << error();
        }
        for (const int var : {plain, packed}) {
            for (const Case& c : cases) {
                const std::string where = std::string(c.name) +
                                          (var == packed ? " packed" : " plain") +
                                          (inFrame ? " in a frame" : " in define mode");
                // The point and the range form name the same place and must give the same refusal.
                EXPECT_EQ(mWriteScalarPointI(grid, var, c.i, c.j, 0, 1.0f), -1) << where;
                EXPECT_EQ(mWriteScalarArrayI(grid, var, c.i, c.toI, c.j, c.j, 0, 0, one.get()), -1)
                    << where;
            }
        }
    }
    // The last point of the 3 by 2 grid still takes a value: the refusals have not spoiled the
    // frame or the packed variable.
    EXPECT_EQ(mWriteScalarPointI(grid, packed, 2, 1, 0, 1.0f), 1) << error();
    ASSERT_EQ(mEndCurrentFrameW(grid), 1) << error();
}

TEST_F(FlatKinds, FramesAndTimesAtTheirEdges) {
    const int file = createFile("edges");
    int grid = -1;
    ASSERT_EQ(mCreateGrid2(file, "G", nullptr, "c", 2, 1, 1, "s", "m", &grid), 1) << error();
    ASSERT_GE(mDefineScalar(grid, "A", "a", "K", "c", 1), 0) << error();
    EXPECT_EQ(mGetNumFrames(grid), 0);
    // One slot more than there will be frames. It must still hold -5 after the chart is read,
    // which shows that no more than three times were written.
    double times[4] = {-5.0, -5.0, -5.0, -5.0};
    // A chart of no frames is refused, though the count of 0 itself is a valid answer.
    EXPECT_EQ(mGetTimeChart(grid, times), -1);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(mStartFrameW(grid), 1) << error();
        // The minute is 5 + frame, so the stamps lie 60 seconds apart and frame 2 is 120 seconds
        // after frame 0.
        ASSERT_EQ(mSetTimeStampU(grid, 2001, 2, 3, 4, 5 + frame, 0.0, 0, 0), 1) << error();
        const float values[2] = {1.0f * frame, 2.0f * frame};
        ASSERT_EQ(mWriteScalarArray(grid, "A", 0, 1, 0, 0, 0, 0, values), 1) << error();
        ASSERT_EQ(mEndCurrentFrameW(grid), 1) << error();
    }
    // Only the stamp of frame 1 is replaced; the chart below shows its neighbours unchanged.
    ASSERT_EQ(mReSetTimeStamp(grid, 1, 12345.0), 1) << error();
    EXPECT_EQ(mGetTimeChartSize(grid), 3);
    ASSERT_EQ(mGetTimeChart(grid, times), 1);
    double first = 0.0;
    ConvertTimeU(2001, 2, 3, 4, 5, 0.0, 0, 0, &first);
    EXPECT_EQ(times[0], first);
    EXPECT_EQ(times[1], 12345.0);
    EXPECT_EQ(times[2], first + 120.0);
    EXPECT_EQ(times[3], -5.0);

    // Past the last frame: the last is read, and the error text says so.
    EXPECT_EQ(mSetReadFrame(grid, 7), 1);
    EXPECT_NE(error().find("Frame: 7 >= TotalFrames: 3"), std::string::npos) << error();
    double time = 0.0;
    EXPECT_EQ(mGetTimeStamp(grid, &time), 1);
    EXPECT_EQ(time, first + 120.0);
    // A negative frame is also answered with 1 and leads to frame 0: the next frame read after it
    // is frame 1, known by its stamp of 12345.
    EXPECT_EQ(mSetReadFrame(grid, -2), 1);
    EXPECT_NE(error().find("Read Frame Can Not Be < 0"), std::string::npos) << error();
    EXPECT_EQ(mReadNextFrame(grid), 1);
    EXPECT_EQ(mGetTimeStamp(grid, &time), 1);
    EXPECT_EQ(time, 12345.0);

    // The packing range report and its switches.
    EXPECT_EQ(mShouldReportRangeError(grid), 0);
    EXPECT_EQ(mRangeErrorReportingOn(grid), 1);
    EXPECT_EQ(mShouldReportRangeError(grid), 1);
    EXPECT_EQ(mRangeErrorReportingOff(grid), 1);
    EXPECT_EQ(mShouldReportRangeError(grid), 0);
    ASSERT_EQ(mCloseScheme(grid), 1);
    // The handle of a closed scheme names nothing any more, so both functions give -1, which
    // differs from the 0 of a switch that is off.
    EXPECT_EQ(mRangeErrorReportingOn(grid), -1);
    EXPECT_EQ(mShouldReportRangeError(grid), -1);
}

TEST_F(FlatKinds, HistoryIsRefusedWhenItDoesNotFit) {
    const int file = createFile("history");
    int grid = -1;
    ASSERT_EQ(mCreateGrid2(file, "G", nullptr, "c", 2, 1, 1, "s", "m", &grid), 1) << error();
    int length = 0;
    EXPECT_EQ(mGetHistory(grid, &length, nullptr), -1);
    EXPECT_NE(error().find("has no history"), std::string::npos) << error();
    ASSERT_EQ(mCloseDataFile(file), 1);
    // A history added by another program.
    const std::string history = "made by a converter; checked by hand";
    int ncid = -1;
    ASSERT_EQ(nc_open(path("history.1.1").c_str(), NC_WRITE, &ncid), NC_NOERR);
    ASSERT_EQ(nc_redef(ncid), NC_NOERR);
    // The text is stored without its NUL, so the length reported below is exactly history.size().
    ASSERT_EQ(nc_put_att_text(ncid, NC_GLOBAL, "history", history.size(), history.data()),
              NC_NOERR);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
    int reader = -1;
    grid = reopen("history", &reader);
    // With a null buffer the call only reports the length, which lets a caller size the buffer
    // first.
    ASSERT_EQ(mGetHistory(grid, &length, nullptr), 1) << error();
    ASSERT_EQ(length, static_cast<int>(history.size()));
    std::vector<char> text(static_cast<size_t>(length), '#');
    // On the way in, room is the size of the buffer. As many bytes as characters are one too few,
    // since the copy also needs its terminating NUL.
    int room = length;
    EXPECT_EQ(mGetHistory(grid, &room, text.data()), -1);
    EXPECT_EQ(error(), "History of " + std::to_string(length) + " characters does not fit " +
                           std::to_string(length) + " bytes.");
    // The refused call must not leave a partial text: the buffer still holds its filling.
    EXPECT_EQ(text, std::vector<char>(static_cast<size_t>(length), '#'));
    text.resize(static_cast<size_t>(length) + 1);
    room = length + 1;
    EXPECT_EQ(mGetHistory(grid, &room, text.data()), 1) << error();
    EXPECT_EQ(std::string(text.data()), history);
}

TEST_F(FlatKinds, DiscretePointsGroupsAndValues) {
    const int file = createFile("disc");
    int disc = -1;
    ASSERT_EQ(mCreateDisc(file, "Stations", nullptr, "Surface", 4, "s", "m", &disc), 1) << error();
    ASSERT_EQ(mConfigureLocations(disc, 1, 1, "meters"), 1) << error();
    ASSERT_GE(mDefineScalar(disc, "T", "t", "K", "c", 1), 0) << error();
    const int triple = mDefineVariable(disc, "Triple", "three per point", NC_INT, 3, 1, 1);
    ASSERT_GE(triple, 0) << error();
    // The group has two entries of two members each.
    ASSERT_GE(mdDefineGroup(disc, "Temp", 2, 2, "pairs"), 0) << error();
    EXPECT_EQ(mdGetNumGroups(disc), 1);
    ASSERT_EQ(mdStartFrameWCust(disc, 4), 1) << error();
    float x[4] = {1, 2, 3, 4}, y[4] = {5, 6, 7, 8}, z[4] = {0, 0, 0, 0};
    ASSERT_EQ(mdSetXYZLocations(disc, 0, 3, x, y, z), 1) << error();
    const float t[4] = {10, 20, 30, 40};
    ASSERT_EQ(mdWriteScalarArray(disc, "T", 0, 3, t), 1) << error();
    const int32_t three[3] = {7, 8, 9};
    // All three elements of point 2 are written at once.
    ASSERT_EQ(mdWriteVarPoint(disc, "Triple", 2, 3, three), 1) << error();
    const int32_t cell = 5;
    // A single cell: element 2 of point 1. The remaining cells of the variable are not written and
    // not compared.
    ASSERT_EQ(mdWriteVarCellI(disc, triple, 1, 2, &cell), 1) << error();
    // The group's variable is "Group-Temp", named either way.
    const int32_t pair[2] = {11, 12};
    ASSERT_EQ(mdWriteGroup(disc, "Temp", 0, 0, 0, 1, pair), 1) << error();
    const int32_t other[2] = {21, 22};
    // Entry 1 is written under the full variable name, entry 0 above under the bare group name.
    // Both must land in the same group.
    ASSERT_EQ(mdWriteGroupEntry(disc, "Group-Temp", 1, 0, 1, other), 1) << error();
    ASSERT_EQ(mEndCurrentFrameW(disc), 1) << error();
    ASSERT_EQ(mCloseDataFile(file), 1);

    int reader = -1;
    const int scheme = reopen("disc", &reader);
    ASSERT_EQ(mSetReadFrame(scheme, 0), 1) << error();
    EXPECT_EQ(mdGetNumPoints(scheme), 4);
    EXPECT_EQ(mdGetNumPointsF(scheme, 0), 4);
    int32_t most = 0, fewest = 0;
    // The file has a single frame, so the largest and the smallest number of points are both 4.
    EXPECT_EQ(mdGetNumPointsMaxMin(scheme, &most, &fewest), 1);
    EXPECT_EQ(most, 4);
    float values[4] = {};
    ASSERT_EQ(mdGetScalar(scheme, "T", 0, 3, values), 1) << error();
    EXPECT_EQ(std::vector<float>(values, values + 4), std::vector<float>(t, t + 4));
    float location[3] = {};
    ASSERT_EQ(mGetPointLocation3(scheme, 2, location), 1) << error();
    EXPECT_EQ(std::vector<float>(location, location + 3), std::vector<float>({3, 7, 0}));
    int32_t stored[12] = {};
    ASSERT_EQ(mdGetVar(scheme, "Triple", 0, 3, 0, 2, stored), 1) << error();
    // The result holds three elements per point. Point 2 starts at 2 * 3 = 6, and the single cell
    // of point 1 is at 1 * 3 + 2 = 5.
    EXPECT_EQ(std::vector<int32_t>(stored + 6, stored + 9), std::vector<int32_t>({7, 8, 9}));
    EXPECT_EQ(stored[5], 5);
    int entries = 0, depth = 0;
    int32_t fill = 0;
    EXPECT_GE(mdGroupInq(scheme, "Temp", &entries, &depth, &fill), 0) << error();
    EXPECT_EQ(entries, 2);
    char groupName[257] = "";
    // Asked by index, the group gives its name without the prefix.
    EXPECT_GE(mdGroupInqI(scheme, 0, groupName, &entries, &depth, &fill), 0) << error();
    EXPECT_STREQ(groupName, "Temp");
    int32_t members[2] = {};
    ASSERT_EQ(mdGetGroupEntry(scheme, "Temp", 1, 0, 1, members), 1) << error();
    EXPECT_EQ(std::vector<int32_t>(members, members + 2), std::vector<int32_t>({21, 22}));
    // The buffer still holds entry 1, so the expected 11 and 12 can only come from this read.
    ASSERT_EQ(mdGetGroupEntry(scheme, "Temp", 0, 0, 1, members), 1) << error();
    EXPECT_EQ(std::vector<int32_t>(members, members + 2), std::vector<int32_t>({11, 12}));
    // As a plain variable, the group is found under its prefixed name.
    EXPECT_GE(mGetVarID(scheme, "Group-Temp"), 0);
}

TEST_F(FlatKinds, TagFieldsBecomeTerminatedTexts) {
    struct Case {
        const char* name;
        std::string fields;
        int count;
        int width;
        std::string expected;
    };
    // Each field is treated on its own: the text ends at its first NUL or, without one, before its
    // trailing blanks, and the rest of the field becomes NUL. The last byte is always NUL, so
    // zzzzz of width 5 keeps four letters and width 1 keeps none. Expected texts with NULs inside
    // need an explicit length, or they would end at the first one.
    const std::vector<Case> cases = {
        {"blank-padded", "ab   cde  ", 2, 5, std::string("ab\0\0\0cde\0\0", 10)},
        {"NUL inside keeps the blanks before it", std::string("a \0x ", 5) + "zzzzz", 2, 5,
         std::string("a \0\0\0zzzz\0", 10)},
        {"all blank", "     ", 1, 5, std::string(5, '\0')},
        {"count 0 changes nothing", "ab   ", 0, 5, "ab   "},
        {"negative count changes nothing", "ab   ", -3, 5, "ab   "},
        {"width 1", "xy", 2, 1, std::string(2, '\0')},
    };
    for (const Case& c : cases) {
        // The function works in place, so it gets a copy and the table stays as it is.
        std::string fields = c.fields;
        EXPECT_EQ(mFormatTagString(fields.data(), c.count, c.width), 1) << c.name;
        EXPECT_EQ(fields, c.expected) << c.name;
    }
    // A null pointer is accepted and answered with 1, like the counts that change nothing.
    EXPECT_EQ(mFormatTagString(nullptr, 2, 5), 1);
}

TEST_F(FlatKinds, LinesAndTagsOfADiscreteScheme) {
    const int file = createFile("lines");
    int disc = -1;
    ASSERT_EQ(mCreateDisc(file, "Net", nullptr, "c", 4, "s", "m", &disc), 1) << error();
    ASSERT_GE(mConfigureLines(disc, 2, 0), 0) << error();
    // Two tags with texts of up to 8 characters.
    ASSERT_GE(mConfigureTags(disc, "Station names", 2, 0, 0, 8), 0) << error();
    EXPECT_EQ(mDoLinesExist(disc), 1);
    EXPECT_EQ(mDoTagsExist(disc), 1);
    EXPECT_GE(mGetTagVarID(disc), 0);
    ASSERT_EQ(mdStartFrameWCust(disc, 4), 1) << error();
    const int32_t lines[4] = {0, 1, 2, 3};
    ASSERT_EQ(mWriteLineNodeIDs(disc, 0, 1, lines), 1) << error();
    // Tag 0 sits at node 3 and tag 1 at node 0. The order is not ascending, so sorted storage
    // would show when they are read back.
    const int32_t tagged[2] = {3, 0};
    ASSERT_EQ(mWriteTagNodeIDs(disc, 0, 1, tagged), 1) << error();
    ASSERT_EQ(mEndCurrentFrameW(disc), 1) << error();
    ASSERT_EQ(mCloseDataFile(file), 1);
    int reader = -1;
    const int scheme = reopen("lines", &reader);
    ASSERT_EQ(mSetReadFrame(scheme, 0), 1) << error();
    EXPECT_EQ(mGetNumLines(scheme, 0), 2);
    EXPECT_EQ(mGetNumTags(scheme, 0), 2);
    // The tag texts' dimension holds the NUL too.
    EXPECT_EQ(mGetMaxTagLength(scheme), 9);
    int32_t back[4] = {};
    ASSERT_EQ(mGetLineNodeIDs(scheme, 0, 1, back), 1) << error();
    EXPECT_EQ(std::vector<int32_t>(back, back + 4), std::vector<int32_t>(lines, lines + 4));
    // Two tags fill only the first two places; the others still hold line nodes and are not
    // compared.
    ASSERT_EQ(mGetTagNodeIDs(scheme, 0, 1, back), 1) << error();
    EXPECT_EQ(std::vector<int32_t>(back, back + 2), std::vector<int32_t>({3, 0}));
}

TEST_F(FlatKinds, MasksOfAScheme) {
    const int file = createFile("masks");
    int grid = -1;
    ASSERT_EQ(mCreateGrid2(file, "G", nullptr, "c", 3, 1, 1, "s", "m", &grid), 1) << error();
    const int var = mDefineScalar(grid, "A", "a", "K", "c", 1);
    ASSERT_GE(var, 0) << error();
    // Before masking is configured the scheme reports none; the same scheme reports mask data
    // right after.
    EXPECT_EQ(mExistsMaskforScheme(grid), 0);
    ASSERT_EQ(mConfigureMasking(grid), 1) << error();
    EXPECT_EQ(mExistsMaskData(grid), 1);
    short land = -1, visual = -1;
    // The library chooses the number of the condition and returns it in land. Masks must use that
    // number, not one made up by the caller.
    ASSERT_GE(mDefineMaskCondition(grid, "Land", "Over land", "masked", "no sea", 1, &land), 0)
        << error();
    ASSERT_GE(mDefineVisualMask(grid, &visual), 0) << error();
    ASSERT_GE(mConfigureVarMask(grid, var, 1), 0) << error();
    // Two conditions are defined here, so the count of 3 includes one that the test did not
    // define.
    EXPECT_EQ(mGetNumMaskConditions(grid), 3);
    ASSERT_EQ(mStartFrameW(grid), 1) << error();
    // One mask value per point: only the middle one of the three carries the land condition.
    const short mask[3] = {0, land, 0};
    ASSERT_EQ(mWriteVarMask(grid, var, 0, 2, mask), 1) << error();
    const float values[3] = {1, 2, 3};
    ASSERT_EQ(mWriteScalarArrayI(grid, var, 0, 2, 0, 0, 0, 0, values), 1) << error();
    ASSERT_EQ(mEndCurrentFrameW(grid), 1) << error();
    ASSERT_EQ(mCloseDataFile(file), 1);
    int reader = -1;
    const int scheme = reopen("masks", &reader);
    ASSERT_EQ(mSetReadFrame(scheme, 0), 1) << error();
    short back[3] = {-1, -1, -1};
    // The variable is looked up by name again, because the number kept in var came from the scheme
    // that was closed.
    ASSERT_EQ(mGetVarMask(scheme, mGetVarID(scheme, "A"), 0, 2, back), 1) << error();
    EXPECT_EQ(std::vector<short>(back, back + 3), std::vector<short>(mask, mask + 3));
    char name[257] = "", longName[257] = "", message[257] = "", comment[257] = "";
    short bad = -1, stored = -1;
    ASSERT_GE(mMaskConditionInq(scheme, land, name, longName, message, comment, &bad, &stored), 0)
        << error();
    EXPECT_STREQ(name, "Land");
    EXPECT_STREQ(longName, "Over land");
    // No condition has the number 9, so the inquiry is refused.
    EXPECT_EQ(mMaskConditionInq(scheme, 9, name, longName, message, comment, &bad, &stored), -1);
}

TEST_F(FlatKinds, ParticlesWithSources) {
    const int file = createFile("parts");
    int part = -1, bare = -1;
    // Puffs is created before Bare, so it is the scheme that reopen finds at index 0.
    ASSERT_EQ(mCreatePart(file, "Puffs", nullptr, "Air", 3, "s", "m", &part), 1) << error();
    ASSERT_EQ(mCreatePart(file, "Bare", nullptr, "Air", 3, "s", "m", &bare), 1) << error();
    ASSERT_EQ(mConfigureLocations(part, 1, 1, "meters"), 1) << error();
    ASSERT_EQ(mConfigureLocations(bare, 1, 1, "meters"), 1) << error();
    ASSERT_EQ(mConfigureParticles(part, 1, 1), 1) << error();
    // The last argument is 0 here: this scheme keeps particle numbers but no sources, which the
    // refused write below depends on.
    ASSERT_EQ(mConfigureParticles(bare, 1, 0), 1) << error();
    short source = -1;
    ASSERT_GE(
        mDefineSource(part, "Stack", "Chimney", "tall", 0, 1.0f, 2.0f, 3.0f, "fixed", &source), 0)
        << error();
    EXPECT_EQ(mGetNumSources(part), 1);
    int ids = -1, sources = -1;
    EXPECT_EQ(mGetParticleConfig(part, &ids, &sources), 1);
    // Both flags start at -1, and their sum is 2 when each has been set to 1.
    EXPECT_EQ(ids + sources, 2);
    ASSERT_EQ(mdStartFrameWCust(part, 3), 1) << error();
    const short from[3] = {source, source, source};
    ASSERT_EQ(mWriteSources(part, 0, 2, from), 1) << error();
    const int32_t particleIds[3] = {100, 101, 102};
    ASSERT_EQ(mWriteParticleIDs(part, 0, 2, particleIds), 1) << error();
    ASSERT_EQ(mEndCurrentFrameW(part), 1) << error();
    ASSERT_EQ(mdStartFrameWCust(bare, 3), 1) << error();
    // The same values were accepted by the other scheme, so the refusal comes from the missing
    // sources, not from the data.
    EXPECT_EQ(mWriteSources(bare, 0, 2, from), -1);
    EXPECT_NE(error().find("No Sources in Scheme"), std::string::npos) << error();
    ASSERT_EQ(mCloseDataFile(file), 1);

    int reader = -1;
    const int scheme = reopen("parts", &reader);
    ASSERT_EQ(mSetReadFrame(scheme, 0), 1) << error();
    int32_t back[3] = {};
    ASSERT_EQ(mGetPartID(scheme, 0, 2, back), 1) << error();
    EXPECT_EQ(std::vector<int32_t>(back, back + 3), std::vector<int32_t>({100, 101, 102}));
    char name[257] = "", comment[257] = "", locationComment[257] = "";
    int moving = -1;
    // Success is answered with 0 here, not with 1 as in most calls around it.
    EXPECT_EQ(mSourceInqI(scheme, 0, name, comment, &moving, locationComment), 0) << error();
    EXPECT_STREQ(name, "Stack");
    float x = 0, y = 0, z = 0;
    // Looked up by name, the source gives the place it got in its definition: 1, 2, 3.
    ASSERT_EQ(mGetSourceLoc(scheme, "Stack", &x, &y, &z), 1) << error();
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({1, 2, 3}));
}

TEST_F(FlatKinds, MeshLayersAndTriangles) {
    const int file = createFile("mesh");
    int tin = -1;
    ASSERT_EQ(mCreateTIN(file, "Sea", nullptr, "Water", "s", "m", &tin), 1) << error();
    // The mesh has four nodes and two triangles in each of its two layers.
    ASSERT_GE(mtConfigureTIN(tin, 0, 4, 2, 2), 0) << error();
    ASSERT_EQ(mConfigureLocations(tin, 1, 1, "meters"), 1) << error();
    ASSERT_GE(mDefineScalar(tin, "S", "salt", "psu", "c", 1), 0) << error();
    ASSERT_EQ(mStartFrameW(tin), 1) << error();
    float x[4] = {0, 1, 1, 0}, y[4] = {0, 0, 1, 1};
    // The layers share their x and y, so four pairs are enough: the corners of a unit square.
    ASSERT_EQ(mtSetXYLocations(tin, 0, 3, x, y), 1) << error();
    float z[8] = {0, 0, 0, 0, -1, -1, -1, -1};
    // Heights are given for each node of each layer, 4 * 2 = 8 values, layer after layer: the
    // first four at 0, the next four at -1.
    ASSERT_EQ(mtSetZLocations(tin, 0, 7, z), 1) << error();
    // The two triangles split the square along the diagonal from node 0 to node 2. They are given
    // for one layer only.
    const int32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(mtWriteTINNodeIDs(tin, 0, 1, triangles), 1) << error();
    int32_t nodes[2] = {0, 1};
    // No lines were configured for this mesh, so their nodes are refused.
    EXPECT_EQ(mtLineNodeIDs(tin, 0, 0, nodes), -1);
    ASSERT_EQ(mEndCurrentFrameW(tin), 1) << error();
    ASSERT_EQ(mCloseDataFile(file), 1);
    int reader = -1;
    const int scheme = reopen("mesh", &reader);
    ASSERT_EQ(mSetReadFrame(scheme, 0), 1) << error();
    EXPECT_EQ(mtGetNumLayers(scheme, 0), 2);
    EXPECT_EQ(mtGetNumNodesPerLayer(scheme, 0), 4);
    EXPECT_EQ(mtGetNumTrianglesPerLayer(scheme, 0), 2);
    // The total counts both layers: 2 triangles * 2 layers = 4, although only two triangles were
    // written.
    EXPECT_EQ(mtGetTotalNumTriangles(scheme, 0), 4);
    EXPECT_GE(mtGetTINElementID(scheme), 0);
    int32_t back[6] = {};
    ASSERT_EQ(mtGetTINNodeIDs(scheme, 0, 1, back), 1) << error();
    EXPECT_EQ(std::vector<int32_t>(back, back + 6), std::vector<int32_t>(triangles, triangles + 6));
    float location[3] = {};
    // Points are numbered through the layers: 6 = 1 * 4 + 2 is node 2 of the second layer, with x
    // and y of 1 and the height -1.
    ASSERT_EQ(mGetPointLocation3(scheme, 6, location), 1) << error();
    EXPECT_EQ(std::vector<float>(location, location + 3), std::vector<float>({1, 1, -1}));
}

} // namespace
