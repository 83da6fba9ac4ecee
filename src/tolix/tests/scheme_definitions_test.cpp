// Definitions a scheme refuses, and what it keeps afterwards.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <functional>
#include <string>
#include <vector>

#include "scheme_fixture.h"
#include "tolix/variable.h"

namespace {

using SchemeDefinitions = SchemeFixture;

// A table of definitions is run one by one, and each has to return -1 with its own message and
// code and without adding a variable. The test then ends the definitions, tries further ones that
// must be refused for a different reason, and finally reads the closed file's header to check that
// only the accepted names reached it.
TEST_F(SchemeDefinitions, BadDefinitionsFailAndLeaveTheSchemeUsable) {
    TXGrid* grid = MakeGrid("Checks", 4, 3, 2);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->ConfigureLocations(0, 1, "meters"), 1);
    // Ids 0 to 2 belong to the three location variables, so the first scalar gets 3. Several cases
    // below depend on this: the duplicate message quotes VarID 3, and the vector case names 3 as a
    // component.
    ASSERT_EQ(grid->DefineScalar("Speed", nullptr, nullptr, nullptr, 1), 3);
    // One character over the 64 the message quotes, so the name fails by its length alone; its
    // letters are all allowed ones.
    const std::string longName(65, 'a');
    // The calls are held as functions so that none runs while the table is built. Each has to run
    // inside the loop, after the errors are reset and the variable count is taken. They capture
    // grid and longName by reference, so both must outlive the table.
    struct Case {
        const char* what;
        std::function<int()> define;
        std::string message;
        int code;
    } cases[] = {
        {"duplicate scalar",
         [&] { return grid->DefineScalar("Speed", nullptr, nullptr, nullptr, 1); },
         "Var: Speed already defined with VarID 3", 44},
        {"duplicate variable",
         [&] { return grid->DefineVariable("Speed", nullptr, NC_SHORT, 1, 1, 1); },
         "Var: Speed already defined in scheme.", 44},
        {"blank in name",
         [&] { return grid->DefineScalar("Wind speed", nullptr, nullptr, nullptr, 1); },
         "VarName Wind speed not an allowable netCDF variable name", 44},
        {"slash in name", [&] { return grid->DefineVariable("a/b", nullptr, NC_FLOAT, 1, 0, 1); },
         "VarName a/b not an allowable netCDF variable name", 44},
        {"name too long",
         [&] { return grid->DefineScalar(longName.c_str(), nullptr, nullptr, nullptr, 1); },
         "VarName longer than 64 characters, the data set's longest name: " + longName, 44},
        {"missing component",
         [&] { return grid->DefineVector("Flow", nullptr, "Speed", "Missing", nullptr); },
         "Var: Missing not found", 44},
        {"component id 0", [&] { return grid->DefineVector("Flow", nullptr, 0, 3, -1); },
         "Min 2 Components for Vector", 7},
        {"type 7", [&] { return grid->DefineVariable("Odd", nullptr, 7, 1, 0, 1); },
         "A call to allocate memory has failed", 44},
        {"coordinate system 3", [&] { return grid->SetCoordSystem(3, "meters"); }, "CoordSystem 3",
         7},
        {"GRIB block of no bytes",
         [&] {
             return grid->ConfigureGribGDS(0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0, nullptr, 0.0f, 0, 0, 0);
         },
         "Invalid parameters to ConfigureGribGDS", 44},
    };
    for (const Case& c : cases) {
        // Reset before each call, so that the message and code checked below come from this case
        // and not from the one before it.
        grid->err.KillErr(-9);
        const int before = grid->GetNumVars();
        EXPECT_EQ(c.define(), -1) << c.what;
        EXPECT_EQ(latestMessage(grid->err), c.message) << c.what;
        EXPECT_EQ(latestCode(grid->err), c.code) << c.what;
        // A refusal must come before the variable is counted, or undo the count. Otherwise a
        // failed definition would use up a place in the scheme.
        EXPECT_EQ(grid->GetNumVars(), before) << c.what;
    }
    // The scheme goes on: a good definition and the end of definitions work.
    grid->err.KillErr(-9);
    // Speed has 3 and this gets 4, which shows that none of the refused definitions used up an id.
    EXPECT_EQ(grid->DefineScalar("Direction", nullptr, nullptr, nullptr, 1), 4);
    ASSERT_EQ(grid->EndDefine(), 1) << latestMessage(grid->err);

