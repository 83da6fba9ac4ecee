// Each back-message reaches the window or setting that shows it; texts are read
// within their fields; unknown types and a receiver's error are reported and
// dropped.

#include "front_end_fakes.h"

#include "core/front_end_settings.h"
#include "core/link_state.h"
#include "core/messages.h"

#include "gui/modal.h"
#include "link/back_messages.h"
#include "testing/gui_application.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Dispatching a back-message can write to the globals TimeZoneSetting and FrontEndSettings, so the
// fixture copies both before a test and puts them back after it. Without this, a digit count or
// zone set by one test would be the starting state of the next. A test that changes another global
// has to restore it itself.
class BackMessages : public ::testing::Test {
protected:
    void SetUp() override {
        // One test below makes a QWidget, which Qt allows only once an application object exists.
        testing_support::GuiApplication();
        savedZone_ = TimeZoneSetting;
        savedSettings_ = FrontEndSettings;
    }
    void TearDown() override {
        TimeZoneSetting = savedZone_;
        FrontEndSettings = savedSettings_;
    }

private:
    TimeZoneSetting_t savedZone_;
    FrontEndSettings_t savedSettings_;
};

// A frame whose payload is all 'x' but for the words set afterwards: no text field is
// terminated.
MsgFrame_c FilledFrame(int32_t type) {
    MsgFrame_c frame;
    frame.type = type;
    std::memset(frame.payload, 'x', sizeof frame.payload);
    return frame;
}

TEST_F(BackMessages, ReachTheControlPanel) {
    FakeControlPanel panel;
    // This kind is the 1 expected in the ApplyTimeZone call: a frame time carries no zone of its
    // own, so the stored one goes to the panel.
    TimeZoneSetting.kind = 1;
    DispatchBackMsg(FrameTimeMsg{86399.9}.ToFrame());
    ViewStateMsg view;
    view.translation = {1, 2, 3};
    view.rotation = {10, 20, 30};
    DispatchBackMsg(view.ToFrame());
    StatusTextMsg status;
    status.text = "Ready";
    DispatchBackMsg(status.ToFrame());
    // The time message alone accounts for the first three calls, in this order; the view and the
    // status text add one each. The time is formatted by std::to_string here so that its decimals
    // agree with the recorded call.
    const std::vector<std::string> expected = {
        "SetFrameTime " + std::to_string(86399.9), "ApplyTimeZone 1 (none)", "ShowDateTime",
        "SetView 1.000000 2.000000 3.000000 10.000000 20.000000 30.000000", "ShowStatus Ready"};
    EXPECT_EQ(panel.calls, expected);
}

TEST_F(BackMessages, ReachTheDataTree) {
    FakeDataTree tree;
    // The selected file decides what a failed load does: file 4 is only removed, while file 3,
    // being selected, is removed and the lists are refreshed as well.
    tree.selectedFile = 3;
    DispatchBackMsg(FileListedMsg{3, "/data/a.tlx"}.ToFrame());
    DispatchBackMsg(NewDataClassMsg{"Grid", 3, 5}.ToFrame());
    // The ids chain the entries together: file 3 holds class 5, which holds data set 8, which
    // holds the scalars and the vector. The kind DataSetSolidGrid appears as the 2 at the end of
    // the AddDataSet call.
    DispatchBackMsg(NewDataSetMsg{"Set", 5, 8, DataSetSolidGrid}.ToFrame());
    NewScalarMsg scalar;
    scalar.comment = "air temperature";
    scalar.name = "T";
    scalar.units = "K";
    scalar.dataSetId = 8;
    scalar.elementCode = 11;
    scalar.recordId = 12;
    DispatchBackMsg(scalar.ToFrame());
    // With no comment and no units the label shrinks to [P], without stray separators, and the ids
    // left unset arrive as 0.
    NewScalarMsg bare;
    bare.name = "P";
    bare.dataSetId = 8;
    DispatchBackMsg(bare.ToFrame());
    DispatchBackMsg(NewVectorMsg{"Wind", 8, 13}.ToFrame());
    DispatchBackMsg(FileLoadedMsg{4, 0, 0, ""}.ToFrame()); // another file failed
    DispatchBackMsg(FileLoadedMsg{3, 0, 0, ""}.ToFrame()); // the file shown failed
    const std::vector<std::string> expected = {
        "AddFile 3 /data/a.tlx", "AddClass 3 5 Grid",
        "AddDataSet 5 8 Set 2",  "AddScalar 8 12 11 T [T - air temperature - K]",
        "AddScalar 8 0 0 P [P]", "AddVector 8 13 Wind",
        "RemoveFile 4",          "RemoveFile 3",
        "RefreshLists"};
    EXPECT_EQ(tree.calls, expected);
}

