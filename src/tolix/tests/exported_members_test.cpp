// The exported members that a caller of the library reaches and the library
// itself does not call: the data set's and the data-file wrapper's second
// names for its operations, the scheme's shorthands, and the accessors of
// variables, vectors and element types.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "frame_fixture.h"
#include "testing/test_support.h"
#include "tolix/data_set.h"
#include "tolix/element.h"
#include "tolix/grid.h"
#include "tolix/scalars_vectors.h"
#include "tolix/tin.h"
#include "tolix/variable.h"
#include "tolix/virtual_variables.h"
#include "variable_test_scheme.h"

namespace {

using ExportedMembers = FrameFixture;

// Where EXPECT_EQ is given two C strings it compares addresses, so a pair of names passes by
// handing out the same string, not merely equal text. EXPECT_STREQ pins the text itself.
TEST_F(ExportedMembers, DataSetAccessorsAnswerAsTheirTwins) {
    EXPECT_STREQ(dataSet->GetCreator(), "Test Lab");
    EXPECT_EQ(dataSet->GetCreator(), dataSet->GetOrganizationName());
    EXPECT_EQ(dataSet->GetTitle(), dataSet->GetName());
    int maxPathName = 0;
    // The five null pointers stand for parameters this caller does not want. The call still
    // answers 1 and fills in the path length.
    ASSERT_EQ(
        dataSet->GetDataSetParameters(nullptr, nullptr, nullptr, nullptr, &maxPathName, nullptr),
        1);
    EXPECT_EQ(dataSet->GetMaxPathLength(), maxPathName);
    // Without this check the comparison above would also hold if both answers were 0.
    EXPECT_GT(maxPathName, 0);
    // The memory mode is fixed: any setting is taken and changes nothing.
    EXPECT_EQ(dataSet->GetMemOption(), 2);
    EXPECT_EQ(dataSet->SetMemOption(0), 1);
    EXPECT_EQ(dataSet->SetMemOption(7), 1);
    EXPECT_EQ(dataSet->GetMemOption(), 2);

    // A new title is the data set's name, in the object and in the header.
    ASSERT_EQ(dataSet->ChangeTitle("Renamed run"), 1) << latestMessage(dataSet->err);
    EXPECT_STREQ(dataSet->GetTitle(), "Renamed run");
    // Destroying the data set first means the title read below comes from the header on disk, not
    // from an object still in memory.
    dataSet.reset();
    TXDataSet reopened(header.c_str(), 2);
    ASSERT_EQ(reopened.Is_Valid(), 1);
    EXPECT_STREQ(reopened.GetTitle(), "Renamed run");
}

TEST_F(ExportedMembers, DataFileWrapperForwardsToTheSchemeTable) {
    txDataFile_c file;
    ASSERT_EQ(file.Create(path("wrapped").c_str(), "Org", 0), 1);
    // The name goes in through a writable buffer that is filled afresh on each pass, so nothing
    // one creation leaves in it reaches the next.
    char name[16];
    for (const char* scheme : {"First", "Second", "Third"}) {
        std::snprintf(name, sizeof name, "%s", scheme);
        ASSERT_NE(file.CreateGrid(scheme, name, "Atmosphere", 3, 2, 1, "src", "model"), nullptr)
            << latestMessage(file.err);
    }
    // Schemes are indexed from 0 in the order of their creation. The loop shows that the two names
    // for an operation agree; the check after it shows that they agree on the right scheme.
    for (int index = 0; index < 3; ++index) {
        EXPECT_STREQ(file.GetDataSetTitle(index), file.GetSchemeName(index));
        EXPECT_STREQ(file.GetDataSetType(index), file.GetSchemeType(index));
        EXPECT_STREQ(file.GetDataSetClass(index), "Atmosphere");
    }
    EXPECT_STREQ(file.GetDataSetTitle(1), "Second");

    // Removal closes the gap in the table: with "Second" gone from index 1, "Third" moves there
    // from index 2. An index kept from before a removal may therefore name another scheme.
    ASSERT_EQ(file.RemoveDataSet("Second"), 1) << latestMessage(file.err);
    EXPECT_EQ(file.GetNumDataSets(), 2);
    EXPECT_STREQ(file.GetDataSetTitle(1), "Third");
    // A literal 0 is an int, so this picks the removal by index and not the one by name with a
    // null pointer. It takes out "First", and "Third" moves down to index 0.
    ASSERT_EQ(file.RemoveDataSet(0), 1) << latestMessage(file.err);
    EXPECT_EQ(file.GetNumDataSets(), 1);
    EXPECT_STREQ(file.GetDataSetTitle(0), "Third");
    // A name that has already been removed is answered with -1.
    EXPECT_EQ(file.RemoveDataSet("Second"), -1);
}

TEST_F(ExportedMembers, MeshAndParticleOpenByName) {
    char file[16] = "Estuary";
    ASSERT_NE(dataSet->CreateTIN("Estuary", file, "Water", "src", "model"), nullptr);
    // The same buffer now carries the particle scheme's file name; "Estuary" and "Plume" both fit
    // its 16 bytes with their terminator.
    std::snprintf(file, sizeof file, "Plume");
    ASSERT_NE(dataSet->CreateParticle("Plume", file, "Air", 4, "src", "model"), nullptr);
    TXScheme* mesh = dataSet->OpenMesh("Estuary");
    ASSERT_NE(mesh, nullptr) << latestMessage(dataSet->err);
    EXPECT_STREQ(mesh->GetName(), "Estuary");
    // OpenMesh hands back the base type TXScheme, so the cast is what shows that the object behind
    // it is a TIN.
    EXPECT_NE(dynamic_cast<txTIN_c*>(mesh), nullptr);
    TXScheme* particles = dataSet->OpenParticle("Plume");
    ASSERT_NE(particles, nullptr) << latestMessage(dataSet->err);
    EXPECT_STREQ(particles->GetName(), "Plume");

    // A name that is not in the data set gives a null pointer and puts the kind of scheme and the
    // name on the data set's error stack, not on a scheme's. The second failure can be checked
    // without emptying the stack, as the newest message is the one read.
    EXPECT_EQ(dataSet->OpenMesh("Lagoon"), nullptr);
    EXPECT_EQ(latestMessage(dataSet->err), "Mesh Lagoon");
    EXPECT_EQ(latestCode(dataSet->err), 6);
    EXPECT_EQ(dataSet->OpenParticle("Smoke"), nullptr);
    EXPECT_EQ(latestMessage(dataSet->err), "Particle Smoke");
    EXPECT_EQ(latestCode(dataSet->err), 6);
}

TEST_F(ExportedMembers, SchemeShorthandsAndErrors) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    // One base per axis, each the named attribute.
    ASSERT_EQ(grid->SetXBase(100.0), 1) << latestMessage(grid->err);
    // 100.0, -20.5 and 3.0 have exact binary forms in single and double precision, so the values
    // read back can be compared with plain equality.
    ASSERT_EQ(grid->SetYBase(-20.5), 1) << latestMessage(grid->err);
    ASSERT_EQ(grid->SetZBase(3.0), 1) << latestMessage(grid->err);
    EXPECT_EQ(grid->GetXBase(1), 100.0);
    EXPECT_EQ(grid->GetYBase(1), -20.5);
    EXPECT_EQ(grid->GetZBase(1), 3.0);
    EXPECT_EQ(grid->GetXBase(1), grid->GetBase(1, "XBase"));
    EXPECT_EQ(grid->HasDynamicLocations(), 0);

