/*
 * Checks the server's data objects and their operators, from creation by command through naming,
 * selection and drawing to removal. A command is put on the link, the dispatcher works it off, and
 * the test compares the messages sent back with the state of the object lists. TestObject and
 * TestOperator write what they do to one shared event log, TestDataSets answers for data sets by
 * id, and a recorder keeps the drawing calls. The log, the object lists and the kind tables
 * outlive a single test, so the fixture empties them around each one.
 */
#include "server/data_objects.h"

#include "drawing_recorder.h"
#include "object_test_kinds.h"
#include "server_fixture.h"

#include "server/command_dispatch.h"
#include "server/main_loop.h"
#include "server/object_config.h"
#include "server/object_names.h"
#include "server/operator_kinds.h"
#include "server/operators.h"

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "ssclib/nanq.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using server_test::DrawingRecorder;
using server_test::KindEvents;
using server_test::LinkedServerTest;
using server_test::PlotFailure;
using server_test::TestDataSets;
using server_test::TestObject;
using server_test::TestOperator;

// The object model with its link: commands go through the dispatcher and the
// back-messages are read from the front end's ring.
class ObjectModel : public LinkedServerTest {
protected:
    void SetUp() override {
        LinkedServerTest::SetUp();
        // The texts of errors start with the server's name, whichever error
        // a test raises first.
        if (ssErrorProgramName == nullptr)
            ssErrorProgramName = "quorWIN";
        // Routes message texts to the front end's ring, where Texts can find them among the other
        // frames.
        SetMessageOutputSink(&BackMessageOutputSink());
        // Starts without registered kinds, so a create command finds a maker only if the test
        // registers one.
        SetOperatorKinds({});
        SetObjectKinds({});
        KindEvents().clear();
        // MakeObject uses data set 100 unless told otherwise, so this entry must exist before a
        // test makes an object. 200 stands for data that cannot carry an isosurface.
        data_.sets[100] = {DataSetKind::Gridded, 0, 0, {}};
        data_.sets[200] = {DataSetKind::Discrete, 0, 0, {}};
    }
    void TearDown() override {
        // Tests make objects with new and do not delete them; what is left in the list goes here.
        // The loop ends because removing a listed id shortens the list, and it runs before the
        // base fixture is taken down.
        while (ObjectCount() > 0)
            RemoveObject(ObjectAt(ObjectCount() - 1)->GetId());
        SetOperatorKinds({});
        SetObjectKinds({});
        LinkedServerTest::TearDown();
    }

    // Only queues the command. Nothing acts on it until Run calls the dispatcher.
    template <class Command> void Send(const Command& command) {
        SendCommand(command.ToFrame(), Command::kPayloadSize);
    }
    // Returns everything waiting in the ring, including messages from before the dispatch. A test
    // that wants only the effect of its next step calls BackMessages first and drops the result.
    std::vector<MsgFrame_c> Run() {
        DispatchCommands(*scene_);
        return BackMessages();
    }
    template <class Command> std::vector<MsgFrame_c> Run(const Command& command) {
        Send(command);
        return Run();
    }
    static std::vector<int32_t> Types(const std::vector<MsgFrame_c>& frames) {
        std::vector<int32_t> types;
        for (const MsgFrame_c& frame : frames)
            types.push_back(frame.type);
        return types;
    }
    template <class Message>
    static std::vector<Message> Only(const std::vector<MsgFrame_c>& frames) {
        std::vector<Message> found;
        for (const MsgFrame_c& frame : frames) {
            // The type must be checked before decoding, since From reads the payload in the layout
            // of its own message. The order of sending is kept.
            if (frame.type == Message::kType)
                found.push_back(Message::From(frame));
        }
        return found;
    }
    // Keeps pop-ups and message texts in one list in the order sent, marked by channel, so a test
    // can check both the wording and the sequence. Other frames are left out.
    static std::vector<std::string> Texts(const std::vector<MsgFrame_c>& frames) {
        std::vector<std::string> texts;
        for (const MsgFrame_c& frame : frames) {
            if (frame.type == MessageTextMsg::kType)
                texts.push_back("message: " + MessageTextMsg::From(frame).text);
            else if (frame.type == PopupMsg::kType)
                texts.push_back("pop-up: " + PopupMsg::From(frame).text);
        }
        return texts;
    }

