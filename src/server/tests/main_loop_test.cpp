#include "server/main_loop.h"

#include "drawing_recorder.h"
#include "recording_sink.h"
#include "server_fixture.h"

#include "server/colour_manager.h"
#include "server/command_dispatch.h"
#include "server/memory_handles.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/command_messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace {

using server_test::DrawingRecorder;
using server_test::LinkedServerTest;
using server_test::ServerTest;

EventData_t Event(int32_t type, int32_t x = 0, int32_t y = 0) {
    return EventData_t{type, x, y, 0};
}

class WindowEvents : public ServerTest {
protected:
    DrawingRecorder drawing_;
};

// A run becomes its last resize when it holds one: the repaint that follows
// a resize must not lose the new size.
TEST_F(WindowEvents, ARunOfRepaintsAndResizesBecomesItsLastResize) {
    for (int i = 0; i < 10; ++i)
        drawing_.events.push_back(Event(i % 3 == 2 ? SGLSizeMoveEnd : SGLRepaint, i, i));
    drawing_.events.push_back(Event(SGLLeftPress, 50, 60));
    EventData_t event{};
    EXPECT_EQ(NextWindowEvent(loop_, event, 0), SGLSizeMoveEnd);
    EXPECT_EQ(event.x, 8);
    // The press waited for the next call.
    EXPECT_EQ(NextWindowEvent(loop_, event, 0), SGLLeftPress);
    EXPECT_EQ(event.x, 50);
    EXPECT_EQ(event.y, 60);
    EXPECT_EQ(NextWindowEvent(loop_, event, 0), -1);
}

TEST_F(WindowEvents, ARunOfRepaintsOnlyBecomesItsLastRepaint) {
    drawing_.events = {Event(SGLRepaint, 1), Event(SGLRepaint, 2), Event(SGLLeftPress)};
    EventData_t event{};
    EXPECT_EQ(NextWindowEvent(loop_, event, 0), SGLRepaint);
    EXPECT_EQ(event.x, 2);
    EXPECT_EQ(NextWindowEvent(loop_, event, 0), SGLLeftPress);
}

TEST_F(WindowEvents, ARunAtTheEndOfTheQueueIsNotLost) {
    drawing_.events = {Event(SGLLeftPress), Event(SGLRepaint, 1), Event(SGLSizeMoveEnd, 2)};
    EventData_t event{};
    EXPECT_EQ(NextWindowEvent(loop_, event, 0), SGLLeftPress);
    EXPECT_EQ(NextWindowEvent(loop_, event, 0), SGLSizeMoveEnd);
    EXPECT_EQ(event.x, 2);
    EXPECT_EQ(NextWindowEvent(loop_, event, 0), -1);
}

// The event read past a run is kept by the loop that read it: another loop's
// state does not see it, and a new state starts with none.
TEST_F(WindowEvents, AnEventGivenBackBelongsToItsLoop) {
    drawing_.events = {Event(SGLRepaint, 1), Event(SGLLeftPress, 7)};
    EventData_t event{};
    ASSERT_EQ(NextWindowEvent(loop_, event, 0), SGLRepaint);
    MainLoopState other;
    EXPECT_EQ(NextWindowEvent(other, event, 0), -1);
    EXPECT_EQ(NextWindowEvent(loop_, event, 0), SGLLeftPress);
    EXPECT_EQ(event.x, 7);
    EXPECT_EQ(NextWindowEvent(loop_, event, 0), -1);
}

TEST_F(WindowEvents, OtherEventsPassOneByOne) {
    drawing_.events = {Event(SGLMoved), Event(SGLLeftRelease), Event(SGLMoved)};
    EventData_t event{};
    EXPECT_EQ(NextWindowEvent(loop_, event, 0), SGLMoved);
    EXPECT_EQ(NextWindowEvent(loop_, event, 0), SGLLeftRelease);
    EXPECT_EQ(NextWindowEvent(loop_, event, 0), SGLMoved);
}

class Redraw : public LinkedServerTest {
protected:
    void SetUp() override {
        LinkedServerTest::SetUp();
        SetMessageOutputSink(&BackMessageOutputSink());
        drawing_.windowReady = 1;
    }

