// Rebuilding an opened scheme's variable, scalar and vector lists: from the
// name lists of a version-4 header made here with ncgen, and from every
// variable of the base file with and without "VarListFlags".
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "frame_fixture.h"

namespace {

// Checks the lists that an opened scheme rebuilds from stored files, along two routes. In one,
// ncgen turns CDL text into a version-4 header and its base file, and the scheme's lists must
// follow the names held in the header. In the other, the fixture writes a data set, the test edits
// one global attribute of its base file through the netCDF library, and each reopening must
// rebuild the lists to match. Both tests flatten the scalar list into a single string, so a wrong
// name, a wrong order or an extra entry fails the same comparison.
struct StoredVariableLists : FrameFixture {
    // The names of the scalar list, in order.
    static std::string ScalarNames(TXScheme* scheme) {
        // Goes from list position to variable id to record, so the position itself is not taken
        // for an id. A null record adds "?", which keeps its place visible in a failed comparison
        // instead of crashing the test. The separator is left off after the last name, so an empty
        // list gives an empty string.
        std::string names;
        for (int n = 0; n < scheme->GetNumScalars(); ++n) {
            TXVar_c* record = scheme->GetVarRec(scheme->GetScalarVarID(n));
            names += record != nullptr ? record->GetVarName() : "?";
            names += n + 1 < scheme->GetNumScalars() ? " " : "";
        }
        return names;
    }

    void Generate(const std::string& cdl, const std::string& file) {
        const std::string source = path(file + ".cdl");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the CDL text before ncgen reads it.
        std::ofstream(source) << cdl;
        // The quotes keep paths with spaces whole, and 2>&1 puts ncgen's complaints into the
        // output that a failed assertion prints.
        const auto result =
            quor_test::runCommand("ncgen -o '" + path(file) + "' '" + source + "' 2>&1");
        ASSERT_EQ(result.status, 0) << result.output;
    }

