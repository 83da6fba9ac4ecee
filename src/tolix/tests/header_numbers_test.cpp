// The numbers of a data file's header that place a scheme's data, edited as a
// user edits them (ncdump, sed, ncgen -k classic) or cut short, as the C entry
// points meet them: a number that cannot place the data refuses the scheme, and
// every refusal names the scheme, the file and the attribute.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flat_functions_fixture.h"
#include "tolix/grid.h"
#include "tolix/record_layout.h"
#include "tolix/tolixc.h"

namespace {

struct HeaderNumbers : FlatFunctionsFixture {
    static constexpr int NX = 3, NY = 2, NZ = 1, Points = NX * NY * NZ, Frames = 3;
    std::string header;

    // A grid "Winds" of one scalar over three stamped frames, its data file closed again; the
    // header is copied aside so that each case starts from it.
    HeaderNumbers() {
        const int file = createFile("field");
        int grid = -1;
        EXPECT_EQ(
            mCreateGrid2(file, "Winds", nullptr, "Atmosphere", NX, NY, NZ, "src", "mdl", &grid), 1)
            << error();
        EXPECT_EQ(mConfigureLocations(grid, 0, 1, "meters"), 1) << error();
        EXPECT_GE(mDefineScalar(grid, "T", "Temperature", "K", "air", 1), 0) << error();
        EXPECT_EQ(mEndDefineMode(grid), 1) << error();
        std::vector<float> x(Points), y(Points), z(Points, 0.0f), t(Points);
        for (int p = 0; p < Points; ++p) {
            x[p] = static_cast<float>(p % NX);
            y[p] = static_cast<float>(p / NX);
        }
        EXPECT_EQ(
            mSetXYZLocations(grid, 0, NX - 1, 0, NY - 1, 0, NZ - 1, x.data(), y.data(), z.data()),
            1)
            << error();
        for (int frame = 0; frame < Frames; ++frame) {
            EXPECT_EQ(mStartFrameW(grid), 1) << error();
            EXPECT_EQ(mSetTimeStamp(grid, 1000.0 + 60.0 * frame), 1) << error();
            for (int p = 0; p < Points; ++p)
                t[p] = static_cast<float>(10 * frame + p);
            EXPECT_EQ(mWriteScalarArray(grid, "T", 0, NX - 1, 0, NY - 1, 0, NZ - 1, t.data()), 1)
                << error();
            EXPECT_EQ(mEndCurrentFrameW(grid), 1) << error();
        }
        EXPECT_EQ(mCloseScheme(grid), 1);
        EXPECT_EQ(mCloseDataFile(file), 1);
        header = path("field.TLX");
        std::filesystem::copy_file(header, path("kept.TLX"));
    }

