// The table through which the core reaches the units' windows: an entry hands its arguments and
// its answer through; an entry left empty does nothing and answers an empty value, so that the
// core goes on with what is its own.

#include "front_end_fakes.h"

#include "core/messages.h"

#include "link/back_messages.h"
#include "testing/gui_application.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(FrontEndWindows, AnEmptyEntryDoesNothingAndAnswersEmpty) {
    const FrontEndWindows empty;
    EXPECT_FALSE(empty.AnnotationMsg);
    EXPECT_NO_THROW(empty.AnnotationMsg(AnnotationItemMsg{}));
    EXPECT_EQ(empty.VDialInit("NT1280.vrf"), 0);
    EXPECT_EQ(empty.ControlsDialogCreate(nullptr, "NT1280.vrf"), nullptr);
    EXPECT_EQ(empty.OperatorsDialogWindow(), nullptr);
    EXPECT_EQ(empty.NextSliceName(), "");
    EXPECT_EQ(empty.NextToolId(), 0);
}

TEST(FrontEndWindows, AnEntryHandsItsArgumentsAndAnswerThrough) {
    FrontEndWindows windows;
    std::vector<std::string> calls;
    windows.ColorEditorInit = [&](QWidget* parent, const std::string& archive) {
        calls.push_back(archive + (parent ? " parent" : " none"));
        return 7;
    };
    EXPECT_EQ(windows.ColorEditorInit(nullptr, "popups1280.vrf"), 7);
    // A callback handed over by value reaches the unit whole.
    std::optional<std::string> named;
    windows.NameDialogRaise = [&](const std::string& proposed, ObjectNameCallback callback) {
        calls.push_back(proposed);
        callback(proposed + " 2");
    };
    windows.NameDialogRaise("Slice 1",
                            [&](const std::optional<std::string>& name) { named = name; });
    EXPECT_TRUE(windows.ColorEditorInit);
    EXPECT_EQ(calls, (std::vector<std::string>{"popups1280.vrf none", "Slice 1"}));
    EXPECT_EQ(named, "Slice 1 2");
}

// The program without a unit's windows: a back-message that goes to a unit and to the core
// alike still does the core's part.
TEST(FrontEndWindows, BackMessagesOfUnitsLeftOutDoTheCoresPart) {
    testing_support::GuiApplication();
    const FrontEndWindows installed = Windows();
    WindowsToInstall() = FrontEndWindows();
    MessageLines lines;
    MessageTextMsg message;
    message.text = "Dump written";
    DispatchBackMsg(message.ToFrame());
    WindowsToInstall() = installed;
    EXPECT_EQ(lines.Lines(), std::vector<std::string>{"Dump written"});
}

} // namespace