    std::vector<std::string> StatusTexts() {
        std::vector<std::string> texts;
        for (const MsgFrame_c& frame : BackMessages()) {
            if (frame.type == StatusTextMsg::kType)
                texts.push_back(StatusTextMsg::From(frame).text);
        }
        return texts;
    }

    DrawingRecorder drawing_;
};

TEST_F(Redraw, AStillSceneSaysRenderingThenReadyAndStartsANewPass) {
    const int pass = MLCurrentPass();
    RedrawAll(*scene_);
    EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"Rendering", "Ready"}));
    EXPECT_EQ(MLCurrentPass(), pass + 1);
    EXPECT_EQ(drawing_.calls,
              (std::vector<std::string>{"LoadColorMaps()", "Clear()", "SwapBuffers()"}));
    EXPECT_EQ(Redraws().redrawInProgress, 0);
}

TEST_F(Redraw, AMovingSceneOrTheInteractiveModeStaysReady) {
    ViewSettings::Current().modeFlag = 1;
    RedrawAll(*scene_);
    RedrawAll(*scene_);
    EXPECT_EQ(StatusTexts(), std::vector<std::string>{"Ready"});
    ViewSettings::Current().modeFlag = 0;
    ViewSettings::Current().animationState = kAnimateForward;
    RedrawAll(*scene_);
    EXPECT_TRUE(StatusTexts().empty()) << "still Ready: nothing sent";
}

TEST_F(Redraw, AWindowThatCannotBeDrawnIsSkipped) {
    drawing_.windowReady = 0;
    RedrawAll(*scene_);
    EXPECT_EQ(StatusTexts(), std::vector<std::string>{"Ready"});
    EXPECT_TRUE(drawing_.CallsOf("Clear").empty());
    EXPECT_NE(Log().find("Invisible!!"), std::string::npos);
}

LinkedServerTest* runningTest = nullptr;

TEST_F(Redraw, ACommandDuringTheDrawingStopsItAndARepaintFollows) {
    EnableHolds(1);
    SetMainHold(new SigHold);
    runningTest = this;
    // The command arrives while the window is being cleared for a repaint.
    drawing_.events.push_back(Event(SGLRepaint));
    drawing_.onClear = [] {
        MsgFrame_c frame;
        frame.type = AcknowledgeRequestCmd::kType;
        PutFrame(server_test::LinkedServerTestAccess::Front(*runningTest), frame, 0);
    };
    MainLoopTurn(*scene_, loop_);
    drawing_.onClear = nullptr;
    EXPECT_TRUE(drawing_.CallsOf("SwapBuffers").empty()) << "the drawing was abandoned";
    EXPECT_EQ(Redraws().redrawInProgress, 1);
    const std::vector<MsgFrame_c> sent = BackMessages();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().type, AcknowledgeMsg::kType) << "the command ran";
    EXPECT_EQ(HoldCount(), 1) << "the main hold is armed again";

    // The next turn posts the repaint without any window event.
    EXPECT_TRUE(drawing_.CallsOf("PostEvent").empty());
    MainLoopTurn(*scene_, loop_);
    EXPECT_EQ(drawing_.CallsOf("PostEvent"), std::vector<std::string>{"PostEvent(9,0)"});
    EnableHolds(0);
    delete MainHold();
    SetMainHold(nullptr);
}

TEST_F(Redraw, TwoCommandsDuringOneTurnRunInOneDispatch) {
    EnableHolds(1);
    SetMainHold(new SigHold);
    AcknowledgeRequestCmd ack;
    SendCommand(ack.ToFrame(), 0);
    SendCommand(ack.ToFrame(), 0);
    MainLoopTurn(*scene_, loop_);
    const std::vector<MsgFrame_c> sent = BackMessages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(SignalArrived(), 0);
    EnableHolds(0);
    delete MainHold();
    SetMainHold(nullptr);
}

