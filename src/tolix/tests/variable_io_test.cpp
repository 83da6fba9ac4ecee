// Variables reading and writing hyperslabs of a scheme's file: the eight
// bounds, bounds checks, buffered writes through the index mappers.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tolix/index_mappers.h"
#include "variable_test_scheme.h"

namespace {} // namespace

TEST(VariableIO, HyperslabsWithTheEightBounds) {
    quor_test::ScratchDir dir;
    const std::string path = dir.file("grid.nc");
    VariableTestScheme scheme(path, 4, 3); // 4 columns (X), 3 rows (Y)
    // Dimension ids are listed slowest first: 0 is the frame, 2 is Y and 1 is X. Bounds are passed
    // the other way round, with the X pair before the Y pair.
    auto* t = scheme.Define<TXScalar_c>("t", NC_FLOAT, {0, 2, 1});
    auto* depth = scheme.Define<TXFloatVar_c>("depth", NC_FLOAT, {2, 1});
    scheme.EndDefine();
    EXPECT_EQ(t->IsTimeVar(), 1);
    // The answer is 8, not 1, so callers should test it for nonzero.
    EXPECT_EQ(t->IsScalar(), 8);
    EXPECT_EQ(depth->IsTimeVar(), 0);

    // Point n of frame f holds 100 * f + n, so a value read back tells both its frame and its
    // position.
    std::vector<float> frame(12);
    for (int f = 0; f < 2; ++f) {
        scheme.StartFrame(f);
        std::iota(frame.begin(), frame.end(), 100.0f * f);
        // Negative upper indexes stand for the last index.
        ASSERT_EQ(t->WriteData(f, scheme.ncid, 0, -1, 0, -5, 0, 0, 0, 0, frame.data()), 1);
        // Just the lowest bit is tested, as the state carries more than one flag; a buffered write
        // gives 3.
        EXPECT_EQ(t->GetWriteState() & 1, 1);
    }
    std::vector<float> depths(12, 7.5f);
    ASSERT_EQ(depth->WriteData(0, scheme.ncid, 0, -1, 0, -1, 0, 0, 0, 0, depths.data()), 1);

    // Columns 1-2 of rows 1-2 of frame 1: netCDF order, X fastest.
    float slab[4] = {};
    // The upper Y index -1 becomes 2. Row 1 starts at 100 + 1 * 4, so its columns 1 and 2 hold 105
    // and 106; row 2 adds another 4.
    ASSERT_EQ(t->GetValues(1, scheme.ncid, 1, 2, 1, -1, 0, 0, 0, 0, slab), 1);
    EXPECT_EQ(slab[0], 105.0f);
    EXPECT_EQ(slab[1], 106.0f);
    EXPECT_EQ(slab[2], 109.0f);
    EXPECT_EQ(slab[3], 110.0f);

    // The current read frame.
    ASSERT_EQ(scheme.ReadFrame(0, 2), 1);
    float row[4] = {};
    // This overload takes no frame or file id: the leading 0, -1 is the X range, and frame and
    // file come from the ReadFrame before it. Row 2 of frame 0 holds 8 to 11.
    ASSERT_EQ(t->GetValues(0, -1, 2, 2, 0, 0, 0, 0, row), 1);
    EXPECT_EQ(row[3], 11.0f);
    // With two more arguments, the same leading 0, -1 means frame 0 and file id -1, which is
    // refused.
    EXPECT_EQ(t->GetValues(0, -1, 0, 0, 0, 0, 0, 0, 0, 0, row), -1);
    EXPECT_EQ(scheme.LastError(), "fileid < 0");

    // Outside the grid: netCDF refuses, the bounds check names the dimension.
    EXPECT_EQ(t->GetValues(1, scheme.ncid, 2, 4, 0, 0, 0, 0, 0, 0, row), -1);
    EXPECT_EQ(scheme.LastError(), "From: 2 To:4 Out of Range for Dim:NumberXPoints (4)");
    // Closed before another process opens the file, so the data is complete on disk.
    scheme.Close();

    // Reads the file through a separate netCDF binding, so an error that writing and reading here
    // have in common can't cancel itself out. The values are one whole frame of t and the last
    // corner of depth.
    const auto result =
        quor_test::runCommand(quor_test::python() +
                              " -c \"import sys,netCDF4; d=netCDF4.Dataset(sys.argv[1]); "
                              "print(d['t'][1].ravel().tolist(), float(d['depth'][2,3]))\" " +
                              path);
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "[100.0, 101.0, 102.0, 103.0, 104.0, 105.0, 106.0, 107.0, 108.0, "
                             "109.0, 110.0, 111.0] 7.5\n");
}

