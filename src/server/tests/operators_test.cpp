/*
 * Drives the server's operators as the front end does: a test puts a command frame on the link,
 * lets the server dispatch it, then checks the frames that come back and the state left in the
 * objects. Run is that path, and Add and Remove build commands for it. The tests share KindEvents,
 * the recorder drawing_ and data set 100, so a test clears the recorded events or calls when it
 * wants to see the effect of one command alone. Making an operator directly sends a frame too,
 * which is why BackMessages() is often called and its result dropped before the first command.
 */
#include "server/operators.h"

#include "drawing_recorder.h"
#include "listed_operators.h"
#include "object_test_kinds.h"
#include "server_fixture.h"

#include "server/command_dispatch.h"
#include "server/data_objects.h"
#include "server/object_names.h"
#include "server/operator_kinds.h"

#include "link/back_messages.h"
#include "link/command_messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using server_test::DrawingRecorder;
using server_test::KindEvents;
using server_test::LinkedServerTest;
using server_test::TestDataSets;
using server_test::TestObject;
using server_test::TestOperator;

class Operators : public LinkedServerTest {
protected:
    void SetUp() override {
        LinkedServerTest::SetUp();
        // The texts of errors start with the server's name, whichever error
        // a test raises first.
        if (ssErrorProgramName == nullptr)
            ssErrorProgramName = "quorWIN";
        // Texts of errors and messages become frames on the link, which is what lets Texts() find
        // them in the result of Run.
        SetMessageOutputSink(&BackMessageOutputSink());
        server_test::UseOperatorKinds({});
        KindEvents().clear();
        // MakeObject ties its objects to id 100, so operators that are switched on get counted in
        // this entry's frameUsers.
        data_.sets[100] = {DataSetKind::Gridded, 0, 0, {}};
    }
    void TearDown() override {
        // The count is read again on each turn and the last object goes first, so the loop does
        // not depend on positions that shift when an object leaves. It has to reach zero: objects
        // and operators live in global lists, and a later test expects OperatorCount() to be
        // exactly 1.
        while (ObjectCount() > 0)
            RemoveObject(ObjectAt(ObjectCount() - 1)->GetId());
        // The kinds are withdrawn after the objects, so operators are destroyed while their kinds
        // are still installed.
        SetOperatorKinds({});
        LinkedServerTest::TearDown();
    }

    // Sends one command, has it handled at once and returns the frames sent since BackMessages()
    // was last called. Reading takes the frames out, so leftovers from setting up a test would
    // appear in this result unless they were fetched before.
    template <class Command> std::vector<MsgFrame_c> Run(const Command& command) {
        SendCommand(command.ToFrame(), Command::kPayloadSize);
        DispatchCommands(*scene_);
        return BackMessages();
    }
    // Keeps the text frames in the order they were sent and drops the others. The prefix makes a
    // comparison also pin whether a text came as a pop-up or as a plain message.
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
    static std::vector<int32_t> Types(const std::vector<MsgFrame_c>& frames) {
        std::vector<int32_t> types;
        for (const MsgFrame_c& frame : frames)
            types.push_back(frame.type);
        return types;
    }

    // The test must not delete the result: the object enters the server's own list, and
    // RemoveObject takes it out, at the latest in TearDown.
    TestObject* MakeObject(const char* name, int32_t objectClass = ObjectSlice) {
        return new (ML_HERE) TestObject(name, objectClass, 100);
    }
    // Builds the operator directly, past the factory and its table of allowed pairs. A Remove
    // command destroys the operator, so whatever a test needs afterwards, such as its id, has to
    // be copied first.
    TestOperator* MakeOperator(TestObject* object, const char* name, int32_t type = 1) {
        return new (ML_HERE) TestOperator(name, object, type);
    }

    // The type is passed on unchecked, so a test can also ask for pairs that the factory refuses.
    ObjectOperatorCmd Add(const AnalObject_c* object, int32_t type) {
        ObjectOperatorCmd command;
        command.subKind = 0;
        command.objectClass = object->GetObjectClass();
        command.objectId = object->GetId();
        command.operatorKind = type;
        return command;
    }
    // Sub kind 1 removes where 0 adds. The class is not filled in, as the two ids are enough to
    // find the operator.
    ObjectOperatorCmd Remove(const AnalObject_c* object, int32_t operatorId) {
        ObjectOperatorCmd command;
        command.subKind = 1;
        command.objectId = object->GetId();
        command.operatorId = operatorId;
        return command;
    }

    DrawingRecorder drawing_;
    TestDataSets data_;
};

// ---- The factory ---------------------------------------------------------------------------