TEST_F(BackMessages, TextsThatFillTheirFieldEndThere) {
    FakeDataTree tree;
    // A type 7 frame ends up as AddClass. Its name takes payload bytes 0 to 255 and the ids follow
    // directly at 256 and 260, so a read that missed the end of the unterminated name would run
    // into the ids and give more than 256 characters.
    MsgFrame_c frame = FilledFrame(7);
    frame.SetInt32(256, 1);
    frame.SetInt32(260, 2);
    DispatchBackMsg(frame);
    // Stops the test here if nothing was recorded, since the next line indexes the first call.
    ASSERT_EQ(tree.calls.size(), 1u);
    EXPECT_EQ(tree.calls[0], "AddClass 1 2 " + std::string(256, 'x'));

    MessageLines lines;
    DispatchBackMsg(FilledFrame(17));
    // 257 characters at most, shown in entries of 70 and "   " + 67.
    size_t shown = 0;
    // Continuation entries start with three blanks that are not part of the text, so they are
    // taken off before adding up. Entries of 70, 67, 67 and 53 characters make the 257 expected.
    for (const std::string& line : lines.Lines())
        shown += line.rfind("   ", 0) == 0 ? line.size() - 3 : line.size();
    EXPECT_EQ(shown, 257u);
}

TEST_F(BackMessages, UnknownTypesGiveAMessageLine) {
    MessageLines lines;
    for (int type : {0, 16, 48, -3})
        DispatchBackMsg(msg::EmptyFrame(type));
    const std::vector<std::string> expected = {ProgramName + ": Unknown back-message type 0",
                                               ProgramName + ": Unknown back-message type 16",
                                               ProgramName + ": Unknown back-message type 48",
                                               ProgramName + ": Unknown back-message type -3"};
    EXPECT_EQ(lines.Lines(), expected);
}

TEST_F(BackMessages, IgnoredTypesChangeNothing) {
    FakeControlPanel panel;
    FakeDataTree tree;
    MessageLines lines;
    // These types are known but have no effect. Unlike the unknown types above, they must not give
    // a message line either.
    for (int type : {10, 13, 18, 20, 25, 31})
        DispatchBackMsg(msg::EmptyFrame(type));
    EXPECT_TRUE(lines.Lines().empty());
    EXPECT_TRUE(panel.calls.empty());
    EXPECT_TRUE(tree.calls.empty());
}

TEST_F(BackMessages, SettingsAreStoredAndUnknownIdsChangeNothing) {
    FakeControlPanel panel;
    const FrontEndSettings_t before = FrontEndSettings;
    // None of these ids is 0 or in the table of rows below, so the value 99 must not be stored
    // anywhere.
    for (int32_t id : {2, 7, 8, 9, 10, 14, 15, 16, 18}) {
        SettingMsg setting;
        setting.settingId = id;
        setting.intValue = 99;
        DispatchBackMsg(setting.ToFrame());
    }
    // Comparing the bytes of the whole struct also catches a change to a field that this test does
    // not name.
    EXPECT_EQ(std::memcmp(&before, &FrontEndSettings, sizeof before), 0);
    struct Row {
        int32_t id;
        int32_t value;
        int FrontEndSettings_t::*field;
    };
    // Each row pairs a setting id with the field it must land in; the member pointer lets one loop
    // check them all.
    const Row rows[] = {{1, 0, &FrontEndSettings_t::dataBounds},
                        {3, 0, &FrontEndSettings_t::scaling},
                        {4, 3, &FrontEndSettings_t::lineWidth},
                        {5, 1, &FrontEndSettings_t::modelSync},
                        {6, 7, &FrontEndSettings_t::significantDigits},
                        {11, 1, &FrontEndSettings_t::background},
                        {17, 1, &FrontEndSettings_t::invert}};
    for (const Row& row : rows) {
        SettingMsg setting;
        setting.settingId = row.id;
        setting.intValue = row.value;
        DispatchBackMsg(setting.ToFrame());
        EXPECT_EQ(FrontEndSettings.*row.field, row.value) << "setting " << row.id;
    }
    // Setting 0 is read from floatValue, whereas the rows above use intValue.
    SettingMsg speed;
    speed.settingId = 0;
    speed.floatValue = 12.5f;
    DispatchBackMsg(speed.ToFrame());
    EXPECT_FLOAT_EQ(FrontEndSettings.animationSpeed, 12.5f);
    // The digit count has two ways in: setting 6 left 7 in the field, and this separate message
    // must replace it with 5.
    SignificantDigitsMsg digits;
    digits.digits = 5;
    DispatchBackMsg(digits.ToFrame());
    EXPECT_EQ(FrontEndSettings.significantDigits, 5);
}