    // Definitions after the end are refused, and the file keeps what it had.
    struct Late {
        const char* what;
        std::function<int()> define;
    } late[] = {
        {"scalar", [&] { return grid->DefineScalar("Late", nullptr, nullptr, nullptr, 1); }},
        {"vector",
         [&] { return grid->DefineVector("Late", nullptr, "Speed", "Direction", nullptr); }},
        {"element", [&] { return grid->ConfigureLocations(0); }},
    };
    for (const Late& l : late) {
        EXPECT_EQ(l.define(), -1) << l.what;
        EXPECT_EQ(latestMessage(grid->err),
                  "Defines Finished, no new definitions allowed (check call order)")
            << l.what;
    }
    // The successful EndDefine above already left define mode, so there is nothing for a second
    // one to end.
    EXPECT_EQ(grid->EndDefine(), -1);
    EXPECT_EQ(latestMessage(grid->err), "Cannot EndDefine without being in Define Mode");
    // Variable 3 is the float Speed, and shorts are a type that floats can be packed to, so the
    // call is refused only because the definitions have ended.
    EXPECT_EQ(grid->ConfigureVarPacking(3, 0.0f, 1.0f, NC_SHORT), -1);
    EXPECT_EQ(latestMessage(grid->err), "Var Packing only in Define Mode");
    const std::string file = BaseFile(grid);
    // Closes the file before it is dumped. The data set also deletes the schemes it built, so grid
    // is invalid from here on, which is why the file name is fetched first.
    dataSet.reset();
    const std::string header = ncdumpHeader(file);
    EXPECT_NE(header.find("float Direction(FrameNumber"), std::string::npos) << header;
    // The search covers the whole header, not just the variable names. A scheme name or
    // description containing "Late" or "Odd" would therefore make these checks fail.
    EXPECT_EQ(header.find("Late"), std::string::npos) << header;
    EXPECT_EQ(header.find("Odd"), std::string::npos) << header;
}