    void restore() const {
        std::filesystem::copy_file(path("kept.TLX"), header,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // Rewrites a file through its text form with a sed expression, which must change it.
    void edit(const std::string& file, const std::string& expression) const {
        const std::string text = path("edit.cdl");
        const auto done = quor_test::runCommand(
            "ncdump '" + file + "' > '" + text + "' && cp '" + text + "' '" + text +
            ".was' && sed -i '" + expression + "' '" + text + "' && ! cmp -s '" + text + "' '" +
            text + ".was' && ncgen -k classic -o '" + file + "' '" + text + "' 2>&1");
        ASSERT_EQ(done.status, 0) << expression << "\n" << done.output;
    }

    // Opens the data file and its scheme through the library's objects, whose error stacks
    // hold each message whole; 1, or -1 with the refusal.
    int openScheme(std::string* refusal) {
        set = std::make_unique<TXDataSet>(header.c_str(), 2);
        if (set->err.Is_Err() > 0) {
            *refusal = latestMessage(set->err);
            return -1;
        }
        grid = std::make_unique<TXGrid>();
        if (set->OpenScheme(0, grid.get(), 0) != 1) {
            *refusal = latestMessage(grid->err);
            return -1;
        }
        return 1;
    }
    std::unique_ptr<TXDataSet> set;
    std::unique_ptr<TXGrid> grid;
};

TEST_F(HeaderNumbers, ANumberThatCannotPlaceTheDataRefusesTheScheme) {
    const std::string coordinate =
        "not a coordinate (a finite number below 1.84467441e+19 in size)";
    // The grid's locations span 2 along X (x from 0 to 2) and 1 along Y, and none along Z: a
    // base is refused once the floats about it step further than its own axis's span, and a
    // base of the flat axis once they step further than the widest span.
    const std::string tooFar =
        "too far out for the pictures to tell the scheme's locations apart (coordinates there "
        "lie ";
    struct Case {
        const char* expression;
        std::string refusal; // after "Scheme 'Winds' of <header>: "; empty: the scheme opens
        double x = 250000.0; // the XBase of a scheme that opens
    };
    const Case cases[] = {
        {"s/Scheme-0:XBase = 0\\. ;/Scheme-0:XBase = 250000 ;/", ""},
        {"s/Scheme-0:XBase = 0\\. ;/Scheme-0:XBase = NaN ;/",
         "Scheme-0:XBase is NaN, " + coordinate},
        {"s/Scheme-0:YBase = 0\\. ;/Scheme-0:YBase = Infinity ;/",
         "Scheme-0:YBase is Infinity, " + coordinate},
        {"s/Scheme-0:ZBase = 0\\. ;/Scheme-0:ZBase = -Infinity ;/",
         "Scheme-0:ZBase is -Infinity, " + coordinate},
        {"s/Scheme-0:XBase = 0\\. ;/Scheme-0:XBase = -1e37 ;/",
         "Scheme-0:XBase is -1e+37, " + coordinate},
        // The float fill value itself, as a double, marks a missing coordinate.
        {"s/Scheme-0:YBase = 0\\. ;/Scheme-0:YBase = 9.969209968386869e+36 ;/",
         "Scheme-0:YBase is 9.96920997e+36, " + coordinate},
        // Finite, but past what the pictures can hold.
        {"s/Scheme-0:XBase = 0\\. ;/Scheme-0:XBase = 1e25 ;/",
         "Scheme-0:XBase is 1e+25, " + coordinate},
        {"s/Scheme-0:ZBase = 0\\. ;/Scheme-0:ZBase = -1.8446744073709552e19 ;/",
         "Scheme-0:ZBase is -1.84467441e+19, " + coordinate},
        {"s/Scheme-0:YBase = 0\\. ;/Scheme-0:YBase = 1e15 ;/",
         "Scheme-0:YBase is 1e+15, " + tooFar + "67108864 apart; the locations span 1 along Y)"},
        // Floats step by 2 below 2^25 and by 4 from there on.
        {"s/Scheme-0:XBase = 0\\. ;/Scheme-0:XBase = 33554428 ;/", "", 33554428.0},
        {"s/Scheme-0:XBase = 0\\. ;/Scheme-0:XBase = 33554432 ;/",
         "Scheme-0:XBase is 33554432, " + tooFar + "4 apart; the locations span 2 along X)"},
        // Y's own span is 1: floats step by 1 below 2^24, by 2 from there on, which X's span
        // would still take.
        {"s/Scheme-0:YBase = 0\\. ;/Scheme-0:YBase = 16777214 ;/", "", 0.0},
        {"s/Scheme-0:YBase = 0\\. ;/Scheme-0:YBase = 16777216 ;/",
         "Scheme-0:YBase is 16777216, " + tooFar + "2 apart; the locations span 1 along Y)"},
        // A flat axis takes the widest span of the others: the scene is scaled alike on all axes.
        {"s/Scheme-0:ZBase = 0\\. ;/Scheme-0:ZBase = 16777216 ;/", "", 0.0},
        {"s/Scheme-0:ZBase = 0\\. ;/Scheme-0:ZBase = 33554432 ;/",
         "Scheme-0:ZBase is 33554432, " + tooFar +
             "4 apart; the locations span nothing along Z and 2 along X)"},
        {"s/Scheme-0:TotalFrames = 3 ;/Scheme-0:TotalFrames = -1 ;/",
         "Scheme-0:TotalFrames is -1, not a count of frames (0 or more)"},
        {"s/Scheme-0:TotalFrames = 3 ;/Scheme-0:TotalFrames = 2147483647 ;/",
         "Scheme-0:TotalFrames is 2147483647, more than the 3 frames its tables hold"},
        {"s/Scheme-0:TotalFiles = 1s ;/Scheme-0:TotalFiles = -2s ;/",
         "Scheme-0:TotalFiles is -2, not a count of data files (0 or more)"},
        {"s/Scheme-0:NumberofDimensions = [0-9]s ;/Scheme-0:NumberofDimensions = 4s ;/",
         "Scheme-0:NumberofDimensions is 4, not a number of axes (0 to 3)"},
        {"s/Scheme-0--TimeStamp = 1000, 1060,/Scheme-0--TimeStamp = 1000, NaN,/",
         "Scheme-0--TimeStamp gives frame 1 the time NaN, not a time (a finite number)"},
        // The data file's number and the count as stored, the files counted from 0 alike.
        {"s/Scheme-0--FileNo = 0, 0, 0/Scheme-0--FileNo = 0, 0, 1/",
         "Scheme-0--FileNo gives frame 2 the data file 1, but Scheme-0:TotalFiles is 1: the "
         "scheme has only its first data file, numbered 0"},
        {"s/Scheme-0--FileNo = 0, 0, 0/Scheme-0--FileNo = 0, 0, 1/;"
         "s/Scheme-0:TotalFiles = 1s ;/Scheme-0:TotalFiles = 0s ;/",
         "Scheme-0--FileNo gives frame 2 the data file 1, but Scheme-0:TotalFiles is 0: the "
         "scheme has only its first data file, numbered 0"},
        {"s/Scheme-0--InternalFrameNo = 0, 1,/Scheme-0--InternalFrameNo = -4, 1,/",
         "Scheme-0--InternalFrameNo gives frame 0 the record -4 of its data file, not a record "
         "(0 or more)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        restore();
        edit(header, c.expression);
        std::string refusal;
        const int opened = openScheme(&refusal);
        // The C entry points meet it as their error.
        int file = -1, scheme = -1;
        ASSERT_EQ(mOpenDataFile(header.c_str(), 0, &file), 1) << error();
        const int flat = mOpenSchemeI(file, 0, &scheme);
        mCloseDataFile(file);
        if (c.refusal.empty()) {
            EXPECT_EQ(opened, 1) << refusal;
            EXPECT_EQ(flat, 1) << error();
            double x = 0.0, y = 0.0, z = 0.0;
            EXPECT_EQ(grid->GetXYZBase(&x, &y, &z), 1);
            EXPECT_EQ(x, c.x);
        } else {
            EXPECT_EQ(opened, -1);
            EXPECT_EQ(refusal, "Scheme 'Winds' of " + header + ": " + c.refusal);
            EXPECT_EQ(flat, -1);
            EXPECT_NE(error().find("Scheme 'Winds' of "), std::string::npos) << error();
        }
        grid.reset();
        set.reset();
    }
}

TEST_F(HeaderNumbers, AHeaderCutShortIsRefusedWithItsName) {
    // Where the header's tables of paths and schemes end, and its length whole.
    const int fd = ::open(header.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::optional<int64_t> tablesEnd = TXReadFixedDataEnd(fd);
    ::close(fd);
    ASSERT_TRUE(tablesEnd);
    const auto whole = static_cast<int64_t>(std::filesystem::file_size(header));
    ASSERT_LT(*tablesEnd, whole);
    struct Case {
        int64_t length;
        std::string refusal;
    };
    const Case cases[] = {
        {*tablesEnd - 1,
         header + " is cut short: its tables of paths and schemes lie past its end"},
        {whole - 1, header + " is cut short: the frame tables of scheme 'Winds' lie past its end "
                             "(Scheme-0--NumYPoints)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        restore();
        std::filesystem::resize_file(header, static_cast<uintmax_t>(c.length));
        std::string refusal;
        EXPECT_EQ(openScheme(&refusal), -1);
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        grid.reset();
        set.reset();
    }
}

TEST_F(HeaderNumbers, LocationExtremesThatAreNoCoordinatesLeaveTheSchemeWithoutItsMaxMinFile) {
    const std::string maxmin = path("field.1.MXM");
    std::filesystem::copy_file(maxmin, path("kept.MXM"));
    struct Case {
        const char* extreme;
        const char* value;
        const char* shown; // empty: the extremes are read
    };
    const Case cases[] = {
        {"Global-Y-Loc-min", "NaNf", "NaN"},
        {"Global-Z-Loc-max", "-Infinityf", "-Infinity"},
        {"Global-X-Loc-max", "1e25f", "1e+25"},
        {"Global-X-Loc-min", "-1e38f", "-1e+38"},
        {"Global-Y-Loc-max", "1e19f", ""},
        // The fill value marks extremes not set yet.
        {"Global-Z-Loc-min", "9.96921e+36f", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::filesystem::copy_file(path("kept.MXM"), maxmin,
                                   std::filesystem::copy_options::overwrite_existing);
        edit(maxmin,
             std::string("s/^\\(\\t\\t:") + c.extreme + " = \\)[^;]*;/\\1" + c.value + " ;/");
        std::string refusal;
        ASSERT_EQ(openScheme(&refusal), 1) << refusal;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (c.shown[0] != '\0') {
            EXPECT_EQ(std::string(grid->GetMaxMinRefusal()),
                      std::string("field.1.MXM: ") + c.extreme + " is " + c.shown +
                          ", not a coordinate (a finite number below 1.84467441e+19 in size)");
            EXPECT_EQ(grid->GetMinXYZLocations(&x, &y, &z), -1);
        } else {
            EXPECT_STREQ(grid->GetMaxMinRefusal(), "");
            EXPECT_EQ(grid->GetMinXYZLocations(&x, &y, &z), 1) << latestMessage(grid->err);
        }
        grid.reset();
        set.reset();
    }
}

TEST_F(HeaderNumbers, AReadPastADataFilesRecordCountNamesTheFileTheVariableAndTheCount) {
    // The data file's record count, the second word of its header, zeroed.
    const std::string data = path("field.1.1");
    {
        const int fd = ::open(data.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const char zero[4] = {};
        ASSERT_EQ(::pwrite(fd, zero, 4, 4), 4);
        ::close(fd);
    }
    std::string refusal;
    ASSERT_EQ(openScheme(&refusal), 1) << refusal;
    std::vector<float> t(Points);
    testing::internal::CaptureStdout();
    const int read = grid->ReadFrame(1, 2) == 1
                         ? grid->GetVar("T", 0, NX - 1, 0, NY - 1, 0, NZ - 1, 0, 0, t.data())
                         : -1;
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(read, -1);
    EXPECT_EQ(latestMessage(grid->err), "Coordinates out of range in field.1.1: its record count "
                                        "is 0, where record 1 is read");
    EXPECT_EQ(printed, "");
}

} // namespace