TEST(VariableIO, CheckBounds) {
    quor_test::ScratchDir dir;
    VariableTestScheme scheme(dir.file("grid.nc"), 4, 3);
    auto* t = scheme.Define<TXScalar_c>("t", NC_FLOAT, {0, 2, 1});
    char message[TXErrMessageBufferSize] = {};
    // The pairs are in the order of t's dimensions, Y before X. The end in the message is start +
    // count - 1: a count of 0 from 0 gives -1, and 4 from 1 gives 4, one past the last column.
    struct Case {
        long startY, countY, startX, countX;
        int result;
        const char* message;
    } cases[] = {
        {0, 3, 0, 4, 1, ""},
        {0, 3, 0, 0, -1, "From: 0 To:-1 Out of Range for Dim:NumberXPoints (4)"},
        {0, 3, 1, 4, -1, "From: 1 To:4 Out of Range for Dim:NumberXPoints (4)"},
        {-1, 1, 0, 1, -1, "From: -1 To:-1 Out of Range for Dim:NumberYPoints (3)"},
        // The message names the last failing dimension.
        {2, 2, 4, 1, -1, "From: 4 To:4 Out of Range for Dim:NumberXPoints (4)"},
    };
    for (const Case& c : cases) {
        // Emptied for each case so that the text of an earlier failure can't appear in a case that
        // passes.
        message[0] = '\0';
        const long start[3] = {0, c.startY, c.startX};
        const long count[3] = {1, c.countY, c.countX};
        EXPECT_EQ(t->CheckBounds(0, start, count, message), c.result);
        EXPECT_STREQ(message, c.message);
    }
    auto* broken = scheme.Define<TXFloatVar_c>("broken", NC_FLOAT, {0, 1});
    const int badDims[2] = {0, 9};
    const int roles[2] = {0, 1};
    // Define needs ids that exist, so the unknown id 9 is put in afterwards. It must be reported
    // by name and id, before any length is looked up for it.
    broken->SetDimensions(2, badDims, roles);
    const long start[2] = {0, 0};
    const long count[2] = {1, 1};
    EXPECT_EQ(broken->CheckBounds(0, start, count, message), -1);
    EXPECT_STREQ(message, "DimensionID: 9 is invalid for var: broken.");
}

// A negative upper index takes the frame's length for a time-varying
// variable and frame 0's for a static one.
TEST(VariableIO, UpperIndexFollowsTheFrameOfTheLength) {
    quor_test::ScratchDir dir;
    VariableTestScheme scheme(dir.file("grid.nc"), 4, 3);
    auto* perFrame = scheme.Define<TXFloatVar_c>("perFrame", NC_FLOAT, {0, 1});
    auto* fixed = scheme.Define<TXFloatVar_c>("fixed", NC_FLOAT, {1});
    scheme.StartFrame(0);
    scheme.StartFrame(1);
    // From here on frame 1 is 6 columns wide and frame 0 still 4, so a length taken from the wrong
    // frame shows up in the counts.
    scheme.SetFrameLength(1, scheme.GetXDimID(), 6);
    long start[2] = {};
    long count[2] = {};
    ASSERT_EQ(perFrame->ConfigureWrite(1, 0, -1, 0, 0, 0, 0, 0, 0, start, count), 1);
    EXPECT_EQ(start[0], 1); // the frame's record in its file
    EXPECT_EQ(count[1], 6);
    ASSERT_EQ(perFrame->ConfigureWrite(0, 0, -1, 0, 0, 0, 0, 0, 0, start, count), 1);
    EXPECT_EQ(count[1], 4);
    // Frame 1 is asked for, yet the count is 4: a static variable has no frame of its own. Without
    // a frame dimension, X is also its entry 0 rather than 1.
    ASSERT_EQ(fixed->ConfigureWrite(1, 0, -1, 0, 0, 0, 0, 0, 0, start, count), 1);
    EXPECT_EQ(count[0], 4);
    EXPECT_EQ(perFrame->GetSizeofVarFramePoints(1), 6);
    EXPECT_EQ(perFrame->GetMaxSizeofVarPoints(), 6);
    EXPECT_EQ(perFrame->DoDimensionsVary(), 1);
    // The array form replaces the caller's negative upper index.
    int32_t from[5] = {0, 1, 0, 0, 0};
    // The array is changed in place: -1 becomes 5, the last column of frame 1, and columns 1 to 5
    // make a count of 5. A caller who reuses it for another frame passes 5, no longer "last".
    int32_t to[5] = {0, -1, 0, 0, 0};
    ASSERT_EQ(perFrame->ConfigureWrite(1, from, to, start, count), 1);
    EXPECT_EQ(to[1], 5);
    EXPECT_EQ(count[1], 5);
}