    // The scheme's file-name form follows the data set's.
    EXPECT_EQ(grid->IsLongFileName(), dataSet->IsLongFileName());
    // The scheme is first moved away from the data set's form; otherwise the sync below would have
    // nothing to do and would pass even if it did nothing.
    grid->SwitchLongFileNameFlag();
    EXPECT_NE(grid->IsLongFileName(), dataSet->IsLongFileName());
    grid->SyncLongFileNameFlag();
    EXPECT_EQ(grid->IsLongFileName(), dataSet->IsLongFileName());

    grid->err.KillErr(-9);
    // These helpers test no condition themselves: they record their error and answer -1, so a
    // caller can return their result directly. The read-only error is recorded here on a grid
    // whose bases were set just above, and its message carries neither "here" nor 12.
    EXPECT_EQ(grid->UnableToRead(3), -1);
    EXPECT_EQ(latestMessage(grid->err), "Unable to Read Tolix File");
    EXPECT_EQ(latestCode(grid->err), 2);
    EXPECT_EQ(grid->WriteModeError("here", 12), -1);
    EXPECT_EQ(latestMessage(grid->err), "Scheme Opened for Read Only");
    EXPECT_EQ(latestCode(grid->err), 44);
}

// The generic creation answers 1 whatever the creation gave: here a scheme
// without a data set, which is left invalid.
TEST_F(ExportedMembers, GenericCreationAnswersOneWhateverHappened) {
    TXGrid loose;
    EXPECT_EQ(loose.CreateGenericScheme(dataSet->GetTxkaID(), 0, nullptr), 1);
    // The answer 1 says nothing about success, so a caller has to ask Is_Valid. Any value but 1
    // counts as invalid, hence the test for inequality.
    EXPECT_NE(loose.Is_Valid(), 1);
    EXPECT_EQ(dataSet->GetNumSchemes(), 0);
}

