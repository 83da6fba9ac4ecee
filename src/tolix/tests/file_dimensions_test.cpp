/*
 * Checks the table that records, for each frame of a gridded scheme, how long each dimension is
 * and which netCDF id it has. The tests build a four-dimension table with frame 0 in place, add or
 * change frames directly or from small netCDF files, then compare lengths, maxima and the answer
 * to whether a dimension varies. Failures show up in three ways: a return of -1, a message on the
 * attached error stack, or a container exception, and the tests pin down which call uses which. A
 * dimension's index in the table and its id in a file are separate numbers, and several tests make
 * them differ on purpose.
 */
#include "tolix/file_dimensions.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>

#include "ssclib/ss_error.h"
#include "testing/test_support.h"
#include "tolix/error_stack.h"

#include "error_text.h"

namespace {

using quor_test::ScratchDir;

using tolix_test::latestMessage;

// Frame dimension, X, Y and Z counts, as a gridded scheme defines them.
struct GridTable {
    // Declared before the table, which reports into it, so it is destroyed after the table.
    TXErr err;
    TXFileDimensions_c table;
    GridTable() {
        table.SetErr(&err);
        // Arguments are the name, the time-varying flag, the length in frame 0 and the netCDF id;
        // the index returned is handed back as the role of the dimension.
        table.SetFrameDimID(table.Add("FrameNumber", 1, 1, 0));
        table.SetXDimID(table.Add("NumberofXPoints", 0, 10, 1));
        table.SetYDimID(table.Add("NumberofYPoints", 0, 20, 2));
        table.SetZDimID(table.Add("NumberofZPoints", 0, 5, 3));
    }
};

// The ids in the file follow the order of the list, starting at 0, and a length of 0 makes the
// dimension unlimited. An ASSERT that fails here ends only this helper, not the test that called
// it.
void writeFileWithDimensions(const std::string& path,
                             std::initializer_list<std::pair<const char*, size_t>> dims) {
    int ncid;
    ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER, &ncid), NC_NOERR);
    for (const auto& [name, length] : dims) {
        int id;
        ASSERT_EQ(nc_def_dim(ncid, name, length, &id), NC_NOERR);
    }
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

TEST(FileDimensions, AddBuildsFrameZero) {
    GridTable g;
    EXPECT_EQ(g.table.NumDims(), 4);
    EXPECT_EQ(g.table.GetNumFrames(), 1);
    EXPECT_EQ(g.table.GetLength(2, 0), 20);
    EXPECT_EQ(g.table.GetMaxDimLength(3), 5);
    EXPECT_EQ(g.table.GetFileDimID(3, 0), 3);
    EXPECT_EQ(g.table.GetFrameDimFileID(), 0);
    EXPECT_EQ(g.table.GetDimID("NumberofYPoints"), 2);
    // Names are matched with their case.
    EXPECT_EQ(g.table.GetDimID("numberofypoints"), -1);
    EXPECT_STREQ(g.table.Name(1), "NumberofXPoints");
    EXPECT_EQ(g.table.GetNodeID(), g.table.GetXDimID());
}

TEST(FileDimensions, OneFrameHasNoTimeVaryingDimension) {
    GridTable g;
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(g.table.CalculateTimeVarFlag(d), 0);
    g.table.SetTimeVarFlag(1, 0);
    // With a single frame there is nothing to compare, so the call returns -1 and leaves the flags
    // alone.
    EXPECT_EQ(g.table.SetTimeVarFlags(), -1);
    EXPECT_EQ(g.table.IsTimeVar(0), 1); // stored flag kept
}

TEST(FileDimensions, SetFrameAddsCopiesOfEarlierFrames) {
    GridTable g;
    // Frame 2 does not exist yet: frames 1 and 2 are added as copies, then dimension 0 gets length
    // 3 in frame 2.
    EXPECT_EQ(g.table.SetFrame(2, 0, 3), 1);
    EXPECT_EQ(g.table.GetNumFrames(), 3);
    EXPECT_EQ(g.table.GetLength(1, 1), 10);
    EXPECT_EQ(g.table.GetLength(1, 2), 10);
    EXPECT_EQ(g.table.GetLength(0, 2), 3);
    EXPECT_EQ(g.table.GetMaxDimLength(0), 3);
}

