// The descriptive texts of a scheme (source, model, description, time base)
// on the header entry and in the base file, the coordinate system read back
// at open, and the frame that belongs to a time.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "frame_fixture.h"
#include "tolix/file_lock.h"

namespace {

// Each test builds a grid through the fixture, changes it through the library and compares the
// answers with literal values. Where stored attributes are checked, dataSet is reset first and
// netCDF then opens the header or base file directly, apart from the library's own reader. Path
// names needed later have to be asked of the grid before that reset. The two tests of time lookups
// stay on the open grid and judge both the frame found and the result code.
struct DescriptiveAttributes : FrameFixture {
    // The text of an attribute of the scheme's header entry or of the base
    // file's globals, read with netCDF itself.
    static std::string Text(const std::string& file, const char* variable, const char* name) {
        int ncid = -1;
        if (nc_open(file.c_str(), NC_NOWRITE, &ncid) != NC_NOERR)
            return "<no file>";
        int varid = NC_GLOBAL;
        // Without a variable name, varid stays NC_GLOBAL, which is -1. A variable that is not
        // found therefore needs another mark, -2, or its attribute would be looked up among the
        // globals.
        if (variable != nullptr && nc_inq_varid(ncid, variable, &varid) != NC_NOERR)
            varid = -2;
        size_t length = 0;
        // The marker survives when the variable or the attribute is absent, so a failed comparison
        // tells this from an empty text and from a file that did not open.
        std::string text = "<missing>";
        if (varid != -2 && nc_inq_attlen(ncid, varid, name, &length) == NC_NOERR) {
            // netCDF copies exactly length bytes and adds no terminator, so the string must have
            // its full size before the read.
            text.assign(length, '\0');
            nc_get_att_text(ncid, varid, name, text.data());
            // A stored length may count a terminating NUL. Cutting at the first NUL makes texts
            // compare equal whether or not it was stored.
            text.resize(std::strlen(text.c_str()));
        }
        nc_close(ncid);
        return text;
    }
};

TEST_F(DescriptiveAttributes, TextsReachHeaderAndBaseFileAfterFramesWereWritten) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    // Frame 0 exists before any text is set, so the setters below work on a scheme that already
    // holds data.
    WriteFrame(grid, 0);
    const std::string base = BaseFile(grid);
    // With 300 characters the text is over the limit of 256. The setter still answers 1 and keeps
    // the first 256.
    const std::string longText(300, 's');
    ASSERT_EQ(grid->SetSource(longText.c_str()), 1) << latestMessage(grid->err);
    EXPECT_EQ(std::string(grid->GetSource()), longText.substr(0, 256));
    ASSERT_EQ(grid->SetModel("Shallow water 2.1"), 1) << latestMessage(grid->err);
    EXPECT_STREQ(grid->GetModel(), "Shallow water 2.1");
    ASSERT_EQ(grid->Describe("First run", 0), 1) << latestMessage(grid->err);
    // With 1 as second argument the text is joined to the present description by one blank.
    ASSERT_EQ(grid->Describe("with tides", 1), 1) << latestMessage(grid->err);
    EXPECT_STREQ(grid->GetDescription(), "First run with tides");
    ASSERT_EQ(grid->SetTimeBase("hours", 2020, 1, 2, 3, 4, 5.0, 1, 30), 1)
        << latestMessage(grid->err);
    char unit[64] = {};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, zoneHours = 0, zoneMinutes = 0;
    double second = 0.0;
    ASSERT_EQ(grid->GetTimeBase(unit, &year, &month, &day, &hour, &minute, &second, &zoneHours,
                                &zoneMinutes),
              1)
        << latestMessage(grid->err);
    EXPECT_STREQ(unit, "hours");
    // One number checks three fields: 2020 * 10000 + 1 * 100 + 2 is 20200102. The time, 3 * 100 +
    // 4, and the zone, 1 * 100 + 30, are folded the same way.
    EXPECT_EQ(year * 10000 + month * 100 + day, 20200102);
    EXPECT_EQ(hour * 100 + minute, 304);
    EXPECT_DOUBLE_EQ(second, 5.0);
    EXPECT_EQ(zoneHours * 100 + zoneMinutes, 130);
    // A description that grows past 256 characters is cut.
    ASSERT_EQ(grid->Describe(std::string(250, 'd').c_str(), 1), 1);
    // The old description has 20 characters; a blank and 250 more would make 271. After the cut,
    // 21 + 235 = 256 remain, hence the 235 in the table below.
    EXPECT_EQ(std::string(grid->GetDescription()).size(), 256u);
    EXPECT_EQ(std::string(grid->GetDescription()).rfind("First run with tides d", 0), 0u);
    WriteFrame(grid, 1);
    EXPECT_EQ(grid->err.Is_Err(), 0) << latestMessage(grid->err);
    // The files are closed before netCDF opens them by name; grid is not used after this.
    dataSet.reset();