    TestObject* MakeObject(const char* name, int32_t objectClass = ObjectSlice,
                           int32_t dataSetId = 100) {
        // The object enters the object lists and its data set's list while it is constructed, so
        // the returned pointer is for looking only. RemoveObject or TearDown destroys it.
        return new (ML_HERE) TestObject(name, objectClass, dataSetId);
    }
    TestOperator* MakeOperator(TestObject* object, const char* name, int32_t type = 1) {
        return new (ML_HERE) TestOperator(name, object, type);
    }

    NameCheckReplyMsg AskName(const std::string& name) {
        NameCheckCmd ask;
        ask.name = name;
        const std::vector<MsgFrame_c> sent = Run(ask);
        // Exactly one reply is expected. If none came, at throws and ends the test instead of
        // reading past the end of the vector.
        EXPECT_EQ(sent.size(), 1u);
        return NameCheckReplyMsg::From(sent.at(0));
    }

    DrawingRecorder drawing_;
    TestDataSets data_;
};

// ---- Names, lists and removal --------------------------------------------------------------

TEST_F(ObjectModel, ObjectsOfOneNameKeepItAndRegisterNumberedVariants) {
    TestObject* first = MakeObject("A");
    TestObject* second = MakeObject("A");
    TestObject* third = MakeObject("A");
    for (TestObject* object : {first, second, third})
        EXPECT_STREQ(object->GetNameText(), "A");
    // The visible name stays A for the three objects, while the registry holds A, A 2 and A 3. The
    // shown text alone therefore does not identify an object; the id does.
    EXPECT_EQ(ONR_NameCount(), 3);
    for (const char* taken : {"A", "A 2", "A 3"})
        EXPECT_EQ(ONR_IsObjectNameUnique(taken), 0) << taken;
    EXPECT_LT(first->GetId(), second->GetId());
    EXPECT_LT(second->GetId(), third->GetId());

    // Removing any of them gives back A alone.
    RemoveObjectCmd remove;
    remove.objectId = second->GetId();
    const std::vector<MsgFrame_c> sent = Run(remove);
    EXPECT_EQ(Types(sent), std::vector<int32_t>{StatusTextMsg::kType});
    EXPECT_EQ(StatusTextMsg::From(sent[0]).text, "Removing Objects");
    EXPECT_EQ(drawing_.CallsOf("PostEvent"), std::vector<std::string>{"PostEvent(9,0)"});
    EXPECT_EQ(AskName("A").unique, 1);
    EXPECT_EQ(AskName("A 2").unique, 0);
    EXPECT_EQ(ObjectCount(), 2);
    EXPECT_EQ(DataObjectCount(), 2);
    EXPECT_EQ(ObjectAt(0), first);
    EXPECT_EQ(ObjectAt(1), third);
    // The data set keeps its own list of objects, which must lose the removed one too, or it would
    // hold a dangling pointer.
    EXPECT_EQ(data_.sets[100].objects, (std::vector<DataObject_c*>{first, third}));
}

TEST_F(ObjectModel, RemovingAnUnknownIdChangesNothingButStillRepaints) {
    MakeObject("kept");
    RemoveObjectCmd remove;
    remove.objectId = 99999;
    // An id that no object has is not an error here, unlike in FindObject: the command neither
    // throws nor touches the list, and the event is posted all the same.
    Run(remove);
    EXPECT_EQ(ObjectCount(), 1);
    EXPECT_EQ(drawing_.CallsOf("PostEvent").size(), 1u);
}

TEST_F(ObjectModel, AnObjectOnAMissingDataSetIsNotMadeAndLeavesNothing) {
    // The error leaves the constructor, so there is no pointer to clean up through. The checks
    // that follow make sure the half-made object stays in no list and does not keep its name.
    EXPECT_THROW(MakeObject("lost", ObjectSlice, 555), ErrData_NoScheme);
    EXPECT_EQ(ObjectCount(), 0);
    EXPECT_EQ(DataObjectCount(), 0);
    EXPECT_EQ(ONR_IsObjectNameUnique("lost"), 1);
}