    // A header of format version 4 with one gridded scheme whose header entry
    // lists its scalars (naming X-Loc among them) and its vector by a name
    // that the base file keeps as "ve-Wind".
    void MakeVersion4DataFile() {
        // Several entries here are set for the test to trip over: the scalar count of 5 includes
        // X-Loc, Y-Loc and Z-Loc are not listed at all, the record lock is nonzero and the update
        // time is text. Changing one of them means changing the matching expectation.
        Generate(R"(netcdf Old {
dimensions:
    TimeSteps = UNLIMITED ;
    MaxSchemes = 5 ;
    MaxPaths = 3 ;
    MaxVariables = 11 ;
    MaxVectors = 4 ;
    MaxPathName = 33 ;
    MaxNameLength = 17 ;
variables:
    char Paths(MaxPaths, MaxPathName) ;
    float PathSpaceUsed(MaxPaths) ;
    float PathSpaceMax(MaxPaths) ;
    char SchemeNames(MaxSchemes, MaxNameLength) ;
    char SchemeTypes(MaxSchemes, MaxNameLength) ;
    char Scheme-0(MaxNameLength) ;
        Scheme-0:SchemeName = "Old" ;
        Scheme-0:FileName = "Old.1" ;
        Scheme-0:SchemeType = "Gridded" ;
        Scheme-0:DataClass = "Ocean" ;
        Scheme-0:ModelRunning = 0s ;
        Scheme-0:CoordSystem = "Standard Cartesian" ;
        Scheme-0:CoordUnits = "kilometers" ;
        Scheme-0:NumberofDimensions = 2s ;
        Scheme-0:MaxMinPathid = 0s ;
        Scheme-0:TotalFiles = 1s ;
        Scheme-0:TotalFrames = 2 ;
        Scheme-0:LastFrameWritten = 1 ;
        Scheme-0:ScalarFill = 9.96921e+36f ;
        Scheme-0:RecordLock = 3s ;
        Scheme-0:LastUpdateTime = "seconds since 2001-02-03 04:05:06.000000 00:00" ;
        Scheme-0:NumberofScalars = 5s ;
        Scheme-0:NumberofVectors = 1s ;
    double Scheme-0--TimeStamp(TimeSteps) ;
    short Scheme-0--InternalFrameNo(TimeSteps) ;
    int Scheme-0--FileNo(TimeSteps) ;
    short Scheme-0--PathidList(TimeSteps) ;
    int Scheme-0--NumXPoints(TimeSteps) ;
    int Scheme-0--NumYPoints(TimeSteps) ;
    char Scheme-0--ScalarList(MaxVariables, MaxNameLength) ;
    char Scheme-0--VectorList(MaxVectors, MaxNameLength) ;
// global attributes:
    :TXKA = 4s ;
    :CreationDate = "seconds since 2001-02-03 00:00:00.000000 00:00" ;
    :OrganizationName = "Old Lab" ;
    :NumberofPaths = 1s ;
    :NumberofSchemes = 1s ;
    :NumberofDiscretes = 0s ;
    :NumberofGrids = 1s ;
    :NumberofParticles = 0s ;
    :Description = " " ;
    :MemoryMode = 2s ;
    :NameOfDataSet = "Old.TLX" ;
data:
    Paths = "", "", "" ;
    PathSpaceUsed = 0, 0, 0 ;
    PathSpaceMax = 1e30, 1e30, 1e30 ;
    SchemeNames = "Old", "", "", "", "" ;
    SchemeTypes = "Gridded", "", "", "", "" ;
    Scheme-0--TimeStamp = 10, 20 ;
    Scheme-0--InternalFrameNo = 0, 1 ;
    Scheme-0--FileNo = 0, 0 ;
    Scheme-0--PathidList = 0, 0 ;
    Scheme-0--NumXPoints = 3, 3 ;
    Scheme-0--NumYPoints = 2, 2 ;
    Scheme-0--ScalarList = "Temp", "X-Loc", "U", "V", "Rain", "", "", "", "", "", "" ;
    Scheme-0--VectorList = "Wind", "", "", "" ;
}
)",
                 "Old.TLX");
        // The components are chosen for easy magnitudes: 3 and 4 give 5 in the first frame, 6 and
        // 8 give 10 in the second. The "_" that ends V is CDL for the fill value, so the last
        // point of the second frame has U but no V.
        Generate(R"(netcdf Old.1.1 {
dimensions:
    FrameNumber = UNLIMITED ;
    NumberXPoints = 3 ;
    NumberYPoints = 2 ;
variables:
    double Time(FrameNumber) ;
        Time:TimeBase = "seconds since 1970-01-01 00:00:0.000000 00:00" ;
    float X-Loc(NumberYPoints, NumberXPoints) ;
        X-Loc:TolixVarType = 1032 ;
        X-Loc:_FillValue = 9.96921e+36f ;
    float Y-Loc(NumberYPoints, NumberXPoints) ;
        Y-Loc:TolixVarType = 1032 ;
        Y-Loc:_FillValue = 9.96921e+36f ;
    float Z-Loc(NumberYPoints, NumberXPoints) ;
        Z-Loc:TolixVarType = 1032 ;
        Z-Loc:_FillValue = 9.96921e+36f ;
    float Temp(FrameNumber, NumberYPoints, NumberXPoints) ;
        Temp:TolixVarType = 1035 ;
        Temp:units = "C" ;
        Temp:_FillValue = 9.96921e+36f ;
    float U(FrameNumber, NumberYPoints, NumberXPoints) ;
        U:TolixVarType = 1035 ;
        U:_FillValue = 9.96921e+36f ;
    float V(FrameNumber, NumberYPoints, NumberXPoints) ;
        V:TolixVarType = 1035 ;
        V:_FillValue = 9.96921e+36f ;
    float Rain(FrameNumber, NumberYPoints, NumberXPoints) ;
        Rain:TolixVarType = 1035 ;
        Rain:_FillValue = 9.96921e+36f ;
    short ve-Wind ;
        ve-Wind:Xcomp = "U" ;
        ve-Wind:Ycomp = "V" ;
        ve-Wind:Zcomp = "NULL" ;
        ve-Wind:TolixVarType = 1046 ;
// global attributes:
    :SchemeType = "Gridded" ;
    :SCHEME = 4s ;
    :VarListFlags = 1 ;
    :TotalFiles = 1s ;
    :FramesAvailable = 2 ;
data:
    Time = 10, 20 ;
    X-Loc = 0, 1, 2, 0, 1, 2 ;
    Y-Loc = 0, 0, 0, 1, 1, 1 ;
    Z-Loc = 0, 0, 0, 0, 0, 0 ;
    Temp = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ;
    U = 3, 3, 3, 3, 3, 3, 6, 6, 6, 6, 6, 6 ;
    V = 4, 4, 4, 4, 4, 4, 8, 8, 8, 8, 8, _ ;
    Rain = 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5 ;
}
)",
                 "Old.1.1");
    }
};

