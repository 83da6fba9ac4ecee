// Derived data sets: a new scheme derived from a parent scheme, its link to
// the parent and finding the parent among the live schemes.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "scheme_fixture.h"
#include "tolix/element.h"
#include "tolix/variable.h"

namespace {

// Fixture for derived schemes with two data sets: the parents go into the inherited dataSet, and
// the schemes derived from them go into output. Because the two are separate, a test can close
// either side alone and then check what the link between them still finds.
struct DerivedDataSets : SchemeFixture {
    std::unique_ptr<TXDataSet> output;

    DerivedDataSets() {
        output = std::make_unique<TXDataSet>(path("Derived").c_str(), nullptr, "Test Lab", 1);
        // A non-fatal check, because GoogleTest's ASSERT macros return from the enclosing function
        // and cannot be used in a constructor. The test body therefore still runs after a failure
        // here.
        EXPECT_EQ(output->Is_Valid(), 1);
    }
    // This body runs before the base fixture is torn down, so the derived schemes are gone while
    // dataSet is still there. Tests that have already reset output are fine, since resetting an
    // empty unique_ptr does nothing.
    ~DerivedDataSets() override {
        // Derived schemes go before their parents' data set.
        output.reset();
    }

    // Builds a 6 x 4 x 1 grid with locations and one scalar configured, and closes its
    // definitions. No frame or location values are written, so tests that read data build their
    // own grid. The inner checks are EXPECTs because ASSERT needs a function returning void; a
    // failed creation comes back as nullptr for the caller to assert on.
    TXGrid* MakeParentGrid(const char* name) {
        TXGrid* grid = MakeGrid(name, 6, 4, 1);
        if (grid == nullptr)
            return nullptr;
        EXPECT_EQ(grid->ConfigureLocations(0, 1, "meters"), 1) << latestMessage(grid->err);
        EXPECT_GE(grid->DefineScalar("Speed", nullptr, "m/s", nullptr, 1), 0);
        // Ends the definition phase, so locations and scalars have to be set up above this call.
        EXPECT_EQ(grid->EndDefine(), 1) << latestMessage(grid->err);
        return grid;
    }
};

TEST_F(DerivedDataSets, NewSchemeOfTheParentsKindAndSize) {
    TXGrid* wind = MakeParentGrid("wind");
    ASSERT_NE(wind, nullptr);
    // With no name given, the new scheme is named after its parent with "-derived" added, so
    // "wind" gives "wind-derived".
    TXScheme* derived = wind->CreateDerivedDataset(output.get(), nullptr, 0);
    ASSERT_NE(derived, nullptr) << latestMessage(wind->err) << latestMessage(output->err);
    EXPECT_STREQ(derived->GetName(), "wind-derived");
    EXPECT_STREQ(derived->GetType(), "Gridded");
    // The type string alone would not prove the concrete class, so the cast checks that the object
    // really is a grid.
    EXPECT_NE(dynamic_cast<TXGrid2*>(derived), nullptr);
    EXPECT_EQ(derived->IsDerivedDataset(), 1);
    EXPECT_EQ(derived->GetParentDatasetPointer(), wind);
    EXPECT_STREQ(derived->GetParentSchemeName(), "wind");
    // The parent's data file is recorded by its bare file name, with the folder kept apart from
    // it.
    EXPECT_EQ(std::string(derived->GetParentDatafileFileName()), dataSet->GetTxkaFileName());
    // Checks that the full path ends in output's file name: the name must be found exactly where
    // the remaining length equals its own. For a path of 20 characters and a name of 8, that
    // position is 12.
    EXPECT_EQ(std::string(derived->GetFullDFFileName()).find(output->GetTxkaFileName()),
              std::string(derived->GetFullDFFileName()).size() -
                  std::string(output->GetTxkaFileName()).size());
    // No location entries: its own variables start at id 0.
    EXPECT_EQ(derived->GetNumVars(), 0);
    EXPECT_EQ(derived->GetXLocID(), -1);
    // A derived scheme counts as empty until it defines a variable of its own. The DefineScalar
    // call below flips this to 0.
    EXPECT_EQ(derived->IsEmptyDerivedDataset(), 1);
    EXPECT_EQ(derived->DefineScalar("Gust", nullptr, "m/s", nullptr, 1), 0)
        << latestMessage(derived->err);
    EXPECT_EQ(derived->IsEmptyDerivedDataset(), 0);
    // The basic definitions are accepted although no locations were configured, which a derived
    // scheme takes from its parent.
    EXPECT_EQ(derived->CheckBasicDefinitions(), 1);
    ASSERT_EQ(derived->EndDefine(), 1) << latestMessage(derived->err);
    // By now the scheme exists and its definitions are closed, so it can no longer be turned into
    // a derived one. The refusal returns -1 and leaves its message and code 44 on the scheme's own
    // err.
    EXPECT_EQ(derived->ConfigureDatasetAsDerivedVariables(wind), -1);
    EXPECT_EQ(latestMessage(derived->err),
              "May not make a previously created dataset a Derived Dataset");
    EXPECT_EQ(latestCode(derived->err), 44);
    int32_t nx = 0, ny = 0, nz = 0;
    // The grid size came over from the parent at creation, so it can be asked for although no
    // frame has been written.
    derived->GetNumPoints(0, &nx, &ny, &nz);
    EXPECT_EQ(nx, 6);
    EXPECT_EQ(ny, 4);
}

TEST_F(DerivedDataSets, OwnFileNameAndRefusals) {
    TXGrid* wind = MakeParentGrid("wind");
    ASSERT_NE(wind, nullptr);
    // The parent scheme checks the target data file itself, so this refusal and the read-only one
    // below are reported on wind->err, not on the target's err.
    EXPECT_EQ(wind->CreateDerivedDataset(nullptr, "x", 0), nullptr);
    EXPECT_EQ(latestMessage(wind->err), "You must pass in a datafile for the derived set");
    {
        // Opened for reading, so a scheme cannot be added to it. The enclosing block closes this
        // second data set before the test goes on.
        TXDataSet readOnly(path("Model").c_str(), 2);
        ASSERT_EQ(readOnly.Is_Valid(), 1) << latestMessage(readOnly.err);
        EXPECT_EQ(wind->CreateDerivedDataset(&readOnly, "x", 0), nullptr);
        EXPECT_EQ(latestMessage(wind->err), "Datafile must be opened for WRITE to add a dataset");
        EXPECT_EQ(latestCode(wind->err), 44);
    }
    TXScheme* derived = wind->CreateDerivedDataset(output.get(), "gusts", 1);
    ASSERT_NE(derived, nullptr) << latestMessage(output->err);
    EXPECT_STREQ(derived->GetName(), "gusts");
    // The data set forms the scheme's file name from the name asked for.
    const std::string asked = std::string(wind->GetFileName()) + "-drv";
    // rfind with position 0 can only match at the very start, so this is a "begins with" test.
    // Whatever the data set appends after the requested name is left open.
    EXPECT_EQ(std::string(derived->GetFileName()).rfind(asked, 0), 0u) << derived->GetFileName();
    EXPECT_EQ(derived->ConfigureDatasetAsDerivedVariables(nullptr), -1);
    EXPECT_EQ(latestMessage(derived->err), "Parent Dataset may not be NULL");
    // Called on the data set directly, a missing parent is reported on output->err, unlike the
    // refusals above that went through the parent scheme.
    EXPECT_EQ(output->CreateDerivedDataset(nullptr, nullptr, 0, 1), nullptr);
    EXPECT_EQ(latestMessage(output->err), "Parent Dataset for Derived Dataset is NULL");
}

TEST_F(DerivedDataSets, ParentFoundByFileNameKindAndName) {
    TXGrid* wind = MakeParentGrid("wind");
    ASSERT_NE(wind, nullptr);
    // A mesh with the parent's name in the parent's data file is not a parent.
    TXScheme* tin = dataSet->CreateTIN("WIND", nullptr, "Estuary", nullptr, nullptr);
    ASSERT_NE(tin, nullptr) << latestMessage(dataSet->err);
    TXScheme* derived = wind->CreateDerivedDataset(output.get(), nullptr, 0);
    ASSERT_NE(derived, nullptr);
    // The mesh lives in the same data file as the real parent, so a matching file name is not
    // enough to be accepted.
    EXPECT_EQ(derived->IsThisMyParentDataset(tin), 0);
    EXPECT_EQ(derived->IsThisMyParentDataset(wind), 1);
    // A null candidate is answered with 0, so callers may pass the result of a failed lookup.
    EXPECT_EQ(derived->IsThisMyParentDataset(nullptr), 0);

    // A link recorded with another folder and other letter case still finds
    // the parent; the pointer is looked up once and kept.
    const std::string elsewhere = std::string("D:\\elsewhere\\") + dataSet->GetTxkaFileName();
    std::string upper = elsewhere;
    // toupper is only defined for EOF and values that fit an unsigned char, so a possibly negative
    // char is cast first.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(derived->SetParentDatafileFileName(upper.c_str()), 1);
    // Clears the pointer set at creation. Otherwise the next call could answer from it and the
    // search by recorded names would go untested.
    derived->SetParentDataset(nullptr);
    EXPECT_EQ(derived->FindParentDataset(), wind);
    EXPECT_EQ(derived->GetParentDatasetPointer(), wind);
    // A parent that goes away is forgotten, not left dangling.
    dataSet.reset();
    // From here on wind and tin point to destroyed schemes and must not be used. The new file name
    // matches no open data set, so the lookup cannot find another parent either.
    derived->SetParentDatafileFileName("nowhere.tlx");
    EXPECT_EQ(derived->GetParentDatasetPointer(), nullptr);
}

TEST(DerivedLink, FolderAndFileParts) {
    quor_test::ScratchDir dir;
    TXDataSet set(dir.file("Link").c_str(), nullptr, "Test Lab", 1);
    // Declared after the data set, so it is destroyed before it.
    TXGrid grid("g", "g", 2, 2, 1);
    // Each stored path is split after its last separator, whether slash or backslash. The
    // separator stays with the folder, so folder plus file gives back the stored text: "C:\x/y\c"
    // becomes "C:\x/y\" and "c". A bare name has an empty folder.
    struct Case {
        const char* stored;
        const char* file;
        const char* folder;
    } cases[] = {{"D:\\runs\\a.dat", "a.dat", "D:\\runs\\"},
                 {"a.dat", "a.dat", ""},
                 {"/data/runs/b.tlx", "b.tlx", "/data/runs/"},
                 {"C:\\x/y\\c", "c", "C:\\x/y\\"}};
    for (const Case& c : cases) {
        ASSERT_EQ(grid.SetParentDatafileFileName(c.stored), 1);
        EXPECT_STREQ(grid.GetParentDatafileFileName(), c.file) << c.stored;
        char folder[300];
        ASSERT_EQ(grid.GetParentDatafileDir(folder, sizeof folder), 1);
        EXPECT_STREQ(folder, c.folder) << c.stored;
    }
    // Names longer than the fixed fields are kept whole; a folder that does
    // not fit the caller's buffer is refused, not cut.
    const std::string longFolder = "/" + std::string(300, 'f') + "/";
    const std::string longName = std::string(300, 'n');
    ASSERT_EQ(grid.SetParentDatafileFileName((longFolder + "file.tlx").c_str()), 1);
    ASSERT_EQ(grid.SetParentDatasetName(longName.c_str()), 1);
    EXPECT_EQ(grid.GetParentDatasetName(), longName);
    EXPECT_STREQ(grid.GetParentDatafileFileName(), "file.tlx");
    char small[267];
    // The folder has 302 characters and needs 303 bytes with its terminator, so 267 is too small.
    // The call fails and leaves an empty string rather than part of a path.
    EXPECT_EQ(grid.GetParentDatafileDir(small, sizeof small), -1);
    EXPECT_STREQ(small, "");
    // Exactly the needed size, terminator included, so this is the smallest buffer that works. The
    // 'x' filling ensures that the terminator read back below was written by the call.
    std::string big(longFolder.size() + 1, 'x');
    EXPECT_EQ(grid.GetParentDatafileDir(big.data(), big.size()), 1);
    EXPECT_EQ(std::string(big.c_str()), longFolder);
    EXPECT_EQ(grid.SetParentDatasetName(nullptr), -1);
    EXPECT_EQ(grid.SetParentDatafileFileName(nullptr), -1);
}

} // namespace

