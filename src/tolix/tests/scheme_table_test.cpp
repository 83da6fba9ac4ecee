/*
 * Exercises a data set's table of schemes: entering, finding, opening, renaming and dropping its
 * records. A factory such as CreateGrid first enters a record, then builds the object and hangs it
 * in the record's openScheme, so a failure in the second step leaves a record without an object.
 * Refused calls mostly leave a message and a code in the data set's err, which the tests read
 * straight afterwards, before another call can add a newer one. The SchemeTable tests build their
 * grids as TestSchemeKind objects, while the SchemeFactories tests at the end use the library's
 * own classes. Scheme makers, flat handles and TestSchemeKind::failNextCreate are shared beyond a
 * single data set, so a test that changes them affects what runs later.
 */
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "data_file_fixture.h"
#include "scheme_fixture.h"
#include "tolix/data_set.h"
#include "tolix/handle_tables.h"
#include "tolix/scheme.h"
#include "tolix/tolixc.h"

namespace {

using SchemeTable = DataFileFixture;

// Six schemes of four kinds are entered in mixed order, so that a position in the whole table and
// a position within one kind differ.
TEST_F(SchemeTable, FactoriesEnterSchemesOfEachKind) {
    TXDataSet dataSet(path("kinds").c_str(), nullptr, nullptr, 0);
    ASSERT_EQ(dataSet.Is_Valid(), 1);
    ASSERT_NE(dataSet.CreateDiscrete("d0", nullptr, nullptr, 5, nullptr, nullptr), nullptr);
    ASSERT_NE(dataSet.CreateGrid("g1", nullptr, nullptr, 0, 5, 7, nullptr, nullptr), nullptr);
    ASSERT_NE(dataSet.CreateParticle("p2", nullptr, nullptr, 3, nullptr, nullptr), nullptr);
    ASSERT_NE(dataSet.CreateGrid("g3", nullptr, nullptr, 3, 4, 5, nullptr, nullptr), nullptr);
    ASSERT_NE(dataSet.CreateTIN("t4", nullptr, nullptr, nullptr, nullptr), nullptr);
    ASSERT_NE(dataSet.CreateDiscrete("d5", nullptr, nullptr, 5, nullptr, nullptr), nullptr);
    EXPECT_EQ(dataSet.GetNumSchemes(), 6);
    EXPECT_EQ(dataSet.GetNumDiscSchemes(), 2);
    EXPECT_EQ(dataSet.GetNumGridSchemes(), 2);
    // The argument is a set of bits, not a single kind: 3 covers both grids and discretes, and 2 +
    // 2 gives 4.
    EXPECT_EQ(dataSet.GetNumSchemesofType(3), 4);
    EXPECT_EQ(dataSet.GetNumSchemesofType(TXTINBit), 1);
    // These indexes count within a kind. Grid 1 is the second grid, "g3", although its place in
    // the whole table is 3, as GetSchemeID reports below.
    EXPECT_STREQ(dataSet.GetGridName(1), "g3");
    EXPECT_STREQ(dataSet.GetDiscName(1), "d5");
    EXPECT_STREQ(dataSet.GetPartName(0), "p2");
    // There is one particle scheme, so index 1 is past the end and gives null.
    EXPECT_EQ(dataSet.GetPartName(1), nullptr);
    EXPECT_EQ(dataSet.GetSchemeID("g3"), 3);

    // Counters hold the number of schemes of the kind before the newest.
    const std::string header = ncdumpHeader(path("kinds.TLX"));
    // Two discretes are stored as 1 and the single particle scheme as 0, whereas NumberofSchemes
    // holds the plain total of 6.
    for (const char* line :
         {":NumberofDiscretes = 1s ;", ":NumberofGrids = 1s ;", ":NumberofParticles = 0s ;",
          ":NumberofSchemes = 6s ;", "Scheme-0:NumberofDimensions = 1s ;",
          "Scheme-3:NumberofDimensions = 3s ;", "Scheme-3--NumZPoints"})
        EXPECT_NE(header.find(line), std::string::npos) << line;
    // A discrete scheme has one dimension, so no entry for its Y points may appear.
    EXPECT_EQ(header.find("Scheme-0--NumYPoints"), std::string::npos);
}

TEST_F(SchemeTable, EnteringRefusesDuplicatesAndTheLimit) {
    // The first number, 2, is the limit on schemes, as the MaxSchemes message below confirms.
    TXDataSet dataSet(path("limit").c_str(), nullptr, nullptr, 2, 4, 10, 5, 60, 20, 0);
    ASSERT_NE(dataSet.CreateGrid("grid1", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);
    EXPECT_EQ(dataSet.CreateGrid("grid1", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);
    EXPECT_EQ(latestMessage(dataSet.err), "Scheme grid1");
    EXPECT_EQ(latestCode(dataSet.err), 4);
    // A refused duplicate takes no place in the table. If it did, the limit of 2 would already be
    // reached and "grid2" would be turned away.
    EXPECT_EQ(dataSet.GetNumSchemes(), 1);
    ASSERT_NE(dataSet.CreateGrid("grid2", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);
    EXPECT_EQ(dataSet.CreateGrid("grid3", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);
    EXPECT_EQ(latestMessage(dataSet.err), "MaxSchemes set to 2");
    EXPECT_EQ(latestCode(dataSet.err), 32);

    EXPECT_EQ(dataSet.CreateGrid(nullptr, nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);
    EXPECT_EQ(latestCode(dataSet.err), 7);
    EXPECT_EQ(dataSet.GetSchemeInfo(7), nullptr);
    EXPECT_EQ(latestCode(dataSet.err), 44);
    // rfind with position 0 finds the text at the very start or not at all, so this is a test for
    // a prefix. The rest of the message is searched separately.
    EXPECT_EQ(latestMessage(dataSet.err).rfind("Invalid Scheme 7 : ", 0), 0u);
    EXPECT_NE(latestMessage(dataSet.err).find("Attempted to access a non existent entry"),
              std::string::npos);
    // Lookup distinguishes upper and lower case, so "GRID1" does not find "grid1".
    EXPECT_EQ(dataSet.GetSchemeID("GRID1"), -1);
    EXPECT_EQ(latestMessage(dataSet.err), "Scheme GRID1 not found");
    EXPECT_EQ(dataSet.GetSchemeID(nullptr), -1);
}

// The stem fills the kept 64 characters, so "-first", "-second", "-third" and the bare stem all
// collapse into one name. The accepted name drops one n and adds an x: 63 n and the x make up the
// 64 characters, and the difference in the last of them survives the cut.
TEST_F(SchemeTable, NamesThatMatchWhereTheHeaderCutsThemAreDuplicates) {
    // The header keeps 64 characters of a name: two names that differ only
    // after them would be one name once the data file is opened again.
    const std::string stem(64, 'n');
    {
        TXDataSet dataSet(path("cut").c_str(), nullptr, nullptr, 0);
        ASSERT_NE(dataSet.CreateGrid((stem + "-first").c_str(), nullptr, nullptr, 2, 2, 2, nullptr,
                                     nullptr),
                  nullptr);
        EXPECT_EQ(dataSet.CreateGrid((stem + "-second").c_str(), nullptr, nullptr, 2, 2, 2, nullptr,
                                     nullptr),
                  nullptr);
        EXPECT_EQ(latestCode(dataSet.err), 4);
        EXPECT_EQ(dataSet.CreateGrid(stem.c_str(), nullptr, nullptr, 2, 2, 2, nullptr, nullptr),
                  nullptr);
        EXPECT_EQ(latestCode(dataSet.err), 4);
        ASSERT_NE(dataSet.CreateGrid("other", nullptr, nullptr, 2, 2, 2, nullptr, nullptr),
                  nullptr);
        // Renaming must apply the same cut as creation, otherwise a duplicate could get in by this
        // way.
        EXPECT_EQ(dataSet.ChangeSchemeName("other", (stem + "-third").c_str()), -1);
        EXPECT_EQ(latestCode(dataSet.err), 4);
        // A name that differs within the kept characters is accepted.
        EXPECT_EQ(dataSet.ChangeSchemeName("other", (stem.substr(1) + "x-third").c_str()), 1);
        EXPECT_EQ(dataSet.GetNumSchemes(), 2);
    }
    // The block above has closed the writer, so these names come from the header as cut.
    TXDataSet reopened(path("cut").c_str(), 0);
    ASSERT_EQ(reopened.GetNumSchemes(), 2);
    EXPECT_STRNE(reopened.GetSchemeName(0), reopened.GetSchemeName(1));
}

TEST_F(SchemeTable, NamesAndFileNamesWithFolders) {
    std::filesystem::create_directories(path("data"));
    std::filesystem::create_directories(path("pts"));
    TXDataSet dataSet(path("folders").c_str(), nullptr, nullptr, 0);
    // A folder in front of a scheme name is split off and entered as a path. The data set's own
    // folder is path 0, so this one becomes path 1 and the scheme is called just "ozone".
    const std::string schemeName = path("data") + "/ozone";
    ASSERT_NE(dataSet.CreateGrid(schemeName.c_str(), nullptr, nullptr, 2, 2, 2, nullptr, nullptr),
              nullptr)
        << latestMessage(dataSet.err);
    EXPECT_STREQ(dataSet.GetSchemeName(0), "ozone");
    EXPECT_EQ(dataSet.GetNumPaths(), 2);
    EXPECT_EQ(dataSet.GetBasePathID(0), 1);

    // The factory writes into this buffer: the folder goes into the path table and "pts.dat" is
    // left behind. The table's copy also gets the scheme number plus one, so scheme 1 has
    // "pts.dat.2". The argument must therefore be writable memory.
    char file[300];
    std::snprintf(file, sizeof file, "%s/pts.dat", path("pts").c_str());
    ASSERT_NE(dataSet.CreateDiscrete("points", file, nullptr, 4, nullptr, nullptr), nullptr);
    EXPECT_STREQ(file, "pts.dat");
    EXPECT_STREQ(dataSet.GetSchemeFileName(1), "pts.dat.2");
    EXPECT_EQ(dataSet.GetBasePathID(1), 2);
    EXPECT_EQ(dataSet.GetBasePathID(9), -1);
    EXPECT_EQ(latestMessage(dataSet.err), "SchemeNumber 9 invalid");

    char bare[20] = "plain.dat";
    ASSERT_NE(dataSet.CreateDiscrete("bare", bare, nullptr, 4, nullptr, nullptr), nullptr);
    // A file name without a folder belongs to path 0.
    EXPECT_EQ(dataSet.GetBasePathID(2), 0);

    EXPECT_EQ(dataSet.CreateGrid((path("absent") + "/g").c_str(), nullptr, nullptr, 2, 2, 2,
                                 nullptr, nullptr),
              nullptr);
    EXPECT_EQ(latestCode(dataSet.err), 19);
    // A missing folder is noticed before a record is entered, so the count stays at 3. This
    // differs from a creation that fails while the object is being made, which leaves its record.
    EXPECT_EQ(dataSet.GetNumSchemes(), 3);
}

TEST_F(SchemeTable, PickSchemeFileName) {
    TXDataSet dataSet(path("run1").c_str(), nullptr, nullptr, 0);
    // A blank name makes the data set's own name the stem, here "run1". The number appended is the
    // scheme number plus one, so 0 gives ".1" and 4 gives ".5". The result replaces the buffer's
    // text, which must have room for it.
    char buffer[300] = " ";
    EXPECT_EQ(dataSet.PickSchemeFileName(buffer, 0), 1);
    EXPECT_STREQ(buffer, "run1.1");
    std::strcpy(buffer, "given");
    EXPECT_EQ(dataSet.PickSchemeFileName(buffer, 4), 1);
    EXPECT_STREQ(buffer, "given.5");
    EXPECT_EQ(dataSet.PickSchemeFileName(nullptr, 0), 0);
}

TEST_F(SchemeTable, FailedCreationDeletesTheObjectOnce) {
    TXDataSet dataSet(path("fail").c_str(), nullptr, nullptr, 0);
    // The flag works for one creation: "next" below succeeds although the test does not clear it.
    TestSchemeKind::failNextCreate = true;
    EXPECT_EQ(dataSet.CreateGrid("broken", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);
    // The scheme stays entered, without an open object.
    EXPECT_EQ(dataSet.GetNumSchemes(), 1);
    EXPECT_EQ(dataSet.GetSchemeInfo(0)->openScheme, nullptr);
    ASSERT_NE(dataSet.CreateGrid("next", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);
    // The failed scheme keeps entry 0, so "next" is the second record.
    EXPECT_EQ(dataSet.GetNumSchemes(), 2);
}

TEST_F(SchemeTable, DerivedDataSetTakesItsParentsShape) {
    TXDataSet dataSet(path("derived").c_str(), nullptr, nullptr, 0);
    TXScheme* parent = dataSet.CreateGrid("temp", nullptr, "Air", 10, 20, 5, "src", "mdl");
    ASSERT_NE(parent, nullptr);
    // Without a name of its own, the derived scheme is called after its parent, "temp" plus
    // "-derived". Its file name likewise starts with the parent's "derived.1" followed by "-drv".
    TXScheme* derived = dataSet.CreateDerivedDataset(nullptr, parent, 1, 1);
    ASSERT_NE(derived, nullptr) << latestMessage(dataSet.err);
    EXPECT_STREQ(derived->GetName(), "temp-derived");
    EXPECT_EQ(std::string(dataSet.GetSchemeFileName(1)).rfind("derived.1-drv", 0), 0u)
        << dataSet.GetSchemeFileName(1);
    // The new object must be told once, and not repeatedly, that it is derived.
    EXPECT_EQ(static_cast<TestSchemeKind*>(derived)->derivedCalls, 1);
    int32_t nx = 0, ny = 0, nz = 0;
    derived->GetNumPoints(&nx, &ny, &nz);
    EXPECT_EQ(nx, 10);
    EXPECT_EQ(ny, 20);
    EXPECT_EQ(nz, 5);
    EXPECT_STREQ(dataSet.GetSchemeClass(1), "Air");

    EXPECT_EQ(dataSet.CreateDerivedDataset("x", nullptr, 0, 1), nullptr);
    EXPECT_EQ(latestMessage(dataSet.err), "Parent Dataset for Derived Dataset is NULL");
    // This parent stands in no table and has a type that matches no kind, so the request fails on
    // the type text. It lives on the stack and stays the test's own.
    TestSchemeKind mesh("m", "m");
    mesh.SetType("Mesh");
    EXPECT_EQ(dataSet.CreateDerivedDataset("x", &mesh, 0, 1), nullptr);
    EXPECT_EQ(latestMessage(dataSet.err), "SchemeType: Mesh not recognized.");
}

TEST_F(SchemeTable, ModelsRunning) {
    TXDataSet dataSet(path("models").c_str(), nullptr, nullptr, 0);
    auto* s0 = static_cast<TestSchemeKind*>(
        dataSet.CreateGrid("a", nullptr, nullptr, 2, 2, 2, nullptr, nullptr));
    dataSet.CreateGrid("b", nullptr, nullptr, 2, 2, 2, nullptr, nullptr);
    auto* s2 = static_cast<TestSchemeKind*>(
        dataSet.CreateGrid("c", nullptr, nullptr, 2, 2, 2, nullptr, nullptr));
    // An object's destructor has to clear its record's openScheme, or the data set would be left
    // with a dangling pointer.
    delete dataSet.GetSchemeInfo(1)->openScheme; // a client may delete what it was given
    EXPECT_EQ(dataSet.GetSchemeInfo(1)->openScheme, nullptr);
    ASSERT_NE(s0, nullptr);
    ASSERT_NE(s2, nullptr);
    s2->SetModelRunning(1);
    // One flag per record, closed ones included. The -7 shows which entries are written: scheme 1
    // has no object and its flag is left alone, so a caller must set the array beforehand to tell
    // the cases apart.
    int flags[3] = {-7, -7, -7};
    EXPECT_EQ(dataSet.GetModelsRunning(flags), 1);
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], -7);
    EXPECT_EQ(flags[2], 1);
    s2->SetModelRunning(0);
    // The array is optional; the return value alone tells that no model is running.
    EXPECT_EQ(dataSet.GetModelsRunning(nullptr), 0);
}

TEST_F(SchemeTable, OpeningSchemes) {
    {
        TXDataSet dataSet(path("open").c_str(), nullptr, nullptr, 0);
        dataSet.CreateGrid("g", nullptr, nullptr, 2, 2, 2, nullptr, nullptr);
        dataSet.CreateDiscrete("d", nullptr, nullptr, 2, nullptr, nullptr);
        dataSet.CreateGrid("h", nullptr, nullptr, 2, 2, 2, nullptr, nullptr);
    }
    TXDataSet dataSet(path("open").c_str(), 0);
    TXScheme* first = dataSet.OpenScheme(2, 0);
    ASSERT_NE(first, nullptr);
    // A scheme that is already open is handed back as the same object, even when the second
    // argument differs.
    EXPECT_EQ(dataSet.OpenScheme(2, 1), first);
    // Three schemes have numbers 0 to 2, so 3 is the first invalid one.
    EXPECT_EQ(dataSet.OpenScheme(3, 0), nullptr);
    EXPECT_EQ(latestMessage(dataSet.err), "SchemeNumber 3");
    EXPECT_EQ(latestCode(dataSet.err), 3);
    EXPECT_EQ(dataSet.OpenDiscrete("g"), dataSet.OpenScheme(0, 0)); // kind not checked
    EXPECT_EQ(dataSet.OpenGrid("none"), nullptr);
    EXPECT_EQ(latestMessage(dataSet.err), "Grid none");
    EXPECT_EQ(latestCode(dataSet.err), 6);

    TestSchemeKind mine;
    // A null name is refused without raising an error, unlike an unknown name just below. The
    // count is compared because the err already holds messages from earlier calls.
    const int before = dataSet.err.Is_Err();
    EXPECT_EQ(dataSet.OpenScheme(nullptr, &mine, 0), -1);
    EXPECT_EQ(dataSet.err.Is_Err(), before);
    EXPECT_EQ(dataSet.OpenScheme("absent", &mine, 0), -1);
    EXPECT_EQ(latestMessage(dataSet.err), "absent is not a SchemeName");
    // This form fills the caller's own object instead of building one. The object takes over the
    // record of "d", which is number 1.
    EXPECT_EQ(dataSet.OpenScheme("d", &mine, -1), 1);
    EXPECT_EQ(mine.Is_Valid(), 1);
    EXPECT_EQ(mine.GetSchemeNumber(), 1);

    // A record with an unknown kind.
    dataSet.GetSchemeInfo(1)->openScheme = nullptr;
    dataSet.GetSchemeInfo(1)->typeBits = 0;
    dataSet.GetSchemeInfo(1)->typeText = "Cloud";
    EXPECT_EQ(dataSet.OpenScheme(1, 0), nullptr);
    EXPECT_EQ(latestMessage(dataSet.err), "Unknown Scheme Type: Cloud (see Tolix Prog Guide)");
    EXPECT_EQ(latestCode(dataSet.err), 8);
}

TEST_F(SchemeTable, DestroyingTheDataSetDeletesItsOwnObjectsAndDetachesTheCallers) {
    // Held by pointer so that the data set can be destroyed in mid-test, while the objects are
    // still there to be looked at.
    auto dataSet = std::make_unique<TXDataSet>(path("own").c_str(), nullptr, nullptr, 0);
    TXScheme* built = dataSet->CreateGrid("built", nullptr, nullptr, 2, 2, 2, nullptr, nullptr);
    dataSet->CreateGrid("other", nullptr, nullptr, 2, 2, 2, nullptr, nullptr);
    ASSERT_NE(built, nullptr);
    // On the stack, so the data set must not delete it. It may only cut the link, after which the
    // object reports itself invalid and has no data set.
    TestSchemeKind callers;
    ASSERT_EQ(dataSet->OpenScheme("other", &callers, 1), 1);

    // The built object also stands in a flat scheme handle.
    InitializeTolix();
    const int id = GetNewSchemeID();
    // The handle is filled by hand, slot and count together, to stand for a scheme also known
    // through the flat interface. Destroying the object must empty the slot, or the handle would
    // lead to freed memory.
    TXSchemeHandles().slots[static_cast<size_t>(id)] = built;
    ++TXSchemeHandles().count;

    dataSet.reset();
    EXPECT_EQ(TXSchemeHandles().slots[static_cast<size_t>(id)], nullptr);
    const auto& live = TXLiveSchemes();
    // built no longer points to an object at this stage. Its address is compared with the list of
    // live schemes and must not be dereferenced.
    EXPECT_EQ(std::find(live.begin(), live.end(), built), live.end()); // deleted
    EXPECT_EQ(callers.Is_Valid(), -1);
    EXPECT_EQ(callers.GetDataSet(), nullptr);
}

TEST_F(SchemeTable, RenamingSchemes) {
    TXDataSet dataSet(path("rename").c_str(), nullptr, nullptr, 0);
    dataSet.CreateGrid("a", nullptr, nullptr, 2, 2, 2, nullptr, nullptr);
    dataSet.CreateGrid("b", nullptr, nullptr, 2, 2, 2, nullptr, nullptr);
    // A scheme may be given the name it already has: the check for duplicates leaves out its own
    // record.
    EXPECT_EQ(dataSet.ChangeSchemeName(static_cast<short>(1), "b"), 1);
    EXPECT_EQ(dataSet.ChangeSchemeName(static_cast<short>(1), "a"), -1);
    EXPECT_EQ(latestMessage(dataSet.err), "SchemeName a");
    EXPECT_EQ(latestCode(dataSet.err), 4);
    EXPECT_EQ(dataSet.ChangeSchemeName("b", "beta"), 1);
    EXPECT_EQ(dataSet.ChangeSchemeName(static_cast<short>(5), "x"), -1);
    EXPECT_EQ(latestMessage(dataSet.err), "SchemNum 5");
    EXPECT_EQ(dataSet.ChangeSchemeName("zzz", "x"), -1);
    EXPECT_EQ(latestMessage(dataSet.err), "Scheme zzz");
    // The cast matters most for 0, which could otherwise be taken for a null name in the overload
    // that looks the scheme up by name.
    EXPECT_EQ(dataSet.ChangeSchemeName(static_cast<short>(0), nullptr), -1);
    EXPECT_EQ(latestMessage(dataSet.err), "Invalid NULL parameter");

    const std::string fileA = dataSet.GetSchemeFileName(0);
    // File names must be unique in the table too, since two schemes sharing one would write to the
    // same files.
    EXPECT_EQ(dataSet.ChangeSchemeFileName(1, fileA.c_str(), 0), -1);
    EXPECT_EQ(latestMessage(dataSet.err), "SchemeFileName " + fileA);
    // With 0 as the last argument the given name is adapted before it is stored; with 1 it is
    // stored as it stands.
    EXPECT_EQ(dataSet.ChangeSchemeFileName(1, "fresh", 0), 1);
    EXPECT_STRNE(dataSet.GetSchemeFileName(1), "fresh");
    EXPECT_EQ(dataSet.ChangeSchemeFileName(1, "fresh", 1), 1);
    EXPECT_STREQ(dataSet.GetSchemeFileName(1), "fresh");

    // The first data set is still open, so the new name must have been written to the header at
    // once and not on closing.
    TXDataSet reopened(path("rename").c_str(), 0);
    EXPECT_STREQ(reopened.GetSchemeName(1), "beta");
}

TEST_F(SchemeTable, EntryNamesByFormatVersion) {
    TXDataSet dataSet(path("prefix").c_str(), nullptr, nullptr, 0);
    // Version 1 joins number and kind with a colon, version 2 with a dash, and version 7 leaves
    // the kind out. Here -1 gives the same form as 7, which is also the form of the "Scheme-0"
    // entries seen in a new header.
    EXPECT_STREQ(dataSet.GetSchemePrefix(3, "Gridded", 2), "Scheme-3-Gridded");
    EXPECT_STREQ(dataSet.GetSchemePrefix(3, "Gridded", 7), "Scheme-3");
    EXPECT_STREQ(dataSet.GetSchemePrefix(3, "Gridded", 1), "Scheme 3:Gridded");
    EXPECT_STREQ(dataSet.GetSchemePrefix(4, "Gridded", -1), "Scheme-4");
    dataSet.CreateGrid("a", nullptr, nullptr, 2, 2, 2, nullptr, nullptr);
    EXPECT_EQ(dataSet.MarkDeadScheme(1, nullptr), -1);
    EXPECT_EQ(latestMessage(dataSet.err), "Scheme 1");
    EXPECT_EQ(latestCode(dataSet.err), 3);
    // Fetched first, because MarkDeadScheme clears the record's pointer without deleting the
    // object. From then on the data set cannot delete it, so the test has to.
    TXScheme* object = dataSet.GetSchemeInfo(0)->openScheme;
    EXPECT_EQ(dataSet.MarkDeadScheme(0, nullptr), 1);
    EXPECT_EQ(dataSet.GetSchemeInfo(0)->openScheme, nullptr);
    delete object;
}

// The factories hand back each kind's own class, so that a writer reaches the
// kind's operations without a cast.
using SchemeFactories = SchemeFixture;

// decltype does not evaluate its operand, so these calls are not run and need no data set. A
// factory whose return type falls back to TXScheme* stops the build here.
static_assert(std::is_same_v<decltype(std::declval<TXDataSet&>().CreateGrid(
                                 nullptr, nullptr, nullptr, 1, 1, 1, nullptr, nullptr)),
                             TXGrid*>);
static_assert(std::is_same_v<decltype(std::declval<TXDataSet&>().CreateDiscrete(
                                 nullptr, nullptr, nullptr, 1, nullptr, nullptr)),
                             TXDiscrete*>);
static_assert(std::is_same_v<decltype(std::declval<TXDataSet&>().CreateParticle(
                                 nullptr, nullptr, nullptr, 1, nullptr, nullptr)),
                             TXParticle*>);
static_assert(std::is_same_v<decltype(std::declval<TXDataSet&>().CreateTIN(
                                 nullptr, nullptr, nullptr, nullptr, nullptr)),
                             txTIN_c*>);

TEST_F(SchemeFactories, EachKindComesBackAsItsClass) {
    // Arrays and not literals, because a factory may write the shortened file name back into its
    // argument.
    char gridFile[] = "grid", pointsFile[] = "points", plumeFile[] = "plume", meshFile[] = "mesh";
    TXGrid* grid = dataSet->CreateGrid("g", gridFile, nullptr, 4, 3, 1, nullptr, nullptr);
    ASSERT_NE(grid, nullptr) << latestMessage(dataSet->err);
    EXPECT_EQ(grid->IsGriddedData(), 1);
    TXDiscrete* points = dataSet->CreateDiscrete("p", pointsFile, nullptr, 5, nullptr, nullptr);
    ASSERT_NE(points, nullptr) << latestMessage(dataSet->err);
    // Each object is used through an operation of its own kind. Their results differ: DefineGroup
    // and ConfigureTIN succeed with any value from 0 up, ConfigureParticles with 1.
    EXPECT_GE(points->DefineGroup("wells", 2, 1, "wells"), 0) << latestMessage(points->err);
    TXParticle* plume = dataSet->CreateParticle("q", plumeFile, nullptr, 5, nullptr, nullptr);
    ASSERT_NE(plume, nullptr) << latestMessage(dataSet->err);
    EXPECT_EQ(plume->ConfigureParticles(1, 0), 1) << latestMessage(plume->err);
    txTIN_c* mesh = dataSet->CreateTIN("t", meshFile, nullptr, nullptr, nullptr);
    ASSERT_NE(mesh, nullptr) << latestMessage(dataSet->err);
    EXPECT_GE(mesh->ConfigureTIN(0, 4, 2, 3), 0) << latestMessage(mesh->err);
    EXPECT_EQ(dataSet->GetNumSchemes(), 4);
}

// A maker registered for a type that builds an object of another kind makes
// no scheme: the factory refuses it instead of handing it out as that kind.
TEST_F(SchemeFactories, MakerOfAnotherKindMakesNoScheme) {
    // Registering returns the maker that was there before. It is kept and put back at the end,
    // since the registration is not tied to this data set and later tests create grids too.
    const TXSchemeMaker saved = TXSetSchemeMaker(
        TXGriddedBit, [](int32_t, int32_t, int32_t) -> TXScheme* { return new TXDiscrete(); });
    char file[] = "wrong";
    EXPECT_EQ(dataSet->CreateGrid("g", file, nullptr, 4, 3, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(latestMessage(dataSet->err), "Unknown Scheme Type: Gridded (see Tolix Prog Guide)");
    EXPECT_EQ(latestCode(dataSet->err), 8);
    // The record is entered before the maker runs, so it exists even though the object was
    // refused, and its openScheme must be null.
    ASSERT_GE(dataSet->GetNumSchemes(), 1);
    EXPECT_EQ(dataSet->GetSchemeInfo(0)->openScheme, nullptr);
    TXSetSchemeMaker(TXGriddedBit, saved);
    char other[] = "right";
    // With the former maker back, the same factory works again in the same data set, so the
    // refusal did no lasting harm.
    EXPECT_NE(dataSet->CreateGrid("h", other, nullptr, 4, 3, 1, nullptr, nullptr), nullptr)
        << latestMessage(dataSet->err);
}

} // namespace