TEST_F(StoredVariableLists, Version4HeaderListsTheScalarsVectorsAndLocations) {
    MakeVersion4DataFile();
    TXDataSet old(path("Old.TLX").c_str(), 2);
    ASSERT_EQ(old.Is_Valid(), 1) << latestMessage(old.err);
    // Stops here unless the header is taken as version 4, since the expectations below hold for
    // that format.
    ASSERT_EQ(old.GetFileVersionNumber(), 4);
    TXScheme* scheme = old.OpenScheme("Old", 0);
    ASSERT_NE(scheme, nullptr) << latestMessage(old.err);
    // The failed look-up under the listed name "Wind" left no entry.
    EXPECT_EQ(scheme->err.Is_Err(), 0) << latestMessage(scheme->err);
    // X-Loc is named in the list and so not listed; the other locations
    // follow the listed scalars, then the vector.
    EXPECT_EQ(ScalarNames(scheme), "Temp U V Rain Y-Loc Z-Loc ve-Wind");
    // The vector is counted here as well as standing in the scalar list above, so the two counts
    // overlap.
    ASSERT_EQ(scheme->GetNumVectors(), 1);
    EXPECT_STREQ(scheme->GetVarRec(scheme->GetVectorID(0))->GetVarName(), "ve-Wind");
    // The header's "kilometers" comes back as the code 2.
    EXPECT_EQ(scheme->GetCoordUnits(), 2);
    // The update time was a time text; the record lock of an old header is
    // never honoured; following the header's stamp needs version 5.
    EXPECT_DOUBLE_EQ(scheme->GetLastUpdateTime(), 981173106.0);
    EXPECT_EQ(scheme->CheckRecLock(), 0);
    EXPECT_EQ(scheme->SyncUpdate(), 1);

    // Frames count from 0, so frame 1 is the second and last. It has to be read before the calls
    // below, which take their values from the current frame.
    ASSERT_EQ(scheme->NumFrames(), 2);
    ASSERT_EQ(scheme->ReadFrame(1, 2), 1);
    EXPECT_DOUBLE_EQ(scheme->GetTime(), 20.0);
    float values[6];
    ASSERT_EQ(scheme->GetScalar("Temp", 0, -9, 0, -9, 0, 0, values), 1)
        << latestMessage(scheme->err);
    // The grid is 3 by 2, so a frame holds six values and the second frame of Temp starts at its
    // seventh, 7.
    EXPECT_EQ(std::vector<float>(values, values + 6), (std::vector<float>{7, 8, 9, 10, 11, 12}));
    // Reading a vector as a scalar gives its magnitude: sqrt(6*6 + 8*8) = 10 at the five points
    // where both components exist.
    ASSERT_EQ(scheme->GetVarAsScalar(scheme->GetVectorID(0), 0, -9, 0, -9, 0, 0, values), 1)
        << latestMessage(scheme->err);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(values[i], 10.0f) << i;
    EXPECT_FLOAT_EQ(values[5], 9.96921e36f); // a missing component
    char x[64] = {}, y[64] = {}, z[64] = {};
    // The inquiry takes the plain name "Wind" although the record is called "ve-Wind". The absent
    // third component is reported as the text "NULL", not as an empty string.
    EXPECT_GE(scheme->VectorInq("Wind", x, y, z), 0);
    EXPECT_STREQ(x, "U");
    EXPECT_STREQ(z, "NULL");
}

TEST_F(StoredVariableLists, BaseFileListsFollowVarListFlags) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    // The path is copied out while the grid is still open. Resetting the data set then ends the
    // writer before the file is edited directly, and grid is not used after that.
    const std::string base = BaseFile(grid);
    dataSet.reset();
    struct Case {
        const char* what;
        int flags; // -1: no attribute
        const char* names;
    };
    // The flag decides only whether the three locations are listed: 1 adds them, 0 leaves them
    // out, and a missing attribute counts as 1. They come after the vector here, unlike in the
    // version-4 list, where the vector is last.
    const Case cases[] = {
        {"locations offered", 1, "Temp U V Humidity Wind X-Loc Y-Loc Z-Loc"},
        {"no locations", 0, "Temp U V Humidity Wind"},
        {"missing attribute", -1, "Temp U V Humidity Wind X-Loc Y-Loc Z-Loc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int ncid = -1;
        ASSERT_EQ(nc_open(base.c_str(), NC_WRITE, &ncid), NC_NOERR);
        // Adding an attribute to a classic netCDF file needs define mode; nc_close below leaves it
        // and writes the change out before the reader opens the file.
        ASSERT_EQ(nc_redef(ncid), NC_NOERR);
        // The cases edit the same file in turn, so the value left by the one before is removed
        // first. Without this the last case would still find the 0 of the second.
        nc_del_att(ncid, NC_GLOBAL, "VarListFlags");
        if (c.flags >= 0) {
            ASSERT_EQ(nc_put_att_int(ncid, NC_GLOBAL, "VarListFlags", NC_INT, 1, &c.flags),
                      NC_NOERR);
        }
        ASSERT_EQ(nc_close(ncid), NC_NOERR);
        // The reader lives for one pass of the loop, so it is gone before the next case opens the
        // base file for writing.
        TXDataSet reader(header.c_str(), 2);
        TXScheme* scheme = reader.OpenScheme("Field", 0);
        ASSERT_NE(scheme, nullptr) << latestMessage(reader.err);
        EXPECT_EQ(ScalarNames(scheme), c.names);
        EXPECT_EQ(scheme->GetNumVectors(), 1);
        EXPECT_EQ(scheme->err.Is_Err(), 0) << latestMessage(scheme->err);
    }
}

} // namespace