namespace {

TEST_F(DerivedDataSets, OffTheBaseGridKeepsItsLinkWithoutLookingForIt) {
    TXGrid* wind = MakeParentGrid("wind");
    ASSERT_NE(wind, nullptr);
    // The last argument is the kind of derivation. It comes back from IsDerivedDataset as 2 here,
    // where a set made through the parent scheme reports 1.
    TXScheme* derived = output->CreateDerivedDataset("offgrid", wind, 0, 2);
    ASSERT_NE(derived, nullptr) << latestMessage(output->err);
    EXPECT_EQ(derived->IsDerivedDataset(), 2);
    ASSERT_EQ(derived->EndDefine(), 1) << latestMessage(derived->err);
    // The file name has to be taken before output is reset, because the pointer is null
    // afterwards.
    const std::string derivedHeader = path(output->GetTxkaFileName());
    output.reset();

    TXDataSet reopened(derivedHeader.c_str(), 2);
    TXScheme* back = reopened.OpenScheme("offgrid", 0);
    ASSERT_NE(back, nullptr) << latestMessage(reopened.err);
    EXPECT_EQ(back->IsDerivedDataset(), 2);
    EXPECT_STREQ(back->GetParentSchemeName(), "wind");
    EXPECT_EQ(back->GetParentDatasetPointer(), nullptr); // the parent is open, but not looked for
    // An explicit search does find the parent, since dataSet is still open. Only the automatic
    // lookup is left out for this kind of set.
    EXPECT_EQ(back->FindParentDataset(), wind);
    // Having no parent pointer is a normal state for this kind, so it must not leave an error
    // behind.
    EXPECT_EQ(back->err.Is_Err(), 0);
    const std::string header = ncdumpHeader(derivedHeader);
    EXPECT_NE(header.find("Scheme-0:DerivedFlag = 2 ;"), std::string::npos) << header;
    // The closing quote is left out of the search text, so the check does not depend on what the
    // dump shows after the name.
    EXPECT_NE(header.find("Scheme-0:DerivedParentDatasetName = \"wind"), std::string::npos)
        << header;
}

TEST_F(DerivedDataSets, MeshTakesItsParentsLayers) {
    char file[] = "Estuary";
    auto* parent =
        dynamic_cast<txTIN_c*>(dataSet->CreateTIN("Estuary", file, "Estuary", nullptr, nullptr));
    ASSERT_NE(parent, nullptr);
    // Sets up 4 nodes, 2 triangles and 3 layers, which the derived mesh must report below without
    // a ConfigureTIN call of its own.
    ASSERT_GE(parent->ConfigureTIN(0, 4, 2, 3), 0);
    ASSERT_EQ(parent->ConfigureLocations(0, 1, "meters"), 1);
    ASSERT_EQ(parent->EndDefine(), 1);
    // A null result here covers both a failed creation and a scheme of the wrong kind.
    auto* derived = dynamic_cast<txTIN_c*>(parent->CreateDerivedDataset(output.get(), nullptr, 0));
    ASSERT_NE(derived, nullptr) << latestMessage(output->err);
    EXPECT_EQ(derived->GetNumLayers(0), 3);
    EXPECT_EQ(derived->GetNumNodesPerLayer(0), 4);
    EXPECT_EQ(derived->GetNumTrianglesPerLayer(0), 2);
    EXPECT_EQ(derived->GetXLocID(), -1);
    // The element's member variables moved down with the released entries.
    mElement_c* base = derived->GetElement(derived->GetBaseTINElementID());
    ASSERT_NE(base, nullptr);
    // Looks the variable up by the id the element stores, then checks the variable's name and own
    // id. If the ids were shifted without updating the element, this would reach a different
    // variable or none.
    TXVar_c* members = derived->GetVarRec(base->GetElementVarID());
    ASSERT_NE(members, nullptr);
    EXPECT_STREQ(members->GetVarName(), "Element-TIN-BaseTriangles");
    EXPECT_EQ(members->GetVarID(), base->GetElementVarID());
    const int salinity = derived->DefineScalar("Salinity", nullptr, nullptr, nullptr, 1);
    // A new variable is appended after the inherited ones, so its id is the last one, yet it is
    // scalar number 0 because locations and element members are not counted as scalars.
    EXPECT_EQ(salinity, derived->GetNumVars() - 1);
    EXPECT_EQ(derived->GetScalarID(0), salinity);
    ASSERT_EQ(derived->EndDefine(), 1) << latestMessage(derived->err);
    // Locations belong to the parent.
    float x[4] = {};
    // Refused because a write here would give the derived mesh coordinates that differ from its
    // parent's.
    EXPECT_EQ(derived->SetXYLocations(0, 3, x, x), -1);
    EXPECT_EQ(latestMessage(derived->err), "Derived Datasets may not have locations set");
}

// The calculator's usual output: an empty derived data set in a data file of
// its own, its parent in another data file, both opened for reading.
TEST_F(DerivedDataSets, EmptySetInItsOwnFileReadsThroughItsParentInAnother) {
    constexpr int NX = 3, NY = 2, Points = NX * NY;
    TXGrid* wind = MakeGrid("wind", NX, NY, 1);
    ASSERT_NE(wind, nullptr);
    ASSERT_EQ(wind->ConfigureLocations(0, 1, "meters"), 1) << latestMessage(wind->err);
    ASSERT_GE(wind->DefineScalar("Speed", nullptr, "m/s", nullptr, 1), 0);
    ASSERT_EQ(wind->EndDefine(), 1) << latestMessage(wind->err);
    float x[Points], y[Points], z[Points];
    // Each point gets distinct coordinates, so a swapped axis or wrong order shows up. Point 4 is
    // column 1, row 1 and gets x = 10, y = -5, z = 104.
    for (int p = 0; p < Points; ++p) {
        x[p] = 10.0f * static_cast<float>(p % NX);
        y[p] = -5.0f * static_cast<float>(p / NX);
        z[p] = 100.0f + static_cast<float>(p);
    }
    ASSERT_EQ(wind->SetXYZLocations(0, NX - 1, 0, NY - 1, 0, 0, x, y, z), 1)
        << latestMessage(wind->err);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(wind->StartFrameWrite(frame), 1) << latestMessage(wind->err);
        float speed[Points];
        for (int p = 0; p < Points; ++p)
            speed[p] = static_cast<float>(10 * frame + p);
        ASSERT_EQ(wind->WriteScalarArray("Speed", 0, NX - 1, 0, NY - 1, 0, 0, speed), 1);
        ASSERT_EQ(wind->EndCurrentFrame(), 1) << latestMessage(wind->err);
    }
    TXScheme* derived = wind->CreateDerivedDataset(output.get(), nullptr, 0);
    ASSERT_NE(derived, nullptr) << latestMessage(output->err);
    // Closing the definitions without defining a variable is allowed and leaves the set empty,
    // which is the case under test.
    ASSERT_EQ(derived->EndDefine(), 1) << latestMessage(derived->err);
    // Both paths are needed for reopening, so they are built while the data sets still exist.
    const std::string parentHeader = path(dataSet->GetTxkaFileName());
    const std::string derivedHeader = path(output->GetTxkaFileName());
    output.reset();
    dataSet.reset();