TEST(FileDimensions, FixedDimensionMayNotChangeLength) {
    GridTable g;
    // A dimension of -1 changes no length; the call only adds frames up to 3.
    g.table.SetFrame(3, -1, -1);
    EXPECT_EQ(g.table.SetFrame(3, 2, 20), 1); // the same length is fine
    EXPECT_EQ(g.table.SetFrame(3, 2, 21), -1);
    EXPECT_EQ(latestMessage(g.err), "Dimension(2): NumberofYPoints may not change length.");
    int code = 0;
    g.err.GetErr(nullptr, nullptr, &code, nullptr, -1);
    EXPECT_EQ(code, 44);
    // The refused length of 21 left the old one in place.
    EXPECT_EQ(g.table.GetLength(2, 3), 20);

    // A dimension flagged as varying takes the new length and becomes the max.
    g.table.SetTimeVarFlag(1, 1);
    EXPECT_EQ(g.table.SetFrame(3, 1, 40), 1);
    EXPECT_EQ(g.table.IsTimeVar(1), 1);
    EXPECT_EQ(g.table.GetMaxDimLength(1), 40);
    // X is 40 in frame 3 and 10 in the frames before it, so frame 3 has a changing dimension and
    // frame 2 has none.
    EXPECT_EQ(g.table.ChangingDims(3), 1);
    EXPECT_EQ(g.table.ChangingDims(2), 0);
    EXPECT_EQ(g.table.SetTimeVarFlags(), 1);
    EXPECT_EQ(g.table.IsTimeVar(2), 0);
    EXPECT_EQ(g.table.IsTimeVar(7), -1);
}

TEST(FileDimensions, SetFrameWithPointCounts) {
    GridTable g;
    EXPECT_EQ(g.table.SetFrame(1, 12, 0, 6), 1);
    EXPECT_EQ(g.table.GetLength(1, 1), 12);
    EXPECT_EQ(g.table.GetLength(2, 1), 20); // 0 keeps the count
    EXPECT_EQ(g.table.GetLength(3, 1), 6);
    EXPECT_EQ(g.table.DoesDimLengthVary(1), 1);
    EXPECT_EQ(g.table.DoesDimLengthVary(9), 0);
}