TEST_F(ObjectModel, FindingObjectsByIdAndFailingWithCode52) {
    TestObject* object = MakeObject("found");
    EXPECT_EQ(FindObject(object->GetId()), object);
    EXPECT_EQ(FindDataObject(object->GetId()), object);
    try {
        FindObject(object->GetId() + 1000);
        ADD_FAILURE() << "no error";
    } catch (ErrObject_Find& error) {
        EXPECT_EQ(error.Code(), 52);
        EXPECT_STREQ(
            error.Message(),
            ("Unable to find Object with Id of " + std::to_string(object->GetId() + 1000)).c_str());
    }
    // FindDataObject fails with the same error type as FindObject.
    EXPECT_THROW(FindDataObject(-1), ErrObject_Find);
}

TEST_F(ObjectModel, DestroyingAnObjectDestroysItsOperatorsLastFirstAndLeavesTheSelection) {
    TestObject* object = MakeObject("Owner");
    MakeOperator(object, "first");
    TestOperator* second = MakeOperator(object, "second");
    MakeOperator(object, "third");
    EXPECT_EQ(object->Operators().Count(), 3);
    EXPECT_EQ(object->PlotOperators().Count(), 3);
    EXPECT_EQ(OperatorCount(), 3);
    // Only this operator is switched on, so it accounts for the single user of the data set's
    // frames.
    second->Enable();
    EXPECT_EQ(data_.sets[100].frameUsers, 1);
    const int32_t id = object->GetId();
    AddSelectedObject(4, id);
    KindEvents().clear();

    // The object's own entry comes first in the log because the body of a derived destructor runs
    // before that of its base. The operators follow from the last to the first, and only the one
    // that was on logs a disable.
    RemoveObject(id);
    // The switched-on operator is switched off before it goes, so its data
    // set's frames lose their user.
    EXPECT_EQ(KindEvents(),
              (std::vector<std::string>{"~object Owner", "~operator third", "disable second",
                                        "~operator second", "~operator first"}));
    EXPECT_EQ(data_.sets[100].frameUsers, 0);
    EXPECT_EQ(OperatorCount(), 0);
    EXPECT_EQ(ObjectCount(), 0);
    EXPECT_TRUE(data_.sets[100].objects.empty());
    // The selection holds ids and not pointers, so the id of a destroyed object can remain in it.
    // Code that walks the selection must expect FindObject to fail.
    EXPECT_EQ(SelectedObjectCount(), 1);
    EXPECT_EQ(SelectedObjectAt(0), id);
}

// ---- Command 40 ----------------------------------------------------------------------------

CreateObjectCmd CreateRequest(const char* name, int32_t objectClass, int32_t dataSetId) {
    CreateObjectCmd request;
    request.name = name;
    request.objectClass = objectClass;
    // A fixed value that none of the checks looks at.
    request.dataClassId = 3;
    request.dataSetId = dataSetId;
    return request;
}

TEST_F(ObjectModel, CreateRequestsForClassesOneToThreeMakeNothingAndSayNothing) {
    for (int32_t objectClass : {1, 2, 3, 5, -1}) {
        // No kind is registered, and the classes 5 and -1 are treated like 1 to 3: no object, no
        // reply and no error text.
        EXPECT_TRUE(Run(CreateRequest("Quiet", objectClass, 100)).empty()) << objectClass;
        EXPECT_EQ(ObjectCount(), 0);
    }
}

TEST_F(ObjectModel, AnIsosurfaceOnAMissingDataSetGivesItsPopUpAndTheDataSetsError) {
    // The data set is looked up even though no maker is registered, which is why this request
    // gives an error while the same request for data set 100 is silent. The error is reported
    // inside the dispatch and does not leave Run.
    const std::vector<MsgFrame_c> sent = Run(CreateRequest("Iso", ObjectIsosurface, 4711));
    EXPECT_EQ(Texts(sent), (std::vector<std::string>{
                               "pop-up: quorWIN: Object Iso not created",
                               "message: quorWIN: Object Iso not created\n",
                               "message: quorWIN: Unable to find DataSet with Id of 4711\n"}));
    EXPECT_EQ(ObjectCount(), 0);
}