    // Held by pointer so that the parent can be closed halfway through the test while the derived
    // set stays open.
    auto parentSet = std::make_unique<TXDataSet>(parentHeader.c_str(), 2);
    TXScheme* parent = parentSet->OpenScheme("wind", 0);
    ASSERT_NE(parent, nullptr) << latestMessage(parentSet->err);
    TXDataSet derivedSet(derivedHeader.c_str(), 2);
    TXScheme* back = derivedSet.OpenScheme("wind-derived", 0);
    ASSERT_NE(back, nullptr) << latestMessage(derivedSet.err);
    ASSERT_EQ(back->IsEmptyDerivedDataset(), 1);

    // Frames are read in the parent.
    ASSERT_EQ(back->ReadFrame(2, 2), 1) << latestMessage(back->err);
    // ReadFrame looked up the parent and moved it to the same frame. The position is shared in
    // effect: reading through the derived set also changes what the parent's GetScalar returns.
    EXPECT_EQ(back->GetParentDatasetPointer(), parent);
    EXPECT_EQ(parent->GetCurrentReadFrame(), 2);
    EXPECT_EQ(back->GetCurrentReadFrame(), 2);
    float speed[Points] = {};
    ASSERT_EQ(parent->GetScalar("Speed", 0, NX - 1, 0, NY - 1, 0, 0, speed), 1);
    // Speeds were written as 10 * frame + point, so frame 2 and point 4 give 24.
    EXPECT_EQ(speed[4], 24.0f);

