/*
 * Loads small data files into the server's data model and checks what comes out: classes, data
 * sets, variables, bounds, outlines and attached objects. A test writes scheme lines to a scratch
 * file, loads it under a front-end id and reaches the resulting data sets through the global list
 * by name. Loaded grids are TestGrid instances, so a test can set their sizes, bounds and ordering
 * and read back which coordinates were fetched and released. The time line, view settings and
 * model services are shared state, which a test sets before the call that depends on it.
 */
#include "model_fixture.h"

#include "server/view_settings.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using model_test::ModelTest;
using model_test::TestDiscrete;
using model_test::TestGrid;
using model_test::WriteDataFile;

class DataModel : public ModelTest {
protected:
    // Loads one file of the given data sets; front-end id 1 unless given.
    DataFile* LoadSets(const std::vector<std::string>& sets, int32_t id = 1,
                       const std::string& name = "data.txt") {
        // The path is built from name alone, so a test that keeps two files loaded gives the
        // second one its own name.
        const std::string path = scratch_.file(name);
        WriteDataFile(path, sets);
        DataFile* file = Load(path, id);
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function returning
        // void. A failed load is recorded and the null pointer still goes to the caller.
        EXPECT_NE(file, nullptr);
        return file;
    }
    // Searches the data sets of every loaded file and returns the first match in list order, so
    // names should differ between files loaded together. An unknown name gives null, which callers
    // here use without a check.
    DataSet* SetNamed(const char* name) {
        const ssInfArray<DataSet*>& all = DataSet::All();
        for (int i = 0; i < all.Count(); ++i)
            if (std::strcmp(all[i]->GetNameText(), name) == 0)
                return all[i];
        return nullptr;
    }
};

TEST_F(DataModel, SchemesOfOneClassNameShareAClassInTheirFileOnly) {
    DataFile* first = LoadSets({"grid a class=Weather", "grid b class=Weather", "tin c"}, 1);
    // Takes the first load's messages off the queue, so that the list read after the second load
    // holds only the second file's class.
    BackMessages();
    DataFile* second = LoadSets({"grid d class=Weather"}, 2, "second.txt");
    const auto classes = Of<NewDataClassMsg>(BackMessages());

    ASSERT_EQ(first->Classes().Count(), 2);
    Dataclass* weather = first->Classes()[0];
    EXPECT_STREQ(weather->GetNameText(), "Weather");
    // Both grids named the same class, so they share one entry and are counted twice over: once
    // among all its data sets and once among its gridded ones. The TIN went to the second class.
    EXPECT_EQ(weather->dataSets.Count(), 2);
    EXPECT_EQ(weather->gridded.Count(), 2);
    // A scheme without a class name gets a class without a name.
    EXPECT_EQ(static_cast<const char*>(first->Classes()[1]->GetName()), nullptr);
    EXPECT_EQ(first->Classes()[1]->tins.Count(), 1);

    // The same name in another file is another class, announced with the
    // file's front-end id.
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0].name, "Weather");
    EXPECT_EQ(classes[0].fileId, 2);
    EXPECT_EQ(classes[0].classId, second->Classes()[0]->GetId());
    EXPECT_NE(second->Classes()[0], weather);
    EXPECT_EQ(Dataclass::Find(classes[0].classId), second->Classes()[0]);
}