// One call of Stuff and its outcome. Entries of from, to and lengths run from the slowest
// dimension to the fastest, and those beyond dims are unused.
struct StuffCase {
    const char* what;
    int dims;
    int32_t from[4];
    // Exclusive, unlike the inclusive upper bounds of WriteData and GetValues: 7 to 9 covers
    // positions 7 and 8.
    int32_t to[4];
    int32_t lengths[4];
    int32_t bufferSize;
    int result;
    std::vector<int> positions; // where values 1, 2, 3 ... land
};

// Index mappers place the n-th value of a hyperslab at its storage position.
TEST(VariableIO, IndexMappersIntoTheWriteBuffer) {
    quor_test::ScratchDir dir;
    VariableTestScheme scheme(dir.file("grid.nc"), 5, 6);
    // In the 2-D slab, row 1 of width 6 starts at 6, so columns 2 and 3 land at 8 and 9, and row 2
    // at 14 and 15. In the 3-D case (1 * 2 + 0) * 3 + 1 = 7. Past the end, positions 8 and 9 are
    // still filled before the call returns -1.
    const StuffCase cases[] = {
        {"2-D slab", 2, {1, 2}, {3, 4}, {5, 6}, 30, 1, {8, 9, 14, 15}},
        {"1-D from 7", 1, {7}, {9}, {10}, 10, 1, {7, 8}},
        {"whole 2 x 3", 2, {0, 0}, {2, 3}, {2, 3}, 6, 1, {0, 1, 2, 3, 4, 5}},
        {"3-D", 3, {1, 0, 1}, {2, 2, 3}, {2, 2, 3}, 12, 1, {7, 8, 10, 11}},
        {"4-D", 4, {0, 1, 0, 1}, {1, 2, 1, 3}, {1, 2, 2, 3}, 12, 1, {7, 8}},
        {"past the end", 1, {8}, {11}, {10}, 10, -1, {8, 9}},
        {"single value", 0, {5}, {9}, {3}, 1, 1, {0}},
    };
    for (const StuffCase& c : cases) {
        SCOPED_TRACE(c.what);
        TXFloatVar_c variable;
        variable.SetScheme(&scheme);
        ASSERT_EQ(variable.AllocateSpace(c.bufferSize), 1); // cleared to the fill
        // The mapper keeps working on the variable it is given. Declared after it, it is destroyed
        // first.
        std::unique_ptr<TXIndex_c> mapper;
        switch (c.dims) {
        case 0:
            mapper = std::make_unique<TXIndex0_c>(&variable);
            break;
        case 1:
            mapper = std::make_unique<TXIndex1_c>(&variable);
            break;
        case 2:
            mapper = std::make_unique<TXIndex2_c>(&variable);
            break;
        case 3:
            mapper = std::make_unique<TXIndex3_c>(&variable);
            break;
        default:
            mapper = std::make_unique<TXIndex4_c>(&variable);
            break;
        }
        std::vector<float> values(20);
        std::iota(values.begin(), values.end(), 1.0f);
        EXPECT_EQ(mapper->Stuff(c.from, c.to, c.lengths, values.data()), c.result);
        const float* buffer = static_cast<const float*>(variable.GetBufferAddress());
        ASSERT_NE(buffer, nullptr);
        // Starting from the fill, the comparison covers the whole buffer and also catches a value
        // placed where none belongs.
        std::vector<float> expected(static_cast<size_t>(c.bufferSize), floatFill);
        for (size_t n = 0; n < c.positions.size(); ++n)
            expected[static_cast<size_t>(c.positions[n])] = static_cast<float>(n + 1);
        EXPECT_EQ(std::vector<float>(buffer, buffer + c.bufferSize), expected);
    }
}