    // Locations and their extremes are the parent's.
    float bx[Points] = {}, by[Points] = {}, bz[Points] = {}, xyz[3 * Points] = {};
    ASSERT_EQ(back->GetXYZLocations(0, NX - 1, 0, NY - 1, 0, 0, bx, by, bz), 1)
        << latestMessage(back->err);
    // This overload fills one array with x, y, z per point, so point p starts at 3 * p. The loop
    // below checks all six points, so the -9 upper bounds must cover the whole grid.
    ASSERT_EQ(back->GetXYZLocations(0, -9, 0, -9, 0, 0, xyz), 1) << latestMessage(back->err);
    for (int p = 0; p < Points; ++p) {
        EXPECT_EQ(std::vector<float>({bx[p], by[p], bz[p]}), std::vector<float>({x[p], y[p], z[p]}))
            << p;
        EXPECT_EQ(std::vector<float>(xyz + 3 * p, xyz + 3 * p + 3),
                  std::vector<float>({x[p], y[p], z[p]}))
            << p;
    }
    // The parent's arrays start at -1 and the derived set's at 0, so calls that succeed without
    // writing anything cannot make the comparisons below pass.
    float high[3] = {}, low[3] = {}, parentHigh[3] = {-1, -1, -1}, parentLow[3] = {-1, -1, -1};
    ASSERT_EQ(parent->GetMaxXYZLocations(&parentHigh[0], &parentHigh[1], &parentHigh[2]), 1)
        << latestMessage(parent->err);
    ASSERT_EQ(parent->GetMinXYZLocations(&parentLow[0], &parentLow[1], &parentLow[2]), 1);
    ASSERT_EQ(back->GetMaxXYZLocations(&high[0], &high[1], &high[2]), 1)
        << latestMessage(back->err);
    ASSERT_EQ(back->GetMinXYZLocations(&low[0], &low[1], &low[2]), 1);
    EXPECT_EQ(std::vector<float>(high, high + 3), std::vector<float>(parentHigh, parentHigh + 3));
    EXPECT_EQ(std::vector<float>(low, low + 3), std::vector<float>(parentLow, parentLow + 3));
    // The lookups and reads through the parent must leave no error on the derived set.
    EXPECT_EQ(back->err.Is_Err(), 0) << latestMessage(back->err);