AnalObject_c* MadeIsosurface(const CreateObjectCmd& request) {
    auto* object =
        new (ML_HERE) TestObject(request.name.c_str(), ObjectIsosurface, request.dataSetId);
    // Sends the object's description to the front end; the test reads it as an ObjectDataMsg.
    object->Announce();
    return object;
}

std::vector<std::string> slicerRequests;
AnalObject_c* SlicerRequest(const CreateObjectCmd& request) {
    slicerRequests.push_back(request.name);
    // Notes the request and makes nothing, so a null result must be acceptable to the caller.
    return nullptr;
}

TEST_F(ObjectModel, IsosurfacesAreMadeByTheirDataSetsKindAndSlicesByTheSlicer) {
    data_.sets[300] = {DataSetKind::TIN, 0, 0, {}};
    // Without a maker nothing is made; a discrete data set never makes one.
    EXPECT_TRUE(Run(CreateRequest("Iso", ObjectIsosurface, 100)).empty());
    EXPECT_EQ(ObjectCount(), 0);

    // The place in the row decides who is served: the fourth field makes isosurfaces on gridded
    // data, the fifth on meshes, and the third takes the slicer's request. Static storage keeps
    // the rows valid until TearDown replaces the table, after this block has ended.
    static constexpr ObjectKind kGridIsosurfaces[] = {
        {ObjectIsosurface, nullptr, nullptr, MadeIsosurface, nullptr}};
    SetObjectKinds(kGridIsosurfaces);
    // The row has no maker for meshes, so data set 300 stays without an object, and so does the
    // discrete set.
    EXPECT_TRUE(Run(CreateRequest("Discrete", ObjectIsosurface, 200)).empty());
    EXPECT_TRUE(Run(CreateRequest("Mesh", ObjectIsosurface, 300)).empty());
    std::vector<MsgFrame_c> sent = Run(CreateRequest("Iso", ObjectIsosurface, 100));
    ASSERT_EQ(ObjectCount(), 1);
    ASSERT_EQ(Types(sent), std::vector<int32_t>{ObjectDataMsg::kType});
    const ObjectDataMsg announced = ObjectDataMsg::From(sent[0]);
    EXPECT_EQ(announced.first, 1);
    EXPECT_EQ(announced.objectClass, ObjectIsosurface);
    EXPECT_EQ(announced.objectId, ObjectAt(0)->GetId());
    // The data set's id comes first; the remaining words are -1 where this object has nothing to
    // tell.
    EXPECT_EQ(announced.words, (std::array<int32_t, 10>{100, -1, -1, -1, -1, -1, -1, -1, -1, -1}));

    // The layered-mesh maker answers for meshes only.
    static constexpr ObjectKind kMeshIsosurfaces[] = {
        {ObjectIsosurface, nullptr, nullptr, nullptr, MadeIsosurface}};
    SetObjectKinds(kMeshIsosurfaces);
    // The new table replaces the earlier one and is not added to it, so gridded data has no maker
    // now.
    EXPECT_TRUE(Run(CreateRequest("Grid", ObjectIsosurface, 100)).empty());
    EXPECT_EQ(Types(Run(CreateRequest("Mesh", ObjectIsosurface, 300))),
              std::vector<int32_t>{ObjectDataMsg::kType});
    EXPECT_EQ(ObjectCount(), 2);

    slicerRequests.clear();
    static constexpr ObjectKind kSlicer[] = {{ObjectSlice, nullptr, SlicerRequest}};
    SetObjectKinds(kSlicer);
    // Data set 4711 does not exist, yet the request reaches the slicer: slices are handed on
    // without the lookup that isosurfaces go through.
    Run(CreateRequest("Slice", ObjectSlice, 4711));
    EXPECT_EQ(slicerRequests, std::vector<std::string>{"Slice"});
}

// ---- Selection and scaling -----------------------------------------------------------------

