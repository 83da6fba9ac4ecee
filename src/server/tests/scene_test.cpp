// A scene holds what the server shows: a scene made while another lives
// starts empty, works on its own data, coordinate systems, objects, tools,
// annotations and colour state, and its end takes them all and puts the scene
// before back in use untouched.

#include "colour_fixture.h"
#include "model_fixture.h"
#include "object_test_kinds.h"

#include "server/annotations.h"
#include "server/config_blocks.h"
#include "server/coordinate_systems.h"
#include "server/data_objects.h"
#include "server/id_object.h"
#include "server/object_names.h"
#include "server/scene.h"
#include "server/time_line.h"
#include "server/tools.h"
#include "server/view_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <string>
#include <vector>

namespace {

using model_test::ModelTest;
using model_test::WriteDataFile;
using server_test::KindEvents;
using server_test::LinkedServerTest;
using server_test::TestDataSets;
using server_test::TestObject;
using server_test::TestOperator;

class ScenesOfData : public ModelTest {
protected:
    std::string Write(const std::string& name, const std::vector<std::string>& sets) {
        const std::string path = scratch_.file(name);
        WriteDataFile(path, sets);
        return path;
    }
    static std::vector<std::string> SetNames() {
        std::vector<std::string> names;
        const ssInfArray<DataSet*>& all = DataSet::All();
        for (int i = 0; i < all.Count(); ++i)
            names.push_back(all[i]->GetNameText());
        return names;
    }
};

TEST_F(ScenesOfData, ANewSceneStartsEmptyAndItsEndPutsTheSceneBeforeBack) {
    ASSERT_NE(Load(Write("outer.txt", {"grid temperature times=0,1"}), 1), nullptr);
    AnnoList_c::AddItemAt(10, 10, 10, "outer");
    const int32_t outerNextId = IdObject_c::PeekNextId();
    TimeLine_c* const outerTimeLine = GetTimeLine();
    {
        Scene inner;
        EXPECT_EQ(Scene::InUse(), &inner);
        EXPECT_EQ(DataFile::Loaded().Count(), 0);
        EXPECT_TRUE(SetNames().empty());
        EXPECT_EQ(AnnoList_c::Count(), 0);
        EXPECT_EQ(GetTimeLine(), nullptr);
        EXPECT_EQ(IdObject_c::PeekNextId(), 0);
        ASSERT_NE(Load(Write("inner.txt", {"grid wind times=5", "tin mesh"}), 2), nullptr);
        AnnoList_c::AddItemAt(20, 20, 10, "inner");
        EXPECT_EQ(SetNames(), (std::vector<std::string>{"wind", "mesh"}));
        EXPECT_EQ(AnnoList_c::Count(), 1);
        EXPECT_NE(GetTimeLine(), nullptr);
    }
    EXPECT_EQ(Scene::InUse(), &*scene_);
    ASSERT_EQ(DataFile::Loaded().Count(), 1);
    EXPECT_EQ(DataFile::Loaded()[0]->GetFrontEndId(), 1);
    EXPECT_EQ(SetNames(), (std::vector<std::string>{"temperature"}));
    EXPECT_EQ(AnnoList_c::Count(), 1);
    EXPECT_EQ(GetTimeLine(), outerTimeLine);
    EXPECT_EQ(IdObject_c::PeekNextId(), outerNextId);
}

// The services the scene files call are the scene's: a scene made while another lives starts
// with those, what it installs goes with it, and emptying a scene keeps them (the program's
// parts installed them once). A scene made while none lives, as each test's own, has none.
TEST_F(ScenesOfData, TheServicesItsFilesCallBelongToTheSceneAndOutliveItsEmptying) {
    // The fixture installed the server's parts' own.
    ASSERT_TRUE(InstalledSceneServices().setColorAllocation);
    InstallSceneServices({{}, [] { return 5.0; }, {}, {}, {}});
    {
        Scene inner;
        EXPECT_TRUE(InstalledSceneServices().setColorAllocation);
        EXPECT_TRUE(InstalledSceneServices().objectScaling);
        EXPECT_EQ(InstalledSceneServices().timeLineTime(), 5.0);
        InstallSceneServices({{}, [] { return 7.0; }, {}, {}, {}});
        EXPECT_EQ(InstalledSceneServices().timeLineTime(), 7.0);
    }
    EXPECT_EQ(InstalledSceneServices().timeLineTime(), 5.0);
    scene_->Clear();
    EXPECT_TRUE(InstalledSceneServices().setColorAllocation);
    EXPECT_EQ(InstalledSceneServices().timeLineTime(), 5.0);

    EndScene();
    Scene own;
    EXPECT_FALSE(InstalledSceneServices().setColorAllocation);
    EXPECT_FALSE(InstalledSceneServices().timeLineTime);
    EXPECT_FALSE(InstalledSceneServices().timeLineSetTime);
    EXPECT_FALSE(InstalledSceneServices().objectScaling);
    EXPECT_FALSE(InstalledSceneServices().setObjectScaling);
}

TEST_F(ScenesOfData, ASceneHasItsOwnViewSettingsAndClearingPutsThemBackToTheirStart) {
    // What a view left behind: moved, stretched, animated, colours swapped,
    // a zone, bounds boxes off.
    const auto leaveAView = [] {
        ViewSettings& view = ViewSettings::Current();
        view.translation = {1.0f, 2.0f, 3.0f};
        view.rotation = {10.0f, 20.0f, 30.0f};
        view.animationState = kAnimateForward;
        view.displaySwitches[kSwitchBoundsBoxes] = 0;
        view.selectedDataSetId = 7;
        SetVerticalStretch(4.0f);
        SwapDrawColors();
        SetTimeZone(0, "EST-5");
    };
    const auto expectTheStart = [] {
        const ViewSettings& view = ViewSettings::Current();
        EXPECT_EQ(view.translation, (std::array<float, 3>{}));
        EXPECT_EQ(view.rotation, (std::array<float, 3>{}));
        EXPECT_EQ(view.animationState, kAnimationStopped);
        EXPECT_EQ(view.animationInterval, 0.2f);
        EXPECT_EQ(IsAutoRotating(), 0);
        EXPECT_EQ(view.verticalStretch, 1.0f);
        EXPECT_EQ(view.foreground, 10);
        EXPECT_EQ(view.background, 0);
        EXPECT_EQ(view.reversedColors, 0);
        EXPECT_FALSE(view.hasTimeZone);
        EXPECT_EQ(view.twoPassDrawing, 1);
        EXPECT_EQ(view.selectedDataSetId, 0);
        EXPECT_EQ(view.particleClipHigh, FLT_MAX);
        EXPECT_EQ(view.particleClipLow, -FLT_MAX);
        // Of the display switches only the bounds boxes are on.
        std::array<int16_t, kDisplaySwitchCount> switches{};
        switches[kSwitchBoundsBoxes] = 1;
        EXPECT_EQ(view.displaySwitches, switches);
    };
    leaveAView();
    {
        Scene inner;
        EXPECT_EQ(&ViewSettings::Current(), &inner.View());
        expectTheStart();
        SetVerticalStretch(9.0f);
    }
    // The outer scene's view is as it was left.
    const ViewSettings& outer = ViewSettings::Current();
    EXPECT_EQ(&outer, &scene_->View());
    EXPECT_EQ(outer.translation, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(outer.rotation, (std::array<float, 3>{10.0f, 20.0f, 30.0f}));
    EXPECT_EQ(outer.animationState, kAnimateForward);
    EXPECT_EQ(outer.displaySwitches[kSwitchBoundsBoxes], 0);
    EXPECT_EQ(outer.selectedDataSetId, 7);
    EXPECT_EQ(outer.verticalStretch, 4.0f);
    EXPECT_EQ(outer.reversedColors, 1);
    EXPECT_EQ(outer.foreground, 0);
    EXPECT_EQ(outer.timeZone, "EST-5");

    scene_->Clear();
    expectTheStart();
}

TEST_F(ScenesOfData, ClearingASceneEmptiesItButItsIdsRunOn) {
    ASSERT_NE(Load(Write("run.txt", {"grid temperature times=0,1"}), 1), nullptr);
    AnnoList_c::AddItemAt(10, 10, 10, "note");
    const int32_t nextId = IdObject_c::PeekNextId();
    scene_->Clear();
    EXPECT_TRUE(SetNames().empty());
    EXPECT_EQ(AnnoList_c::Count(), 0);
    EXPECT_EQ(GetTimeLine(), nullptr);
    EXPECT_EQ(IdObject_c::PeekNextId(), nextId);
    // What is loaded again takes new ids, never one an item had before.
    DataFile* again = Load(Write("again.txt", {"grid temperature"}), 1);
    ASSERT_NE(again, nullptr);
    EXPECT_GE(again->GetId(), nextId);
}

TEST_F(ScenesOfData, ASceneHasItsOwnCoordinateSystemsAndFrame) {
    CoordCart_c outer(0, 100, 0, 100, 0, 100);
    SetUserCoord(1, 0, 10, 0, 10, 0, 10);
    Coord_c* const outerUser = GetUserCoord();
    ASSERT_NE(outerUser, nullptr);
    float box[6];
    Coord_c::GetCubeBox(box[0], box[1], box[2], box[3], box[4], box[5]);
    Coord_c* stray = nullptr;
    {
        Scene inner;
        EXPECT_EQ(Coord_c::GetCurrent(), nullptr);
        EXPECT_EQ(Coord_c::GetCount(), 0);
        EXPECT_EQ(GetUserCoord(), nullptr);
        // The family is the scene's: a geographic system is welcome here.
        CoordGeo_c geo(0.1, 0.2, 0.3, 0.4, 0.0, 1000.0);
        EXPECT_EQ(Coord_c::GetCurrent(), &geo);
        EXPECT_EQ(Coord_c::GetCurrentFamily(), kCoordGeographic);
        // The scene's end takes its user system and lets go of a system that
        // outlives it.
        SetUserCoord(0, 10, 20, 30, 40, 0, 100);
        stray = new (ML_HERE) CoordGeo_c(0.1, 0.2, 0.3, 0.4, 0.0, 1000.0);
    }
    delete stray;
    EXPECT_EQ(Coord_c::GetCurrent(), &outer);
    EXPECT_EQ(Coord_c::GetCount(), 2);
    EXPECT_EQ(Coord_c::GetCurrentFamily(), kCoordCartesian);
    EXPECT_EQ(GetUserCoord(), outerUser);
    float after[6];
    Coord_c::GetCubeBox(after[0], after[1], after[2], after[3], after[4], after[5]);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(after[i], box[i]) << i;
}

class ScenesOfColour : public colour_test::ColourTest {};

TEST_F(ScenesOfColour, ASceneKeepsItsOwnScaledBlocksScalesAndColourBars) {
    ScaleTable scaling{};
    scaling[0] = {1.0f, 1};
    SetParameterScaling("Temp", scaling);
    auto* outerBlock = new ScaleColorBlock_c();
    server_test::TestObject* object = MakeObject("outer");
    Operator_c* plot = MakeOperator(object, "contours");
    auto* outerBar = new ColorBar_c(plot, 0, 0, 10, 100);
    ColorBar_c* innerBar = nullptr;
    {
        Scene inner;
        EXPECT_EQ(ScaleBlockRegistryIfAny(), nullptr);
        EXPECT_EQ(FindScaleColorBlock(outerBlock->BlockId()), nullptr);
        EXPECT_EQ(FindScaleList("Temp"), nullptr);
        EXPECT_TRUE(ColorBarList().empty());
        // What the inner scene makes goes with it: its blocks are deleted
        // (a leak would show), a bar that outlives it is let go.
        new ScaleColorBlock_c();
        SetParameterScaling("Salt", scaling);
        ASSERT_NE(FindScaleList("Salt"), nullptr);
        innerBar = new ColorBar_c(plot, 0, 0, 100, 10);
        EXPECT_EQ(ColorBarList().size(), 1u);
    }
    delete innerBar;
    EXPECT_EQ(FindScaleColorBlock(outerBlock->BlockId()), outerBlock);
    EXPECT_NE(FindScaleList("Temp"), nullptr);
    EXPECT_EQ(FindScaleList("Salt"), nullptr);
    ASSERT_EQ(ColorBarList().size(), 1u);
    EXPECT_EQ(ColorBarList()[0], outerBar);
    delete outerBar;
    EXPECT_TRUE(ColorBarList().empty());
}

class ScenesOfObjects : public LinkedServerTest {
protected:
    void SetUp() override {
        LinkedServerTest::SetUp();
        if (ssErrorProgramName == nullptr)
            ssErrorProgramName = "quorWIN";
        KindEvents().clear();
        data_.sets[100] = {DataSetKind::Gridded, 0, 0, {}};
    }
    static void MakeTool(const char* name) {
        CreateToolCmd create;
        create.name = name;
        create.kind = ToolCenter;
        CreateTool(create);
    }

    TestDataSets data_;
};

TEST_F(ScenesOfObjects, ASceneKeepsItsOwnObjectsOperatorsNamesAndTools) {
    TestObject* outer = new (ML_HERE) TestObject("outer", ObjectSlice, 100);
    const int outerNames = ONR_NameCount();
    MakeTool("outer tool");
    {
        Scene inner;
        EXPECT_EQ(ObjectCount(), 0);
        EXPECT_EQ(ONR_NameCount(), 0);
        EXPECT_TRUE(ToolList().empty());
        TestObject* object = new (ML_HERE) TestObject("inner", ObjectSlice, 100);
        new (ML_HERE) TestOperator("contours", object, 2);
        EXPECT_EQ(ONR_RegisterObjectName("inner name"), 1);
        EXPECT_EQ(ONR_IsObjectNameUnique("inner name"), 0);
        MakeTool("inner tool");
        EXPECT_EQ(ObjectCount(), 1);
        EXPECT_EQ(DataObjectCount(), 1);
        EXPECT_EQ(OperatorCount(), 1);
        EXPECT_EQ(ToolList().size(), 1u);
        // The object is on no loaded data set: its maker deletes it.
        RemoveObject(object->GetId());
        EXPECT_EQ(OperatorCount(), 0);
    }
    // The outer scene is as it was: its object, its name and its tool only.
    ASSERT_EQ(ObjectCount(), 1);
    EXPECT_EQ(ObjectAt(0), outer);
    EXPECT_EQ(OperatorCount(), 0);
    EXPECT_EQ(ONR_NameCount(), outerNames);
    EXPECT_EQ(ONR_IsObjectNameUnique("inner name"), 1);
    ASSERT_EQ(ToolList().size(), 1u);
    EXPECT_STREQ(ToolList()[0]->GetNameText(), "outer tool");
    RemoveObject(outer->GetId());
}

} // namespace