    struct Case {
        const char* file;
        const char* variable;
        const char* attribute;
        std::string want;
    };
    // The two files name things differently: the model is SchemeModel on the header entry but
    // Model in the base file, and the base file keeps its time base on the Time variable, not
    // among its globals. Seconds are printed with six decimals and no leading zero, so 5.0 becomes
    // 5.000000.
    const Case cases[] = {
        {"header", "Scheme-0", "SchemeSource", longText.substr(0, 256)},
        {"base", nullptr, "SchemeSource", longText.substr(0, 256)},
        {"header", "Scheme-0", "SchemeModel", "Shallow water 2.1"},
        {"base", nullptr, "Model", "Shallow water 2.1"},
        {"header", "Scheme-0", "Description", "First run with tides " + std::string(235, 'd')},
        {"base", nullptr, "Description", "First run with tides " + std::string(235, 'd')},
        {"header", "Scheme-0", "TimeBase", "hours since 2020-01-02 03:04:5.000000 01:30"},
        {"base", "Time", "TimeBase", "hours since 2020-01-02 03:04:5.000000 01:30"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.file[0] == 'h' ? header : base, c.variable, c.attribute), c.want)
            << c.file << " " << c.attribute;
    TXDataSet reader(header.c_str(), 2);
    TXScheme* scheme = reader.OpenScheme("Field", 0);
    ASSERT_NE(scheme, nullptr);
    // Frame 0 was written before the texts and frame 1 after them; both must still read correctly.
    ExpectFrames(scheme, 2);
    EXPECT_STREQ(scheme->GetModel(), "Shallow water 2.1");
}

TEST_F(DescriptiveAttributes, RefusedTextsAndReadOnlySchemes) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    struct Case {
        const char* what;
        int result;
        const char* message;
    };
    // The calls run while the table is built, and a braced list is evaluated from left to right.
    // Error i in the grid's list therefore belongs to cases[i], which the loop below relies on.
    const Case cases[] = {
        {"source", grid->SetSource(nullptr), "Model Passed as NULL"},
        {"model", grid->SetModel(nullptr), "Model Passed as NULL"},
        {"description", grid->Describe(nullptr, 1), "Model Passed as NULL"},
        {"time base", grid->SetTimeBase(static_cast<const char*>(nullptr)),
         "TimeBase passed as NULL"},
    };
    EXPECT_EQ(grid->err.Is_Err(), 4);
    for (int i = 0; i < 4; ++i) {
        char text[TXErrMessageBufferSize];
        int code = 0;
        // The last argument picks an error by its position, oldest first; the outputs passed as
        // nullptr are not wanted.
        grid->err.GetErr(text, nullptr, &code, nullptr, i);
        EXPECT_EQ(cases[i].result, -1) << cases[i].what;
        EXPECT_STREQ(text, cases[i].message) << cases[i].what;
        EXPECT_EQ(code, 44) << cases[i].what;
    }
    dataSet.reset();
    TXDataSet reader(header.c_str(), 2);
    TXScheme* scheme = reader.OpenScheme("Field", 0);
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(scheme->SetSource("x"), -1);
    EXPECT_EQ(latestMessage(scheme->err), "File Read Only");
    EXPECT_EQ(scheme->Describe("x", 0), -1);
    EXPECT_EQ(latestMessage(scheme->err), "File Read Only");
}