TEST_F(SchemeDefinitions, PackingAVariableCannotCarryIsRefusedAndDefinitionsStillEnd) {
    // Byte or short packing turns float values into codes, so only a float
    // variable can take it; any other packed type would store the values in a
    // type the variable does not hold. Each refusal leaves the variable as it
    // was, and the definitions still end and take a frame.
    TXGrid* grid = MakeGrid("Packs", 3, 2, 1);
    ASSERT_NE(grid, nullptr);
    const int speed = grid->DefineScalar("Speed", nullptr, nullptr, nullptr, 1);
    const int counts = grid->DefineVariable("Counts", nullptr, NC_SHORT, 1, 1, 1);
    const int depth = grid->DefineVariable("Depth", nullptr, NC_DOUBLE, 1, 0, 1);
    ASSERT_EQ(grid->ConfigureSubstances(1), 1) << latestMessage(grid->err);
    // The second argument selects variables by their flags. With every bit set, no kind is left
    // out, so the variable made by ConfigureSubstances is found by its name alone.
    const int substances = grid->GetVarID("SubstanceID", ~0u);
    ASSERT_GE(speed, 0);
    ASSERT_GE(counts, 0);
    ASSERT_GE(depth, 0);
    ASSERT_GE(substances, 0);
    // The first three cases have a variable of the wrong type and a valid packed type; the last
    // three have the float variable and a wrong packed type. Each message thus shows which of the
    // two checks refused the call.
    struct Case {
        const char* what;
        int id;
        float low, high;
        nc_type type;
        std::string message;
    } cases[] = {
        {"short variable as shorts", counts, 0.0f, 1.0f, NC_SHORT,
         "Var: Counts is not a float variable and cannot be packed"},
        {"substance ids as shorts", substances, 0.0f, 1.0f, NC_SHORT,
         "Var: SubstanceID is not a float variable and cannot be packed"},
        {"double variable as bytes", depth, 0.0f, 253.0f, NC_BYTE,
         "Var: Depth is not a float variable and cannot be packed"},
        {"float as doubles", speed, 0.0f, 1.0f, NC_DOUBLE, "Invalid Packing Type: 6"},
        {"float as ints", speed, 0.0f, 1.0f, NC_INT, "Invalid Packing Type: 4"},
        {"float as type 99", speed, 0.0f, 5.0f, 99, "Invalid Packing Type: 99"},
    };
    for (const Case& c : cases) {
        grid->err.KillErr(-9);
        TXVar_c* record = grid->GetVarRec(c.id);
        ASSERT_NE(record, nullptr) << c.what;
        // Taken before the call, so that a refusal that had already switched the storage type
        // would be noticed.
        const nc_type stored = record->GetStorageType();
        EXPECT_EQ(grid->ConfigureVarPacking(c.id, c.low, c.high, c.type), -1) << c.what;
        EXPECT_EQ(latestMessage(grid->err), c.message) << c.what;
        EXPECT_EQ(latestCode(grid->err), 44) << c.what;
        EXPECT_EQ(record->GetStorageType(), stored) << c.what;
        EXPECT_EQ(grid->IsVarPacked(c.id), 0) << c.what;
    }
    // The refused calls did not use up the float's one packing.
    ASSERT_EQ(grid->ConfigureVarPacking(speed, 0.0f, 100.0f, NC_SHORT), 1)
        << latestMessage(grid->err);
    ASSERT_EQ(grid->EndDefine(), 1) << latestMessage(grid->err);
    ASSERT_EQ(grid->StartFrameWrite(0), 1) << latestMessage(grid->err);
    // Six values fill the 3 by 2 by 1 grid. The index ranges in the write and read calls include
    // both ends, so 0 to 2, 0 to 1 and 0 to 0 give 3 * 2 * 1 = 6 points.
    const float values[6] = {0.0f, 10.0f, 20.0f, 30.0f, 40.0f, 50.0f};
    ASSERT_EQ(grid->WriteScalarArray(speed, 0, 2, 0, 1, 0, 0, values), 1)
        << latestMessage(grid->err);
    ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
    ASSERT_EQ(grid->SetReadFrame(0), 1) << latestMessage(grid->err);
    float back[6] = {};
    ASSERT_EQ(grid->GetScalar("Speed", 0, 2, 0, 1, 0, 0, back), 1) << latestMessage(grid->err);
    // Packed values come back rounded to the nearest code, so they are not compared exactly. A
    // range of 100 spread over about 65,000 short codes has steps near 0.0015, well inside the
    // 0.01 allowed.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(back[i], values[i], 0.01f) << i;
    const std::string file = BaseFile(grid);
    dataSet.reset();
    const std::string header = ncdumpHeader(file);
    // Speed is declared short because its packing was accepted, while the other three keep the
    // types they were defined with. The bracket after each name makes sure the whole name matches.
    for (const char* declared :
         {"short Speed(", "short Counts(", "double Depth(", "short SubstanceID("})
        EXPECT_NE(header.find(declared), std::string::npos) << declared << "\n" << header;
}