TEST_F(BackMessages, TheServersTimeZoneIsKeptAndSentBack) {
    FakeControlPanel panel;
    CommandWatch watch;
    DispatchBackMsg(TimeZoneMsg{0, "EST-5"}.ToFrame());
    EXPECT_EQ(TimeZoneSetting.kind, kTimeZoneNamed);
    EXPECT_EQ(TimeZoneSetting.text, "EST-5");
    // Exactly one command may go out; the check also makes it valid to read command 0 on the next
    // line.
    ASSERT_EQ(watch.Types(), KindsOf<TimeZoneCmd>());
    EXPECT_EQ(watch.Sent<TimeZoneCmd>(0), (TimeZoneCmd{.mode = 0, .zone = "EST-5"}));
    EXPECT_EQ(panel.calls, std::vector<std::string>{"ApplyTimeZone 0 EST-5"});
}

TEST_F(BackMessages, AReceiversErrorEndsOnlyThatMessage) {
    FakeDataTree tree;
    // The fake now throws from AddFile. File 1 is missing from the calls at the end, and file 2 is
    // there, which shows that dispatching goes on normally after the error was swallowed.
    tree.throwOnAddFile = true;
    EXPECT_NO_THROW(DispatchBackMsg(FileListedMsg{1, "a"}.ToFrame()));
    tree.throwOnAddFile = false;
    DispatchBackMsg(FileListedMsg{2, "b"}.ToFrame());
    EXPECT_EQ(tree.calls, std::vector<std::string>{"AddFile 2 b"});
}