// Whether a dimension varies is kept as frames are added and changed: a
// dimension that stayed fixed for many frames and then changes, changes back,
// or changes in frame 0 is answered as a walk over all frames would.
TEST(FileDimensions, VaryingIsNoticedWhenAndWhereverALengthChanges) {
    // Being constexpr, it can be read by the lambdas without a capture, which they need to convert
    // to the plain function pointer in Case.
    constexpr int frames = 5000;
    struct Case {
        const char* name;
        void (*change)(TXFileDimensions_c&);
        int varies;
    } cases[] = {
        {"untouched", [](TXFileDimensions_c&) {}, 0},
        {"last frame", [](TXFileDimensions_c& t) { t.ChangeLength(1, frames - 1, 11); }, 1},
        {"middle frame", [](TXFileDimensions_c& t) { t.ChangeLength(1, frames / 2, 9); }, 1},
        {"changed and changed back",
         [](TXFileDimensions_c& t) {
             t.ChangeLength(1, 7, 12);
             t.ChangeLength(1, 7, 10);
         },
         0},
        {"two changed, one back",
         [](TXFileDimensions_c& t) {
             // Frames 7 and 9 both differ from the rest; putting frame 7 back still leaves frame 9
             // at 12, so one reversal must not clear the answer.
             t.ChangeLength(1, 7, 12);
             t.ChangeLength(1, 9, 12);
             t.ChangeLength(1, 7, 10);
         },
         1},
        {"frame 0 only", [](TXFileDimensions_c& t) { t.ChangeLength(1, 0, 3); }, 1},
        {"frame 0 and back",
         [](TXFileDimensions_c& t) {
             t.ChangeLength(1, 0, 3);
             t.ChangeLength(1, 0, 10);
         },
         0},
        {"all frames alike",
         [](TXFileDimensions_c& t) {
             // Once frame 0 is 4, the other 4999 frames differ from it until the loop reaches
             // them; only the last step makes all alike again.
             for (int f = 0; f < frames; ++f)
                 t.ChangeLength(1, f, 4);
         },
         0},
        {"added frame copies a changed one",
         [](TXFileDimensions_c& t) {
             for (int f = 1; f < frames; ++f)
                 t.ChangeLength(1, f, 4);
             t.ChangeLength(1, 0, 4);
             t.ChangeLength(1, frames - 1, 6);
             // The new frame 5000 copies length 6 from frame 4999. Setting 4999 back to 4 then
             // leaves 5000 as the one frame that differs.
             t.AddFrame();
             t.ChangeLength(1, frames - 1, 4);
         },
         1},
    };
    for (const Case& c : cases) {
        GridTable g;
        // MayVary lets the length change without claiming that it does: the answer stays 0 while
        // all lengths are equal.
        g.table.SetTimeVarFlag(1, TXFileDimensions_c::MayVary);
        ASSERT_EQ(g.table.SetFrame(frames - 1, -1, -1), 1);
        EXPECT_EQ(g.table.IsTimeVar(1), 0) << c.name; // asked while still fixed
        c.change(g.table);
        EXPECT_EQ(g.table.IsTimeVar(1), c.varies) << c.name;
        // The kept answer must agree with the calculated one.
        EXPECT_EQ(g.table.CalculateTimeVarFlag(1), c.varies) << c.name;
        EXPECT_EQ(g.table.IsTimeVar(2), 0) << c.name;
    }
}

// A dimension without a stored flag that was answered fixed is asked again
// once it changes length many frames later.
TEST(FileDimensions, FixedAnswerIsNotKeptPastALaterChange) {
    GridTable g;
    g.table.SetTimeVarFlag(1, 0);
    for (int f = 1; f < 3000; ++f) {
        ASSERT_EQ(g.table.SetFrame(f, -1, -1), 1);
        ASSERT_EQ(g.table.IsTimeVar(1), 0);
    }
    // Frame 2999 is the last one, and X had been answered fixed after each frame added before this
    // change from 10 to 30.
    g.table.ChangeLength(1, 2999, 30);
    EXPECT_EQ(g.table.IsTimeVar(1), 1);
    EXPECT_EQ(g.table.ChangingDims(2999), 1);
}

TEST(FileDimensions, InvalidFrameIsRecorded) {
    GridTable g;
    g.table.SetFrame(2, -1, -1);
    EXPECT_EQ(g.table.GetLength(1, 5), -1);
    EXPECT_EQ(latestMessage(g.err), "Frame: 5 is invalid.");
    EXPECT_EQ(g.table.GetLength(1, -1), -1);
}

