#include "tolix_fixture.h"

#include "server/coordinate_systems.h"
#include "server/data_class.h"
#include "server/data_variables.h"

#include <gtest/gtest.h>

namespace {

using adapter_test::AdapterTest;
using adapter_test::TolixWriter;

class TolixDataFileTest : public AdapterTest {};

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
    // Per scheme in file order: a new class (7), the data set (9), its scalars
    // (33) and vectors (44); the load's result (11) last.
    const std::vector<int32_t> expected = {
        7, 9,  33, 33, 33, 33, 33, 33, 33, 33, 44, // Field: its 8 grid scalars, Wind
        7, 9,  33, 33, 33, 33, 33,                 // Stations: Level X/Y/Z-Loc, Flow
        9, 33, 33, 33, 33,                         // Plume: Age X/Y/Z-Loc
        9, 33, 33,                                 // Estuary: Salinity Z-Loc
        11};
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
    EXPECT_EQ(sets[0].kind, 2);
    EXPECT_EQ(sets[1].kind, 0);
    EXPECT_EQ(sets[2].kind, 0);
    EXPECT_EQ(sets[3].kind, 6);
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