TEST_F(DescriptiveAttributes, TimeBaseWhileDefiningTakesNoLock) {
    TXGrid* grid = MakeGrid("Field", NX, NY, 1);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->ConfigureLocations(0, 1, "meters"), 1);
    ASSERT_EQ(grid->IsDefineMode(), 1);
    // Another process holds the data set's lock.
    const std::string lockFile = path("Model.TLX.LOCK");
    // Define mode has left no lock file behind, so the one that appears next is the holder's.
    ASSERT_FALSE(std::filesystem::exists(lockFile));
    auto holder = std::make_unique<LiveLockHolder>(lockFile);
    // Without a lock really held, the next call would succeed and prove nothing.
    ASSERT_TRUE(holder->held);
    EXPECT_EQ(grid->SetTimeBase("seconds since 1999-12-31 23:00:00.0 00:00"), 1)
        << latestMessage(grid->err);
    holder.reset();
    // The foreign lock is removed before define mode ends and the files are written.
    std::filesystem::remove(lockFile);
    ASSERT_EQ(grid->EndDefine(), 1) << latestMessage(grid->err);
    const std::string base = BaseFile(grid);
    dataSet.reset();
    // A time base given as text is stored as it stands: its 00.0 seconds are not rewritten to six
    // decimals as in the numeric form.
    EXPECT_EQ(Text(header, "Scheme-0", "TimeBase"), "seconds since 1999-12-31 23:00:00.0 00:00");
    EXPECT_EQ(Text(base, "Time", "TimeBase"), "seconds since 1999-12-31 23:00:00.0 00:00");
}

TEST_F(DescriptiveAttributes, FrameOfATime) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    int32_t frame = 7;
    // Without frames there is nothing to find: the output is set to -1 and does not keep its 7.
    EXPECT_EQ(grid->GetFrameID(3.0, &frame), -1);
    EXPECT_EQ(frame, -1);
    for (int f = 0; f < 3; ++f)
        WriteFrame(grid, f);
    for (int f = 0; f < 3; ++f)
        ASSERT_EQ(grid->ReSetTimeStamp(f, 10.0 * f), 1) << latestMessage(grid->err);
    struct Case {
        double time;
        int32_t frame;
        int result;
    };
    // With frames at 0, 10 and 20, the result is 1 for an exact hit, 10 before the first frame and
    // 100 after the last. Between two frames the nearer wins: 75 when it lies before the time (4.0
    // gives frame 0), 25 when it lies after (6.0 gives frame 1). A tie such as 5.0 goes to the
    // later frame.
    const Case cases[] = {
        {4.0, 0, 75}, {6.0, 1, 25},  {-1.0, 0, 10}, {25.0, 2, 100}, {10.0, 1, 1},
        {0.0, 0, 1},  {15.0, 2, 25}, {14.9, 1, 75}, {20.0, 2, 1},   {5.0, 1, 25},
    };
    for (const Case& c : cases) {
        int32_t found = -5;
        EXPECT_EQ(grid->GetFrameID(c.time, &found), c.result) << c.time;
        EXPECT_EQ(found, c.frame) << c.time;
    }
    EXPECT_EQ(grid->GetFrameID(25.0, nullptr), 100);
    // The calendar form: frame 1 at 1970-01-01 00:00:10 UTC.
    int32_t found = -5;
    EXPECT_EQ(grid->GetFrameID(1970, 1, 1, 0, 0, 10.0, 0, 0, &found), 1);
    EXPECT_EQ(found, 1);
}

