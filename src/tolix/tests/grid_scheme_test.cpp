// A gridded scheme created through the data set: its base file as outside
// readers see it.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <climits>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "header_io_probe.h"
#include "scheme_fixture.h"
#include "tolix/element.h"
#include "tolix/variable.h"

namespace {

using GridScheme = SchemeFixture;

// Defines the full test grid: locations, scalars, a three-component vector,
// two packed scalars, an element type and a GRIB block.
void defineWindGrid(TXGrid* grid, const std::vector<unsigned char>& gds) {
    // The ASSERT macros return from the function they stand in, so this helper has to return void,
    // and a failed one ends the helper while its caller runs on. With 0 as the first argument
    // X-Loc gets no FrameNumber dimension.
    ASSERT_EQ(grid->ConfigureLocations(0, 1, "meters"), 1) << grid->err.Is_Err();
    // The first scalar gets ID 3 even in the grid "Own" further down, which never calls
    // ConfigureLocations: the IDs below it are already taken, X-Loc being 0 and Z-Loc 2. The last
    // argument of 1 gives the variable a FrameNumber dimension; Cloud passes 0 and has none.
    ASSERT_EQ(grid->DefineScalar("Temperature", "Air temperature", "K", "At the level", 1), 3);
    // Null texts fall back to defaults that the header check relies on: the long name becomes the
    // variable's own name, the units become "no_units" and the comment is empty.
    ASSERT_EQ(grid->DefineScalar("Pressure", nullptr, nullptr, nullptr, 1), 4);
    for (const char* component : {"U", "V", "W"})
        ASSERT_GE(grid->DefineScalar(component, nullptr, "m/s", nullptr, 1), 0);
    // The vector stores no values of its own. In the file it is a short without dimensions whose
    // Xcomp, Ycomp and Zcomp attributes name the scalars defined above.
    ASSERT_GE(grid->DefineVector("Wind", "Wind velocity", "U", "V", "W"), 0);
    const int humidity = grid->DefineScalar("Humidity", nullptr, "%", nullptr, 1);
    // The scale factor is the width of the range divided by 65533 for a short: 100 / 65533 =
    // 0.001525949. For a byte the divisor is 253, so Cloud gets 1 / 253 = 0.003952569. The checks
    // below compare these printed digits, so changing a range here means recomputing them.
    ASSERT_EQ(grid->ConfigureVarPacking(humidity, 0.0f, 100.0f, NC_SHORT), 1);
    const int cloud = grid->DefineScalar("Cloud", nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(grid->ConfigureVarPacking(cloud, 0.0f, 1.0f, NC_BYTE), 1);
    int points = -1;
    // 1000 is the point count of the 10 x 20 x 5 grid. The ID handed back in `points` is the base
    // of Markers, whose 4 elements of 2 members give the two dimensions of its variable.
    ASSERT_EQ(grid->DefineElement("NumberofPoints", -9, 1000, 1, 0, &points), 0);
    ASSERT_EQ(grid->DefineElement("Markers", points, 4, 2, 0, nullptr), 1);
    // The ten leading numbers and the last three flags end up in SamplingInfo in this order, while
    // the height goes to LevelHeight. The window agrees with the grid: 0 to 9 by 1 is 10 columns,
    // 0 to 19 by 1 is 20 rows.
    ASSERT_GE(grid->ConfigureGribGDS(0, 9, 1, 0, 19, 1, 10, 20, 10, 20,
                                     static_cast<int32_t>(gds.size()), gds.data(), 850.0f, 0, 1, 0),
              0);
}

// Goes once through defining, ending the definitions, writing locations and closing, then lets two
// outside readers look at the closed file: ncdump for the declarations, Python for types and
// stored values.
TEST_F(GridScheme, BaseFileHoldsEveryDefinitionWithItsTypes) {
    std::vector<unsigned char> gds(178);
    // The pattern wraps at 256, so a byte that is shifted or cut off shows up: byte 1 is 7, and
    // byte 177 is 1239 - 4 * 256 = 215, the two values the Python output is checked for.
    for (size_t i = 0; i < gds.size(); ++i)
        gds[i] = static_cast<unsigned char>(i * 7);
    TXGrid* grid = MakeGrid("Wind", 10, 20, 5);
    ASSERT_NE(grid, nullptr);
    // Five levels give a TXGrid3; the grid with a single level in the next test is a TXGrid2 with
    // two dimensions.
    EXPECT_NE(dynamic_cast<TXGrid3*>(grid), nullptr);
    EXPECT_EQ(grid->GetNumDims(), 3);
    defineWindGrid(grid, gds);
    ASSERT_EQ(grid->EndDefine(), 1) << latestMessage(grid->err);

    std::vector<float> xyz(3 * 1000);
    // X varies fastest, then Y, then Z, with the three coordinates of a point side by side. Point
    // 999 is x = 9, y = 99 % 20 = 19 and z = 4 * 100 = 400; p / 200 is divided as an integer
    // before the cast, so a level has one height.
    for (size_t p = 0; p < 1000; ++p) {
        xyz[3 * p] = static_cast<float>(p % 10);
        xyz[3 * p + 1] = static_cast<float>((p / 10) % 20);
        xyz[3 * p + 2] = static_cast<float>(p / 200) * 100.0f;
    }
    // A stop of -9 means up to the end of the axis, so this call takes all 1000 points.
    ASSERT_EQ(grid->SetXYZLocations(0, -9, 0, -9, 0, -9, xyz.data()), 1)
        << latestMessage(grid->err);
    // The path is fetched first because `grid` belongs to the data set and must not be used after
    // the reset. Closing also comes before the outside readers open the file.
    const std::string file = BaseFile(grid);
    dataSet.reset();

    const std::string header = ncdumpHeader(file);
    // Each entry is searched for as a substring, so their order is free. Entries without a closing
    // quote, such as the one for Zcomp, match only the start of the text. TolixVarType is 1032 for
    // the static variables and 1035 for those with a FrameNumber dimension.
    const char* const expected[] = {
        "FrameNumber = UNLIMITED",
        "NumberXPoints = 10 ;",
        "NumberYPoints = 20 ;",
        "NumberZPoints = 5 ;",
        "GribGDS-len = 178 ;",
        "Element-Markers = 4 ;",
        "Element-Markers-NumMembers = 2 ;",
        "double Time(FrameNumber) ;",
        "Time:TimeVarFlag = 1s ;",
        "Time:PointVarFlag = 0s ;",
        "float X-Loc(NumberZPoints, NumberYPoints, NumberXPoints) ;",
        "X-Loc:long_name = \"X-Loc-Offsets\" ;",
        "X-Loc:units = \"meters\" ;",
        "X-Loc:TolixVarType = 1032 ;",
        "float Temperature(FrameNumber, NumberZPoints, NumberYPoints, NumberXPoints) ;",
        "Temperature:_FillValue = 9.96921e+36f ;",
        "Temperature:long_name = \"Air temperature\" ;",
        "Temperature:TolixVarType = 1035 ;",
        "Temperature:MaxMinFlag = 1s ;",
        "Temperature:units = \"K\" ;",
        "Temperature:Comment = \"At the level\" ;",
        "Pressure:long_name = \"Pressure\" ;",
        "Pressure:units = \"no_units\" ;",
        "Pressure:Comment = \"\" ;",
        "short Wind ;",
        "Wind:Zcomp = \"W",
        "Wind:TolixVarType = 1046 ;",
        "Wind:_FillValue = 0s ;",
        "short Humidity(FrameNumber, NumberZPoints, NumberYPoints, NumberXPoints) ;",
        "Humidity:scale_factor = 0.001525949f ;",
        "Humidity:add_offset = 0.f ;",
        "byte Cloud(NumberZPoints, NumberYPoints, NumberXPoints) ;",
        "Cloud:scale_factor = 0.003952569f ;",
        "int Element-Markers(Element-Markers, Element-Markers-NumMembers) ;",
        "Element-Markers:long_name = \"Element-Markers-MemberIDList\" ;",
        "Element-Markers:units = \"BaseElementIDs\" ;",
        "Element-Markers:BaseElementID = 0s ;",
        "byte GribGDS(GribGDS-len) ;",
        "GribGDS:_FillValue = 0b ;",
        "GribGDS:long_name = \"Grib Grid Definition Section\" ;",
        "GribGDS:TolixVarType = 524288 ;",
        "GribGDS:units = \"No Units\" ;",
        "GribGDS:SamplingInfo = 0, 9, 1, 0, 19, 1, 10, 20, 10, 20, 0, 1, 0 ;",
        "GribGDS:LevelHeight = 850.f ;",
        ":title = \"Wind\" ;",
        ":SchemeSource = \"Test source\" ;",
        ":DataClass = \"Atmosphere\" ;",
        ":SCHEME = 2307s ;",
        ":FramesAvailable = 0 ;",
        ":TotalFiles = 1s ;",
        ":ModelRunning = 0s ;",
        ":VarListFlags = 1 ;",
        ":CoordSystem = \"Standard Cartesian",
        ":CoordUnits = \"meters",
        ":TimeVarLocFlag = 0s ;",
        ":XBase = 0. ;",
        ":ScalarFill = 9.96921e+36f ;",
    };
    // EXPECT keeps the loop going, so one run reports all the lines that are missing.
    for (const char* line : expected)
        EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;

    // Masking is switched off because the fill value of GribGDS is 0, which is also its first
    // byte. The block is stored as signed bytes, so it is cast to uint8 before printing; 215 would
    // otherwise read as -41. Text attributes are padded with NULs, which rstrip removes.
    const std::string output = runPython(R"(
import netCDF4, numpy
nc = netCDF4.Dataset(')" + file + R"(')
nc.set_auto_mask(False)
time = nc['Time']
raw = time.getncattr('TimeBase')
print('timebase', repr(raw.rstrip('\x00')))
print('schemetype', repr(nc.getncattr('SchemeType').rstrip('\x00')))
for name in ['X-Loc', 'Temperature', 'Humidity', 'Cloud', 'Wind', 'GribGDS', 'Element-Markers']:
    v = nc[name]
    print(name, v.dtype, v.dimensions, int(v.getncattr('TolixVarType')))
print('packed', nc['Humidity'].scale_factor.dtype, nc['Humidity'].add_offset.dtype)
x = nc['X-Loc'][:]
print('xloc', x.shape, float(x[4, 19, 9]), float(nc['Z-Loc'][:][4, 0, 0]))
gds = nc['GribGDS'][:].astype(numpy.uint8)
print('gds', len(gds), int(gds[1]), int(gds[177]))
print('sampling', list(nc['GribGDS'].SamplingInfo))
print('components', nc['Wind'].Xcomp.rstrip('\x00'), nc['Wind'].Ycomp.rstrip('\x00'), nc['Wind'].Zcomp.rstrip('\x00'))
)");
    // The Temperature entry is two adjacent literals that form one string; the parentheses show
    // that no comma is missing between them.
    const char* const pythonLines[] = {
        "timebase 'seconds since 1970-01-01 00:00:0.000000 00:00'",
        "schemetype 'Gridded'",
        "X-Loc float32 ('NumberZPoints', 'NumberYPoints', 'NumberXPoints') 1032",
        ("Temperature float32 ('FrameNumber', 'NumberZPoints', 'NumberYPoints', 'NumberXPoints') "
         "1035"),
        "Humidity int16 ('FrameNumber', 'NumberZPoints', 'NumberYPoints', 'NumberXPoints') 1035",
        "Cloud int8 ('NumberZPoints', 'NumberYPoints', 'NumberXPoints') 1032",
        "Wind int16 () 1046",
        "GribGDS int8 ('GribGDS-len',) 524288",
        "Element-Markers int32 ('Element-Markers', 'Element-Markers-NumMembers') 524288",
        "packed float32 float32",
        "xloc (5, 20, 10) 9.0 400.0",
        "gds 178 7 215",
        "sampling [0, 9, 1, 0, 19, 1, 10, 20, 10, 20, 0, 1, 0]",
        "components U V W",
    };
    for (const char* line : pythonLines)
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
}

// Nothing is defined here and EndDefine is never called, yet the closed file already has its
// dimensions, time variable and global attributes.
TEST_F(GridScheme, TimeBaseIsAFixedTextOf101Bytes) {
    TXGrid* grid = MakeGrid("Flat", 10, 20, 1);
    ASSERT_NE(grid, nullptr);
    EXPECT_NE(dynamic_cast<TXGrid2*>(grid), nullptr);
    EXPECT_EQ(grid->GetNumDims(), 2);
    const std::string file = BaseFile(grid);
    dataSet.reset();
    const int ncid = ncopen(file.c_str(), NC_NOWRITE);
    ASSERT_GE(ncid, 0);
    nc_type type = 0;
    int length = 0;
    ASSERT_NE(ncattinq(ncid, ncvarid(ncid, "Time"), "TimeBase", &type, &length), -1);
    EXPECT_EQ(type, NC_CHAR);
    // The length is that of the stored attribute, not of its text: the default time base has 45
    // characters and the rest is padding. SchemeType likewise takes 17 bytes for "Gridded".
    EXPECT_EQ(length, 101);
    ASSERT_NE(ncattinq(ncid, NC_GLOBAL, "SchemeType", &type, &length), -1);
    EXPECT_EQ(length, 17);
    // By default the netCDF 2 interface prints an error and ends the process. The lookup below is
    // meant to fail, as a grid with one level has no Z dimension, so both are switched off for it.
    // The variable is global; NC_VERBOSE afterwards lets later errors print without ending the
    // test program.
    ncopts = 0;
    EXPECT_EQ(ncdimid(ncid, "NumberZPoints"), -1);
    ncopts = NC_VERBOSE;
    ncclose(ncid);
    const std::string header = ncdumpHeader(file);
    EXPECT_NE(header.find("NumberXPoints = 10 ;"), std::string::npos) << header;
    EXPECT_NE(header.find("NumberYPoints = 20 ;"), std::string::npos) << header;
    EXPECT_NE(header.find(":CoordSystem = \"De\" ;"), std::string::npos) << header;
}

// A new scheme counts its times in seconds since 1970 in its header entry and
// its base file alike, until the writer sets a time base of its own.
TEST_F(GridScheme, NewSchemeHasTheTimeBaseOfTimeZeroInSeconds) {
    // The seconds are written without a leading zero, unlike the hours and minutes; the 6.0 set
    // for the second grid likewise becomes 6.000000.
    const std::string zero = "seconds since 1970-01-01 00:00:0.000000 00:00";
    TXGrid* grid = MakeGrid("Zero", 3, 2, 1);
    ASSERT_NE(grid, nullptr);
    const std::string file = BaseFile(grid);
    // This reads the entry through the open data set, so it has to come before the reset; the
    // script below reads the same entry from the closed header file.
    EXPECT_EQ(entryText(dataSet->GetTxkaID(), grid->GetEntryPrefix(), "TimeBase"), zero);

    TXGrid* own = MakeGrid("Own", 3, 2, 1);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own->SetTimeBase("hours", 2001, 2, 3, 4, 5, 6.0, 0, 0), 1);
    ASSERT_EQ(own->DefineScalar("T", nullptr, nullptr, nullptr, 1), 3);
    ASSERT_EQ(own->EndDefine(), 1) << latestMessage(own->err);
    // Copied into a string of its own, since the script needs it after the data set is gone.
    const std::string ownEntry = own->GetEntryPrefix();
    dataSet.reset();

    const std::string out = runPython(R"(
import netCDF4
h = netCDF4.Dataset(')" + path("Model.TLX") +
                                      R"(')
b = netCDF4.Dataset(')" + file + R"(')
print(repr(h.variables['Scheme-0'].getncattr('TimeBase').rstrip('\x00')))
print(repr(b.variables['Time'].getncattr('TimeBase').rstrip('\x00')))
print(repr(h.variables[')" + ownEntry +
                                      R"('].getncattr('TimeBase').rstrip('\x00')))
)");
    // repr puts the single quotes around each text, so stray characters inside it would show.
    EXPECT_EQ(out,
              "'" + zero + "'\n'" + zero + "'\n'hours since 2001-02-03 04:05:6.000000 00:00'\n");
}

} // namespace

namespace {

// Follows one block through its states: absent, configured without bytes, written, and read back.
TEST_F(GridScheme, GribBlockReadsBackAndIsConfiguredOnce) {
    TXGrid* grid = MakeGrid("Grib", 3, 2, 1);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->ConfigureLocations(0, 2, nullptr), 1);
    EXPECT_EQ(grid->HasGribGDS(), 0);
    EXPECT_EQ(grid->WriteGribGDS(0, 0, nullptr), -1);
    EXPECT_EQ(latestMessage(grid->err), "No Grib GDS in Dataset");
    const unsigned char block[6] = {1, 2, 3, 4, 5, 6};
    // Null data only reserves the 6 bytes. The window fits the 3 x 2 grid: 1 to 3 gives 3 columns,
    // 2 to 3 gives 2 rows, out of a 10 x 10 GRIB grid.
    const int id =
        grid->ConfigureGribGDS(1, 3, 1, 2, 3, 1, 3, 2, 10, 10, 6, nullptr, 500.0f, 1, 0, 1);
    ASSERT_GE(id, 0);
    EXPECT_EQ(grid->ConfigureGribGDS(1, 3, 1, 2, 3, 1, 3, 2, 10, 10, 6, block, 500.0f, 1, 0, 1),
              -1);
    EXPECT_EQ(latestMessage(grid->err), "Grib GDS already configured.");
    // Written in define mode, the bytes are queued until the definitions end.
    ASSERT_EQ(grid->WriteGribGDS(0, 5, block), 1);
    ASSERT_EQ(grid->EndDefine(), 1) << latestMessage(grid->err);
    EXPECT_EQ(grid->GetGribGDSSize(), 6);
    int32_t sampling[10] = {};
    int flags[3] = {};
    float height = 0.0f;
    unsigned char bytes[6] = {};
    // The byte range 0 to 5 includes both ends, so `bytes` needs room for 6.
    ASSERT_EQ(grid->ReadGribGDS(0, 5, &sampling[0], &sampling[1], &sampling[2], &sampling[3],
                                &sampling[4], &sampling[5], &sampling[6], &sampling[7],
                                &sampling[8], &sampling[9], bytes, &height, &flags[0], &flags[1],
                                &flags[2]),
              1)
        << latestMessage(grid->err);
    EXPECT_EQ(sampling[0], 1);
    EXPECT_EQ(sampling[8], 10);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[2], 1);
    EXPECT_FLOAT_EQ(height, 500.0f);
    EXPECT_EQ(bytes[5], 6);
    // Outputs that are not wanted may be null. Unlike ReadGribGDS, this call sets a pointer
    // instead of filling the caller's buffer, and the test does not free it.
    unsigned char* kept = nullptr;
    ASSERT_EQ(grid->GetGribGDS(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, &kept, nullptr, nullptr, nullptr,
                               nullptr),
              1);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept[0], 1);
}

TEST_F(GridScheme, DefineModeAndLocationsAsScalars) {
    TXGrid* grid = MakeGrid("Modes", 3, 2, 1);
    ASSERT_NE(grid, nullptr);
    // A new grid starts in define mode, and calling Define again there succeeds; after EndDefine
    // the same call is refused.
    EXPECT_EQ(grid->IsDefineMode(), 1);
    EXPECT_EQ(grid->Define(), 1);
    EXPECT_EQ(grid->IsGriddedData(), 1);
    EXPECT_EQ(grid->DoLinesExist(), 0);
    EXPECT_EQ(grid->DoTagsExist(), 0);
    EXPECT_EQ(grid->GetNodeElementID(), -1);
    ASSERT_EQ(grid->ConfigureLocations(3, 1, "meters"), 1);
    EXPECT_EQ(grid->GetVarRec(0)->IsTimeVar(), 0); // X-Loc static
    EXPECT_EQ(grid->GetVarRec(2)->IsTimeVar(), 1); // Z-Loc per frame
    EXPECT_EQ(grid->GetLocConfig(), 1);
    const int scalars = grid->GetNumScalars();
    ASSERT_EQ(grid->AddLocationstoScalarList(1), 1);
    ASSERT_EQ(grid->AddLocationstoScalarList(1), 1);
    EXPECT_EQ(grid->GetNumScalars(), scalars); // already offered, each once
    const int speed = grid->DefineScalar("Speed", nullptr, nullptr, nullptr, 1);
    // Scalar indices count from 0, so the scalar defined last sits at the count minus one, and the
    // count itself is the first index refused.
    EXPECT_EQ(grid->GetVarIDforGridScalar(grid->GetNumScalarsOnGrid() - 1), speed);
    EXPECT_EQ(grid->GetVarIDforGridScalar(grid->GetNumScalarsOnGrid()), -1);
    ASSERT_EQ(grid->EndDefine(), 1);
    EXPECT_EQ(grid->Define(), -1);
    EXPECT_EQ(latestMessage(grid->err),
              "Defines Finished, no new definitions allowed (check call order)");
    // Starting from -1 shows that the call really fills both values.
    int mode = -1, pathId = -1;
    EXPECT_EQ(grid->MaxMinInq(&mode, &pathId), 1); // made when definitions end
    EXPECT_EQ(mode, 4);
    EXPECT_EQ(pathId, 0);
}

TEST_F(GridScheme, RangesOverMorePointsThanAnyBufferHoldsAreRefused) {
    // Index ranges from the lowest to the highest int along every axis: the
    // points they cover pass the range of a 64-bit count, and each call
    // refuses them with its own error instead of counting them wrong.
    constexpr int32_t low = INT32_MIN, high = INT32_MAX;
    // `defined` says whether the grid leaves define mode and gets a frame before the call, since
    // the first case needs a write that would be queued.
    struct Case {
        const char* what;
        bool defined;
        std::function<int(TXGrid*)> call;
        const char* message;
    };
    // Three floats are enough only because the calls must fail before they touch the points. From
    // low to high is 2^32 indices per axis, 2^96 points over three axes, against a 64-bit limit of
    // 2^63 - 1.
    const float none[3] = {};
    float out[3] = {};
    const Case cases[] = {
        {"a value write queued in define mode", false,
         [&](TXGrid* grid) {
             return grid->WriteVarArray(grid->GetVarID("Speed", ~0u), 0, high, 0, high, 0, high, 0,
                                        0, none);
         },
         "Invalid Parameter "},
        {"locations given point by point", true,
         [&](TXGrid* grid) { return grid->SetXYZLocations(low, high, low, high, low, high, none); },
         "Alloc Failed (nbytes over 9223372036854775807)"},
        {"a vector's magnitudes", true,
         [&](TXGrid* grid) {
             return grid->GetVector("Wind", low, high, low, high, low, high, out);
         },
         "A call to allocate memory has failed"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Definitions cannot be reopened once ended, so each case gets a new grid under its own
        // name, Ranges0 to Ranges2.
        TXGrid* grid = MakeGrid(("Ranges" + std::to_string(n++)).c_str(), 3, 2, 2);
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->ConfigureLocations(0, 1, "meters"), 1) << latestMessage(grid->err);
        for (const char* name : {"Speed", "U", "V"})
            ASSERT_GE(grid->DefineScalar(name, nullptr, "m/s", nullptr, 1), 0);
        // With a null third component the vector has only U and V.
        ASSERT_GE(grid->DefineVector("Wind", "Wind", "U", "V", nullptr), 0);
        if (c.defined) {
            ASSERT_EQ(grid->EndDefine(), 1) << latestMessage(grid->err);
            // 12 values cover the 3 x 2 x 2 points of one variable.
            const std::vector<float> values(12, 1.0f);
            ASSERT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err);
            for (const char* name : {"Speed", "U", "V"})
                ASSERT_EQ(grid->WriteScalarArray(name, 0, -9, 0, -9, 0, -9, values.data()), 1);
            ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
        }
        EXPECT_EQ(c.call(grid), -1);
        EXPECT_EQ(latestMessage(grid->err), c.message);
    }
}

} // namespace