TEST_F(Operators, TheFactoryMakesExactlyThePairsOfItsTable) {
    // The row number is the object class and the numbers in it are the types that class accepts.
    // Row 3 is ObjectSetOfPoints and row 4 ObjectSlice, so type 9 is refused on both and accepted
    // on class 2 only.
    const std::set<int> allowed[5] = {
        {12},
        {10},
        {9, 19, 20},
        {0, 4, 5, 6, 7, 8, 13, 14, 15, 16, 18, 19, 20},
        {0, 1, 2, 3, 11, 13, 17, 18, 19},
    };
    // The name of the shapes depends on the window width, so the width is held fixed while the
    // names are compared below.
    drawing_.windowWidth = 1024;
    for (int32_t objectClass = 0; objectClass < 5; ++objectClass) {
        TestObject* object = MakeObject("Target", objectClass);
        BackMessages();
        // The pinned numbers, one below them and one that no kind has.
        std::vector<int32_t> types{99};
        for (int32_t type = -1; type <= 20; ++type)
            types.push_back(type);
        for (int32_t type : types) {
            const std::vector<MsgFrame_c> sent = Run(Add(object, type));
            const bool made = allowed[objectClass].count(type) != 0;
            SCOPED_TRACE("class " + std::to_string(objectClass) + " type " + std::to_string(type));
            if (!made) {
                // A pair the table does not have is refused without a word.
                EXPECT_TRUE(sent.empty());
                continue;
            }
            ASSERT_EQ(Types(sent), std::vector<int32_t>{OperatorListMsg::kType});
            const OperatorListMsg added = OperatorListMsg::From(sent[0]);
            // Some kinds answer to a run of numbers, and the operator then carries the first
            // number of the run. Type 7 comes back as OperatorLabels and type 14 as
            // OperatorShapes; a number outside both runs comes back as it was sent.
            const int32_t madeType =
                type >= OperatorLabels && type <= kLastLabelsAlias   ? OperatorLabels
                : type >= OperatorShapes && type <= kLastShapesAlias ? OperatorShapes
                                                                     : type;
            EXPECT_EQ(added.subKind, kOperatorAdded);
            EXPECT_EQ(added.objectClass, objectClass);
            EXPECT_EQ(added.objectId, object->GetId());
            EXPECT_EQ(added.operatorKind, madeType);
            // The name is looked up by the requested number, not by madeType, so an alias must
            // also have the display name of its kind.
            EXPECT_EQ(added.name, OperatorDisplayName(type));
            Operator_c* op = object->GetOperator(added.operatorId);
            EXPECT_EQ(op->GetType(), madeType);
            EXPECT_FALSE(op->IsEnabled());
        }
        // Each accepted number adds an operator of its own, even where several collapse into one
        // kind: class 3 ends with 13 operators, as its row has 13 numbers.
        EXPECT_EQ(object->Operators().Count(), static_cast<int>(allowed[objectClass].size()));
        RemoveObject(object->GetId());
    }
}

TEST_F(Operators, DisplayNamesFollowTheTableAndTheWindowWidthForShapes) {
    const std::pair<int32_t, const char*> names[] = {
        {0, "Arrows"},
        {1, "Colored Fields"},
        {2, "Plot Contours"},
        {3, "Project Geometry"},
        {6, "Plot Labels"},
        {9, "Plot Particles"},
        {10, "Plot Map"},
        {11, "Plot RefLines"},
        {12, "Render Isosurface"},
        {17, "Plot StreamLines"},
        {18, "Colored Lines"},
        {19, "Connections"},
        {20, "Show Tags"},
        {99, ""},
        {-1, ""},
    };
    for (const auto& [type, name] : names)
        EXPECT_STREQ(OperatorDisplayName(type), name) << type;
    // The two widths sit on either side of the limit: 851 still gives the long name and 850 the
    // short one. Types 13 and 15 are both numbers of the shapes, so either can be asked.
    drawing_.windowWidth = 851;
    EXPECT_STREQ(OperatorDisplayName(13), "Colored Shapes");
    drawing_.windowWidth = 850;
    EXPECT_STREQ(OperatorDisplayName(15), "Clrd Shapes");

    // The name is fixed when the operator is made.
    TestObject* points = MakeObject("Points", ObjectSetOfPoints);
    Operator_c* shapes = points->AddOperator(14);
    drawing_.windowWidth = 1200;
    EXPECT_STREQ(shapes->GetNameText(), "Clrd Shapes");
    EXPECT_EQ(shapes->GetType(), OperatorShapes);
}

