/*
 * Checks what the server does with each kind of command: the settings it changes, the drawing
 * calls it makes, the lines it logs and the back-messages it returns. Tests queue commands with
 * Send, and nothing happens until Run dispatches the queue and collects the answers, so several
 * commands in one Run also test their order and merging. Drawing calls are recorded as text by the
 * fixture's recorder and pile up until a test clears them. View settings and several globals are
 * shared by the whole process, which is why tests that change such state put it back.
 */
#include "server/command_dispatch.h"

#include "drawing_recorder.h"
#include "object_test_kinds.h"
#include "recording_sink.h"
#include "server_fixture.h"

#include "server/command_table.h"
#include "server/data_model_services.h"
#include "server/data_objects.h"
#include "server/main_loop.h"
#include "server/model_sync.h"
#include "server/operators.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/command_messages.h"

#include "ssclib/ss_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ios>
#include <memory>
#include <set>
#include <stdexcept>
#include <tuple>

namespace {

using server_test::DrawingRecorder;
using server_test::LinkedServerTest;
using server_test::OutputEvent;
using server_test::RecordingSink;

// The server with its link, a recording drawing table, and back-messages
// going to the front end as in a linked run.
class Dispatch : public LinkedServerTest {
protected:
    // The base class sets up the link first; then messages are routed into it, so that texts reach
    // Run as back-messages. The colour table is static and may hold an earlier test's records, so
    // it is cleared before the server gets its address.
    void SetUp() override {
        LinkedServerTest::SetUp();
        SetMessageOutputSink(&BackMessageOutputSink());
        ColorTable().fill({});
        Server().colorTable = ColorTable().data();
    }
    // The server's pointer is withdrawn before the base class takes the server down, so that later
    // tests do not write into this table.
    void TearDown() override {
        Server().colorTable = nullptr;
        LinkedServerTest::TearDown();
    }

    // A function-local static keeps its address for the life of the process, so the pointer given
    // to the server stays valid while fixtures come and go.
    static std::array<ColorRecord, 256>& ColorTable() {
        static std::array<ColorRecord, 256> table;
        return table;
    }

    // Only queues the command; its effects and failures appear in the next Run. The payload size
    // comes from the command's type, so a record always travels at its declared length.
    template <class Command> void Send(const Command& command) {
        SendCommand(command.ToFrame(), Command::kPayloadSize);
    }
    // Sends the commands and runs one dispatch, as the main loop does after
    // an interrupt; returns the back-messages it caused.
    std::vector<MsgFrame_c> Run() {
        DispatchCommands(*scene_);
        return BackMessages();
    }
    // Keeps the order in which the frames were sent, so comparing the result checks the sequence
    // of the answers as well as their kinds.
    static std::vector<int32_t> Types(const std::vector<MsgFrame_c>& frames) {
        std::vector<int32_t> types;
        for (const MsgFrame_c& frame : frames)
            types.push_back(frame.type);
        return types;
    }
    // Texts of back-message 17 among the frames.
    static std::vector<std::string> Messages(const std::vector<MsgFrame_c>& frames) {
        std::vector<std::string> texts;
        for (const MsgFrame_c& frame : frames) {
            if (frame.type == MessageTextMsg::kType)
                texts.push_back(MessageTextMsg::From(frame).text);
        }
        return texts;
    }