TEST(FileDimensions, ReadingFramesFromFiles) {
    ScratchDir dir;
    // Stops the netCDF library from printing errors or ending the program when a lookup fails.
    ncopts = 0;
    const std::string base = dir.file("base.nc"), next = dir.file("next.nc"),
                      partial = dir.file("partial.nc");
    writeFileWithDimensions(base, {{"FrameNumber", 0},
                                   {"NumberofXPoints", 8},
                                   {"NumberofYPoints", 20},
                                   {"NumberofZPoints", 5}});
    // X comes first here, so its id is 0 in this file although its index in the table is 1.
    writeFileWithDimensions(next, {{"NumberofXPoints", 30}, {"FrameNumber", 0}});
    writeFileWithDimensions(partial, {{"NumberofXPoints", 8}});

    GridTable g;
    int ncid;
    ASSERT_EQ(nc_open(base.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    EXPECT_EQ(g.table.ReadInDimensionsForFrame(0, ncid), 1);
    nc_close(ncid);
    EXPECT_EQ(g.table.GetLength(1, 0), 8);
    EXPECT_EQ(g.table.GetMaxDimLength(1), 10); // the maximum never drops

    ASSERT_EQ(nc_open(next.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    EXPECT_EQ(g.table.ReadInDimensionsForFrame(1, ncid), 1);
    nc_close(ncid);
    EXPECT_EQ(g.table.GetLength(1, 1), 30);
    EXPECT_EQ(g.table.GetFileDimID(1, 1), 0);
    EXPECT_EQ(g.table.GetMaxDimLength(1), 30);
    // Missing from the second file: frame 0's length, no id, same maximum.
    EXPECT_EQ(g.table.GetLength(2, 1), 20);
    EXPECT_EQ(g.table.GetFileDimID(2, 1), -1);
    EXPECT_EQ(g.table.GetMaxDimLength(2), 20);

    EXPECT_EQ(g.table.ReadInDimensionsForFrame(2, -1), 1); // no file: copies
    EXPECT_EQ(g.table.GetLength(1, 2), 30);
    // Frames 0 to 2 exist, so only frame 3 could be added next.
    EXPECT_EQ(g.table.ReadInDimensionsForFrame(5, -1), -1); // frames come in order
    EXPECT_EQ(g.table.ReadInDimensionsForFrame(-1, -1), -1);

    GridTable fresh;
    ASSERT_EQ(nc_open(partial.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    // Frame 0 has no earlier frame to take a missing length from, so a file without Y and Z is a
    // failure here, unlike for frame 1 above.
    EXPECT_EQ(fresh.table.ReadInDimensionsForFrame(0, ncid), -1);
    EXPECT_EQ(fresh.table.GetMaxMinFileDimID(ncid, 1), 0);
    EXPECT_EQ(fresh.table.GetMaxMinFileDimID(ncid, 2), -1);
    EXPECT_EQ(fresh.table.GetMaxMinFileDimID(ncid, 0), -1); // never looked up
    EXPECT_EQ(fresh.table.GetMaxMinFileDimID(ncid, 9), -1);
    nc_close(ncid);
    EXPECT_EQ(fresh.table.SetMaxMinFileDimID(3, 4), 1);
    // An id that was set is returned without a file to look in.
    EXPECT_EQ(fresh.table.GetMaxMinFileDimID(-1, 3), 4);
    EXPECT_EQ(fresh.table.SetMaxMinFileDimID(4, 4), -1);
    // The table's calls must leave the library's error option as they found it.
    EXPECT_EQ(ncopts, 0);
    ncopts = NC_VERBOSE;
}

TEST(FileDimensions, NetcdfIdsMapBackToIndexes) {
    TXFileDimensions_c table;
    // Ids 0, 2 and 1 are given to indexes 0, 1 and 2, so a lookup that returned the id itself
    // would fail.
    table.Add("FrameNumber", 1, 1, 0);
    table.Add("NumberofPoints", 0, 9, 2);
    table.Add("NumberofLines", 0, 4, 1);
    EXPECT_EQ(table.GetDimIDfromnetCDFDimID(0), 0);
    EXPECT_EQ(table.GetDimIDfromnetCDFDimID(2), 1);
    EXPECT_EQ(table.GetDimIDfromnetCDFDimID(1), 2);
    EXPECT_EQ(table.GetDimIDfromnetCDFDimID(5), -1);
}

TEST(FileDimensions, IndexOutsideTheTableIsAContainerError) {
    GridTable g;
    EXPECT_THROW(g.table.GetMaxDimLength(4), ssInfAry_BadEntry);
    EXPECT_THROW(g.table.Name(-1), ssInfAry_BadEntry);
    // A frame that does not exist throws here, whereas GetLength records an error and returns -1.
    EXPECT_THROW(g.table.GetFileDimID(0, 3), ssInfAry_BadEntry);
}

} // namespace
