// Definition dialogs whose layouts lack controls: each missing control leaves
// one line in the debug log, and the dialogs work on with what they have.
#include "dialog_fixture.h"
#include "scalar_dialog.h"
#include "ssclib/debug_log.h"
#include "vector_dialog.h"

namespace {

// Both tests build their dialog from PARTIAL_ARCHIVE, whose layouts exist but lack some controls,
// so Loaded() is still 1.
class MissingControlsTest : public derived_dialog_test::DialogTest {
protected:
    // Makes the dialog with the debug log written to a scratch file; the log's text.
    template <class Dialog> std::string MakeLogged(std::unique_ptr<Dialog>& dialog) {
        const std::string log = scratch_.file("derived.log");
        // The log must be open before the dialog is made, because the constructor is what looks up
        // the controls, and closed before its text is read.
        ssDebugWriteTo(log.c_str());
        ssDebugAlwaysFlush(1);
        dialog = std::make_unique<Dialog>(nullptr, PARTIAL_ARCHIVE);
        ssDebugClose();
        return FileText(log);
    }

    // The quotes around the name are part of the text searched for, so a control does not match
    // another whose name merely contains its own.
    static std::string Missing(const char* name) {
        return std::string("Error Reading the resource file '") + PARTIAL_ARCHIVE +
               "'. Unable to find '" + name + "'";
    }
};

TEST_F(MissingControlsTest, TheScalarDialogWorksWithoutItsMissingControls) {
    OpenSmallBase();
    std::unique_ptr<DerivedScalarDialog> dialog;
    const std::string log = MakeLogged(dialog);
    ASSERT_EQ(dialog->Loaded(), 1);
    for (const char* name : {"DescriptionEditLine", "FunctionTextEdit", "ScalarList", "Button0",
                             "PlusButton", "KnButton", "CloseParenButton"})
        EXPECT_NE(log.find(Missing(name)), std::string::npos) << name << "\n" << log;
    // Controls that are present must not be reported.
    for (const char* name : {"NameEditLine", "UnitsEditLine", "SinButton", "UseScalarButton"})
        EXPECT_EQ(log.find(Missing(name)), std::string::npos) << name;

    // Showing, the keypad, AddScalarName and OK run without the missing controls.
    ReadScalarRecord(ComposeScalarRecord("Speed", "m", "fast", "U[] + V[]", {"U", "V"}));
    dialog->AddScalarName("U");
    dialog->ShowFor(ScalarDefs.front().get());
    EXPECT_EQ(gui::TextOf(dialog->Find<gui::EditLine>("NameEditLine")), "Speed");
    // SinButton has no editor to write to and UseScalarButton has no list to read, so both clicks
    // must do nothing.
    QTest::mouseClick(dialog->Find<gui::PushButton>("SinButton"), Qt::LeftButton);
    QTest::mouseClick(dialog->Find<gui::PushButton>("UseScalarButton"), Qt::LeftButton);
    // Leaves no edited definition, so the name "Other" below stands for a new scalar.
    dialog->ShowFor(nullptr);
    gui::SetText(dialog->Find<gui::EditLine>("NameEditLine"), "Other");
    gui::SetText(dialog->Find<gui::EditLine>("UnitsEditLine"), "m");
    QTest::keyClick(dialog->Find<gui::EditLine>("UnitsEditLine"), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    // Name and units pass, and the missing editor then reads as an empty formula. Comparing all
    // the boxes shown also proves that the earlier steps raised none.
    EXPECT_EQ(Shown(),
              "Scalar Definition Error: You must provide a function for calculating the new "
              "scalar.\n");
    // Only "Speed", read in above, is there; the refused "Other" was not added.
    EXPECT_EQ(ScalarDefs.size(), 1u);
}

TEST_F(MissingControlsTest, TheVectorDialogWorksWithoutItsMissingControls) {
    OpenSmallBase();
    std::unique_ptr<DerivedVectorDialog> dialog;
    const std::string log = MakeLogged(dialog);
    ASSERT_EQ(dialog->Loaded(), 1);
    for (const char* name : {"XScalarEditLine", "YScalarButton", "ZScalarButton"})
        EXPECT_NE(log.find(Missing(name)), std::string::npos) << name << "\n" << log;
    // This layout does have its list, unlike the scalar dialog's, so a name can be selected below.
    EXPECT_EQ(log.find(Missing("ScalarList")), std::string::npos);

    dialog->AddScalarName("U");
    auto* list = dialog->Find<gui::ListBox>("ScalarList");
    list->setCurrentRow(0);
    // The X button has no line to fill.
    QTest::mouseClick(dialog->Find<gui::PushButton>("XScalarButton"), Qt::LeftButton);
    // Empties the entries; Y and Z are then filled by typing, since their buttons are missing.
    dialog->ShowFor(nullptr);
    gui::SetText(dialog->Find<gui::EditLine>("NameEditLine"), "Wind");
    gui::SetText(dialog->Find<gui::EditLine>("YScalarEditLine"), "V");
    gui::SetText(dialog->Find<gui::EditLine>("ZScalarEditLine"), "W");
    QTest::keyClick(dialog->Find<gui::EditLine>("NameEditLine"), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    // The X line is the one component without a text, so the check stops there, and this is the
    // only box of the whole test.
    EXPECT_EQ(Shown(), "Vector Definition Error: You must provide an scalar for the X component "
                       "of the new Vector.\n");
    // "U" was the only name added, so removing it must leave the list empty.
    dialog->RemoveScalarName("U");
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(VectorDefs.empty());
}

} // namespace