// Times out of order, equal times and a time that is no number are answered
// as a walk from the first frame answers them; once the times are in order
// again, so are the lookups.
TEST_F(DescriptiveAttributes, FrameOfATimeAmongTimesOutOfOrder) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    for (int f = 0; f < 5; ++f)
        WriteFrame(grid, f);
    const double stamps[] = {0.0, 10.0, 10.0, 30.0, 20.0};
    for (int f = 0; f < 5; ++f)
        ASSERT_EQ(grid->ReSetTimeStamp(f, stamps[f]), 1) << latestMessage(grid->err);
    struct Case {
        double time;
        int32_t frame;
        int result;
    };
    // The walk stops at the first frame not earlier than the time. For 20.0 that is frame 3 at 30,
    // so the exact stamp of frame 4 is not reached; 20.0 is as far from 10 as from 30, and the tie
    // gives frame 3 with 25. Comparisons with NaN are false, so the walk runs to the last frame
    // and gives 100.
    const Case unordered[] = {{10.0, 1, 1},  {25.0, 3, 25},          {31.0, 4, 100}, {21.0, 3, 25},
                              {20.0, 3, 25}, {std::nan(""), 4, 100}, {-5.0, 0, 10}};
    for (const Case& c : unordered) {
        int32_t found = -5;
        EXPECT_EQ(grid->GetFrameID(c.time, &found), c.result) << c.time;
        EXPECT_EQ(found, c.frame) << c.time;
    }
    ASSERT_EQ(grid->ReSetTimeStamp(4, 40.0), 1) << latestMessage(grid->err);
    // The stamps are now 0, 10, 10, 30 and 40. An exact 10.0 finds the first of the equal frames,
    // 1, but 10.5 lies between frames 2 and 3 and finds frame 2.
    const Case ordered[] = {{10.0, 1, 1},   {35.0, 4, 25},          {34.9, 3, 75},
                            {41.0, 4, 100}, {std::nan(""), 4, 100}, {10.5, 2, 75}};
    for (const Case& c : ordered) {
        int32_t found = -5;
        EXPECT_EQ(grid->GetFrameID(c.time, &found), c.result) << c.time;
        EXPECT_EQ(found, c.frame) << c.time;
    }
}

TEST_F(DescriptiveAttributes, CoordinateSystemAndUnitsAreReadBackAtOpen) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    dataSet.reset();
    struct Case {
        const char* system;
        const char* units;
        int wantSystem;
        int wantUnits;
    };
    // An unknown unit such as furlongs reads as 100, unlike a missing one, which reads as 1.
    // Anchored and registered systems share the number 4.
    const Case cases[] = {
        {"Global Spherical", "global degrees", 2, 4},
        {"Standard Cartesian", "kilometers", 1, 2},
        {"Anchored Cartesian", "radians", 4, 5},
        {"Registered Cartesian", "lightyears", 4, 3},
        {"Standard Cartesian", "furlongs", 1, 100},
        {nullptr, nullptr, 1, 1}, // missing texts read as the defaults
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system != nullptr ? c.system : "(none)");
        int ncid = -1, entry = -1;
        ASSERT_EQ(nc_open(header.c_str(), NC_WRITE, &ncid), NC_NOERR);
        ASSERT_EQ(nc_inq_varid(ncid, "Scheme-0", &entry), NC_NOERR);
        // In a classic netCDF file attributes can be added or deleted only in define mode;
        // nc_close ends it.
        ASSERT_EQ(nc_redef(ncid), NC_NOERR);
        // Both attributes of the round before are removed first, so the last case really finds
        // none.
        nc_del_att(ncid, entry, "CoordSystem");
        nc_del_att(ncid, entry, "CoordUnits");
        if (c.system != nullptr) {
            nc_put_att_text(ncid, entry, "CoordSystem", std::strlen(c.system) + 1, c.system);
            nc_put_att_text(ncid, entry, "CoordUnits", std::strlen(c.units) + 1, c.units);
        }
        ASSERT_EQ(nc_close(ncid), NC_NOERR);
        // Each round needs a new reader, because the texts are read when the scheme is opened.
        TXDataSet reader(header.c_str(), 2);
        TXScheme* scheme = reader.OpenScheme("Field", 0);
        ASSERT_NE(scheme, nullptr) << latestMessage(reader.err);
        EXPECT_EQ(scheme->GetCoordSystem(), c.wantSystem);
        EXPECT_EQ(scheme->GetCoordUnits(), c.wantUnits);
    }
}

} // namespace