// Buffered writes fill the one-frame buffer piece by piece; the buffer is
// then written out at once.
TEST(VariableIO, BufferedWritesThroughTheMapper) {
    quor_test::ScratchDir dir;
    VariableTestScheme scheme(dir.file("grid.nc"), 4, 3);
    auto* t = scheme.Define<TXScalar_c>("t", NC_FLOAT, {0, 2, 1});
    auto* single = scheme.Define<TXLongVar_c>("count", NC_INT, {0});
    scheme.EndDefine();
    scheme.StartFrame(0);
    // The buffer holds one frame without the frame dimension, 3 x 4 = 12 values, and starts out as
    // fill. While it is set, WriteData stores into it instead of the file.
    ASSERT_EQ(t->SetWriteBuffer(0), 1);
    EXPECT_EQ(t->GetBufferSize(), 12);
    const float row[4] = {1, 2, 3, 4};
    ASSERT_EQ(t->WriteData(0, scheme.ncid, 0, -1, 1, 1, 0, 0, 0, 0, row), 1);
    EXPECT_EQ(t->GetWriteState(), 3);
    const float corner = 9.0f;
    // Column 3 of row 2 is position 2 * 4 + 3 = 11, the last of the buffer.
    ASSERT_EQ(t->WriteData(0, scheme.ncid, 3, 3, 2, 2, 0, 0, 0, 0, &corner), 1);
    // Out of the frame: refused before anything is buffered.
    EXPECT_EQ(t->WriteData(0, scheme.ncid, 3, 4, 2, 2, 0, 0, 0, 0, row), -1);
    EXPECT_EQ(scheme.LastError(), "From: 3 To:4 Out of Range for Dim:NumberXPoints (4)");

    const long start[3] = {0, 0, 0};
    const long count[3] = {1, 3, 4};
    // Writes the buffer to the file directly, with start and count in the order frame, Y, X. This
    // has to happen before SetWriteBuffer is called again, which clears the values.
    ASSERT_EQ(
        t->NetCDFWriteVar(scheme.ncid, t->GetnetCDFVarID(), 0, start, count, t->GetBufferAddress()),
        1);
    // Reuse: a second buffer of the same size is cleared to the fill.
    void* first = t->GetBufferAddress();
    ASSERT_EQ(t->SetWriteBuffer(0), 1);
    EXPECT_EQ(t->GetBufferAddress(), first);
    EXPECT_EQ(static_cast<float*>(first)[4], floatFill);
    // Gives up the buffer, so the pointer kept in first must not be used any more.
    ASSERT_EQ(t->EndWriteBuffer(), 1);
    EXPECT_EQ(t->GetBufferAddress(), nullptr);
    EXPECT_EQ(t->IsBuffered(), 0);

    float back[12] = {};
    // Comes from the file, after the buffer was cleared and given up. It must still show what was
    // written out: row 1, the corner, and fill at the points no write reached.
    ASSERT_EQ(t->GetValues(0, scheme.ncid, 0, -1, 0, -1, 0, 0, 0, 0, back), 1);
    const float expected[12] = {floatFill, floatFill, floatFill, floatFill, 1,         2,
                                3,         4,         floatFill, floatFill, floatFill, 9};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(back[i], expected[i]) << i;

    // A variable over the frame dimension alone holds one value per frame.
    EXPECT_EQ(single->GetElementID(), 0);
    EXPECT_EQ(single->GetSizeofVarFramePoints(0), 1);
    // With no dimension besides the frame, the buffer is a single value, and zeros serve for all
    // eight bounds.
    ASSERT_EQ(single->SetWriteBuffer(0), 1);
    const int32_t value = 42;
    ASSERT_EQ(single->WriteData(0, scheme.ncid, 0, 0, 0, 0, 0, 0, 0, 0, &value), 1);
    EXPECT_EQ(*static_cast<int32_t*>(single->GetBufferAddress()), 42);
}

TEST(VariableIO, FiveNonTimeDimensionsCannotBeBuffered) {
    quor_test::ScratchDir dir;
    VariableTestScheme scheme(dir.file("grid.nc"), 2, 2);
    auto* wide = scheme.Define<TXFloatVar_c>("wide", NC_FLOAT, {1, 1, 1, 1, 1});
    // The index mappers go up to four dimensions, and these five don't include the frame. The size
    // is still computed: 2 to the power of 5 is 32 values of 4 bytes.
    EXPECT_EQ(wide->AllocateSpace(10), -1);
    EXPECT_EQ(wide->GetSizeofVarFrameBytes(0), 32 * 4);
}