TEST_F(DataModel, LookupsByIdFailWithTheirOwnErrors) {
    DataFile* file = LoadSets({"grid g", "tin t", "discrete d", "particle p"});
    const int grid = SetNamed("g")->GetId();
    const int tin = SetNamed("t")->GetId();
    const int discrete = SetNamed("d")->GetId();
    const int particle = SetNamed("p")->GetId();

    EXPECT_EQ(DataSet::Find(tin)->GetKind(), DataSetKind::TIN);
    // DataGrid finds gridded data sets and TINs alike, whereas DataGridded and TINGrid each find
    // only their own kind. The error cases below depend on that split.
    EXPECT_EQ(DataGrid::Find(tin), SetNamed("t"));
    EXPECT_EQ(DataGrid::Find(grid), SetNamed("g"));
    EXPECT_EQ(DataGridded::Find(grid), SetNamed("g"));
    EXPECT_EQ(TINGrid::Find(tin), SetNamed("t"));
    // Particle data is served as discrete data.
    EXPECT_EQ(DataDiscrete::Find(particle), SetNamed("p"));
    EXPECT_EQ(DataDiscrete::Find(discrete), SetNamed("d"));

    struct Case {
        const char* what;
        std::function<void()> find;
        int code;
    };
    // The code tells which lookup failed, not why: -1, an id nobody has and an id of the wrong
    // kind give the same code from the same Find. The one for grid as a class passes a data set's
    // id, which names no class. A particle set is not found through DataParticle, although
    // DataDiscrete finds it.
    const Case cases[] = {
        {"data set -1", [] { DataSet::Find(-1); }, 17},
        {"unknown data set", [&] { DataSet::Find(particle + 1000); }, 17},
        {"class -1", [] { Dataclass::Find(-1); }, 14},
        {"a class id as class", [&] { Dataclass::Find(grid); }, 14},
        {"TIN as gridded", [&] { DataGridded::Find(tin); }, 16},
        {"grid -1", [] { DataGrid::Find(-1); }, 16},
        {"discrete as grid", [&] { DataGrid::Find(discrete); }, 16},
        {"grid as TIN", [&] { TINGrid::Find(grid); }, 21},
        {"grid as discrete", [&] { DataDiscrete::Find(grid); }, 15},
        {"particle data", [&] { DataParticle::Find(particle); }, 18},
    };
    // Catching the common base by reference lets one handler serve the different error types. An
    // error outside that family would leave the loop and fail the test as an uncaught exception.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.find();
            ADD_FAILURE() << "no error";
        } catch (quorErr& error) {
            EXPECT_EQ(error.Code(), c.code);
        }
    }
    (void)file;
}