TEST_F(ObjectModel, SelectionStartsAfreshForANewKeyAndTheFlagOnlyEmptiesIt) {
    struct Step {
        int32_t key, id, clear;
        int count;
    };
    // Key 5 collects 11 twice. Key 6 is new, so the list is emptied before 12 goes in, and 13
    // makes two. The step with the clear flag empties the list and ignores its own key 9 and id
    // 14, so 15 under key 6 continues the old key and gives one.
    const Step steps[] = {
        {5, 11, 0, 1}, {5, 11, 0, 2}, // no test for duplicates or existence
        {6, 12, 0, 1}, {6, 13, 0, 2}, {9, 14, 1, 0}, {6, 15, 0, 1},
    };
    for (const Step& step : steps) {
        SelectionCmd command;
        command.key = step.key;
        command.objectId = step.id;
        command.clear = step.clear;
        EXPECT_TRUE(Run(command).empty());
        EXPECT_EQ(SelectedObjectCount(), step.count);
    }
    // Clearing keeps the key: the next id under it is added to the empty list.
    EXPECT_EQ(SelectionKey(), 6);
    EXPECT_EQ(SelectedObjectAt(0), 15);
}

TEST_F(ObjectModel, ScalingIsSetOnEveryObjectAndBecomesTheDefault) {
    TestObject* before = MakeObject("before");
    // Relies on the shared default being 1 when the test starts.
    EXPECT_EQ(before->GetScaling(), 1);
    ObjectScalingCmd off;
    off.scaling = 0;
    Run(off);
    EXPECT_EQ(before->GetScaling(), 0);
    EXPECT_EQ(GetObjectScaling(), 0);
    // The command sets the shared default as well as the existing objects, so an object made later
    // starts with 0.
    EXPECT_EQ(MakeObject("after")->GetScaling(), 0);
}

// ---- Drawing -------------------------------------------------------------------------------

TEST_F(ObjectModel, AFailingOperatorIsReportedOnceSwitchedOffAndToldToTheFrontEnd) {
    TestObject* object = MakeObject("Surface");
    TestOperator* good = MakeOperator(object, "Good", 2);
    TestOperator* bad = MakeOperator(object, "Bad", 18);
    good->Enable();
    bad->Enable();
    bad->failure = PlotFailure::ServerError;
    // Drops whatever the preparation sent, so that the frames checked below come from the drawing
    // alone.
    BackMessages();
    KindEvents().clear();

    PassRecord pass;
    // The object catches the operator's error itself, so Draw returns normally and the other
    // operator still gets its turn.
    object->Draw(pass);
    const std::vector<MsgFrame_c> sent = BackMessages();
    EXPECT_EQ(Texts(sent), (std::vector<std::string>{
                               "pop-up: quorWIN: Unable to do 'Bad' for object 'Surface'",
                               "message: quorWIN: Unable to do 'Bad' for object 'Surface'\n",
                               "message: quorWIN: Unable to read data for Isosurface surface\n",
                               "message: quorWIN: Disabling Operator: Bad \n\n"}));
    const std::vector<OperatorStateMsg> states = Only<OperatorStateMsg>(sent);
    // One message for the failing operator and none for the good one, which the front end may go
    // on showing as on.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].objectClass, ObjectSlice);
    EXPECT_EQ(states[0].objectId, object->GetId());
    EXPECT_EQ(states[0].operatorKind, OperatorColorLines);
    EXPECT_EQ(states[0].operatorId, bad->GetId());
    EXPECT_EQ(states[0].shown, 0);
    EXPECT_EQ(states[0].dataSetId, -1);
    EXPECT_EQ(states[0].variableId, -1);
    EXPECT_FALSE(bad->IsEnabled());
    // Both operators were on and used the frames. Switching off the bad one must give back its
    // use, which leaves the good one as the single user.
    EXPECT_EQ(data_.sets[100].frameUsers, 1);

    KindEvents().clear();
    object->Draw(pass);
    // The bad operator is off, so it is not tried again and the report is not repeated. The double
    // space stands where the variable's name would be; this operator has none.
    EXPECT_EQ(KindEvents(), std::vector<std::string>{"plot Good 100  pass 1 mode 0"});
    EXPECT_TRUE(BackMessages().empty());
}