TEST_F(ExportedMembers, FrameChecksAndTheNextFrame) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    for (int frame = 0; frame < 3; ++frame)
        WriteFrame(grid, frame);
    struct Case {
        int32_t frame;
        int read, write;
    };
    // Both answers for a frame are compared as one pair, so a failure prints them together with
    // the frame and the moment of the check.
    const auto expectFrames = [&](std::initializer_list<Case> cases, const char* when) {
        for (const Case& c : cases)
            EXPECT_EQ(
                std::make_pair(grid->IsReadFrameValid(c.frame), grid->IsWriteFrameValid(c.frame)),
                std::make_pair(c.read, c.write))
                << "frame " << c.frame << " " << when;
    };
    ASSERT_EQ(grid->NumFrames(), 3);
    // Three frames are numbered 0 to 2, so -1 and 3 lie just outside the range at either end.
    expectFrames({{-1, 0, 0}, {0, 1, 1}, {2, 1, 1}, {3, 0, 0}}, "after three frames");
    // The frame being written counts as one of the scheme's.
    ASSERT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err);
    // Starting with -1 opened a new frame after the last one, number 3. It is valid for reading as
    // well as writing before it has ended, while 4 is still out of range.
    expectFrames({{3, 1, 1}, {4, 0, 0}}, "while the fourth is written");
    WriteFrameValues(grid, 3);
    ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);

    // The reader is opened once the fourth frame has ended, so that the loop below can go as far
    // as frame 3.
    TXScheme* reader = OpenReader();
    ASSERT_NE(reader, nullptr);
    // ReadNextFrame moves on from the current read frame. Starting at 0, its three calls reach
    // frames 1, 2 and 3.
    ASSERT_EQ(reader->ReadFrame(0, 2), 1) << latestMessage(reader->err);
    const int temp = reader->GetVarID("Temp", ~0u);
    std::vector<float> got(NX * NY);
    for (int frame = 1; frame < 4; ++frame) {
        ASSERT_EQ(reader->ReadNextFrame(2), 1) << latestMessage(reader->err);
        EXPECT_EQ(reader->GetCurrentReadFrame(), frame);
        EXPECT_EQ(reader->GetReadInternalFrame(), frame); // one data file holds them all
        ASSERT_EQ(reader->GetVarAsScalar(temp, 0, -9, 0, -9, 0, 0, got.data()), 1);
        // The frame counters alone could advance without the data; this value ties what is read to
        // the frame reported.
        EXPECT_EQ(got[0], temperature(frame, 0, 0));
    }
}

