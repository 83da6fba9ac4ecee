// The calculator's dialog bases: layouts by name from the archive, OK and
// Cancel, Enter pressing OK, and the messages of a missing layout (on the error
// stream and in the debug log) or button (on the error stream).
#include <gtest/gtest.h>

#include <QTest>

#include "dialog_bases.h"
#include "ssclib/debug_log.h"
#include "testing/gui_application.h"
#include "testing/test_support.h"

#include <fstream>
#include <iterator>

namespace {

std::string Archive(const char* name) {
    return std::string(QUOR_LIB_DIR) + "/" + name;
}

// A dialog whose check answers as the test says and counts its calls.
class CheckedDialog : public DOkDialog_c {
public:
    CheckedDialog(const std::string& archive, const std::string& layout)
        : DOkDialog_c(nullptr, archive, layout) {}
    bool Accept() override {
        ++checks;
        return answer;
    }
    bool answer = false;
    int checks = 0;
};

TEST(CalculatorDialogBases, OkClosesOnlyWhenTheCheckSucceedsAndEnterPressesOk) {
    testing_support::GuiApplication();
    CheckedDialog dialog(Archive("popups1280.vrf"), "DerivedVectorDialog");
    ASSERT_EQ(dialog.Loaded(), 1);
    ASSERT_NE(dialog.OkButton(), nullptr);
    ASSERT_NE(dialog.CancelButton(), nullptr);
    auto* line = dialog.Find<gui::EditLine>("NameEditLine");
    ASSERT_NE(line, nullptr);

    struct Case {
        const char* how;
        bool answer;
        bool stays;
    };
    const Case cases[] = {
        {"ok", false, true}, {"enter", false, true}, {"ok", true, false}, {"enter", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.answer ? " accepted" : " refused"));
        dialog.ShowAndRaise();
        dialog.answer = c.answer;
        const int before = dialog.checks;
        if (std::string(c.how) == "ok")
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        else
            QTest::keyClick(line, Qt::Key_Return);
        EXPECT_EQ(dialog.checks, before + 1);
        EXPECT_EQ(dialog.isVisible(), c.stays);
    }

    // Cancel, Escape and the close box hide the dialog without a check.
    const int before = dialog.checks;
    dialog.ShowAndRaise();
    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    dialog.ShowAndRaise();
    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    dialog.ShowAndRaise();
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.checks, before);
}

TEST(CalculatorDialogBases, AMissingLayoutOrButtonIsReportedAndTheDialogGoesOn) {
    testing_support::GuiApplication();
    struct Case {
        std::string archive;
        const char* layout;
        int loaded;
        std::string message;
    };
    const Case cases[] = {
        // The main archive holds no calculator dialog.
        {Archive("NT1280.vrf"), "DerivedVarSelectDialog", 0,
         "Error Reading the resourse file '" + Archive("NT1280.vrf") +
             "'. Unable to getObject 'DerivedVarSelectDialog'\n"},
        {"no-such-archive.vrf", "DerivedScalarDialog", 0,
         "Error Reading the resourse file 'no-such-archive.vrf'. Unable to getObject "
         "'DerivedScalarDialog'\n"},
        // A layout with OK and Close but no Cancel button.
        {Archive("popups1280.vrf"), "DerivedDialog", 1,
         "Error Reading the resource file '" + Archive("popups1280.vrf") +
             "'. Unable to find 'CancelButton' for 'DerivedDialog'\n"},
    };
    quor_test::ScratchDir scratch;
    const std::string logPath = scratch.file("derived.log");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        ssDebugWriteTo(logPath.c_str());
        testing::internal::CaptureStderr();
        CheckedDialog dialog(c.archive, c.layout);
        const std::string errors = testing::internal::GetCapturedStderr();
        ssDebugClose();
        EXPECT_EQ(dialog.Loaded(), c.loaded);
        EXPECT_EQ(errors, c.message);
        // A missing layout is in the debug log too; a missing button only on the error stream.
        std::ifstream in(logPath);
        const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(log.find(c.message) != std::string::npos, c.loaded == 0) << log;
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.CancelButton(), nullptr);
        // Enter with whatever is there never fails.
        dialog.ShowAndRaise();
        QTest::keyClick(&dialog, Qt::Key_Return);
        EXPECT_EQ(dialog.checks, c.loaded);
        dialog.hide();
    }
}

} // namespace