TEST_F(ObjectModel, LibraryErrorsAreReportedWithTheirTextAndPickingSwitchesNothingOff) {
    TestObject* object = MakeObject("Plane");
    TestOperator* bad = MakeOperator(object, "Lines");
    bad->Enable();
    bad->failure = PlotFailure::LibraryError;
    BackMessages();

    PassRecord pass;
    // Drawing for a pick reports the failure in two texts, without the error's own text or the
    // disabling line, and leaves the operator on. The same operator thus fails again in the
    // ordinary drawing below.
    object->DrawForPick(pass);
    std::vector<MsgFrame_c> sent = BackMessages();
    EXPECT_EQ(Texts(sent), (std::vector<std::string>{
                               "pop-up: quorWIN: Unable to do 'Lines' for object 'Plane'",
                               "message: quorWIN: Unable to do 'Lines' for object 'Plane'\n"}));
    EXPECT_TRUE(bad->IsEnabled());
    EXPECT_TRUE(Only<OperatorStateMsg>(sent).empty());

    object->Draw(pass);
    sent = BackMessages();
    const std::vector<std::string> texts = Texts(sent);
    // Fatal, because the entries 2 and 3 are read next and must exist.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[2], "message: quorWIN: Attempted to access a non existent entry \n");
    EXPECT_EQ(texts[3], "message: quorWIN: Disabling Operator: Lines \n\n");
    EXPECT_FALSE(bad->IsEnabled());
    EXPECT_EQ(Only<OperatorStateMsg>(sent).size(), 1u);
}

TEST_F(ObjectModel, AnInterruptPassesThroughTheObjectsDrawing) {
    TestObject* object = MakeObject("Busy");
    TestOperator* op = MakeOperator(object, "Slow");
    op->Enable();
    op->failure = PlotFailure::Interrupt;
    PassRecord pass;
    // An interrupt is not a failure of the operator, so the object neither reports it nor switches
    // anything off. The caller has to catch it, and the operator is drawn again next time.
    EXPECT_THROW(object->Draw(pass), Interupt_c);
    EXPECT_TRUE(op->IsEnabled());
}

TEST_F(ObjectModel, PlotOperatorsDrawOnlyWhenOnAndTheirDataHaveTheCurrentTime) {
    TestObject* object = MakeObject("Timed");
    TestOperator* op = MakeOperator(object, "Shade");
    op->SetVariableName("temp");
    op->SetVariableKind(VariableScalar);
    PassRecord pass;
    struct Case {
        bool on;
        int32_t frameId;
        int32_t kind;
        bool plots;
    };
    // Frame 0 is a valid frame and -1 means none at the current time. The variable's kind matters
    // only in the last two rows: a scalar without a frame is skipped, while an operator without a
    // variable plots whatever the frame.
    const Case cases[] = {
        {false, 0, VariableScalar, false},
        {true, 0, VariableScalar, true},
        {true, 7, VariableVector, true},
        {true, -1, VariableScalar, false}, // outside the data's frames: nothing, quietly
        {true, -1, VariableNone, true},    // no variable: no time to miss
    };
    for (const Case& c : cases) {
        // Switches only when the state differs, so the operator is not enabled twice in a row.
        if (c.on != (op->IsEnabled() != 0))
            c.on ? op->Enable() : op->Disable();
        data_.sets[100].frameId = c.frameId;
        op->SetVariableKind(c.kind);
        KindEvents().clear();
        op->Draw(pass, 0);
        EXPECT_EQ(KindEvents().size(), c.plots ? 1u : 0u) << c.frameId << " " << c.kind;
    }
    EXPECT_TRUE(Texts(BackMessages()).empty());
    // The log is from the last row. The name temp is still there although the kind was set to
    // none, so the kind and not the name decides whether the time is checked.
    EXPECT_EQ(KindEvents(), std::vector<std::string>{"plot Shade 100 temp pass 1 mode 0"});

    // A data set that has gone throws its own error to the object.
    data_.sets.erase(100);
    // Draw is called on the operator directly, so the error arrives here. Through the object's
    // Draw it would be caught and reported.
    EXPECT_THROW(op->Draw(pass, 0), ErrData_NoScheme);
}