    // Without its parent loaded it has frame 0 only and no locations.
    parentSet.reset();
    // The scheme behind parent is destroyed now. The derived set has to drop its pointer rather
    // than hand out the old address.
    EXPECT_EQ(back->GetParentDatasetPointer(), nullptr);
    EXPECT_EQ(back->ReadFrame(0, 2), 1);
    // With no parent to count frames for it, the total is 0. Frame 0 is still accepted as a
    // special case, but frame 1 fails the range check.
    EXPECT_EQ(back->ReadFrame(1, 2), -1);
    EXPECT_EQ(latestMessage(back->err), "Frame: 1 >= TotalFrames: 0");
    // The failed read also clears the position, which falls back to -1 instead of staying at frame
    // 0.
    EXPECT_EQ(back->GetCurrentReadFrame(), -1);
    EXPECT_EQ(back->GetXYZLocations(0, NX - 1, 0, NY - 1, 0, 0, bx, by, bz), -1);
    EXPECT_EQ(latestMessage(back->err), "No XYZ Locations - Parent Dataset not loaded");
    EXPECT_EQ(back->GetXYZLocations(0, -9, 0, -9, 0, 0, xyz), -1);
    EXPECT_EQ(latestMessage(back->err), "No XYZ Locs - Parent Dataset not loaded");
    EXPECT_EQ(back->GetMaxXYZLocations(&high[0], &high[1], &high[2]), -1);
    EXPECT_EQ(latestMessage(back->err), "No XYZ Locs - Parent Dataset not loaded");
    EXPECT_EQ(back->GetMinXYZLocations(&low[0], &low[1], &low[2]), -1);
    EXPECT_EQ(latestCode(back->err), 44);
}