    // Holds one text per drawing call, such as "Rotate(30,y)"; CallsOf picks them by function
    // name.
    DrawingRecorder drawing_;
};

// The angle is the wanted total about the axis, not a step to add, as the next test shows.
RotateCmd Rotation(float angle, char axis) {
    RotateCmd command;
    command.angle = angle;
    command.axis = axis;
    return command;
}

// Commands carry absolute angles, and the server turns the scene by the difference from the angle
// it has stored. The first 30 turns by 30, the second by 30 - 30 = 0.
TEST_F(Dispatch, RepeatedRotationsTurnOnceAndRunsOfOneAxisMerge) {
    Send(Rotation(30, 'y'));
    Run();
    Send(Rotation(30, 'y'));
    Run();
    EXPECT_EQ(drawing_.CallsOf("Rotate"),
              (std::vector<std::string>{"Rotate(30,y)", "Rotate(0,y)"}));
    EXPECT_EQ(ViewSettings::Current().rotation[1], 30.0f);

    // Now x stands at 0 and y at 30. The three x commands merge into the last one, giving 40 - 0 =
    // 40, and y gives 90 - 30 = 60.
    drawing_.calls.clear();
    for (float angle : {10.0f, 20.0f, 40.0f})
        Send(Rotation(angle, 'x'));
    Send(Rotation(90, 'y'));
    Send(Rotation(45, 'q'));
    Run();
    // The last 'x' rotation, then the 'y' one; another letter turns nothing.
    EXPECT_EQ(drawing_.CallsOf("Rotate"),
              (std::vector<std::string>{"Rotate(40,x)", "Rotate(60,y)"}));
    // Three redraw requests for five commands: one for the merged x run and one each for 'y' and
    // 'q'.
    EXPECT_EQ(drawing_.CallsOf("PostEvent").size(), 3u);
}

// The flags choose the axes: y stays at 0 although 20 was sent. The height transform doubles z
// here, from 30 to 60, and the doubled value is both stored and drawn.
TEST_F(Dispatch, ATranslationMovesOnlyFlaggedAxesAndTakesZThroughTheHeightTransform) {
    TranslateCmd command;
    command.translation = {10, 20, 30};
    command.flags = {1, 0, 1};
    Send(command);
    Run();
    EXPECT_EQ(ViewSettings::Current().translation, (std::array<float, 3>{10, 0, 60}));
    EXPECT_EQ(drawing_.CallsOf("Translate"), std::vector<std::string>{"Translate(10,0,60)"});
    EXPECT_EQ(drawing_.CallsOf("SetProjection").size(), 1u);
}

// With the flag set, the rotation is redrawn within the command instead of through a posted event.
// The "Ready" status text is the only message that comes back.
TEST_F(Dispatch, InteractiveModeRedrawsViewCommandsAtOnce) {
    ModeFlagCmd mode;
    mode.flag = 1;
    Send(mode);
    Send(Rotation(15, 'z'));
    const std::vector<MsgFrame_c> sent = Run();
    EXPECT_TRUE(drawing_.CallsOf("PostEvent").empty());
    ASSERT_EQ(Types(sent), std::vector<int32_t>{StatusTextMsg::kType});
    EXPECT_EQ(StatusTextMsg::From(sent[0]).text, "Ready");
}

// A query ignores its own digits: it sends 9 but is answered with the 4 in force. The same query
// record is reused below to read back what each set command did.
TEST_F(Dispatch, TheSignificantDigitsQueryAnswersAndChangesNothing) {
    SignificantDigitsCmd query;
    query.digits = 9;
    query.query = 1;
    Send(query);
    std::vector<MsgFrame_c> sent = Run();
    ASSERT_EQ(Types(sent), std::vector<int32_t>{SignificantDigitsMsg::kType});
    EXPECT_EQ(SignificantDigitsMsg::From(sent[0]).digits, 4);
    EXPECT_TRUE(drawing_.CallsOf("PostEvent").empty());

    SignificantDigitsCmd set;
    set.digits = 7;
    // Setting gives no answer of its own, so the single reply is the query's. It already shows 7,
    // because the commands of one dispatch run in the order they were sent.
    Send(set);
    Send(query);
    sent = Run();
    ASSERT_EQ(Types(sent), std::vector<int32_t>{SignificantDigitsMsg::kType});
    EXPECT_EQ(SignificantDigitsMsg::From(sent[0]).digits, 7);

    // More digits than a double holds are held to what it holds.
    set.digits = 1000000000;
    Send(set);
    Send(query);
    sent = Run();
    ASSERT_EQ(Types(sent), std::vector<int32_t>{SignificantDigitsMsg::kType});
    EXPECT_EQ(SignificantDigitsMsg::From(sent[0]).digits, 17);
}

// Indexes are signed, so both ends of the range 0 to 20 have to be tested: -1 and INT32_MIN below,
// 21 just above. The switches are copied beforehand and compared as a whole, which would show a
// write to any of them.
TEST_F(Dispatch, DisplaySwitchIndexesOutsideTheTableAreLoggedAndIgnored) {
    const auto before = ViewSettings::Current().displaySwitches;
    for (int32_t index : {-1, 21, 1000000, INT32_MIN}) {
        DisplaySwitchOnCmd on;
        on.index = index;
        Send(on);
        DisplaySwitchOffCmd off;
        off.index = index;
        Send(off);
    }
    Run();
    EXPECT_EQ(ViewSettings::Current().displaySwitches, before);
    EXPECT_TRUE(drawing_.CallsOf("PostEvent").empty());
    EXPECT_NE(Log().find("quorWIN: command 19: display switch 21 is outside 0-20; ignored"),
              std::string::npos)
        << Log();

    // Valid indexes still work after the refused ones, and each of the two commands asks for one
    // redraw. No event had been posted before, so the count of 2 is theirs alone.
    DisplaySwitchOnCmd on;
    on.index = 7;
    Send(on);
    DisplaySwitchOffCmd off;
    off.index = kSwitchBoundsBoxes;
    Send(off);
    Run();
    EXPECT_EQ(ViewSettings::Current().displaySwitches[7], 1);
    EXPECT_EQ(ViewSettings::Current().displaySwitches[kSwitchBoundsBoxes], 0);
    EXPECT_EQ(drawing_.CallsOf("PostEvent").size(), 2u);
}

// Each record sent has green 1 and the cleared table has green 0, so that one field tells which
// entries were written.
TEST_F(Dispatch, ColorRecordsAreCopiedOnlyWithinTheTable) {
    ColorTableCmd command;
    command.present = 1;
    for (size_t i = 0; i < command.records.size(); ++i)
        command.records[i] = {0, 0, static_cast<int16_t>(i), 1, 2, 0};
    // Records outside the table are never written: the range is clamped.
    struct Case {
        int32_t first, last;
        int32_t low, high; // what is copied; low > high for nothing
    };
    // Ranges are inclusive. 250 to 256 is cut to 250 to 255, six records; 10 to 5 is empty,
    // written as low 1 and high 0 so that no index matches. The last case covers the extremes,
    // where last - first would overflow 32 bits.
    const Case cases[] = {{32, 40, 32, 40},     {0, 255, 0, 255}, {-1, 10, 0, 10},
                          {250, 256, 250, 255}, {10, 5, 1, 0},    {INT32_MIN, INT32_MAX, 0, 255}};
    for (const Case& c : cases) {
        // Entries copied in the previous case would otherwise still be set and count as copied in
        // this one.
        ColorTable().fill({});
        command.first = c.first;
        command.last = c.last;
        Send(command);
        Run();
        for (int i = 0; i < 256; ++i) {
            const bool copied = i >= c.low && i <= c.high;
            EXPECT_EQ(ColorTable()[static_cast<size_t>(i)].green, copied ? 1 : 0)
                << c.first << "-" << c.last << " at " << i;
        }
    }
    EXPECT_NE(Log().find("mt_GetNewColormap: Couldn't get handle for Block 0."), std::string::npos);
    // The records are still in the command, but with present at 0 the server logs that the data is
    // not good.
    command.present = 0;
    Send(command);
    Run();
    EXPECT_NE(Log().find("mt_GetNewColormap: GoodDataFlag = FALSE"), std::string::npos);
}

// Five commands are sent and three answers expected: choosing a printer and closing a window send
// nothing back. No drawing function may be called, as there is no window to act on.
TEST_F(Dispatch, WindowCommandsAnswerEvenWithoutAWindow) {
    DumpImageCmd dump;
    dump.kind = 1;
    dump.fileName = "pic.gif";
    Send(dump);
    PrintCmd print;
    print.first = 3;
    print.second = 8;
    Send(print);
    Send(PrintDoneCmd{});
    Send(SelectPrinterCmd{});
    CloseWindowCmd close;
    close.windowId = 1;
    Send(close);
    std::vector<MsgFrame_c> sent = Run();
    // The dump and the print end the front end's wait with back-message 29
    // all the same; the end of printing answers 32.
    EXPECT_EQ(Types(sent), (std::vector<int32_t>{PrintFinishedMsg::kType, PrintFinishedMsg::kType,
                                                 AcknowledgeMsg::kType}));
    EXPECT_TRUE(drawing_.calls.empty());
    // Closing a window that was not opened must leave the count at 0 and not take it below.
    EXPECT_EQ(Redraws().windowCount, 0);
}

// Starts an animation and an automatic rotation, prints, and checks that both stand still until
// the end of printing is announced, when the former state returns.
TEST_F(Dispatch, PrintingStopsTheMotionAndItsEndBringsItBack) {
    OpenWindowCmd open;
    open.kind = 1;
    open.x = 177;
    open.y = 162;
    open.width = 923;
    open.height = 807;
    open.parent = 99;
    Send(open);
    AnimationStateCmd animate;
    animate.state = kAnimateForward;
    Send(animate);
    AutoRotationCmd rotate;
    rotate.x = 2;
    rotate.y = 1;
    rotate.z = 0;
    Send(rotate);
    std::vector<MsgFrame_c> sent = Run();
    EXPECT_EQ(drawing_.CallsOf("OpenWindow"),
              std::vector<std::string>{"OpenWindow(1,177,162,923,807,99,1)"});
    EXPECT_EQ(Redraws().windowCount, 1);
    ASSERT_EQ(Types(sent), std::vector<int32_t>{ViewStateMsg::kType});
    // The three commands together send back one view state, equal to a default-made one, as
    // nothing has moved the view yet.
    EXPECT_EQ(ViewStateMsg::From(sent[0]), ViewStateMsg{});
    EXPECT_NE(Log().find("Created Window 923, 807"), std::string::npos);

    // The print's arguments travel swapped: first at 4, second at 0.
    PrintCmd print;
    print.first = 3;
    print.second = 8;
    Send(print);
    sent = Run();
    EXPECT_EQ(drawing_.CallsOf("Print"), std::vector<std::string>{"Print(3,8)"});
    // The print has succeeded, so the motion is held until PrintDoneCmd arrives.
    EXPECT_EQ(ViewSettings::Current().animationState, kAnimationStopped);
    EXPECT_FALSE(IsAutoRotating());
    ASSERT_EQ(Types(sent), std::vector<int32_t>{PrintFinishedMsg::kType});
    EXPECT_EQ(PrintFinishedMsg::From(sent[0]).windowHandle, 4242);

    // Both the direction of the animation and the three separate rotation amounts come back as
    // they were before the print, not merely a running state.
    Send(PrintDoneCmd{});
    sent = Run();
    EXPECT_EQ(Types(sent), std::vector<int32_t>{AcknowledgeMsg::kType});
    EXPECT_EQ(ViewSettings::Current().animationState, kAnimateForward);
    EXPECT_EQ(ViewSettings::Current().autoRotation, (std::array<int32_t, 3>{2, 1, 0}));

    DumpImageCmd dump;
    dump.kind = 2;
    // The name is cut to 255 characters: "DumpGif(2,)" has 11, so the recorded call is 266 long.
    dump.fileName = std::string(300, 'p');
    Send(dump);
    Run();
    ASSERT_EQ(drawing_.CallsOf("DumpGif").size(), 1u);
    EXPECT_EQ(drawing_.CallsOf("DumpGif")[0].size(), std::string("DumpGif(2,)").size() + 255);

    CloseWindowCmd close;
    close.windowId = 1;
    Send(close);
    Run();
    EXPECT_EQ(Redraws().windowCount, 0);
}

// A picture whose file could not be written has been reported; the front
// end's printer dialog, which waits for back-message 29, still gets it, and
// the motion comes back at once.
TEST_F(Dispatch, AFailedDumpOrPrintStillAnswers29AndTheMotionComesBack) {
    // A window is needed here, because without one the dump and the print would not reach the
    // drawing functions whose failure is being tested.
    OpenWindowCmd open;
    open.kind = 1;
    open.width = 300;
    open.height = 200;
    Send(open);
    AnimationStateCmd animate;
    animate.state = kAnimateBackward;
    Send(animate);
    Run();
    // Makes the recorder's output functions report failure from here on, whatever file name they
    // are given.
    drawing_.outputResult = 0;

    DumpImageCmd dump;
    dump.kind = 1;
    dump.fileName = "/no/such/folder/pic.gif";
    Send(dump);
    std::vector<MsgFrame_c> sent = Run();
    EXPECT_EQ(drawing_.CallsOf("DumpGif").size(), 1u);
    EXPECT_EQ(Types(sent), std::vector<int32_t>{PrintFinishedMsg::kType});
    // No PrintDoneCmd has been sent, yet the animation runs again: after a failure nobody will
    // announce the end of printing.
    EXPECT_EQ(ViewSettings::Current().animationState, kAnimateBackward);

    PrintCmd print;
    print.first = 1;
    Send(print);
    sent = Run();
    EXPECT_EQ(drawing_.CallsOf("Print").size(), 1u);
    EXPECT_EQ(Types(sent), std::vector<int32_t>{PrintFinishedMsg::kType});
    EXPECT_EQ(ViewSettings::Current().animationState, kAnimateBackward);

    // For contrast, the same dump now succeeds, and the animation stays stopped to wait for the
    // announcement. The answer to the front end is the same in both cases.
    drawing_.outputResult = 1;
    Send(dump);
    sent = Run();
    EXPECT_EQ(Types(sent), std::vector<int32_t>{PrintFinishedMsg::kType});
    EXPECT_EQ(ViewSettings::Current().animationState, kAnimationStopped);
}

// A failure of a kind the server does not know, raised while one command
// runs, ends that command only: it is reported and the next command runs. A
// load that fails so still tells the front end that nothing was loaded.
TEST_F(Dispatch, AnyFailureOfACommandEndsThatCommandOnly) {
    DataModelServices& services = ModelServices();
    // ModelServices returns the shared table itself, so a copy is kept to undo the replacement
    // below.
    const DataModelServices saved = services;
    // The standard library's own stream exception stands for a failure the server has no handling
    // of its own for. Load kind 3 is the one that reaches this function.
    services.makeMapDataFile = [](int32_t, const char*) -> DataFile* {
        throw std::ios_base::failure("read error");
    };
    LoadFileCmd load;
    load.kind = 3;
    load.path = "/a/folder";
    load.fileId = 5;
    Send(load);
    Send(AcknowledgeRequestCmd{});
    const std::vector<MsgFrame_c> sent = Run();
    // Restored before the first check, so that a failing ASSERT cannot leave the throwing function
    // in place for later tests.
    services = saved;
    std::vector<int32_t> types = Types(sent);
    // Status texts are taken out, since they are not what is tested; the other messages keep their
    // order. That order shows the load's refusal first, then the report, then the answer of the
    // next command, which ran after all.
    types.erase(std::remove(types.begin(), types.end(), StatusTextMsg::kType), types.end());
    EXPECT_EQ(types, (std::vector<int32_t>{FileLoadedMsg::kType, MessageTextMsg::kType,
                                           AcknowledgeMsg::kType}));
    for (const MsgFrame_c& frame : sent) {
        if (frame.type == FileLoadedMsg::kType) {
            EXPECT_EQ(FileLoadedMsg::From(frame).fileId, 5);
            EXPECT_EQ(FileLoadedMsg::From(frame).loaded, 0);
        }
    }
    ASSERT_EQ(Messages(sent).size(), 1u);
    // Only the beginning is compared, because the text of an ios_base::failure goes on with a
    // description that differs between standard libraries.
    EXPECT_EQ(Messages(sent)[0].rfind("quorWIN: command 22 failed: read error", 0), 0u)
        << Messages(sent)[0];
}

// An operator that makes colour bars.
class BarMaker : public server_test::BareOperator {
public:
    explicit BarMaker(AnalObject_c* object) : BareOperator("maker", object) {}
    // Returns the running count, so the first bar gives 1, which the server takes as a bar made.
    int32_t MakeColorBar(int32_t, int32_t, int32_t, int32_t) override { return ++made; }
    int made = 0;
};

// Command 6 shows the new options at the next redraw; command 9 turns the
// tools' colour-bar switch on only when the operator exists and made a bar.
TEST_F(Dispatch, BoundsOptionsRepaintAndAColourBarSetsSwitchThree) {
    // No data set 99 is made in this test, yet the redraw is still asked for.
    BoundsOptionsCmd bounds;
    bounds.dataSetId = 99;
    Send(bounds);
    Run();
    EXPECT_EQ(drawing_.CallsOf("PostEvent"), std::vector<std::string>{"PostEvent(9,0)"});

    ColorBarCmd bar;
    // No operator made here has this id, so the tools' switch has to stay off.
    bar.operatorId = 123456;
    bar.x0 = 10;
    bar.y1 = 100;
    Send(bar);
    Run();
    EXPECT_EQ(ViewSettings::Current().displaySwitches[kSwitchToolsActive], 0);

    server_test::BareObject object("bars");
    // The operator is built on the object declared just before it. Locals are destroyed in reverse
    // order, so the operator goes first and does not outlive its object.
    BarMaker maker(&object);
    bar.operatorId = maker.GetId();
    Send(bar);
    Run();
    EXPECT_EQ(maker.made, 1);
    EXPECT_EQ(ViewSettings::Current().displaySwitches[kSwitchToolsActive], 1);
}

// All the commands go out in one dispatch and their results are read afterwards, so a command that
// disturbed another's setting would show as well.
TEST_F(Dispatch, SettingsCommandsSetTheirSettings) {
    AnimationIntervalCmd interval;
    interval.interval = 0.5f;
    Send(interval);
    TwoPassCmd twoPass;
    twoPass.on = 0;
    Send(twoPass);
    ModelSyncCmd sync;
    sync.on = 1;
    Send(sync);
    VerticalStretchCmd stretch;
    stretch.stretch = 3.5f;
    Send(stretch);
    // The swap shows in the checks below as foreground 0 and background 10, with reversedColors at
    // 1.
    Send(SwapColorsCmd{});
    TimeZoneCmd zone;
    zone.mode = 0;
    zone.zone = "+02:00";
    Send(zone);
    StoredWordCmd stored;
    stored.value = 77;
    Send(stored);
    SelectDataSetCmd dataSet;
    dataSet.dataSetId = 12;
    Send(dataSet);
    LineWidthCmd width;
    width.width = 3;
    Send(width);
    DialogClosedCmd closed;
    closed.handle = 31;
    Send(closed);
    Run();
    const ViewSettings& settings = ViewSettings::Current();
    EXPECT_EQ(settings.animationInterval, 0.5f);
    EXPECT_EQ(settings.twoPassDrawing, 0);
    EXPECT_EQ(GetModelSync(), 1);
    EXPECT_EQ(settings.verticalStretch, 3.5f);
    EXPECT_EQ(settings.foreground, 0);
    EXPECT_EQ(settings.background, 10);
    EXPECT_EQ(settings.reversedColors, 1);
    EXPECT_EQ(settings.timeZone, "+02:00");
    EXPECT_EQ(settings.storedWord, 77);
    EXPECT_EQ(settings.selectedDataSetId, 12);
    EXPECT_EQ(settings.closedDialog, 31);
    // The line width is not read from the settings: it goes straight to the drawing table, so it
    // is checked as a recorded call.
    EXPECT_EQ(drawing_.CallsOf("SetLineWidth"), std::vector<std::string>{"SetLineWidth(3)"});
    // The sync flag is read through GetModelSync and not from the view settings; it is switched
    // off again so that later tests do not inherit it.
    SetModelSync(0);

    // Switches the setting the other way too, so that the test does not depend on the value it had
    // at the start.
    twoPass.on = 1;
    Send(twoPass);
    Run();
    EXPECT_EQ(ViewSettings::Current().twoPassDrawing, 1);
}

// Types below, between and above the known ones each give one message with their number, in the
// order sent. The acknowledgement at the end shows that none of them stopped the dispatch.
TEST_F(Dispatch, UnknownTypesAreReportedAndTheRestRuns) {
    for (int32_t type : {0, 27, 78, -5}) {
        MsgFrame_c frame;
        frame.type = type;
        SendCommand(frame, 0);
    }
    Send(AcknowledgeRequestCmd{});
    const std::vector<MsgFrame_c> sent = Run();
    EXPECT_EQ(Messages(sent), (std::vector<std::string>{
                                  "quorWIN: Unknown message type 0\n",
                                  "quorWIN: Unknown message type 27\n",
                                  "quorWIN: Unknown message type 78\n",
                                  "quorWIN: Unknown message type -5\n",
                              }));
    EXPECT_EQ(sent.back().type, AcknowledgeMsg::kType);
}

// Commands 2 and 16 and the reserved pairs 38 and 59 are read and change
// nothing: no answer, no message, no drawing.
TEST_F(Dispatch, ReservedCommandsAreReadAndIgnored) {
    for (int32_t type : {2, 16}) {
        MsgFrame_c frame;
        frame.type = type;
        SendCommand(frame, 0);
    }
    Send(ReservedPairCmd<38>{38, -1});
    Send(ReservedPairCmd<59>{59, -1});
    // Sending only queues, so a copy taken after the Sends but before Run still shows the state
    // before the commands.
    const auto before = ViewSettings::Current().displaySwitches;
    const std::vector<MsgFrame_c> sent = Run();
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(drawing_.calls.empty());
    EXPECT_EQ(ViewSettings::Current().displaySwitches, before);
    EXPECT_EQ(Log().find("Unknown message type"), std::string::npos);
}

// Collects kType from each record of a tuple. The pointer parameter serves only to deduce the
// record types and is not followed, so a null pointer will do and no record has to be built. Being
// a set, the result holds a type once even if two records shared it.
template <class... Records> std::set<int32_t> CommandTypesOf(std::tuple<Records...>*) {
    return {Records::kType...};
}

// The subsystems' handlers together answer every command the server accepts (each record of the
// link, and the two types without a record), one handler each, and no type besides.
TEST(ServerCommandTable, EveryCommandTheServerAcceptsHasExactlyOneHandler) {
    std::set<int32_t> accepted = CommandTypesOf(static_cast<CommandRecords*>(nullptr));
    // These two types have no record in the tuple, so they are added by hand. The comparison works
    // both ways: an accepted command without a handler fails it, and so does a handler for any
    // other type.
    accepted.insert({kCommandWithoutEffect, kOtherCommandWithoutEffect});
    EXPECT_EQ(ServerCommands().Types(), accepted);

    // A second handler of a type is refused, whichever subsystem brings it.
    CommandTable table;
    table.Handle<RedrawCmd>([](Scene&, const RedrawCmd&) {});
    EXPECT_THROW(table.Handle<RedrawCmd>([](Scene&, const RedrawCmd&) {}), std::logic_error);
    // Ignoring a type takes its place in the table like a handler does, so a second Ignore of it
    // throws as well. The refused attempts leave the table with just the two types first entered.
    table.Ignore(kCommandWithoutEffect);
    EXPECT_THROW(table.Ignore(kCommandWithoutEffect), std::logic_error);
    EXPECT_EQ(table.Types(), (std::set<int32_t>{kCommandWithoutEffect, RedrawCmd::kType}));
}

// An object kind that a command does not know gives a message rather than silence. The two texts
// differ by a blank before the line end, and both are compared exactly.
TEST_F(Dispatch, UnknownObjectKindsAreReported) {
    AxisValueCmd axis;
    axis.objectKind = 3;
    Send(axis);
    FlaggedValuesCmd flagged;
    flagged.objectKind = 1;
    Send(flagged);
    const std::vector<MsgFrame_c> sent = Run();
    EXPECT_EQ(Messages(sent), (std::vector<std::string>{"quorWIN: Unknown Object type\n",
                                                        "quorWIN: Unknown Object type \n"}));
}

// The frames are filled with text instead of proper fields, so the handlers read arbitrary numbers
// from them and still have to finish. Each frame is sent at the payload size laid down for its
// type.
TEST_F(Dispatch, BoundsIconAndLineCommandsAreObeyed) {
    const int32_t types[] = {6, 28, 29, 30, 31, 32};
    for (int32_t type : types) {
        MsgFrame_c frame;
        frame.type = type;
        frame.SetText(0, 200, "text that fills nothing in particular");
        SendCommand(frame, CommandPayloadSize(type));
    }
    const std::vector<MsgFrame_c> sent = Run();
    // The icon command made an icon and told its id; no bounds box has the
    // data-set id of command 6; none of them is passed over as not built.
    int icons = 0;
    // Counts only the icon answers, so other messages from these commands neither help nor fail
    // the test.
    for (const MsgFrame_c& frame : sent)
        icons += frame.type == IconMadeMsg::kType ? 1 : 0;
    EXPECT_EQ(icons, 1);
    const std::string log = Log();
    for (int32_t type : types) {
        const std::string line = "quorWIN: command " + std::to_string(type) + " (";
        EXPECT_EQ(log.find(line), std::string::npos) << type;
    }
}

// A data set that answers the model check and counts it.
class EdgeDataSet : public ModelSyncFrameList, public ModelSyncDataFile {
public:
    // Reports itself as in use, at its last frame and with its model running, so none of these
    // conditions holds back a sync. Whether SyncDataSet is called then depends only on the kind of
    // step.
    int IsInUseNow() override { return 1; }
    int GetTimeState() override { return 1; } // at its last frame
    void SyncDataSet(DataSet*) override { ++syncs; }
    int IsModelRunning(DataSet*) override { return 1; }
    int syncs = 0;
};

TEST_F(Dispatch, FrameStepsCheckTheModelsAndRedrawWhenAsked) {
    // One object plays both the frame list and the data file. The registration refers to it and is
    // declared after it, so it is destroyed before the object is.
    EdgeDataSet data;
    MSregisterModelData registration(&data, &data, nullptr);
    struct Case {
        int32_t kind;
        int syncs;   // forward checks and jumps sync a data set at its last frame
        bool redraw; // kinds 1, 3, 6 redraw at once
    };
    // Kinds 0, 1, 4, 5 and 6 sync the data set once, while 2 and 3 do not. Kind 9 syncs nothing
    // either, yet still asks for a redraw like the kinds that do not draw at once.
    const Case cases[] = {{0, 1, false}, {1, 1, true},  {2, 0, false}, {3, 0, true},
                          {4, 1, false}, {5, 1, false}, {6, 1, true},  {9, 0, false}};
    for (const Case& c : cases) {
        data.syncs = 0;
        drawing_.calls.clear();
        // Forgets the status text of the previous case, so that a case which redraws sends its one
        // message anew and can be counted by itself.
        ResetStatusText();
        FrameStepCmd step;
        step.kind = c.kind;
        Send(step);
        const std::vector<MsgFrame_c> sent = Run();
        EXPECT_EQ(data.syncs, c.syncs) << c.kind;
        // The two outcomes exclude each other: a redraw at once posts no event and sends one
        // back-message, while the others post one event and send nothing.
        EXPECT_EQ(drawing_.CallsOf("PostEvent").size(), c.redraw ? 0u : 1u) << c.kind;
        EXPECT_EQ(Types(sent).size(), c.redraw ? 1u : 0u) << c.kind;
    }
}

// One command fills four separate places: the memory limit, the particle clip heights, the
// server's debug flags and the error library's file-and-line switch, which debug flag 16 turns on.
TEST_F(Dispatch, InitialSettingsSetTheMemoryLimitClipsAndDebugFlags) {
    RecordingSink sink;
    InitialSettingsCmd settings;
    settings.memoryMaximum = 50000000;
    settings.clipTop = 5.0f;
    settings.clipBottom = -2.0f;
    settings.debugFlags = 16;
    Send(settings);
    Run();
    EXPECT_EQ(MLHardLimit(), 50000000);
    EXPECT_EQ(ViewSettings::Current().particleClipHigh, 5.0f);
    EXPECT_EQ(ViewSettings::Current().particleClipLow, -2.0f);
    EXPECT_EQ(Server().debugFlags, 16);
    EXPECT_EQ(ssErrorShowFileLine, 1);
    // This is a global of the error library, so it is put back to 0 by hand for the tests that
    // follow.
    ssErrorShowFileLine = 0;
}

TEST_F(Dispatch, AStraySignalIsReportedAndTheCommandsRunAllTheSame) {
    Send(AcknowledgeRequestCmd{});
    // The flag says that no signal has come, and the handler is called directly instead of through
    // Run. It reports the stray call first and then still dispatches the waiting command.
    SetSignalArrived(0);
    InterruptHandler(*scene_);
    const std::vector<MsgFrame_c> sent = BackMessages();
    EXPECT_EQ(Messages(sent), std::vector<std::string>{"quorWIN: Stray signal\n"});
    EXPECT_EQ(sent.back().type, AcknowledgeMsg::kType);
}

// The move, the rotation and the home view are sent together, so the zeros below show that the
// last command undid what the two before it had set.
TEST_F(Dispatch, TheHomeViewResetsTheView) {
    TranslateCmd move;
    move.translation = {1, 2, 3};
    move.flags = {1, 1, 1};
    Send(move);
    Send(Rotation(30, 'x'));
    Send(HomeViewCmd{});
    const std::vector<MsgFrame_c> sent = Run();
    EXPECT_EQ(ViewSettings::Current().translation, (std::array<float, 3>{}));
    EXPECT_EQ(ViewSettings::Current().rotation, (std::array<float, 3>{}));
    // The far distance checked next agrees with a margin of a quarter of the depth: 7000 + 0.25 *
    // (7000 - 1.01) = 8749.7475, printed with six digits as 8749.75.
    EXPECT_EQ(drawing_.CallsOf("ResetModelMatrix").size(), 1u);
    // An empty scene is taken as 1.01 to 7000 deep, with its margin beyond.
    EXPECT_EQ(drawing_.CallsOf("SetProjection").back(), "SetProjection(1.01,8749.75)");
    // The front end's dials and sliders go home with it.
    ASSERT_EQ(Types(sent), std::vector<int32_t>{ViewStateMsg::kType});
    EXPECT_EQ(ViewStateMsg::From(sent[0]), ViewStateMsg{});
}

TEST_F(Dispatch, TheHomeViewShowsTheLoadedDataWholeAndTellsTheFrontEnd) {
    // A data set's box in the cube, heights stretched three times by the view.
    InstallSceneBoxSources({[](SceneBox& cube) {
                                // This source gives the whole scene cube, 450 to each side; the
                                // second gives the data's own box, which is narrower in y and much
                                // flatter in height.
                                cube = {450, -450, 450, -450, 450, -450};
                                return true;
                            },
                            [](std::vector<SceneBox>& boxes) {
                                boxes.push_back({450, -450, 335, -335, 20, -20});
                            }});
    // The box reaches 20 up and down, so a stretch of 3 makes it 60, the height given to
    // HomeViewFit below.
    ViewSettings::Current().verticalStretch = 3.0f;
    // Replaces the point transform by one that leaves points where they are, so the box keeps its
    // plain coordinates.
    SGLTable.TransformPoint = [](float*, int) {};
    Send(Rotation(30, 'x'));
    Send(HomeViewCmd{});
    const std::vector<MsgFrame_c> sent = Run();
    // The box sources and the stretch are put back before the first check, because a failing
    // ASSERT would leave the test before any later clean-up.
    InstallSceneBoxSources({});
    ViewSettings::Current().verticalStretch = 1.0f;

    // The layer's home, then moved back along the depth so that the box fits, not the cube.
    float move[3];
    float pivot = 0.0f;
    // The expected move is worked out by the same fitting function from the stretched box and the
    // recorder's window size. The test thus checks which box the command fits and what it does
    // with the result, not the fitting itself.
    ASSERT_TRUE(HomeViewFit({450, -450, 335, -335, 60, -60}, drawing_.windowWidth,
                            drawing_.windowHeight, move, pivot));
    EXPECT_LT(move[2], -1000.0f);
    const std::vector<std::string> calls = drawing_.calls;
    // The search for the translation starts at the reset of the matrix, since a reset coming after
    // the move would wipe it out. The ASSERT comes first so that the end of the list is not used
    // as a starting point.
    const auto home = std::find(calls.begin(), calls.end(), "ResetModelMatrix()");
    ASSERT_NE(home, calls.end());
    char expected[96];
    // Has to be the recorder's own text form, as the calls are compared as strings.
    std::snprintf(expected, sizeof expected, "Translate(%g,%g,%g)", move[0], move[1], move[2]);
    EXPECT_NE(std::find(home, calls.end(), expected), calls.end()) << expected;
    EXPECT_EQ(ViewSettings::Current().rotation, (std::array<float, 3>{}));
    // The stored depth is the pivot and not move[2], the distance the scene was moved back. The
    // front end is sent half the pivot, the reverse of the doubling that turns a sent 30 into 60.
    EXPECT_EQ(ViewSettings::Current().translation, (std::array<float, 3>{move[0], move[1], pivot}));
    ASSERT_EQ(Types(sent), std::vector<int32_t>{ViewStateMsg::kType});
    // The depth goes in the units of the front end's slider (the layer's height transform).
    EXPECT_EQ(ViewStateMsg::From(sent[0]).translation,
              (std::array<float, 3>{move[0], move[1], pivot / 2.0f}));
    EXPECT_EQ(ViewStateMsg::From(sent[0]).rotation, (std::array<float, 3>{}));
}

} // namespace