// A file the server answers it did not load is told in a pop-up that names it, with the reason
// that comes with the answer; a failure the server showed in a pop-up of its own is not told
// again. What the server wrote before its answer is no reason of it.
TEST_F(BackMessages, AFileTheServerDidNotLoadIsToldWithItsReason) {
    const std::string notice = "quorWIN: Loading Data File /data/out.tlx\n";
    const std::string reason =
        "quorWIN: Attempted to create a Coordinate Sytem with three zero length dimentions\n";
    // The expected text goes through BreakPopupText so that its line breaks match those of the
    // pop-up. The newline that ends the reason is not shown.
    const std::string told = BreakPopupText(
        "Unable to load data file '/data/out.tlx':\n\nquorWIN: Attempted to create a Coordinate "
        "Sytem with three zero length dimentions");
    const MsgFrame_c listed = FileListedMsg{3, "/data/out.tlx"}.ToFrame();
    const MsgFrame_c failed = FileLoadedMsg{3, 0, 0, reason}.ToFrame();
    // The third value, 1, marks a failure that the server has already shown, so no second pop-up
    // may follow even though a reason is given.
    const MsgFrame_c failedShown = FileLoadedMsg{3, 0, 1, reason}.ToFrame();
    const MsgFrame_c line = MessageTextMsg{reason}.ToFrame();
    const MsgFrame_c serverPopup = PopupMsg{0, "Error in TOLIX file /data/out.tlx"}.ToFrame();
    struct Case {
        const char* what;
        std::vector<MsgFrame_c> frames;
        std::vector<std::string> popups;
    };
    // Each case lists the frames in the order they arrive and the exact pop-ups they must cause.
    // In the last case the reason has eight lines, only four of them different; these are shown
    // once each, in order of first appearance, and the Parent Dataset line is broken before
    // "read".
    const Case cases[] = {
        {"refused with a reason", {listed, MessageTextMsg{notice}.ToFrame(), line, failed}, {told}},
        {"loaded",
         {listed, MessageTextMsg{notice}.ToFrame(), FileLoadedMsg{3, 1, 0, ""}.ToFrame()},
         {}},
        {"already told by the server",
         {listed, serverPopup, line, failedShown},
         {"Error in TOLIX file /data/out.tlx"}},
        {"lines before the answer are no reason of it",
         {line, serverPopup, listed, MessageTextMsg{notice}.ToFrame(),
          FileLoadedMsg{3, 0, 0, ""}.ToFrame()},
         {"Error in TOLIX file /data/out.tlx",
          BreakPopupText("Unable to load data file '/data/out.tlx'.")}},
        {"the server's pop-up of one failure does not silence the next",
         {listed, serverPopup, line, failedShown, listed, line, failed},
         {"Error in TOLIX file /data/out.tlx", told}},
        {"a file the tree does not hold",
         {line, FileLoadedMsg{8, 0, 0, reason}.ToFrame()},
         {BreakPopupText("Unable to load data file:\n\n" + reason.substr(0, reason.size() - 1))}},
        {"a reason met several times, its lines long: each line once, broken between words",
         {listed, FileLoadedMsg{3, 0, 0,
                                "quorWIN: Error in TOLIX file /data/out.tlx\n  Var: V not found\n"
                                "  Parent Dataset must be open to read derived vectors\n"
                                "  Var: V not found\n  Var: U not found\n"
                                "  Parent Dataset must be open to read derived vectors\n"
                                "  Var: V not found\n  Var: U not found\n"}
                      .ToFrame()},
         {"Unable to load data file '/data/out.tlx':\n\nquorWIN: Error in TOLIX file "
          "/data/out.tlx\n  Var: V not found\n  Parent Dataset must be open to\nread derived "
          "vectors\n  Var: U not found"}},
    };
    std::vector<std::string> popups;
    // Pop-ups are recorded and answered at once instead of waiting for a user. The answerer refers
    // to the local vector, so it must be removed before the test returns.
    gui::SetModalAnswerer([&popups](const gui::ModalRequest& request) {
        popups.push_back(request.text);
        return gui::ModalAnswer{};
    });
    const auto parent = std::make_unique<QWidget>();
    SetPopupParent(parent.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree and an empty list for each case keep a file listed in one from supplying its
        // name in the next.
        FakeDataTree tree;
        popups.clear();
        for (const MsgFrame_c& frame : c.frames)
            DispatchBackMsg(frame);
        EXPECT_EQ(popups, c.popups);
    }
    // The parent is cleared while the widget still exists, as the unique_ptr deletes it when the
    // test ends.
    SetPopupParent(nullptr);
    gui::SetModalAnswerer({});
}

TEST_F(BackMessages, MessagesForWindowsThatDoNotExistAreDropped) {
    // The test means something only if neither window exists, so it stops here if one does.
    ASSERT_EQ(ControlPanel(), nullptr);
    ASSERT_EQ(DataTree(), nullptr);
    MessageLines lines;
    for (const MsgFrame_c& frame :
         {FrameTimeMsg{1.0}.ToFrame(), StatusTextMsg{"Ready"}.ToFrame(),
          NewDataClassMsg{"a", 1, 2}.ToFrame(), FileLoadedMsg{1, 0, 0, ""}.ToFrame(),
          ViewStateMsg{}.ToFrame(), NewVectorMsg{"w", 1, 2}.ToFrame()})
        EXPECT_NO_THROW(DispatchBackMsg(frame));
    // A message for an absent window is dropped silently, without the line that an unknown type
    // gives.
    EXPECT_TRUE(lines.Lines().empty());
}

} // namespace