TEST_F(ExportedMembers, NetCDFInfoAndRenamedVariables) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    const int temp = grid->GetVarID("Temp", ~0u);
    // NC_MAX_NAME is netCDF's longest name without the terminator, so the buffer needs one byte
    // more.
    char name[NC_MAX_NAME + 1] = {};
    int netcdfId = -1;
    ASSERT_EQ(grid->GetNetCDFInfo(temp, name, &netcdfId), 1);
    EXPECT_STREQ(name, "Temp");
    EXPECT_EQ(netcdfId, grid->GetVarRec(temp)->GetnetCDFVarID());
    grid->err.KillErr(-9);
    EXPECT_EQ(grid->GetNetCDFInfo(999, name, &netcdfId), -1);
    // Code 44 is also that of the read-only error in the scheme test above, so the code alone does
    // not tell the two failures apart.
    EXPECT_EQ(latestCode(grid->err), 44);

    // A finished scheme's variable takes a name no longer than its own, in
    // every data file.
    EXPECT_EQ(grid->RenameVariable(temp, "Temperature"), -1);
    EXPECT_EQ(latestMessage(grid->err), "New Name must be same length or shorter");
    EXPECT_EQ(grid->RenameVariable(999, "T"), -1);
    EXPECT_EQ(latestMessage(grid->err), "VarID is invalid");
    // "Air" has 3 characters and fits in the 4 of "Temp", where the 11 of "Temperature" did not.
    // Outside define mode netCDF cannot make room in the header for a longer name. The variable
    // keeps its id, so ids a caller holds stay good.
    ASSERT_EQ(grid->RenameVariable(temp, "Air"), 1) << latestMessage(grid->err);
    EXPECT_EQ(grid->GetVarID("Air", ~0u), temp);
    EXPECT_EQ(grid->GetVarID("Temp", ~0u), -1);
    // The file's name is taken while the grid still exists; the grid is not used again once the
    // data set is destroyed.
    const std::string file = BaseFile(grid);
    dataSet.reset();
    const std::string dump = ncdumpHeader(file);
    EXPECT_NE(dump.find("float Air(FrameNumber"), std::string::npos) << dump;
    // The bracket limits the search to the variable's declaration; an attribute line would have a
    // colon after the name.
    EXPECT_EQ(dump.find("Temp("), std::string::npos) << dump;
}

TEST_F(ExportedMembers, VariableAndVectorAccessors) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    TXVar_c* temp = grid->GetVarRec(grid->GetVarID("Temp", ~0u));
    ASSERT_NE(temp, nullptr);
    // Over the frames and the grid: max/min records cover the grid only.
    EXPECT_EQ(temp->IsTimeVar(), 1);
    // The dimension left out of the max/min records is that of the frames.
    EXPECT_EQ(temp->GetNumMaxMinDims(), temp->GetNumDims() - 1);
    // Depth here is the length of the last dimension, the one that varies fastest in memory. For
    // this variable that is NX, not a number of levels.
    EXPECT_EQ(temp->GetMaxDepth(), temp->GetMaxDimLength(temp->GetNumDims() - 1));
    EXPECT_EQ(temp->GetMaxDepth(), NX);
    EXPECT_EQ(temp->ShouldHaveMaxMins(), 1);

    auto* wind = dynamic_cast<TXVector_c*>(grid->GetVarRec(grid->GetVarID("Wind", ~0u)));
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(wind->ShouldHaveMaxMins(), 1);
    // The vector holds the ids of two scalars that are variables of their own, and both can be
    // looked up by name in the same scheme.
    EXPECT_EQ(wind->GetXcompID(), grid->GetVarID("U", ~0u));
    EXPECT_EQ(wind->GetYcompID(), grid->GetVarID("V", ~0u));
    EXPECT_EQ(wind->IsDerivedVector(), 0);
    EXPECT_EQ(wind->ConfigureVecPacking(), 1);

    // Locals are destroyed in reverse order, so the directory, declared first, outlives the scheme
    // whose file lies in it.
    quor_test::ScratchDir dir;
    VariableTestScheme scheme(dir.file("virtual.nc"), 2, 2);
    auto* substance = scheme.Define<TXVirtualScalar_c>("SubstanceField", NC_FLOAT, {2, 1});
    EXPECT_EQ(substance->ConfigureRuntimeMaxMins(), 1);
    EXPECT_EQ(substance->GetMaxMinRecordType(), TXMaxMinGlobalOnly);
}