// Leaves an event with the name it was given, so the test can tell that this maker ran and not the
// default one.
Operator_c* MakeLabels(DataObject_c* object, const char* name) {
    KindEvents().push_back(std::string("maker ") + name);
    return new (ML_HERE) TestOperator(name, object, OperatorLabels);
}
// Records the object's class as well, because this maker is called for two classes and the event
// has to show which object it was handed.
Operator_c* MakeArrows(DataObject_c* object, const char* name) {
    KindEvents().push_back("arrows on class " + std::to_string(object->GetObjectClass()) + " " +
                           name);
    return new (ML_HERE) TestOperator(name, object, OperatorArrows);
}

TEST_F(Operators, AKindsMakerIsUsedForItsTypesAndClasses) {
    server_test::UseOperatorKinds({}, server_test::OtherKinds::Listed,
                                  {{OperatorLabels, MakeLabels}, {OperatorArrows, MakeArrows}});
    TestObject* points = MakeObject("Points", ObjectSetOfPoints);
    TestObject* slice = MakeObject("Slice", ObjectSlice);
    BackMessages();

    // The maker is registered under OperatorLabels but the command asks for 7. The number is
    // reduced to its kind before the maker is chosen, and the maker receives the display name
    // "Plot Labels".
    const std::vector<MsgFrame_c> sent = Run(Add(points, 7));
    ASSERT_EQ(Types(sent), std::vector<int32_t>{OperatorListMsg::kType});
    EXPECT_EQ(OperatorListMsg::From(sent[0]).operatorKind, OperatorLabels);
    Run(Add(slice, 0));
    Run(Add(points, 0));
    Run(Add(points, 9)); // particles go on particle sets only: no maker is asked
    // The whole list is compared, so a maker called for the refused type 9 would show up as a
    // fourth event.
    EXPECT_EQ(KindEvents(),
              (std::vector<std::string>{"maker Plot Labels", "arrows on class 4 Arrows",
                                        "arrows on class 3 Arrows"}));
    EXPECT_EQ(points->Operators().Count(), 2);
}

// ---- Removing, switching, options, variables ----------------------------------------------

TEST_F(Operators, RemovingAnOperatorTellsTheFrontEndFirstAndGivesBackItsFrames) {
    TestObject* slice = MakeObject("Slice");
    TestOperator* op = MakeOperator(slice, "Plot Contours", 2);
    BackMessages();
    // An id the object does not have: nothing is sent.
    EXPECT_TRUE(Run(Remove(slice, op->GetId() + 1)).empty());
    EXPECT_EQ(slice->Operators().Count(), 1);

    OperatorStateCmd on;
    on.objectId = slice->GetId();
    on.operatorId = op->GetId();
    on.state = 1;
    Run(on);
    // Switching on registers one user of the data set's frames. The removal below has to give it
    // back, or the count would stay at 1 with no operator left to lower it.
    EXPECT_EQ(data_.sets[100].frameUsers, 1);

    // Drops the events of making and switching on, so the list below holds those of the removal
    // alone.
    KindEvents().clear();
    const int32_t id = op->GetId();
    const std::vector<MsgFrame_c> sent = Run(Remove(slice, id));
    ASSERT_EQ(Types(sent), std::vector<int32_t>{OperatorListMsg::kType});
    const OperatorListMsg removed = OperatorListMsg::From(sent[0]);
    EXPECT_EQ(removed.subKind, kOperatorRemoved);
    EXPECT_EQ(removed.objectClass, ObjectSlice);
    EXPECT_EQ(removed.objectId, slice->GetId());
    EXPECT_EQ(removed.operatorKind, OperatorContours);
    EXPECT_EQ(removed.operatorId, id);
    EXPECT_EQ(removed.name, "Plot Contours");
    // The operator is disabled before it is destroyed, and disabling is the step that brings
    // frameUsers back from 1 to 0.
    EXPECT_EQ(KindEvents(),
              (std::vector<std::string>{"disable Plot Contours", "~operator Plot Contours"}));
    EXPECT_EQ(data_.sets[100].frameUsers, 0);
    EXPECT_EQ(slice->Operators().Count(), 0);
    EXPECT_EQ(slice->PlotOperators().Count(), 0);
    // The id is gone from the global list as well. This lookup answers null for an unknown id,
    // while FindOperatorByType throws.
    EXPECT_EQ(FindOperator(id), nullptr);
}