TEST_F(SchemeDefinitions, TooManyVariablesForTheDataFile) {
    // A data file that allows 8 variables per scheme: the three location ids
    // and five more.
    dataSet =
        std::make_unique<TXDataSet>(path("Small").c_str(), nullptr, "Lab", 4, 4, 8, 4, 64, 32, 1);
    ASSERT_EQ(dataSet->Is_Valid(), 1);
    TXGrid* grid = MakeGrid("Few", 2, 2, 1);
    ASSERT_NE(grid, nullptr);
    // The ids run from 3 to 7. With the three location variables that makes 3 + 5 = 8, which fills
    // the scheme exactly.
    for (int i = 0; i < 5; ++i) {
        const std::string name = "S" + std::to_string(i);
        EXPECT_EQ(grid->DefineScalar(name.c_str(), nullptr, nullptr, nullptr, 1), 3 + i);
    }
    EXPECT_EQ(grid->DefineScalar("S5", nullptr, nullptr, nullptr, 1), -1);
    EXPECT_EQ(latestMessage(grid->err), "MxVars per scheme: 8");
    EXPECT_EQ(latestCode(grid->err), 32);
    // Both components exist, so the limit alone refuses the vector: a vector needs a variable
    // entry of its own, just as a scalar does.
    EXPECT_EQ(grid->DefineVector("V", nullptr, "S0", "S1", nullptr), -1);
    EXPECT_EQ(latestMessage(grid->err), "MxVars per scheme: 8");
    EXPECT_EQ(grid->GetNumVars(), 8);
}

