// The dialog bases: a layout loaded by name, the standard buttons bound, the
// server told when a dialog the user opened closes, and missing layouts and
// controls reported.

#include "front_end_fakes.h"

#include "core/dialog_bases.h"

#include "ssclib/debug_log.h"
#include "testing/gui_application.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QTest>
#include <QWidget>

#include <fstream>
#include <sstream>

namespace {

// A dialog whose Apply answers as told and counts its calls.
class SampleDialog : public ApplyDialog_c {
public:
    // The layout's name can be changed, so that the same class also serves the tests of a layout
    // without buttons and of one that does not exist.
    explicit SampleDialog(const std::string& layout = "ApplySample")
        : ApplyDialog_c(nullptr, CORE_SAMPLE_ARCHIVE, layout) {}
    // The count goes up whatever the answer, so a test can tell an Apply that failed from one that
    // was not called. An answer of 0 is failure, 1 success.
    int Apply() override {
        ++applied;
        return answer;
    }
    int answer = 1;
    int applied = 0;
};

// The debug log written while it lives.
class DebugLog {
public:
    // Members are made in the order they are declared, so scratch_ must stay before path_, which
    // is built from it.
    DebugLog() : path_(scratch_.file("debug.log")) {
        ssDebugWriteTo(path_.c_str());
        // Text reads the file while the log is still open, so lines must not wait in a buffer.
        ssDebugAlwaysFlush(1);
    }
    // The body runs before the members are destroyed, so the log is closed while its scratch
    // directory object still exists.
    ~DebugLog() { ssDebugClose(); }
    std::string Text() const {
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    quor_test::ScratchDir scratch_;
    std::string path_;
};

TEST(DialogBases, ApplySendsTheCloseCommandOnlyWhenItSucceeds) {
    // Qt needs an application object before any widget is made, so this comes first in each test
    // here.
    testing_support::GuiApplication();
    SampleDialog dialog;
    ASSERT_EQ(dialog.Loaded(), 1);
    // Marks the dialog as opened by the user; without the mark, closing it sends the server
    // nothing.
    dialog.SetUp(1);
    CommandWatch watch;
    dialog.answer = 0;
    // The simulated click is handled before mouseClick returns, so the results can be checked at
    // once.
    QTest::mouseClick(dialog.Find<gui::PushButton>("ApplyButton"), Qt::LeftButton);
    EXPECT_EQ(dialog.applied, 1);
    EXPECT_TRUE(watch.commands.empty()) << "a failed Apply sends nothing";
    EXPECT_EQ(dialog.Up(), 1) << "and the dialog stays up";

    dialog.answer = 1;
    QTest::mouseClick(dialog.Find<gui::PushButton>("ApplyButton"), Qt::LeftButton);
    ASSERT_EQ(watch.Types(), KindsOf<DialogClosedCmd>());
    EXPECT_EQ(watch.Sent<DialogClosedCmd>(0).handle, dialog.Handle());
    // A successful Apply also clears the up flag, which the failed one above left at 1.
    EXPECT_EQ(dialog.Up(), 0);
}

TEST(DialogBases, CloseTellsTheServerEveryTimeWhileTheDialogIsUp) {
    testing_support::GuiApplication();
    SampleDialog dialog;
    CommandWatch watch;
    // Shown without SetUp, so the up flag is not set and the click only hides the dialog.
    dialog.show();
    QTest::mouseClick(dialog.Find<gui::PushButton>("CloseButton"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(watch.commands.empty()) << "not opened by the user";

    dialog.SetUp(1);
    dialog.ShowAndRaise();
    QTest::mouseClick(dialog.Find<gui::PushButton>("CloseButton"), Qt::LeftButton);
    // SetUp is not called again, yet the second close must send its own command: closing by the
    // button does not use up the flag as a successful Apply does.
    dialog.ShowAndRaise();
    dialog.close(); // the close box
    EXPECT_EQ(watch.Types(), (KindsOf<DialogClosedCmd, DialogClosedCmd>()));
    EXPECT_FALSE(dialog.isVisible());
}

TEST(DialogBases, OkAppliesAndClosesOnlyWhenApplySucceeds) {
    testing_support::GuiApplication();
    SampleDialog dialog;
    dialog.SetUp(1);
    CommandWatch watch;
    dialog.ShowAndRaise();
    dialog.answer = 0;
    QTest::mouseClick(dialog.Find<gui::PushButton>("OkButton"), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(watch.commands.empty());
    dialog.answer = 1;
    // The watch has kept everything since before the first click, so the single command expected
    // below covers both: none from the failed OK and one, not two, from this one.
    QTest::mouseClick(dialog.Find<gui::PushButton>("OkButton"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(watch.Types(), KindsOf<DialogClosedCmd>())
        << "Apply clears the up flag: Close sends none";
}

TEST(DialogBases, MissingButtonsAndControlsAreLogged) {
    testing_support::GuiApplication();
    // Made before the dialog, because the missing standard buttons are logged without the test
    // asking for them.
    DebugLog log;
    SampleDialog dialog("ButtonlessSample");
    EXPECT_EQ(dialog.Loaded(), 1);
    // A control of the right name but the wrong type is treated like a missing one: null comes
    // back and a line is logged. The next lookup finds the same name by its true type.
    EXPECT_EQ(dialog.Control<gui::EditLine>("Caption"), nullptr) << "a text box, not an edit line";
    EXPECT_NE(dialog.Control<gui::TextBox>("Caption"), nullptr);
    const std::string text = log.Text();
    for (const char* button : {"ApplyButton", "OkButton", "CloseButton"})
        EXPECT_NE(text.find(std::string("Error Reading the resource file '") + CORE_SAMPLE_ARCHIVE +
                            "'. Unable to find '" + button + "' for 'ButtonlessSample'"),
                  std::string::npos)
            << button;
    // The line for a single control lookup ends at the control's name, while those for the
    // standard buttons also name the layout.
    EXPECT_NE(text.find(std::string("Error Reading the resource file '") + CORE_SAMPLE_ARCHIVE +
                        "'. Unable to find 'Caption'"),
              std::string::npos);
}

// A missing layout is told on the standard error stream alone: the debug log gets no line.
TEST(DialogBases, AMissingLayoutLeavesAnEmptyDialog) {
    testing_support::GuiApplication();
    DebugLog log;
    // The errors are written while the dialogs are being built, so the capture has to start before
    // them.
    testing::internal::CaptureStderr();
    SampleDialog missing("NoSuchDialog");
    SampleDialog noArchive("ApplySample");
    RscDialog_c nowhere(nullptr, "/nonexistent/NT1280.vrf", "ApplySample");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(missing.Loaded(), 0);
    EXPECT_EQ(nowhere.Loaded(), 0);
    EXPECT_EQ(missing.Find<gui::PushButton>("ApplyButton"), nullptr);
    // The match is on the exact text, spelled "resourse" here but "resource" in the log lines
    // about controls, so one cannot be copied for the other.
    EXPECT_NE(errors.find(std::string("Error Reading the resourse file '") + CORE_SAMPLE_ARCHIVE +
                          "'. Unable to getObject 'NoSuchDialog'"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("Error Reading the resourse file '/nonexistent/NT1280.vrf'. Unable to "
                          "getObject 'ApplySample'"),
              std::string::npos);
    EXPECT_EQ(log.Text().find("Unable to getObject"), std::string::npos) << log.Text();
}

// A dialog whose layout was found takes its parent's font; one left empty keeps its own.
TEST(DialogBases, ALoadedDialogTakesItsParentsFont) {
    testing_support::GuiApplication();
    QWidget parent;
    QFont font = parent.font();
    // Size and slant are moved away from the default; otherwise a dialog that ignored its parent
    // could have an equal font and the checks would prove nothing.
    font.setPointSize(font.pointSize() + 7);
    font.setItalic(true);
    parent.setFont(font);
    testing::internal::CaptureStderr();
    RscDialog_c loaded(&parent, CORE_SAMPLE_ARCHIVE, "ApplySample");
    RscDialog_c missing(&parent, CORE_SAMPLE_ARCHIVE, "NoSuchDialog");
    // Ends the capture and drops its text: the missing layout's error is expected and is checked
    // in another test.
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(loaded.Loaded(), 1);
    EXPECT_EQ(loaded.font(), font);
    EXPECT_NE(missing.font(), font);
}

} // namespace