// A derived data set written elsewhere may record a parent under a longer
// path or name than this library writes: it is read whole.
TEST_F(DerivedDataSets, LongParentNamesFromAnotherWriterAreReadWhole) {
    TXGrid* wind = MakeParentGrid("wind");
    ASSERT_NE(wind, nullptr);
    TXScheme* derived = wind->CreateDerivedDataset(output.get(), nullptr, 0);
    ASSERT_NE(derived, nullptr) << latestMessage(output->err);
    ASSERT_EQ(derived->EndDefine(), 1) << latestMessage(derived->err);
    // Taken while the scheme still exists, since output.reset() below destroys it. That reset also
    // closes the data file before netCDF opens the scheme's file for writing.
    const std::string baseFile = BaseFile(derived);
    const std::string derivedHeader = path(output->GetTxkaFileName());
    output.reset();

    const std::string folder = "E:\\" + std::string(300, 'f') + "\\";
    const std::string parentFile = folder + dataSet->GetTxkaFileName();
    // The ending makes a cut visible: a name shortened anywhere would lose "-end" and fail the
    // comparison.
    const std::string longName = std::string(290, 'n') + "-end";
    // The first pass changes only the parent's path, so the live parent is still found. The second
    // pass also records a 294-character name that no open scheme has, so the pointer must be null.
    for (const std::string& parentName : {std::string("wind"), longName}) {
        int ncid = -1;
        ASSERT_EQ(nc_open(baseFile.c_str(), NC_WRITE, &ncid), NC_NOERR) << baseFile;
        // netCDF needs define mode before an attribute can be added or made longer, as both are
        // here.
        ASSERT_EQ(nc_redef(ncid), NC_NOERR);
        // The length includes the terminating zero, so it becomes part of the stored attribute.
        ASSERT_EQ(nc_put_att_text(ncid, NC_GLOBAL, "DerivedParentDataFileName",
                                  parentFile.size() + 1, parentFile.c_str()),
                  NC_NOERR);
        ASSERT_EQ(nc_put_att_text(ncid, NC_GLOBAL, "DerivedParentDatasetName",
                                  parentName.size() + 1, parentName.c_str()),
                  NC_NOERR);
        ASSERT_EQ(nc_close(ncid), NC_NOERR);

        // Local to the loop body, so the file is closed again before the next pass opens it for
        // writing.
        TXDataSet set(derivedHeader.c_str(), 2);
        TXScheme* back = set.OpenScheme("wind-derived", 0);
        ASSERT_NE(back, nullptr) << latestMessage(set.err);
        EXPECT_EQ(std::string(back->GetParentSchemeName()), parentName);
        EXPECT_EQ(std::string(back->GetParentDatafileFileName()), dataSet->GetTxkaFileName());
        std::string dir(folder.size() + 1, 'x');
        ASSERT_EQ(back->GetParentDatafileDir(dir.data(), dir.size()), 1);
        EXPECT_EQ(std::string(dir.c_str()), folder);
        // The live parent is found by its file and scheme names.
        EXPECT_EQ(back->GetParentDatasetPointer(), parentName == "wind" ? wind : nullptr);
    }
}