TEST_F(SchemeDefinitions, VariableKindsAndSharedLengthDimensions) {
    TXDiscrete* scheme = MakeDiscrete("Kinds", 10);
    ASSERT_NE(scheme, nullptr);
    const int first = scheme->DefineVariable("Label", nullptr, NC_CHAR, 20, 0, 1);
    const int second = scheme->DefineVariable("Note", nullptr, NC_CHAR, 20, 0, 1);
    const int counts = scheme->DefineVariable("Counts", nullptr, NC_SHORT, 1, 1, 1);
    ASSERT_GE(first, 3);
    ASSERT_GE(second, 3);
    ASSERT_GE(counts, 3);
    // The mask keeps bit 0 and bits 4 to 8 and ignores the rest. Of those, only bits 0 and 8 may
    // be set for this variable.
    EXPECT_EQ(scheme->GetVarRec(counts)->GetVarFlags() & 0x1F1, 0x101u);
    // Dimension 1 holds the text length. Both variables ask for 20, so the second reuses the first
    // one's dimension, and the name keeps the prefix of the variable that created it.
    EXPECT_EQ(scheme->GetVarRec(first)->GetDimID(1), scheme->GetVarRec(second)->GetDimID(1));
    EXPECT_EQ(std::string(scheme->GetDimName(scheme->GetVarRec(second)->GetDimID(1))), "Label-len");
    // Defining "Y-Loc" takes its reserved id and leaves the count.
    const int before = scheme->GetNumVars();
    EXPECT_EQ(scheme->DefineScalar("Y-Loc", nullptr, nullptr, nullptr, 0), 1);
    EXPECT_EQ(scheme->GetNumVars(), before);
    // Counts exists, but the flag filter of 8 does not select it, and the lookup then reports it
    // as not found.
    EXPECT_EQ(scheme->GetVarID("Counts", 8), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Var: Counts not found");
    EXPECT_EQ(scheme->GetScalarID(-1), -1);
    EXPECT_EQ(latestMessage(scheme->err),
              "Invalid Scalar -1 : Attempted to access a non existent entry");
}

TEST_F(SchemeDefinitions, QueuedWritesReachTheFileInOrderAtTheEnd) {
    TXDiscrete* scheme = MakeDiscrete("Queue", 4);
    ASSERT_NE(scheme, nullptr);
    const int id = scheme->DefineVariable("Codes", nullptr, NC_INT, 1, 0, 1);
    ASSERT_GE(id, 0);
    // Three overlapping writes: the last one made wins for point 1.
    int32_t values[4] = {10, 11, 12, 13};
    ASSERT_EQ(scheme->WriteVarArray(id, 0, 3, 0, 0, values), 1);
    values[1] = 21;
    // The block starts at the first point written, not at point 0, so the address of element 1 is
    // passed for the range 1 to 1.
    ASSERT_EQ(scheme->WriteVarArray(id, 1, 1, 0, 0, &values[1]), 1);
    values[1] = 31; // the caller's block is copied, not kept
    ASSERT_EQ(scheme->WriteVarArray(id, 3, 3, 0, 0, &values[3]), 1);
    // Overlapping writes are queued separately and not merged, so their order decides the result.
    EXPECT_EQ(scheme->GetNumPendingWrites(), 3);
    ASSERT_EQ(scheme->EndDefine(), 1) << latestMessage(scheme->err);
    const std::string file = BaseFile(scheme);
    dataSet.reset();
    const std::string dump = ncdumpVariable(file, "Codes");
    // The first write gives 10, 11, 12, 13, the second changes point 1 to 21, and the third writes
    // 13 to point 3 again. An 11 here would mean the order was lost, and a 31 that the caller's
    // memory was read at the end.
    EXPECT_NE(dump.find("Codes = 10, 21, 12, 13 ;"), std::string::npos) << dump;
}

TEST_F(SchemeDefinitions, EndDefineAfterAFailedQueuedWriteCanBeRepeated) {
    // A queued write that cannot be carried out fails the end of definitions
    // after the variables are already in the file; a second end of
    // definitions must finish them, and the scheme then takes frames.
    TXDiscrete* scheme = MakeDiscrete("Retry", 4);
    ASSERT_NE(scheme, nullptr);
    const int codes = scheme->DefineVariable("Codes", nullptr, NC_INT, 1, 0, 1);
    const int speed = scheme->DefineScalar("Speed", nullptr, nullptr, nullptr, 1);
    ASSERT_GE(codes, 0);
    ASSERT_GE(speed, 0);
    const int32_t good[4] = {1, 2, 3, 4};
    const int32_t wide[9] = {};
    ASSERT_EQ(scheme->WriteVarArray(codes, 0, 3, 0, 0, good), 1);
    // The range 0 to 8 is nine points in a scheme of four. In define mode the write is only
    // queued, so it returns 1 and the error does not appear until EndDefine carries it out.
    ASSERT_EQ(scheme->WriteVarArray(codes, 0, 8, 0, 0, wide), 1);
    EXPECT_EQ(scheme->EndDefine(), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Unable to write data.");
    scheme->err.KillErr(-9);
    ASSERT_EQ(scheme->EndDefine(), 1) << latestMessage(scheme->err);
    ASSERT_EQ(scheme->StartFrameWrite(0), 1) << latestMessage(scheme->err);
    const float values[4] = {0.5f, 1.5f, 2.5f, 3.5f};
    ASSERT_EQ(scheme->WriteScalarArray(speed, 0, 3, 0, 0, 0, 0, values), 1)
        << latestMessage(scheme->err);
    ASSERT_EQ(scheme->EndCurrentFrame(), 1) << latestMessage(scheme->err);
    const std::string file = BaseFile(scheme);
    dataSet.reset();
    const std::string dump = ncdumpVariable(file, "Codes");
    // The good write survives the failed end of definitions, and the zeros of the oversized one
    // overwrite none of its points.
    EXPECT_NE(dump.find("Codes = 1, 2, 3, 4 ;"), std::string::npos) << dump;
    const std::string header = ncdumpHeader(file);
    // Speed had no queued data of its own. Its attribute must still be in the file although the
    // first EndDefine stopped with an error.
    EXPECT_NE(header.find("Speed:TolixVarType"), std::string::npos) << header;
}

TEST_F(SchemeDefinitions, SchemeDestroyedInDefineModeFreesItsQueue) {
    auto* scheme = new TXDiscrete("Loose", "Loose", 4);
    // The null last argument makes Create fail. The data set did not build this scheme, so the
    // test has to delete it itself.
    ASSERT_EQ(scheme->Create(dataSet->GetTxkaID(), 0, nullptr), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Internal Error: Address NULL");
    delete scheme;
    TXDiscrete* created = MakeDiscrete("Queue", 4);
    ASSERT_NE(created, nullptr);
    const int id = created->DefineVariable("Codes", nullptr, NC_INT, 1, 0, 1);
    const int32_t values[4] = {1, 2, 3, 4};
    // No EndDefine follows, so this write is still queued when the data set is destroyed, and its
    // copied block has to be released with the scheme.
    ASSERT_EQ(created->WriteVarArray(id, 0, 3, 0, 0, values), 1);
    dataSet.reset(); // the data set deletes the scheme it built
}

TEST_F(SchemeDefinitions, CoordinateUnits) {
    TXGrid* grid = MakeGrid("Units", 2, 2, 1);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->SetCoordUnits(" leading blank"), 1);
    EXPECT_EQ(grid->GetCoordUnits(), 1);
    ASSERT_EQ(grid->SetCoordUnits("Meters"), 1);
    EXPECT_EQ(grid->GetCoordUnits(), 100);
    ASSERT_EQ(grid->SetCoordSystem(2, "kilometers"), 1);
    EXPECT_EQ(grid->GetCoordUnits(), 2);
    char text[64] = {};
    EXPECT_EQ(grid->GetCoordSystem(text), 2);
    EXPECT_STREQ(text, "Global Spherical");
    // The anchor is refused because the coordinate system is 2 at this point. The same call
    // succeeds below, once the system has been set to 1.
    ASSERT_EQ(grid->SetCartesianAnchor(1, 2, 3), -1);
    EXPECT_EQ(latestMessage(grid->err), "Coordinate system is not Full Cartesian");
    ASSERT_EQ(grid->SetCoordSystem(1, "meters"), 1);
    ASSERT_EQ(grid->SetCartesianAnchor(1, 2, 3), 1);
    // Setting the anchor moves the scheme's current system from 1 to 4. The overload that fills in
    // a text reports the base file's system instead, which is still 1.
    EXPECT_EQ(grid->GetCoordSystem(), 4);
    EXPECT_EQ(grid->GetCoordSystem(text), 1); // the base file keeps its own system
    ASSERT_EQ(grid->SetXYZBase(10, 20, 30), 1);
}

} // namespace

// A scheme closed after its definitions and before any frame is opened again
// for writing: it still takes definitions, and they reach the data file and
// the max/min file with the earlier ones.  Opened for reading, or once it
// holds a frame, it refuses a definition at once and the file keeps what it
// had.
TEST_F(SchemeDefinitions, ReopenedSchemeTakesDefinitionsUntilItsFirstFrame) {
    TXGrid* grid = MakeGrid("Later", 3, 2, 1);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->DefineScalar("Speed", nullptr, nullptr, nullptr, 1), 3);
    ASSERT_EQ(grid->EndDefine(), 1) << latestMessage(grid->err);
    // Both names are taken while the data set is open, since the objects that supply them are gone
    // after the reset.
    const std::string header = path(dataSet->GetTxkaFileName());
    const std::string file = BaseFile(grid);
    dataSet.reset();

    // Opened for reading, the scheme cannot take definitions at all.
    {
        TXDataSet readOnly(header.c_str(), 2);
        TXScheme* scheme = readOnly.OpenScheme("Later", 0);
        ASSERT_NE(scheme, nullptr) << latestMessage(readOnly.err);
        EXPECT_EQ(scheme->DefineScalar("Extra", nullptr, nullptr, nullptr, 1), -1);
        EXPECT_EQ(latestMessage(scheme->err), "File was opened Read Only.");
        // The refused definition must not have put the scheme into define mode, so there is
        // nothing to end.
        EXPECT_EQ(scheme->EndDefine(), -1);
        EXPECT_EQ(latestMessage(scheme->err), "Cannot EndDefine without being in Define Mode");
    }

    dataSet = std::make_unique<TXDataSet>(header.c_str(), 1);
    TXScheme* reopened = dataSet->OpenScheme("Later", 1);
    ASSERT_NE(reopened, nullptr) << latestMessage(dataSet->err);
    // This puts the reopened scheme back into define mode, so EndDefine has to follow before a
    // frame can be started.
    const int depth = reopened->DefineScalar("Depth", nullptr, "m", nullptr, 1);
    ASSERT_GE(depth, 0) << latestMessage(reopened->err);
    ASSERT_EQ(reopened->EndDefine(), 1) << latestMessage(reopened->err);
    const float speed[6] = {1, 2, 3, 4, 5, 6};
    const float depths[6] = {10, 20, 30, 40, 50, 60};
    ASSERT_EQ(reopened->StartFrameWrite(-1), 1) << latestMessage(reopened->err);
    // An end index of -9 stands for the last point of that axis, so the call covers all 3 by 2
    // points and needs six values.
    ASSERT_EQ(reopened->WriteScalarArray("Speed", 0, -9, 0, -9, 0, 0, speed), 1);
    ASSERT_EQ(reopened->WriteScalarArray("Depth", 0, -9, 0, -9, 0, 0, depths), 1)
        << latestMessage(reopened->err);
    ASSERT_EQ(reopened->SetTimeStamp(60.0), 1);
    ASSERT_EQ(reopened->EndCurrentFrame(), 1) << latestMessage(reopened->err);
    dataSet.reset();

    // With a frame written the scheme refuses definitions up front.
    dataSet = std::make_unique<TXDataSet>(header.c_str(), 1);
    reopened = dataSet->OpenScheme("Later", 1);
    ASSERT_NE(reopened, nullptr) << latestMessage(dataSet->err);
    EXPECT_EQ(reopened->DefineScalar("Extra", nullptr, nullptr, nullptr, 1), -1);
    EXPECT_EQ(latestMessage(reopened->err), "Definitions may not be changed after first frame");
    EXPECT_EQ(reopened->EndDefine(), -1);
    dataSet.reset();

    const std::string dump = ncdumpVariable(file, "Depth");
    EXPECT_NE(dump.find("float Depth(FrameNumber"), std::string::npos) << dump;
    // The dump breaks its lines after three values, the x size, which shows that x varies fastest
    // in the file.
    EXPECT_NE(dump.find("Depth =\n  10, 20, 30,\n  40, 50, 60 ;"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Extra"), std::string::npos) << dump;
    TXDataSet reader(header.c_str(), 2);
    TXScheme* scheme = reader.OpenScheme("Later", 0);
    ASSERT_NE(scheme, nullptr) << latestMessage(reader.err);
    ASSERT_EQ(scheme->ReadFrame(0, 2), 1) << latestMessage(scheme->err);
    float got[6] = {};
    ASSERT_EQ(scheme->GetVarAsScalar(scheme->GetVarID("Depth", ~0u), 0, -9, 0, -9, 0, 0, got), 1)
        << latestMessage(scheme->err);
    // Depth is not packed, so its floats come back unchanged and can be compared exactly.
    EXPECT_EQ(std::vector<float>(got, got + 6), std::vector<float>(depths, depths + 6));
    // The new variable has its extremes in the max/min file like the others.
    for (const char* name : {"Speed", "Depth"}) {
        float high = 0.0f, low = 0.0f;
        ASSERT_EQ(scheme->GetGlobalMaxMin(name, &high, &low), 1) << name;
        // Both arrays rise from first to last, so element 5 is the maximum and element 0 the
        // minimum: 6 and 1 for Speed, 60 and 10 for Depth.
        const float* values = name[0] == 'S' ? speed : depths;
        EXPECT_EQ(high, values[5]) << name;
        EXPECT_EQ(low, values[0]) << name;
    }
}
