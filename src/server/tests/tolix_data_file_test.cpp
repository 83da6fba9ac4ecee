#include "tolix_fixture.h"

#include "server/coordinate_systems.h"
#include "server/data_class.h"
#include "server/data_variables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

using adapter_test::AdapterTest;
using adapter_test::TolixWriter;

class TolixDataFileTest : public AdapterTest {
public:
    std::string Path(const std::string& name) const { return DataPath(name); }
};

TEST_F(TolixDataFileTest, LoadingAFileAnnouncesClassesSetsAndVariablesInOrder) {
    TolixWriter writer(DataPath("Model"));
    writer.Grid("Field", "Atmosphere");
    writer.Stations("Stations", "Surface");
    writer.Plume("Plume", "Atmosphere");
    writer.Estuary("Estuary", "Surface");
    writer.Close();
    BackMessages();

    TolixDataFile* file = LoadTolix(writer.Header(), 7);
    ASSERT_NE(file, nullptr);
    const std::vector<MsgFrame_c> frames = BackMessages();
    std::vector<int32_t> types;
    for (const MsgFrame_c& frame : frames)
        if (frame.type != MessageTextMsg::kType && frame.type != StatusTextMsg::kType)
            types.push_back(frame.type);
    // Per scheme in file order: a new class (7), the bounds boxes a gridded or
    // mesh data set makes (2; the first data set also makes the global one),
    // the data set (9), its scalars (33) and vectors (44), and for discrete
    // and particle data the set of points (19) with its standard operators
    // (27); the view of the first data loaded (34), and the load's result (11)
    // last.
    const std::vector<int32_t> expected = {
        7, 2, 2, 9, 33, 33, 33, 33, 33, 33, 33, 33, 44, // Field: 8 grid scalars, Wind
        7, 9, 33, 33, 33, 33, 33,                       // Stations: Level X/Y/Z-Loc, Flow
        19, 27, 27, 27, 27, 27, 27,                     // arrows, lines, connections,
                                                        // shapes, labels, tags
        9, 33, 33, 33, 33,                              // Plume: Age X/Y/Z-Loc
        19, 27, 27, 27,                                 // arrows, particles, labels
        2, 9, 33, 33,                                   // Estuary: Salinity Z-Loc
        34, 11};
    EXPECT_EQ(types, expected);
    EXPECT_EQ(frames.front().type, StatusTextMsg::kType);
    const auto loaded = Of<FileLoadedMsg>(frames);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].fileId, 7);
    EXPECT_EQ(loaded[0].loaded, 1);

    // Two classes, each scheme under its own; kinds as the front end knows them.
    ASSERT_EQ(file->Classes().Count(), 2);
    EXPECT_STREQ(file->Classes()[0]->GetNameText(), "Atmosphere");
    EXPECT_EQ(file->Classes()[0]->dataSets.Count(), 2);
    EXPECT_EQ(file->Classes()[0]->gridded.Count(), 1);
    EXPECT_EQ(file->Classes()[0]->discrete.Count(), 1);
    EXPECT_EQ(file->Classes()[1]->tins.Count(), 1);
    const auto sets = Of<NewDataSetMsg>(frames);
    ASSERT_EQ(sets.size(), 4u);
    EXPECT_EQ(sets[0].name, "Field");
    EXPECT_EQ(sets[0].kind, DataSetSolidGrid);
    EXPECT_EQ(sets[1].kind, DataSetOfPoints);
    EXPECT_EQ(sets[2].kind, DataSetOfPoints);
    EXPECT_EQ(sets[3].kind, DataSetLayersMesh);
    EXPECT_EQ(sets[0].classId, file->Classes()[0]->GetId());

    const auto scalars = Of<NewScalarMsg>(frames);
    ASSERT_EQ(scalars.size(), 19u);
    // A grid's scalars come in the library's order, the vector's magnitude
    // among them.
    const char* fieldScalars[] = {"Temp", "Depth", "U", "V", "Wind", "X-Loc", "Y-Loc", "Z-Loc"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(scalars[i].name, fieldScalars[i]);
        EXPECT_EQ(scalars[i].dataSetId, sets[0].dataSetId);
        EXPECT_EQ(scalars[i].elementCode, 1);
    }
    EXPECT_EQ(scalars[0].units, "K");
    EXPECT_EQ(scalars[0].comment, "Near ground");
    // Of a discrete scheme the node locations follow its other node scalars,
    // and the line scalars (element code 2) come after them.
    const char* stationScalars[] = {"Level", "X-Loc", "Y-Loc", "Z-Loc", "Flow"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(scalars[8 + i].name, stationScalars[i]);
    EXPECT_EQ(scalars[11].elementCode, 1);
    EXPECT_EQ(scalars[12].elementCode, 2);
    const auto vectors = Of<NewVectorMsg>(frames);
    ASSERT_EQ(vectors.size(), 1u);
    EXPECT_EQ(vectors[0].name, "Wind");

    auto* field = FindSet<TolixGrid>("Field");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetIndexInFile(), 0);
    EXPECT_EQ(field->GetDimensions(), 3);
    EXPECT_EQ(field->Scalars()[0]->GetId(), scalars[0].recordId);
    EXPECT_EQ(field->Scalars()[0]->timeVarying, 1);
    EXPECT_EQ(field->Scalars()[1]->timeVarying, 0);
    EXPECT_EQ(field->schemeRef.timeVaryingGrid, 1);
    ASSERT_EQ(field->Vectors().Count(), 1);
    EXPECT_STREQ(field->Vectors()[0]->xName, "U");
    EXPECT_STREQ(field->Vectors()[0]->zName, "NULL");
    ASSERT_NE(field->GetFrameList(), nullptr);
    EXPECT_EQ(field->GetFrameList()->GetNumFrames(), adapter_test::kFrames);
    ASSERT_NE(field->ModelRegistration().Get(), nullptr);
    // The particle scheme is served as discrete data.
    EXPECT_NE(FindSet<TolixDiscrete>("Plume"), nullptr);
    EXPECT_EQ(FindSet<TolixDiscrete>("Plume")->GetIndexInFile(), 2);
}

} // namespace