TEST(DerivedDataSetNames, ParentPathTooLongToRecordIsRefused) {
    TXUseLibrarySchemeKinds();
    quor_test::ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "a");
    // Lives outside the block because the rename needs it after parentSet is closed. Closing first
    // means the files are complete and no longer open when they move.
    std::string headerName;
    {
        TXDataSet parentSet((dir.path() / "a" / "Model").string().c_str(), nullptr, "Lab", 1);
        ASSERT_EQ(parentSet.Is_Valid(), 1);
        TXScheme* parent = parentSet.CreateGrid("wind", nullptr, "Air", 3, 3, 1, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        ASSERT_EQ(parent->ConfigureLocations(0, 1, "meters"), 1);
        ASSERT_EQ(parent->EndDefine(), 1);
        headerName = parentSet.GetTxkaFileName();
    }
    // The data file moved into a deep folder under a long name.
    const std::filesystem::path deep = dir.path() / std::string(200, 'd');
    std::filesystem::rename(dir.path() / "a", deep);
    const std::filesystem::path moved = deep / (std::string(100, 'm') + ".tlx");
    // The folder name of 200, a separator and a file name of 104 give 305 characters, so the path
    // is over 265 however short the scratch folder is.
    std::filesystem::rename(deep / headerName, moved);
    TXDataSet parentSet(moved.string().c_str(), 2);
    ASSERT_EQ(parentSet.Is_Valid(), 1) << DataFileFixture::latestMessage(parentSet.err);
    TXScheme* parent = parentSet.OpenScheme("wind", 0);
    ASSERT_NE(parent, nullptr) << DataFileFixture::latestMessage(parentSet.err);
    // Guards the setup: with a shorter path the refusal below would not be tested at all.
    EXPECT_GT(std::string(parent->GetFullDFFileName()).size(), 265u);

    TXDataSet outputSet(dir.file("Out").c_str(), nullptr, "Lab", 1);
    // Only the derivation is refused. The parent itself opens and works under the long path, and
    // the error is reported on the target data set.
    EXPECT_EQ(parent->CreateDerivedDataset(&outputSet, nullptr, 0), nullptr);
    // Compares only the start of the message, so any text after it may vary.
    EXPECT_EQ(DataFileFixture::latestMessage(outputSet.err)
                  .rfind("Unable to make wind-derived derived: Parent name too long to record", 0),
              0u)
        << DataFileFixture::latestMessage(outputSet.err);
}

} // namespace