TEST_F(Redraw, ATurnRedrawsOnceForARunOfRepaints) {
    for (int i = 0; i < 5; ++i)
        drawing_.events.push_back(Event(SGLRepaint));
    drawing_.events.push_back(Event(SGLSizeMoveEnd));
    MainLoopTurn(*scene_, loop_);
    EXPECT_EQ(drawing_.CallsOf("Clear").size(), 1u);
    EXPECT_EQ(drawing_.CallsOf("Resize").size(), 1u);
}

TEST_F(Redraw, AutomaticRotationTurnsAndSendsTheView) {
    ViewSettings::Current().animationInterval = 0.0f;
    ViewSettings::Current().autoRotation = {2, 1, 0};
    ViewSettings::Current().rotation = {357.0f, 0.0f, 2.0f};
    MainLoopTurn(*scene_, loop_);
    EXPECT_EQ(ViewSettings::Current().rotation, (std::array<float, 3>{2.0f, 0.0f, 357.0f}));
    EXPECT_EQ(drawing_.CallsOf("Rotate"),
              (std::vector<std::string>{"Rotate(5,x)", "Rotate(-5,z)"}));
    std::vector<MsgFrame_c> sent = BackMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ViewStateMsg::From(sent[0]).rotation, (std::array<float, 3>{2.0f, 0.0f, 357.0f}));
    EXPECT_EQ(drawing_.CallsOf("PostEvent").size(), 2u);
}

// The interval in force never leaves 0 to the longest interval: what is not
// a number, infinite or negative is refused, what is longer is shortened.
TEST_F(Redraw, AnimationIntervalsOutsideReasonAreRefusedOrShortened) {
    struct Case {
        float given;
        float kept;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{0.5f, 0.5f},  {std::nanf(""), 0.5f}, {inf, 0.5f},
                          {-inf, 0.5f},  {-1.0f, 0.5f},         {1e38f, kLongestAnimationInterval},
                          {1e7f, kLongestAnimationInterval},    {0.0f, 0.0f},
                          {-0.0f, 0.0f}, {30.0f, 30.0f}};
    for (const Case& c : cases) {
        AnimationIntervalCmd command;
        command.interval = c.given;
        SendCommand(command.ToFrame(), AnimationIntervalCmd::kPayloadSize);
        DispatchCommands(*scene_);
        EXPECT_EQ(ViewSettings::Current().animationInterval, c.kept) << c.given;
    }
    // Whatever is stored, the pacing waits no longer than the longest interval
    // and converts no value that has no duration.
    ViewSettings::Current().animationInterval = std::nanf("");
    PaceAnimation(loop_);
    PaceAnimation(loop_);
}

// A frame interval that runs long is waited out in short slices: a command that waits ends the
// wait at once, and the turn serves it. The command comes while the main hold is armed, as it is
// while a turn's work runs, so that nothing before the wait serves it.
TEST_F(Redraw, ACommandDuringALongAnimationIntervalIsServedAtOnce) {
    EnableHolds(1);
    SetMainHold(new SigHold);
    SetAnimationSpeed(1e7f);
    ViewSettings::Current().animationState = kAnimateForward;
    PaceAnimation(loop_); // the first frame is not paced
    SendCommand(AcknowledgeRequestCmd::kType);
    const auto start = std::chrono::steady_clock::now();
    PaceAnimation(loop_);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    MainLoopTurn(*scene_, loop_);
    bool acknowledged = false;
    for (const MsgFrame_c& frame : BackMessages())
        acknowledged = acknowledged || frame.type == AcknowledgeMsg::kType;
    EXPECT_TRUE(acknowledged);
    ViewSettings::Current().animationState = kAnimationStopped;
    EnableHolds(0);
    delete MainHold();
    SetMainHold(nullptr);
}

// A window grown by the user is exposed right after it is resized: the turn
// still fits the drawing to the new size.
TEST_F(Redraw, AResizeFollowedByARepaintFitsTheDrawingToTheWindow) {
    drawing_.events = {Event(SGLSizeMoveEnd, 1000, 700), Event(SGLSizeMoveEnd, 0, 0),
                       Event(SGLRepaint)};
    MainLoopTurn(*scene_, loop_);
    EXPECT_EQ(drawing_.CallsOf("Resize").size(), 1u);
    EXPECT_EQ(drawing_.CallsOf("Clear").size(), 1u);
}

} // namespace