namespace {

using namespace adapter_test;

TEST_F(TolixDataFileTest, FilesThatCannotBeLoadedLeaveNothingBehind) {
    struct Case {
        const char* what;
        std::function<std::string(TolixDataFileTest&)> make; // the header to load
        std::string popup;
    };
    const Case cases[] = {
        {"no such file", [](TolixDataFileTest& t) { return t.Path("Missing.TLX"); },
         "Error in TOLIX file"},
        {"not a data file",
         [](TolixDataFileTest& t) {
             std::ofstream(t.Path("Plain.TLX")) << "plain text";
             return t.Path("Plain.TLX");
         },
         "Error in TOLIX file"},
        {"no max/min file",
         [](TolixDataFileTest& t) {
             TolixWriter writer(t.Path("NoExtremes"));
             char file[] = "Bare";
             auto* grid = dynamic_cast<TXGrid*>(
                 writer.Set().CreateGrid("Bare", file, "Atmosphere", 2, 2, 1, nullptr, nullptr));
             EXPECT_NE(grid, nullptr);
             EXPECT_EQ(grid->ConfigureMaxMins(1), 1) << LatestError(grid->err);
             EXPECT_EQ(grid->ConfigureLocations(0, 1, "meters"), 1);
             EXPECT_GE(grid->DefineScalar("T", nullptr, "K", nullptr, 1), 0);
             EXPECT_EQ(grid->EndDefine(), 1) << LatestError(grid->err);
             float xyz[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
             EXPECT_EQ(grid->SetXYZLocations(0, -9, 0, -9, 0, -9, xyz), 1);
             EXPECT_EQ(grid->StartFrameWrite(-1), 1);
             grid->SetTimeStamp(FrameTime(0));
             EXPECT_EQ(grid->EndCurrentFrame(), 1);
             writer.Close();
             return writer.Header();
         },
         // The pop-up names the file looked for and the folder it is not in.
         "Unable to load data set Bare. \n    This data set has no MaxMin file: Bare.1.MXM is not "
         "in /"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string header = c.make(*this);
        BackMessages();
        EXPECT_EQ(LoadTolix(header, 5), nullptr);
        const std::vector<MsgFrame_c> frames = BackMessages();
        const auto loaded = Of<FileLoadedMsg>(frames);
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0].fileId, 5);
        EXPECT_EQ(loaded[0].loaded, 0);
        const std::vector<std::string> popups = Popups(frames);
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_NE(popups[0].find(c.popup), std::string::npos) << popups[0];
        EXPECT_EQ(DataFile::Loaded().Count(), 0);
        EXPECT_EQ(DataSet::All().Count(), 0);
        EXPECT_EQ(Dataclass::All().Count(), 0);
    }
}

TEST_F(TolixDataFileTest, SchemesOfOneClassNameShareTheirClass) {
    TolixWriter writer(DataPath("Model"));
    // Schemes without a class share the class without a name.
    writer.Grid("A", "Ocean");
    writer.Grid("B", "");
    writer.Grid("C", "Ocean");
    writer.Grid("D", "");
    writer.Close();
    TolixDataFile* file = LoadTolix(writer.Header());
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Classes().Count(), 2);
    EXPECT_STREQ(file->Classes()[0]->GetNameText(), "Ocean");
    ASSERT_EQ(file->Classes()[0]->dataSets.Count(), 2);
    EXPECT_STREQ(file->Classes()[0]->dataSets[1]->GetNameText(), "C");
    EXPECT_STREQ(file->Classes()[1]->GetNameText(), "");
    EXPECT_EQ(file->Classes()[1]->dataSets.Count(), 2);
    EXPECT_EQ(FindSet<TolixGrid>("D")->GetIndexInFile(), 3);
    // The same class name in another file is another class.
    TolixWriter other(DataPath("Other"));
    other.Grid("E", "Ocean");
    other.Close();
    TolixDataFile* second = LoadTolix(other.Header(), 8);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->Classes()[0], file->Classes()[0]);
    EXPECT_EQ(Dataclass::All().Count(), 3);
}

TEST_F(TolixDataFileTest, AGeographicSchemeHasItsOriginInRadians) {
    TolixWriter writer(DataPath("Model"));
    TXGrid* geographic = writer.Grid("D", "", 2, 10.0f, 1.0f);
    ASSERT_NE(geographic, nullptr);
    // Longitude 10, latitude 50.
    ASSERT_EQ(geographic->SetXYZBase(10.0, 50.0, 5.0), 1);
    writer.Close();
    ASSERT_NE(LoadTolix(writer.Header()), nullptr);
    Coord_c* coord = FindSet<TolixGrid>("D")->GetCoordSystem();
    ASSERT_NE(coord, nullptr);
    EXPECT_EQ(coord->GetFamily(), kCoordGeographic);
    double x = 0, y = 0, z = 0;
    coord->GetOffsets(x, y, z);
    EXPECT_DOUBLE_EQ(x, 0.17453292519943295);
    EXPECT_DOUBLE_EQ(y, 0.8726646259971648);
    EXPECT_DOUBLE_EQ(z, 5.0);
}

} // namespace
