// Data objects and operators on the server's own data sets: loaded through a
// data file of the tests' kind, unloaded with it.

#include "object_model_fixture.h"
#include "object_test_kinds.h"

#include "server/command_dispatch.h"
#include "server/data_objects.h"
#include "server/object_names.h"
#include "server/operators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using server_test::KindEvents;
using server_test::TestObject;
using server_test::TestOperator;

// Each test loads its own data sets, hangs recording objects and operators on them and checks the
// event log, the messages sent back or the object counts.
class ObjectsOnDataSets : public model_test::DataObjectsTest {
protected:
    void SetUp() override {
        DataObjectsTest::SetUp();
        // The log lives outside the fixture, so entries of an earlier test would otherwise turn up
        // in this test's comparisons.
        KindEvents().clear();
    }

    void LoadSets(const std::vector<std::string>& sets) {
        const std::string path = scratch_.file("data.txt");
        model_test::WriteDataFile(path, sets);
        // A failed ASSERT returns from this helper only; the calling test goes on with whatever
        // sets exist.
        ASSERT_NE(Load(path, 1), nullptr);
    }
    // Takes the first data set whose name matches exactly, or null when none does.
    static DataSet* SetNamed(const char* name) {
        const ssInfArray<DataSet*>& all = DataSet::All();
        for (int i = 0; i < all.Count(); ++i)
            if (std::strcmp(all[i]->GetNameText(), name) == 0)
                return all[i];
        return nullptr;
    }
    // Sends the command in its frame form and lets the dispatcher decode it, so a test covers the
    // whole way from frame to handler and gets the answers in one call.
    template <class Command> std::vector<MsgFrame_c> Run(const Command& command) {
        SendCommand(command.ToFrame(), Command::kPayloadSize);
        DispatchCommands(*scene_);
        return BackMessages();
    }
    // Keeps the order of the frames and marks each text with its kind; frames of other types are
    // dropped, so an empty result does not mean that nothing was sent.
    static std::vector<std::string> AllTexts(const std::vector<MsgFrame_c>& frames) {
        std::vector<std::string> texts;
        for (const MsgFrame_c& frame : frames) {
            if (frame.type == MessageTextMsg::kType)
                texts.push_back("message: " + MessageTextMsg::From(frame).text);
            else if (frame.type == PopupMsg::kType)
                texts.push_back("pop-up: " + PopupMsg::From(frame).text);
        }
        return texts;
    }
};

TEST_F(ObjectsOnDataSets, ObjectsHangOnTheirDataSetAndGoWhenItIsUnloaded) {
    LoadSets({"grid g scalars=t times=0,10", "grid h scalars=t"});
    DataSet* g = SetNamed("g");
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->GetFrameList(), nullptr);
    // The test never deletes these two: unloading the data file destroys them, and both pointers
    // are dangling from then on.
    auto* slice = new (ML_HERE) TestObject("Slice", ObjectSlice, g->GetId());
    auto* op = new (ML_HERE) TestOperator("Plot Contours", slice, OperatorContours);
    EXPECT_EQ(g->AttachedObjects().Count(), 1);
    EXPECT_EQ(g->FindObject(ObjectSlice), slice);

    // Switching on makes the operator a user of the data set's frames.
    OperatorStateCmd on;
    on.objectId = slice->GetId();
    on.operatorId = op->GetId();
    on.state = 1;
    Run(on);
    EXPECT_EQ(g->GetFrameList()->GetUsers(), 1);

    // The variable chosen in the data browser reaches the operator.
    SelectScalar("t");
    OperatorScalarCmd scalar;
    scalar.objectId = slice->GetId();
    scalar.operatorId = op->GetId();
    // The command carries only the two ids. The name "t" comes from the selection made before it,
    // so SelectScalar has to run first.
    Run(scalar);
    EXPECT_STREQ(op->GetVariableName(), "t");

    // Drops what creation and switching on have logged, so the exact comparison below sees the
    // unloading alone.
    KindEvents().clear();
    UnloadDataFile(kFileTolix, 1);
    // The object's entry comes first, then its operator's. The operator was still switched on, so
    // it is disabled before its own entry is logged.
    EXPECT_EQ(KindEvents(), (std::vector<std::string>{"~object Slice", "disable Plot Contours",
                                                      "~operator Plot Contours"}));
    EXPECT_EQ(ObjectCount(), 0);
    EXPECT_EQ(OperatorCount(), 0);
    // The name has to be free again, or a later object could not be called "Slice".
    EXPECT_EQ(ONR_IsObjectNameUnique("Slice"), 1);
}

TEST_F(ObjectsOnDataSets, DrawingHandsTheOperatorTheDataSetOfItsObject) {
    LoadSets({"grid g scalars=t", "grid h scalars=t"});
    // The second set is used on purpose: an operator handed simply the first loaded set would fail
    // the check on h.
    DataSet* h = SetNamed("h");
    ASSERT_NE(h, nullptr);
    auto* slice = new (ML_HERE) TestObject("Slice", ObjectSlice, h->GetId());
    auto* op = new (ML_HERE) TestOperator("Plot Contours", slice, OperatorContours);
    op->SetVariableName("t");
    op->SetVariableKind(VariableScalar);
    PassRecord pass;

    // Switched off, nothing is drawn.
    op->Draw(pass, OperatorDrawing);
    EXPECT_EQ(op->handed, nullptr);

    op->Enable();
    op->Draw(pass, OperatorDrawing);
    EXPECT_EQ(op->handed, h);
    // Only the last entry counts here, whatever was logged before the drawing.
    EXPECT_EQ(KindEvents().back(),
              "plot Plot Contours " + std::to_string(h->GetId()) + " t pass 1 mode 0");
}

TEST_F(ObjectsOnDataSets, RemovingAnObjectTakesItOffItsDataSet) {
    LoadSets({"tin m"});
    DataSet* m = SetNamed("m");
    auto* iso = new (ML_HERE) TestObject("Surface", ObjectIsosurface, m->GetId());
    EXPECT_EQ(m->AttachedObjects().Count(), 1);
    RemoveObjectCmd remove;
    remove.objectId = iso->GetId();
    Run(remove);
    EXPECT_EQ(m->AttachedObjects().Count(), 0);
    EXPECT_EQ(ObjectCount(), 0);
}

TEST_F(ObjectsOnDataSets, IsosurfaceRequestsOnMissingOrUnsuitableDataSets) {
    LoadSets({"discrete d", "grid g"});
    BackMessages();
    // Compared with this count rather than with zero, so objects that came with the load do not
    // matter.
    const int objectsBefore = ObjectCount();
    CreateObjectCmd request;
    request.name = "Iso";
    request.objectClass = ObjectIsosurface;
    // No loaded set has this id, and the last expected message quotes it.
    request.dataSetId = 987654;
    EXPECT_EQ(
        AllTexts(Run(request)),
        (std::vector<std::string>{"pop-up: quorWIN: Object Iso not created",
                                  "message: quorWIN: Object Iso not created\n",
                                  "message: quorWIN: Unable to find DataSet with Id of 987654\n"}));
    // A discrete data set makes no isosurface and says nothing.
    request.dataSetId = SetNamed("d")->GetId();
    // The request keeps its name and class; only the data set id differs from the refused one
    // above.
    EXPECT_TRUE(Run(request).empty());
    EXPECT_EQ(ObjectCount(), objectsBefore);
}

} // namespace