// A derived scheme may build vectors from its parent's scalars: the
// components are found in the parent while it is open, and the vector's
// max/min records are computed from the parent's values.
TEST_F(DerivedDataSets, VectorsOverTheParentsScalars) {
    constexpr int NX = 3, NY = 2, Points = NX * NY;
    TXGrid* wind = MakeGrid("wind", NX, NY, 1);
    ASSERT_NE(wind, nullptr);
    ASSERT_EQ(wind->ConfigureLocations(0, 1, "meters"), 1) << latestMessage(wind->err);
    ASSERT_GE(wind->DefineScalar("U", nullptr, "m/s", nullptr, 1), 0);
    ASSERT_GE(wind->DefineScalar("V", nullptr, "m/s", nullptr, 1), 0);
    ASSERT_EQ(wind->EndDefine(), 1) << latestMessage(wind->err);
    float x[Points] = {}, y[Points] = {}, z[Points] = {};
    ASSERT_EQ(wind->SetXYZLocations(0, NX - 1, 0, NY - 1, 0, 0, x, y, z), 1);
    // Collects the expected maximum from the same values that are written. It comes from frame 0,
    // point 5, where u = 5 and v = 10 give the square root of 125, about 11.18.
    float largest = 0.0f;
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(wind->StartFrameWrite(frame), 1) << latestMessage(wind->err);
        float u[Points], v[Points];
        for (int p = 0; p < Points; ++p) {
            u[p] = static_cast<float>(frame + p);
            v[p] = static_cast<float>(2 * p - frame);
            largest = std::max(largest, std::sqrt(u[p] * u[p] + v[p] * v[p]));
        }
        ASSERT_EQ(wind->WriteScalarArray("U", 0, NX - 1, 0, NY - 1, 0, 0, u), 1);
        ASSERT_EQ(wind->WriteScalarArray("V", 0, NX - 1, 0, NY - 1, 0, 0, v), 1);
        ASSERT_EQ(wind->EndCurrentFrame(), 1) << latestMessage(wind->err);
    }
    TXScheme* derived = wind->CreateDerivedDataset(output.get(), nullptr, 0);
    ASSERT_NE(derived, nullptr) << latestMessage(output->err);
    ASSERT_GE(derived->DefineScalar("Gust", nullptr, "m/s", nullptr, 1), 0);
    // U and V are not defined in the derived scheme, so they have to be resolved in the parent.
    // The third name is the text "NULL", not a null pointer, and the expected maximum uses two
    // components only.
    const int flow = derived->DefineVector("Flow", nullptr, "U", "V", "NULL");
    ASSERT_GE(flow, 0) << latestMessage(derived->err);
    EXPECT_EQ(derived->err.Is_Err(), 0) << latestMessage(derived->err);
    ASSERT_EQ(derived->EndDefine(), 1) << latestMessage(derived->err);
    for (int frame = 0; frame < 3; ++frame) {
        // Only Gust is written in these frames. Flow has no values of its own, so its extremes can
        // come only from the parent's U and V.
        ASSERT_EQ(derived->StartFrameWrite(frame, NX, NY, 1), 1) << latestMessage(derived->err);
        float gust[Points] = {};
        ASSERT_EQ(derived->WriteScalarArray("Gust", 0, NX - 1, 0, NY - 1, 0, 0, gust), 1);
        ASSERT_EQ(derived->EndCurrentFrame(), 1) << latestMessage(derived->err);
    }
    float high = 0.0f, low = 0.0f;
    ASSERT_EQ(derived->GetGlobalMaxMin("Flow", &high, &low), 1) << latestMessage(derived->err);
    // The float comparison allows a few units in the last place, because the library may round the
    // square root differently from the test.
    EXPECT_FLOAT_EQ(high, largest);

    // Without its parent a derived scheme cannot name the parent's scalars.
    TXScheme* orphan = wind->CreateDerivedDataset(output.get(), "orphan", 0);
    ASSERT_NE(orphan, nullptr) << latestMessage(output->err);
    // Both steps are needed. Clearing the pointer alone would let the lookup find wind again by
    // its recorded file name, as it is still open.
    orphan->SetParentDatafileFileName("nowhere.tlx");
    orphan->SetParentDataset(nullptr);
    // Defining the vector fails at once with -1, rather than being accepted and failing later when
    // its components are needed.
    EXPECT_EQ(orphan->DefineVector("Flow", nullptr, "U", "V", "NULL"), -1);
    EXPECT_EQ(latestMessage(orphan->err), "Parent Dataset must be open to read derived vectors");
    EXPECT_EQ(latestCode(orphan->err), 44);
}