TEST_F(Operators, StateChangesSwitchOnlyWhenTheStateDiffers) {
    TestObject* slice = MakeObject("Slice");
    TestOperator* lines = MakeOperator(slice, "Plot StreamLines", OperatorStreamLines);
    TestOperator* fields = MakeOperator(slice, "Colored Fields", OperatorColorFields);
    BackMessages();
    // One command and what must hold after it: the operator's own switch, the users of the shared
    // data set and the texts sent.
    struct Step {
        TestOperator* op;
        int32_t state;
        int enabled;
        int users;
        std::vector<std::string> texts;
    };
    // Both operators count on the same data set, so users goes 1, 1, 2, 1, 0, 0. State 5 shows
    // that a value other than 0 or 1 also switches on: IsEnabled() still reads 1, and only the
    // streamline text carries the 5.
    const Step steps[] = {
        {fields, 1, 1, 1, {}},
        {fields, 1, 1, 1, {}}, // again: no second registration
        {lines, 5, 1, 2, {"message: Setting Streamline State to 5\n"}},
        {lines, 0, 0, 1, {"message: Setting Streamline State to 0\n"}},
        {fields, 0, 0, 0, {}},
        {fields, 0, 0, 0, {}},
    };
    for (const Step& step : steps) {
        OperatorStateCmd command;
        command.objectId = slice->GetId();
        command.operatorId = step.op->GetId();
        command.state = step.state;
        drawing_.calls.clear();
        const std::vector<MsgFrame_c> sent = Run(command);
        EXPECT_EQ(Texts(sent), step.texts);
        EXPECT_EQ(step.op->IsEnabled(), step.enabled);
        EXPECT_EQ(data_.sets[100].frameUsers, step.users);
        // One event is posted for each command, also for the repeated ones that leave the switch
        // and the count alone.
        EXPECT_EQ(drawing_.CallsOf("PostEvent"), std::vector<std::string>{"PostEvent(9,0)"});
    }
}

TEST_F(Operators, MissingObjectsAndOperatorsAreReportedAndNothingIsAnswered) {
    TestObject* slice = MakeObject("Slice");
    TestOperator* op = MakeOperator(slice, "Arrows", 0);
    BackMessages();
    QueryOptionsCmd query;
    // The operator id is valid here and only the object is missing, so the text shows that the
    // object is looked up first.
    query.objectId = slice->GetId() + 500;
    query.operatorId = op->GetId();
    EXPECT_EQ(Texts(Run(query)),
              std::vector<std::string>{"message: quorWIN: Unable to find Object with Id of " +
                                       std::to_string(slice->GetId() + 500) + "\n"});
    query.objectId = slice->GetId();
    query.operatorId = 777777;
    EXPECT_EQ(
        Texts(Run(query)),
        std::vector<std::string>{"message: quorWIN: Unable to find Operator with Id of 777777\n"});

    // The other operator commands fail the same way and change nothing.
    OperatorStateCmd state;
    state.objectId = slice->GetId();
    state.operatorId = 777777;
    state.state = 1;
    EXPECT_EQ(Texts(Run(state)).size(), 1u);
    ObjectOperatorCmd add = Add(slice, 1);
    // The class and type remain an allowed pair, so the unknown id is the only reason for the
    // refusal.
    add.objectId = -3;
    EXPECT_EQ(Texts(Run(add)),
              std::vector<std::string>{"message: quorWIN: Unable to find Object with Id of -3\n"});
    EXPECT_EQ(slice->Operators().Count(), 1);
    EXPECT_THROW(slice->FindOperatorByType(17), ErrOperator_Find);
    EXPECT_EQ(slice->FindOperatorByType(0), op);
}

TEST_F(Operators, OptionsTravelBothWaysWithTheRequestWordsUnchanged) {
    TestObject* slice = MakeObject("Slice");
    TestOperator* op = MakeOperator(slice, "Plot Contours", 2);
    BackMessages();
    QueryOptionsCmd query;
    // Neither 31 nor -8 describes the slice. They come back as sent, which shows that the lookup
    // goes by the two ids and that the other request words are merely echoed.
    query.objectClass = 31;
    query.objectId = slice->GetId();
    query.operatorId = op->GetId();
    query.requestNumber = -8;
    const std::vector<MsgFrame_c> sent = Run(query);
    ASSERT_EQ(Types(sent), std::vector<int32_t>{OptionsReplyMsg::kType});
    const OptionsReplyMsg reply = OptionsReplyMsg::From(sent[0]);
    EXPECT_EQ(reply.objectClass, 31);
    EXPECT_EQ(reply.objectId, slice->GetId());
    EXPECT_EQ(reply.operatorId, op->GetId());
    EXPECT_EQ(reply.requestNumber, -8);
    // The test operator's words count up from 1000, so word 384 must read 1000 + 384 = 1384. A
    // reply shifted by a single word would fail here.
    EXPECT_EQ(reply.words[0], 1000);
    EXPECT_EQ(reply.words[384], 1384);

    SetOptionsCmd set;
    set.objectId = slice->GetId();
    set.operatorId = op->GetId();
    // Each word gets a different value, so the comparison with op->options notices words that are
    // lost, shifted or swapped.
    for (size_t i = 0; i < set.words.size(); ++i)
        set.words[i] = static_cast<int32_t>(i * 3);
    drawing_.calls.clear();
    EXPECT_TRUE(Run(set).empty());
    EXPECT_EQ(op->options, set.words);
    EXPECT_EQ(drawing_.CallsOf("PostEvent"), std::vector<std::string>{"PostEvent(9,0)"});
}