TEST_F(DataModel, ClassBoundsMergeOnlyItsGriddedDataSets) {
    DataFile* file = LoadSets({"tin t class=C", "discrete d class=C"});
    Dataclass* only = file->Classes()[0];
    float b[6];
    // The result is the number of gridded data sets merged. With none, the bounds stay at their
    // starting values, the maximum at -FLT_MAX and the minimum at FLT_MAX, so a caller must look
    // at the count before using them. The order is maximum, then minimum, for x, y and z.
    EXPECT_EQ(only->GetBounds(b[0], b[1], b[2], b[3], b[4], b[5]), 0);
    EXPECT_EQ(b[0], -FLT_MAX);
    EXPECT_EQ(b[1], FLT_MAX);
    EXPECT_EQ(b[5], FLT_MAX);

    DataFile* grids = LoadSets({"grid a class=G", "grid b class=G", "tin t class=G"}, 2, "g.txt");
    Dataclass* withGrids = grids->Classes()[0];
    auto* a = static_cast<TestGrid*>(withGrids->gridded[0]);
    auto* bGrid = static_cast<TestGrid*>(withGrids->gridded[1]);
    const float aBounds[6] = {10, 0, 5, -5, 1, 0};
    const float bBounds[6] = {4, -20, 8, 0, 3, 2};
    std::memcpy(a->bounds, aBounds, sizeof aBounds);
    std::memcpy(bGrid->bounds, bBounds, sizeof bBounds);
    // Two, because the TIN in the class is not among its gridded sets. Maxima take the larger and
    // minima the smaller value: x gives max(10, 4) = 10 and min(0, -20) = -20, y gives 8 and -5, z
    // gives 3 and 0.
    ASSERT_EQ(withGrids->GetBounds(b[0], b[1], b[2], b[3], b[4], b[5]), 2);
    const float merged[6] = {10, -20, 8, -5, 3, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(b[i], merged[i]) << i;
}

TEST_F(DataModel, SavedNamesResolveToNumberedVariables) {
    LoadSets({"grid g scalars=temperature,temp_,temp_2,T vectors=wind_10,w"});
    DataSet* set = SetNamed("g");

    // An exact name comes back as the very pointer given.
    const char* exact = "T";
    EXPECT_EQ(set->ResolveScalarName(exact), exact);
    struct Case {
        const char* saved;
        const char* scalar;
        const char* vector;
    };
    // A name without an exact match goes to a variable spelled as that name, an underscore and
    // digits. So temp passes over two candidates to reach temp_2, and wind reaches wind_10 among
    // the vectors. A name that nothing matches comes back unchanged, not as null; te shows this,
    // since a shared beginning is not enough.
    const Case cases[] = {
        // temperature has an "e" after temp, temp_ no digit after "_".
        {"temp", "temp_2", "temp"},
        {"wind", "wind", "wind_10"},
        {"te", "te", "te"},
        {"temp_", "temp_", "temp_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        EXPECT_STREQ(set->ResolveScalarName(c.saved), c.scalar);
        EXPECT_STREQ(set->ResolveVectorName(c.saved), c.vector);
    }

    ssInfArray<ssString> names;
    // An empty list asks for nothing, so it counts as satisfied.
    EXPECT_EQ(set->HasVariables(names), 1);
    names.Append("temp");
    names.Append("wind"); // a vector only, numbered
    EXPECT_EQ(set->HasVariables(names), 1);
    // A name may be met by a scalar or by a vector, but one name that neither can supply turns the
    // answer for the whole list to 0.
    names.Append("pressure");
    EXPECT_EQ(set->HasVariables(names), 0);
}

TEST_F(DataModel, VariablesAreFoundByNameAndRecordId) {
    LoadSets({"grid g scalars=T,P vectors=wind"});
    DataSet* set = SetNamed("g");
    EXPECT_EQ(set->FindScalarIndex("P"), 1);
    // The second argument picks the list to search: 0 for scalars, 1 for vectors. Another value,
    // or a name absent from the chosen list, gives null instead of an error.
    EXPECT_EQ(set->FindVar("P", 0), set->Scalars()[1]);
    EXPECT_EQ(set->FindVar("wind", 1), set->Vectors()[0]);
    EXPECT_EQ(set->FindVar("wind", 0), nullptr);
    EXPECT_EQ(set->FindVar("", 0), nullptr);
    EXPECT_EQ(set->FindVar("P", 2), nullptr);
    // The index lookups throw where FindVar returns null and the id lookups return -1. Names are
    // compared with case, so p does not find P.
    EXPECT_THROW(set->FindScalarIndex("p"), ErrData_NoScalar);
    EXPECT_THROW(set->FindVectorIndex("T"), ErrData_NoVector);

    const int pId = set->Scalars()[1]->GetId();
    EXPECT_EQ(set->GetScalarId("P"), pId);
    EXPECT_EQ(set->GetScalarId("missing"), -1);
    EXPECT_EQ(set->GetVectorId("wind"), set->Vectors()[0]->GetId());
    EXPECT_EQ(set->GetVectorId("T"), -1);
    ssString name;
    set->GetScalarName(name, pId);
    EXPECT_STREQ(name, "P");
    // pId belongs to a scalar, so no vector has it. name still holds P from the call before, which
    // shows that a failed lookup empties the string and does not leave the old text standing.
    set->GetVectorName(name, pId);
    EXPECT_STREQ(name, "");

    set->Vectors()[0]->xName = "u";
    set->Vectors()[0]->yName = "v";
    // The text NULL is an ordinary component name here and is handed back as it stands.
    set->Vectors()[0]->zName = "NULL";
    ssString x, y, z;
    set->GetVectorComponents("wind", x, y, z);
    EXPECT_STREQ(x, "u");
    EXPECT_STREQ(z, "NULL");
}

TEST_F(DataModel, AVariablesFrameIdFollowsTheTimeLine) {
    // The second grid stretches the time line to 5 and 40, so the test can set times that lie
    // outside the first grid's frames at 10, 20 and 30.
    LoadSets({"grid g scalars=T,H static=H times=10,20,30", "grid later times=5,40"});
    DataSet* set = SetNamed("g");
    set->GetFrameList()->AttachUser();
    // A starting value that none of the checks expects, so an id left unwritten cannot pass.
    FrameId id = 99;
    const double before = 5.0, at20 = 20.0, after = 40.0;

    TimeLineSetTime(&at20);
    set->GetVarFrameId(&id, "T", 0);
    // 20 is the second of the times 10, 20, 30, hence frame index 1.
    EXPECT_EQ(id, set->GetFrameList()->FrameIdAt(1));
    EXPECT_GT(id, 0);
    // Outside the data set's frames there is no frame of a varying variable.
    TimeLineSetTime(&before);
    set->GetVarFrameId(&id, "T", 0);
    EXPECT_EQ(id, -1);
    TimeLineSetTime(&after);
    set->GetVarFrameId(&id, "T", 0);
    EXPECT_EQ(id, -1);
    // A static variable and a name the data set lacks are frame 0 always.
    set->GetVarFrameId(&id, "H", 0);
    // The time is still 40, where T had frame -1 just above, so this 0 does not depend on the time
    // line.
    EXPECT_EQ(id, 0);
    set->GetVarFrameId(&id, "missing", 0);
    EXPECT_EQ(id, 0);
}

TEST_F(DataModel, BrowserSelectionRemembersTheLastNames) {
    SelectScalar("T");
    EXPECT_STREQ(GetSelectedScalar(), "T");
    SelectScalar(nullptr);
    EXPECT_STREQ(GetSelectedScalar(), "");
    SelectVector("wind");
    EXPECT_STREQ(GetSelectedVector(), "wind");
    SelectVector("");
    // A vector selection can read back as a null pointer, so a caller must test it before treating
    // it as text. The scalar selection reads back as text even after null was selected.
    EXPECT_EQ(GetSelectedVector(), nullptr);
    // Names longer than a browser field are kept whole.
    const std::string longName(300, 'x');
    SelectScalar(longName.c_str());
    EXPECT_EQ(GetSelectedScalar(), longName);
}

TEST_F(DataModel, GridSpacingAndCellSize) {
    LoadSets({"grid g", "grid h times=0,1"});
    auto* grid = static_cast<TestGrid*>(SetNamed("g"));
    // 10 x 10 x 1 points over 100 x 50 x 0: (10 + 5 + 0) / 3.
    EXPECT_FLOAT_EQ(grid->MeanSpacing(100, 0, 50, 0, 0, 0), 5.0f);
    // Swapping maximum and minimum changes nothing, since only the length of each side counts.
    // Each length is divided by the number of points, 100 / 10 = 10, and not by the nine gaps
    // between them.
    EXPECT_FLOAT_EQ(grid->MeanSpacing(0, 100, 0, 50, 0, 0), 5.0f);
    // Without a frame list there is no current cell.
    EXPECT_EQ(grid->GetCurrentCellSize(), 0.0f);
    auto* timed = static_cast<TestGrid*>(SetNamed("h"));
    // This grid has times and therefore a frame list, so it has a current cell, with the same size
    // as the one asked for by frame.
    EXPECT_FLOAT_EQ(timed->GetCurrentCellSize(), 5.0f);
    EXPECT_FLOAT_EQ(timed->GetCellSize(1), 5.0f);
}

TEST_F(DataModel, AGridsOutlineFollowsItsPoints) {
    LoadSets({"grid g"});
    auto* grid = static_cast<TestGrid*>(SetNamed("g"));
    grid->nx = 3;
    grid->ny = 2;
    grid->nz = 2;
    ViewSettings::Current().foreground = 12;
    drawing_.calls.clear();
    grid->DrawOutline(1, 0);
    // The fetch and the release carry the same arguments and come once each for the whole outline,
    // not once per strip.
    EXPECT_EQ(grid->coordinateCalls, (std::vector<std::string>{"get -1 1", "release -1 1"}));
    EXPECT_EQ(drawing_.CallsOf("SetColor"), std::vector<std::string>{"SetColor(12)"});
    const std::vector<std::string> begins = drawing_.CallsOf("BeginLine");
    // x strips at (y, z) = (0, 0), (1, 0), (1, 1), (0, 1); y strips at
    // (x, z) = (0, 0), (2, 0), (2, 1), (0, 1); z strips at (x, y) = (0, 0),
    // (2, 0), (2, 1), (0, 1); frame 1 lies 100 along x.
    EXPECT_EQ(begins, (std::vector<std::string>{
                          "BeginLine(100,0,0)", "BeginLine(100,1,0)", "BeginLine(100,1,1)",
                          "BeginLine(100,0,1)", "BeginLine(100,0,0)", "BeginLine(102,0,0)",
                          "BeginLine(102,0,1)", "BeginLine(100,0,1)", "BeginLine(100,0,0)",
                          "BeginLine(102,0,0)", "BeginLine(102,1,0)", "BeginLine(100,1,0)"}));
    // A strip of n points is one BeginLine and n - 1 Vertex calls. With 3 x 2 x 2 points the four
    // x strips give 8 vertices, and the y and z strips give 4 each, 16 together.
    EXPECT_EQ(drawing_.CallsOf("Vertex").size(), 4u * 2 + 4u * 1 + 4u * 1);
    EXPECT_EQ(drawing_.CallsOf("EndLine").size(), 12u);
    // Call 0 is SetColor, so the first strip takes calls 1 to 4.
    const std::vector<std::string> firstStrip(drawing_.calls.begin() + 1,
                                              drawing_.calls.begin() + 5);
    EXPECT_EQ(firstStrip, (std::vector<std::string>{"BeginLine(100,0,0)", "Vertex(101,0,0)",
                                                    "Vertex(102,0,0)", "EndLine()"}));

    // One point along x: the x strips are single points.
    drawing_.calls.clear();
    grid->nx = 1;
    grid->DrawOutline(0, 0);
    EXPECT_EQ(drawing_.CallsOf("Vertex").size(), 4u * 0 + 4u * 1 + 4u * 1);
    // With one point the strip opens and closes without a vertex, so BeginLine is followed
    // directly by EndLine.
    EXPECT_EQ(std::vector<std::string>(drawing_.calls.begin() + 1, drawing_.calls.begin() + 3),
              (std::vector<std::string>{"BeginLine(0,0,0)", "EndLine()"}));

    // Mode 2 fetches and gives back the coordinates, and draws nothing.
    drawing_.calls.clear();
    grid->coordinateCalls.clear();
    grid->DrawOutline(0, 2);
    EXPECT_TRUE(drawing_.calls.empty());
    EXPECT_EQ(grid->coordinateCalls.size(), 2u);

    // An ordering no reader knows: the error, and the coordinates back.
    grid->coordinateCalls.clear();
    // The ordering is rejected after the coordinates have been fetched. The drawing code must
    // therefore release them on its way out with the error, or they would stay held.
    grid->ordering = 7;
    try {
        grid->DrawOutline(0, 0);
        ADD_FAILURE() << "drawn";
    } catch (ErrDContain_BadOrder& error) {
        EXPECT_EQ(error.Code(), 26);
        // The message carries the offending ordering in brackets, so the value can be read from
        // the report.
        EXPECT_NE(std::string(static_cast<const char*>(error.Message())).find("(7)"),
                  std::string::npos);
    }
    EXPECT_EQ(grid->coordinateCalls.back(), "release -1 0");
}

TEST_F(DataModel, TheCurrentOutlineIsThatOfTheFrameShown) {
    LoadSets({"grid g times=10,20,30", "grid early times=0,40", "grid static"});
    auto* grid = static_cast<TestGrid*>(SetNamed("g"));
    grid->nx = grid->ny = grid->nz = 2;
    struct Case {
        double now;
        const char* frame;
    };
    // A time outside the frames falls to the nearest end: 40 lies after 30 and shows frame 2, 0
    // lies before 10 and shows frame 0. This differs from GetVarFrameId, which answers -1 for such
    // times.
    const Case cases[] = {{20, "get -1 1"}, {30, "get -1 2"}, {40, "get -1 2"}, {0, "get -1 0"}};
    for (const Case& c : cases) {
        TimeLineSetTime(&c.now);
        grid->coordinateCalls.clear();
        grid->DrawCurrentOutline();
        ASSERT_FALSE(grid->coordinateCalls.empty());
        EXPECT_EQ(grid->coordinateCalls[0], c.frame) << c.now;
    }
    auto* still = static_cast<TestGrid*>(SetNamed("static"));
    still->DrawCurrentOutline();
    // Without times there is no current frame, so the call returns before it fetches coordinates.
    EXPECT_TRUE(still->coordinateCalls.empty());
}

TEST_F(DataModel, MaxMinFieldsAreHandedOutWithTheirCounts) {
    LoadSets({"grid g scalars=T vectors=w"});
    auto* grid = static_cast<TestGrid*>(SetNamed("g"));
    grid->maximum = std::make_unique<DataValues_c>(4, 3, 2);
    grid->minimum = std::make_unique<DataValues_c>(4, 3, 2);
    int nx = 0, ny = 0, nz = 0;
    float* first = nullptr;
    float* second = nullptr;
    // The pointers are those of the grid's own fields and not copies, so they last only as long as
    // the grid keeps its maximum and minimum. The return value is the minimum, the same pointer as
    // the second one.
    EXPECT_EQ(grid->GetDims(0, nx, ny, nz, &first, &second), grid->minimum->data);
    EXPECT_EQ(first, grid->maximum->data);
    EXPECT_EQ(second, grid->minimum->data);
    // Packs the three sizes into one number, 4 * 100 + 3 * 10 + 2, so a mix-up of axes shows.
    EXPECT_EQ(nx * 100 + ny * 10 + nz, 432);
    grid->GetVectorDims(0, nx, ny, nz, &first, &second);
    // The scalar call is recorded as 0 and the vector call as 100, which shows that the two fetch
    // different fields.
    EXPECT_EQ(grid->fieldsFetched, (std::vector<int>{0, 100}));
}

TEST_F(DataModel, MapBoundsWaitForTheMapReader) {
    MapDataSet map("coast", nullptr, nullptr);
    float b[6];
    // Until bounds have been set, asking for them is an error and not an empty box.
    EXPECT_THROW(map.GetBounds(b[0], b[1], b[2], b[3], b[4], b[5]), ErrMap_NoData);
    EXPECT_EQ(map.GetIndexInFile(), -1);
    EXPECT_EQ(map.GetKind(), DataSetKind::Map);
    map.SetBounds(1, 10, 0, 10, 0, 1, 0); // nothing to widen yet: taken as given
    // With 1 as first argument the box can only grow. x goes from 10, 0 to 10, -5, y from 10, 0 to
    // 20, 0 and z from 1, 0 to 1, -1; the 5 given as x maximum and as y minimum would shrink it
    // and is passed over.
    map.SetBounds(1, 5, -5, 20, 5, 0, -1);
    map.GetBounds(b[0], b[1], b[2], b[3], b[4], b[5]);
    const float widened[6] = {10, -5, 20, 0, 1, -1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(b[i], widened[i]) << i;
    // With 0 the new box replaces the old one, so the x maximum drops from 10 to 1.
    map.SetBounds(0, 1, 0, 1, 0, 1, 0);
    map.GetBounds(b[0], b[1], b[2], b[3], b[4], b[5]);
    EXPECT_EQ(b[0], 1.0f);
    EXPECT_EQ(b[3], 0.0f);
    EXPECT_EQ(map.GetTagData(0), nullptr);
    EXPECT_EQ(map.GetLineData(0), nullptr);
}

// Stand-ins for data objects: each records its deletion and detaches itself
// from its data set as a data object's destructor does.
struct FakeObject {
    int objectClass;
    DataSet* dataSet;
};
// Kept at namespace scope because DestroyFake is a free function that cannot reach the fixture.
// The test clears it before loading.
std::vector<int> destroyedClasses;

void DestroyFake(AnalObject_c* object) {
    // The pointer only carries the address of a FakeObject, which is not an AnalObject_c. Nothing
    // may call a method through it; the class is read through ClassOfFake instead.
    auto* fake = reinterpret_cast<FakeObject*>(object);
    destroyedClasses.push_back(fake->objectClass);
    fake->dataSet->DetachObject(object);
    delete fake;
}
int ClassOfFake(const AnalObject_c* object) {
    return reinterpret_cast<const FakeObject*>(object)->objectClass;
}
AnalObject_c* MakeFakePointSet(const CreateObjectCmd& record, int particles) {
    DataSet* dataSet = DataSet::Find(record.dataSetId);
    // Adding 10 for particles makes the two kinds of point set distinguishable: class 3 stays 3
    // for discrete data and becomes 13 for particle data. The data set is looked up first, so a
    // failing lookup leaves no object behind.
    auto* fake = new FakeObject{record.objectClass + 10 * particles, dataSet};
    auto* object = reinterpret_cast<AnalObject_c*>(fake);
    dataSet->AttachedObjects().Append(object);
    return object;
}

TEST_F(DataModel, DataObjectsHangOnTheirDataSetAndGoWithIt) {
    // The services must be in place before the load, because loading is what creates the point
    // sets.
    ModelServices().destroyObject = DestroyFake;
    ModelServices().objectClass = ClassOfFake;
    ModelServices().createPointSet = MakeFakePointSet;
    destroyedClasses.clear();
    DataFile* file = LoadSets({"discrete d", "particle p", "grid g"});

    // Each discrete or particle scheme gets exactly one point set.
    DataSet* d = SetNamed("d");
    DataSet* p = SetNamed("p");
    ASSERT_EQ(d->AttachedObjects().Count(), 1);
    ASSERT_EQ(p->AttachedObjects().Count(), 1);
    EXPECT_EQ(SetNamed("g")->AttachedObjects().Count(), 0);
    EXPECT_EQ(d->FindObject(3), d->AttachedObjects()[0]);
    EXPECT_EQ(p->FindObject(13), p->AttachedObjects()[0]);
    EXPECT_EQ(d->FindObject(4), nullptr);

    // A slice added by hand; detaching by hand removes it from the list.
    auto* slice = new FakeObject{4, d};
    d->AttachedObjects().Append(reinterpret_cast<AnalObject_c*>(slice));
    auto* extra = new FakeObject{0, d};
    d->AttachedObjects().Append(reinterpret_cast<AnalObject_c*>(extra));
    // Detaching takes the object off the list without deleting it, so the test deletes this one
    // itself.
    d->DetachObject(reinterpret_cast<AnalObject_c*>(extra));
    delete extra;
    EXPECT_EQ(d->AttachedObjects().Count(), 2);

    // Deleting the file deletes every object once, in order; their detaching
    // during the data set's destruction leaves the list alone.
    const int before = DataSet::All().Count();
    UnloadDataFile(kFileTolix, 1);
    // The point set and slice of d come first, then the point set of p. The object of class 0 is
    // missing because it was detached earlier, and the grid had none.
    EXPECT_EQ(destroyedClasses, (std::vector<int>{3, 4, 13}));
    EXPECT_EQ(DataSet::All().Count(), before - 3);
    EXPECT_EQ(DataFile::Loaded().Count(), 0);
    (void)file;
}

TEST_F(DataModel, DestroyingAFileRemovesItsClassesAndSetsFromEveryList) {
    LoadSets({"grid g class=A", "tin t class=B", "discrete d class=A"}, 1);
    LoadSets({"grid k class=A"}, 2, "other.txt");
    const int classes = Dataclass::All().Count();
    UnloadDataFile(kFileTolix, 1);
    // The first file had classes A and B. The A of the second file is a separate class and stays,
    // so the count falls by two and not by three.
    EXPECT_EQ(Dataclass::All().Count(), classes - 2);
    EXPECT_EQ(DataSet::All().Count(), 1);
    // Only k is left, and as a grid it stands in three lists at once: all data sets, grids and
    // gridded sets. A set that stayed in one of them after its file went would be a dangling
    // pointer.
    EXPECT_EQ(DataGrid::All().Count(), 1);
    EXPECT_EQ(DataGridded::All().Count(), 1);
    EXPECT_EQ(TINGrid::All().Count(), 0);
    EXPECT_EQ(DataDiscrete::All().Count(), 0);
    EXPECT_STREQ(DataSet::All()[0]->GetNameText(), "k");
}

TEST_F(DataModel, CurrentClassCommandForgetsTheSlicersGrid) {
    // A value other than -1, so the check shows the command resetting it. No file is loaded, so
    // the reset does not depend on class 7 existing.
    ViewSettings::Current().selectedDataSetId = 42;
    SetCurrentDataclass(7);
    EXPECT_EQ(ViewSettings::Current().selectedDataSetId, -1);
}

} // namespace