TEST_F(ExportedMembers, ElementTypeAccessors) {
    char file[16] = "Estuary";
    auto* tin =
        dynamic_cast<txTIN_c*>(dataSet->CreateTIN("Estuary", file, "Water", "src", "model"));
    ASSERT_NE(tin, nullptr);
    // Four nodes and two triangles repeated over three levels: that gives 4 * 3 = 12 heights and 2
    // * 3 = 6 layered triangles, the counts used below. The result is the id of the layered type,
    // needed later for GetElement, and a negative one means failure.
    const int triangles = tin->ConfigureTIN(0, 4, 2, 3);
    ASSERT_GE(triangles, 0) << latestMessage(tin->err);
    ASSERT_EQ(tin->ConfigureLocations(0, 1, "meters"), 1) << latestMessage(tin->err);
    ASSERT_EQ(tin->EndDefine(), 1) << latestMessage(tin->err);
    // Nodes 0 to 3 are the corners of a 100 by 50 rectangle, and the two triangles share its
    // diagonal from node 1 to node 2. The ids go in after the definition has ended and before a
    // frame is started.
    const int32_t baseIds[6] = {0, 1, 2, 1, 2, 3};
    ASSERT_EQ(tin->WriteTINNodeIDs(0, 1, baseIds), 1) << latestMessage(tin->err);
    float x[4] = {0, 100, 0, 100}, y[4] = {0, 0, 50, 50}, z[12] = {};
    ASSERT_EQ(tin->SetXYLocations(0, 3, x, y), 1) << latestMessage(tin->err);
    // Ranges include both ends: 0 to 11 covers the 12 heights.
    ASSERT_EQ(tin->SetZLocations(0, 11, z), 1) << latestMessage(tin->err);
    ASSERT_EQ(tin->StartFrameWrite(-1), 1) << latestMessage(tin->err);
    ASSERT_EQ(tin->SetTimeStamp(60.0), 1) << latestMessage(tin->err);
    ASSERT_EQ(tin->EndCurrentFrame(), 1) << latestMessage(tin->err);
    // The counts of the base type are those of the frame being read.
    ASSERT_EQ(tin->ReadFrame(0, 2), 1) << latestMessage(tin->err);

    // The mesh has two element types: the layered triangles, under the id ConfigureTIN gave, and
    // the base triangles, whose id the mesh keeps.
    mElement_c* all = tin->GetElement(triangles);
    mElement_c* base = tin->GetElement(tin->GetBaseTINElementID());
    ASSERT_NE(all, nullptr);
    ASSERT_NE(base, nullptr);
    EXPECT_STREQ(base->GetElementType(), "TIN-BaseTriangles");
    EXPECT_EQ(base->GetNumMembers(), 3);
    EXPECT_EQ(base->GetNumMembers(), base->GetNumMembersPerElement());
    EXPECT_EQ(base->GetTimeVarFlag(), 0);
    EXPECT_EQ(base->GetBaseNumElements(), 2);
    EXPECT_EQ(all->GetBaseNumElements(), 6);
    // Nodes are counted per triangle, so one that both triangles share counts twice.
    EXPECT_EQ(base->GetSizeofFramePoints(0), 2 * base->GetNumNodesPerElement());
    // The layered triangles reach the base triangles' members.
    EXPECT_EQ(all->GetBaseElementNumElements(), 2);
    EXPECT_EQ(all->GetBaseElementNumMembers(), 3);
    int32_t members[6] = {};
    // Triangles 0 to 1 and members 0 to 2, ends included, make 2 * 3 = 6 ids, just what the buffer
    // holds.
    ASSERT_EQ(all->GetBaseElementMembers(0, 1, 0, 2, members), 1) << latestMessage(tin->err);
    EXPECT_EQ(std::vector<int32_t>(members, members + 6),
              std::vector<int32_t>(baseIds, baseIds + 6));
    // A type without a base answers -1.
    mElement_c loose;
    EXPECT_EQ(loose.GetBaseElementNumElements(), -1);
    EXPECT_EQ(loose.GetBaseElementNumMembers(), -1);
    EXPECT_EQ(loose.GetBaseElementMembers(0, 0, 0, 0, members), -1);

    // The dimension and member-variable ids a scheme sets on a type.
    loose.SetNumElementsDimID(4);
    // The three ids differ, so a setter that stored into another's field would show up below.
    loose.SetNumMembersDimID(5);
    loose.SetElementMemberVarID(7);
    EXPECT_EQ(loose.GetNumElementsDimID(), 4);
    EXPECT_EQ(loose.GetNumMembersDimID(), 5);
    EXPECT_EQ(loose.GetNumDims(), 2);
    // The id set as the element member variable is read back under this shorter name.
    EXPECT_EQ(loose.GetElementVarID(), 7);
}

} // namespace
