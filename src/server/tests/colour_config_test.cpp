// The colour state through a whole configuration file: parameter scalings
// (block 9), scaled colour blocks (block 10) and the reserved colours
// (block 11) written by the configuration writer, read back through the
// block dispatch into a server whose colour state was reset, and written
// again byte for byte; an independent reader lists the three blocks.

#include "colour_fixture.h"
#include "scene_fixture.h"

#include "server/config_file.h"
#include "server/operator_kinds.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

namespace {

class ColourConfiguration : public server_test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        ResetToolServices();
        SetOperatorKinds({});
        data_.sets[100] = {DataSetKind::Gridded, 0, 0, {}};
        table_.fill({});
        Server().colorTable = table_.data();
    }
    void TearDown() override {
        while (ObjectCount() > 0)
            RemoveObject(ObjectAt(ObjectCount() - 1)->GetId());
        SetOperatorKinds({});
        ResetToolServices();
        Server().colorTable = nullptr;
        SceneTest::TearDown();
    }

    server_test::TestDataSets data_;
    std::array<ColorRecord, 256> table_{};
};

TEST_F(ColourConfiguration, ScalingsBlocksAndReservedColoursRoundTripThroughAConfiguration) {
    // Block 9: a scaling with two pinned values.
    ScaleTable scaling{};
    scaling[0] = {-5.0f, 1};
    scaling[25] = {12.5f, 1};
    SetParameterScaling("Temp", scaling);
    // Block 10: an edited block of two operators, the default block of a third.
    auto* object = new (ML_HERE) server_test::TestObject("slice", ObjectSlice, 100);
    Operator_c* a = new (ML_HERE) server_test::TestOperator("a", object, 1);
    Operator_c* b = new (ML_HERE) server_test::TestOperator("b", object, 1);
    Operator_c* c = new (ML_HERE) server_test::TestOperator("c", object, 1);
    ScaleBlockRegistry_c& registry = TheScaleBlockRegistry();
    ScaleColorBlock_c* shared = registry.AttachDefaultBlock(a);
    // Blocks in use hold a range of the table and are saved.
    shared->Use();
    auto* own = new ScaleColorBlock_c();
    registry.Bind(b, own);
    registry.Bind(c, own);
    own->Use();
    own->HoldColors({255, 0, 10}, {0, 128, 20}, {0, 255, 30});
    own->SetEdited(1);
    own->AssignRange(own->Last(), own->First());
    const std::vector<int> red = own->Red(), green = own->Green(), blue = own->Blue();
    const int ownId = own->BlockId(), sharedId = shared->BlockId();
    // Block 11: three of the reserved colours.
    table_[19] = {0, 0, 1, 2, 3, 0};
    table_[25] = {0, 0, 200, 100, 50, 0};
    table_[31] = {0, 0, 9, 8, 7, 0};
    const auto reserved = table_;

    const std::string first = scratch_.file("first.cfg");
    WriteConfigFile(first.c_str());

    // A server whose colour state is new: the file brings it back.
    registry.Detach(a);
    registry.Detach(b);
    registry.Detach(c);
    registry.DeleteAllBlocks();
    ResetColorBlockIds();
    ColourModel::Current().parameterScales.clear();
    table_.fill({});
    ReadConfigFile(first.c_str());

    ScaleTable loaded{};
    ASSERT_TRUE(GetScalingTable("Temp", loaded));
    EXPECT_EQ(loaded[0], (ScaleEntry{-5.0f, 1}));
    EXPECT_EQ(loaded[25], (ScaleEntry{12.5f, 1}));
    EXPECT_EQ(loaded[10], ScaleEntry{});
    ScaleColorBlock_c* loadedOwn = FindScaleColorBlock(ownId);
    ScaleColorBlock_c* loadedShared = FindScaleColorBlock(sharedId);
    ASSERT_NE(loadedOwn, nullptr);
    ASSERT_NE(loadedShared, nullptr);
    EXPECT_EQ(loadedOwn->Red(), red);
    EXPECT_EQ(loadedOwn->Green(), green);
    EXPECT_EQ(loadedOwn->Blue(), blue);
    EXPECT_EQ(loadedOwn->Edited(), 1);
    EXPECT_EQ(registry.CurrentDefault(), loadedShared);
    for (int entry = 19; entry <= 31; ++entry) {
        EXPECT_EQ(table_[entry].red, reserved[entry].red) << entry;
        EXPECT_EQ(table_[entry].green, reserved[entry].green) << entry;
        EXPECT_EQ(table_[entry].blue, reserved[entry].blue) << entry;
    }

    // The operators' own blocks bind them again and are used again in the
    // order of the first scene (as their object blocks and the first redraw
    // do on a full load); the scene then saves to the same bytes.
    loadedShared->Use();
    loadedOwn->Use();
    registry.Bind(a, loadedShared);
    registry.Bind(b, loadedOwn);
    registry.Bind(c, loadedOwn);
    const std::string second = scratch_.file("second.cfg");
    WriteConfigFile(second.c_str());
    EXPECT_EQ(server_test::FileBytes(second), server_test::FileBytes(first));

    const quor_test::CommandResult read =
        quor_test::runCommand(quor_test::python() + " " + QUOR_SOURCE_DIR +
                              "/src/server/tests/program/config_reader.py " + first);
    ASSERT_EQ(read.status, 0) << read.output;
    for (const char* block : {"\nblock 9 ", "\nblock 10 ", "\nblock 11 "})
        EXPECT_NE(read.output.find(block), std::string::npos) << block << read.output;
    EXPECT_NE(read.output.find("\"Temp\""), std::string::npos) << read.output;
}

} // namespace