TEST_F(ObjectModel, TheRedrawDrawsOutlinesAndThenEveryObject) {
    drawing_.windowReady = 1;
    TestObject* first = MakeObject("one");
    TestObject* second = MakeObject("two");
    MakeOperator(first, "op1")->Enable();
    MakeOperator(second, "op2")->Enable();
    KindEvents().clear();
    // Outlines of both objects come before the first plot, so the redraw goes through the objects
    // twice and does not finish one before starting the next.
    RedrawAll(*scene_);
    EXPECT_EQ(KindEvents(),
              (std::vector<std::string>{"outline one", "outline two", "plot op1 100  pass 1 mode 0",
                                        "plot op2 100  pass 1 mode 0"}));
    KindEvents().clear();
    // The flag holds for one redraw. Only the two plots are logged this time, and the redraw
    // itself sets the flag back to 0.
    Redraws().skipOutlines = 1;
    RedrawAll(*scene_);
    EXPECT_EQ(KindEvents().size(), 2u);
    EXPECT_EQ(Redraws().skipOutlines, 0);
}

// ---- Data access and macro lists -----------------------------------------------------------

TEST_F(ObjectModel, TheBaseDataAccessAnswersNaNAndNotAvailable) {
    TestObject* object = MakeObject("Empty");
    // Ordinary numbers to start with, so the NaN values found afterwards must have been written by
    // the call.
    float xyz[3] = {1, 2, 3};
    object->GetDataXYZ(0, xyz);
    for (float value : xyz)
        EXPECT_TRUE(NANQ_c::IsNaN(value));
    EXPECT_TRUE(NANQ_c::IsNaN(object->GetValueAt(0, 2, 0)));
    // Nothing was obtained, so there is no release to match the acquire.
    EXPECT_EQ(KindEvents(), std::vector<std::string>{"acquire 2"});

    object->values = {4.0f, 5.5f};
    KindEvents().clear();
    // Index 1 picks 5.5 from the two values. Once the values have been obtained, the acquire must
    // be paired with a release of the same variable.
    EXPECT_EQ(object->GetValueAt(0, 1, 1), 5.5f);
    EXPECT_EQ(KindEvents(), (std::vector<std::string>{"acquire 1", "release 1"}));
    // A negative index gives NaN even though values are present, so a caller tests the result with
    // IsNaN; NaN compares unequal to itself.
    EXPECT_TRUE(NANQ_c::IsNaN(object->GetValueAt(0, 1, -1)));

    IJKRow_t rows[3];
    object->GetIJKdata(0, rows);
    for (const IJKRow_t& row : rows) {
        EXPECT_TRUE(NANQ_c::IsNaN(row.value));
        EXPECT_STREQ(row.name, "N/A");
        EXPECT_STREQ(row.units, "N/A");
        EXPECT_STREQ(row.description, "N/A");
    }
    EXPECT_EQ(object->DataSetIndex(100), 0);
}

TEST_F(ObjectModel, MacroListsNameTheObjectAndItsSwitchedOnOperators) {
    TestObject* object = MakeObject("Slice 1");
    TestOperator* contours = MakeOperator(object, "Plot Contours", 2);
    TestOperator* arrows = MakeOperator(object, "Arrows", 0);
    BackMessages();
    object->ListForMacro();
    // With no operator switched on, not even the object's own name is listed.
    EXPECT_TRUE(BackMessages().empty());

    contours->Enable();
    arrows->Enable();
    // Switched on and off again, so the list must go by the present state. Only the contours
    // appear in it.
    arrows->Disable();
    object->ListForMacro();
    const std::vector<MacroItemMsg> items = Only<MacroItemMsg>(BackMessages());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].code, kMacroItemName);
    EXPECT_EQ(items[0].name, "Slice 1");
    // The four leading spaces set an operator under its object's line, and the double colon joins
    // the two names. The display name below uses an arrow instead, so the two texts are not
    // interchangeable.
    EXPECT_EQ(items[1].name, "    Slice 1::Plot Contours");
    EXPECT_STREQ(object->MacroName(), "Slice 1");
    // The name can be asked for even while the operator is off and missing from the list.
    EXPECT_STREQ(arrows->MacroName(), "    Slice 1::Arrows");
    EXPECT_STREQ(contours->GetDisplayName(), "Slice 1 -> Plot Contours");
}

} // namespace
