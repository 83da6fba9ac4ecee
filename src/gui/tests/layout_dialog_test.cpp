// Dialogs made from a named layout: the layout found or told missing, where
// that is told, and controls looked up by name and kind.

#include "gui/control_classes.h"
#include "gui/layout_dialog.h"
#include "gui/own_control.h"
#include "ssclib/debug_log.h"
#include "testing/gui_application.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using Report = gui::LayoutDialog::MissingLayoutReport;

// Sends the debug log to a file in a scratch directory, fresh for each test, so that the tests can
// read back what a dialog wrote there.
class LayoutDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApplication();
        gui::RegisterControlClass("SampleControl",
                                  [](QWidget* parent) { return new gui::OwnControl(parent); });
        ssDebugWriteTo(logPath_.c_str());
        // LogText opens the file separately while the log is still being written; without a flush
        // after each write, recent text could still sit in the writer's buffer.
        ssDebugAlwaysFlush(1);
    }
    // Runs before the fixture's members are destroyed, so the log is closed while its scratch
    // directory still exists.
    void TearDown() override { ssDebugClose(); }

    std::string LogText() const {
        std::ifstream in(logPath_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    quor_test::ScratchDir scratch_;
    // Must stay declared after scratch_, because members are initialized in declaration order and
    // this one calls scratch_.file.
    std::string logPath_ = scratch_.file("debug.log");
};

TEST_F(LayoutDialogs, ALoadedLayoutKeepsItsNamesAndFindsItsControlsByKind) {
    gui::LayoutDialog dialog(nullptr, GUI_SAMPLE_ARCHIVE, "SampleDialog", Report::StandardError);
    EXPECT_EQ(dialog.Loaded(), 1);
    EXPECT_EQ(dialog.ArchivePath(), GUI_SAMPLE_ARCHIVE);
    EXPECT_EQ(dialog.LayoutName(), "SampleDialog");
    EXPECT_NE(dialog.Control<gui::EditLine>("NameLine"), nullptr);
    // Has to come before the failing lookups below, which add this very text to the log.
    EXPECT_EQ(LogText().find("Unable to find"), std::string::npos) << "a control found is not told";

    // The name exists but under another kind; that is logged with the same message as a name that
    // is not in the layout at all.
    EXPECT_EQ(dialog.Control<gui::TextBox>("NameLine"), nullptr) << "an edit line, not a text box";
    EXPECT_EQ(dialog.Control<gui::PushButton>("OkButton"), nullptr);
    const std::string log = LogText();
    for (const char* name : {"NameLine", "OkButton"})
        EXPECT_NE(log.find(std::string("Error Reading the resource file '") + GUI_SAMPLE_ARCHIVE +
                           "'. Unable to find '" + name + "'\n"),
                  std::string::npos)
            << name << "\n"
            << log;
}

// A layout that cannot be loaded leaves an empty, hidden dialog and is told on the standard error
// stream, and in the debug log only where the dialog asks for it.
TEST_F(LayoutDialogs, AMissingLayoutIsToldWhereTheDialogAsks) {
    struct Case {
        const char* archive;
        const char* layout;
        Report report;
    };
    const Case cases[] = {
        {GUI_SAMPLE_ARCHIVE, "NoSuchDialog", Report::StandardError},
        {GUI_SAMPLE_ARCHIVE, "NoSuchDialog", Report::StandardErrorAndDebugLog},
        {"no/such/archive.vrf", "SampleDialog", Report::StandardError},
        {"no/such/archive.vrf", "SampleDialog", Report::StandardErrorAndDebugLog},
    };
    for (const Case& c : cases) {
        const bool logged = c.report == Report::StandardErrorAndDebugLog;
        SCOPED_TRACE(std::string(c.archive) + " " + c.layout + (logged ? " logged" : ""));
        // The log keeps growing over the cases, so each one looks only at the text added after
        // this size. Otherwise the message logged by the second case could be found again in a
        // later one.
        const size_t logBefore = LogText().size();
        // The capture has to start before the dialog is made, since the constructor itself reports
        // the missing layout.
        testing::internal::CaptureStderr();
        gui::LayoutDialog dialog(nullptr, c.archive, c.layout, c.report);
        const std::string errors = testing::internal::GetCapturedStderr();
        const std::string message = std::string("Error Reading the resourse file '") + c.archive +
                                    "'. Unable to getObject '" + c.layout + "'\n";
        EXPECT_EQ(dialog.Loaded(), 0);
        EXPECT_EQ(dialog.Form(), nullptr);
        EXPECT_FALSE(dialog.isVisible());
        // Standard error must hold exactly this message and nothing more, while the log is merely
        // searched for it and may hold other text.
        EXPECT_EQ(errors, message);
        const std::string added = LogText().substr(logBefore);
        // Checks both directions: with StandardError the message must be absent from the log, with
        // StandardErrorAndDebugLog it must be there.
        EXPECT_EQ(added.find(message) != std::string::npos, logged) << added;
    }
}

} // namespace