TEST_F(Operators, VariablesComeFromTheFrontEndsSelection) {
    TestObject* slice = MakeObject("Slice");
    TestOperator* op = MakeOperator(slice, "Arrows", 0);
    // The two commands carry only ids. The variable's name is taken from data_.scalar or
    // data_.vector when the command is handled, so changing those between runs changes the
    // outcome.
    OperatorScalarCmd scalar;
    scalar.objectId = slice->GetId();
    scalar.operatorId = op->GetId();
    OperatorVectorCmd vector;
    vector.objectId = slice->GetId();
    vector.operatorId = op->GetId();

    Run(vector); // no vector chosen: the name stays
    EXPECT_STREQ(op->GetVariableName(), "");
    data_.scalar = "temperature";
    Run(scalar);
    EXPECT_STREQ(op->GetVariableName(), "temperature");
    data_.vector = "wind";
    drawing_.calls.clear();
    Run(vector);
    // An operator has a single variable name, so choosing the vector replaces the scalar set
    // before.
    EXPECT_STREQ(op->GetVariableName(), "wind");
    EXPECT_EQ(op->GetVariableKind(), VariableUnset); // the kind is not changed
    EXPECT_EQ(drawing_.CallsOf("PostEvent").size(), 1u);
}

// ---- Colour bars and blocks ----------------------------------------------------------------

TEST_F(Operators, ColourBarsAndBlocksOfOperatorsWithoutThem) {
    TestObject* slice = MakeObject("Slice");
    TestOperator* op = MakeOperator(slice, "Plot RefLines", 11);
    BackMessages();
    ColorBarCmd bar;
    bar.operatorId = 999999; // no such operator: nothing at all
    EXPECT_TRUE(Run(bar).empty());
    bar.operatorId = op->GetId();
    // The failure is reported twice, first as a pop-up and then as a message; only the message
    // ends in a line break.
    EXPECT_EQ(Texts(Run(bar)),
              (std::vector<std::string>{
                  "pop-up: quorWIN: Cannot make a color bar for Plot RefLines",
                  "message: quorWIN: Cannot make a color bar for Plot RefLines\n"}));

    ColorBlockCmd block;
    block.subKind = 7;
    block.blockId = 40;
    block.operatorId = 999999;
    // Failures of colour blocks go to the log alone, so the front end gets no frame in either case
    // and the log is searched for the reason.
    EXPECT_TRUE(Run(block).empty());
    EXPECT_NE(Log().find("Couldn't get operator 999999"), std::string::npos);
    block.operatorId = op->GetId();
    EXPECT_TRUE(Run(block).empty());
    EXPECT_NE(Log().find("Define NewColorBlock() for Plot RefLines"), std::string::npos);
}

TEST_F(Operators, AnnouncingHappensOnceAndOperatorsJoinTheGlobalList) {
    TestObject* slice = MakeObject("Slice");
    TestOperator* op = MakeOperator(slice, "Connections", OperatorConnections);
    // Announces again with another type. The operator must keep the type it was made with, and the
    // front end must not hear of it twice.
    op->Announce(3);
    const std::vector<MsgFrame_c> sent = BackMessages();
    std::vector<OperatorListMsg> added;
    // BackMessages() was not called earlier on purpose: this covers every frame since the slice
    // was made, so frames of other types have to be left out before counting.
    for (const MsgFrame_c& frame : sent) {
        if (frame.type == OperatorListMsg::kType)
            added.push_back(OperatorListMsg::From(frame));
    }
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].operatorKind, OperatorConnections);
    EXPECT_EQ(op->GetType(), OperatorConnections);
    EXPECT_EQ(FindOperator(op->GetId()), op);
    EXPECT_EQ(OperatorCount(), 1);
    EXPECT_EQ(op->GetAnalObject(), slice);
    EXPECT_EQ(op->GetDataObject(), slice);
    EXPECT_EQ(op->GetColorBlock(), nullptr);
    EXPECT_EQ(op->IsScalable(), 0);
}

} // namespace
