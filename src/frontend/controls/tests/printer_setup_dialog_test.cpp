#include "command_log.h"
#include "controls/control_panel.h"
#include "controls/printer_setup_dialog.h"
#include "core/front_end_windows.h"
#include "testing/gui_application.h"

#include <gtest/gtest.h>

namespace {

using controls_test::CommandLog;
using controls_test::MainArchive;
using controls_test::PopupLog;
using controls_test::PopupsArchive;

class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApplication();
        dialog = new PrinterSetupDialog(nullptr, PopupsArchive(), "/quor/root");
        ASSERT_EQ(dialog->Loaded(), 1);
        ASSERT_EQ(ThePrinterSetupDialog(), dialog);
        log = std::make_unique<CommandLog>();
        popups = std::make_unique<PopupLog>();
    }
    void TearDown() override {
        popups.reset();
        log.reset();
        PrinterSetupDestroy();
        EXPECT_EQ(ThePrinterSetupDialog(), nullptr);
    }
    gui::RadioButton* Radio(const char* name) const { return dialog->Find<gui::RadioButton>(name); }
    gui::PushButton* Button(const char* name) const { return dialog->Find<gui::PushButton>(name); }

    PrinterSetupDialog* dialog = nullptr;
    std::unique_ptr<CommandLog> log;
    std::unique_ptr<PopupLog> popups;
};

TEST_F(PrinterTest, StartsWritingTheWindowToAGifInTheRootFolder) {
    PrinterSetupRaise(nullptr, "/elsewhere");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(Radio("FileRadioButton")->isChecked());
    EXPECT_TRUE(Radio("WindowRadioButton")->isChecked());
    EXPECT_FALSE(dialog->Find<gui::ComboBox>("PrinterComboBox")->isEnabled());
    EXPECT_EQ(gui::TextOf(dialog->Find<gui::EditLine>("FileNameEditLine")),
              "/quor/root/QuorDump.gif");
    PrinterSetupPrint(nullptr, "/elsewhere");
    const std::vector<QJsonObject> sent = log->Decoded(55);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["kind"].toInt(), 1);
    EXPECT_EQ(sent[0]["file_name"].toString(), "/quor/root/QuorDump.gif");
    EXPECT_EQ(dialog->DumpKind(), 1);
}

TEST_F(PrinterTest, FinishedDumpsAreReportedWithTheFileName) {
    Radio("ScreenRadioButton")->click();
    EXPECT_FALSE(Radio("WindowRadioButton")->isChecked());
    dialog->Print();
    PrinterSetupDone(0);
    EXPECT_EQ(popups->Flattened(),
              std::vector<std::string>{"Screen Dumped to '/quor/root/QuorDump.gif'"});
    EXPECT_EQ(log->Types(), (std::vector<int32_t>{55, 53}));
    EXPECT_EQ(log->Decoded(55)[0]["kind"].toInt(), 2);
}

TEST_F(PrinterTest, TheTypedFileNameIsTheOneWritten) {
    dialog->Find<gui::EditLine>("FileNameEditLine")->setText("/tmp/picture.gif");
    Button("OkButton")->click();
    EXPECT_EQ(dialog->SetupComplete(), 1);
    dialog->Print();
    EXPECT_EQ(log->Decoded(55)[0]["file_name"].toString(), "/tmp/picture.gif");
    // An empty name is refused, and so is printing with it.
    log->Clear();
    dialog->Find<gui::EditLine>("FileNameEditLine")->setText("");
    Button("OkButton")->click();
    EXPECT_EQ(dialog->SetupComplete(), 0);
    dialog->Print();
    EXPECT_TRUE(log->Frames().empty());
    EXPECT_EQ(popups->Flattened(),
              (std::vector<std::string>{"Unable to use filename '' for output gif file",
                                        " Print Setup incomplete or in error"}));
    // A chosen file takes the place of the name.
    popups->AnswerFileSelection("/tmp/chosen.gif");
    Button("SelectButton")->click();
    EXPECT_EQ(gui::TextOf(dialog->Find<gui::EditLine>("FileNameEditLine")), "/tmp/chosen.gif");
    EXPECT_EQ(dialog->Path(), "/tmp/chosen.gif");
}

TEST_F(PrinterTest, PrinterModeWaitsForTheServersPrinter) {
    // A printer name that nobody asked for is ignored.
    PrinterSetupSetPrinter("Stray printer");
    EXPECT_EQ(dialog->Find<gui::ComboBox>("PrinterComboBox")->count(), 0);
    Radio("PrinterRadioButton")->click();
    EXPECT_TRUE(dialog->WaitingForPrinter());
    EXPECT_TRUE(Radio("FileRadioButton")->isChecked()) << "the choice waits for the server";
    // OK before the name arrives refuses the set-up.
    Button("OkButton")->click();
    EXPECT_EQ(dialog->SetupComplete(), 0);
    PrinterSetupSetPrinter("PDF file printer");
    EXPECT_FALSE(dialog->WaitingForPrinter());
    EXPECT_TRUE(Radio("PrinterRadioButton")->isChecked());
    EXPECT_FALSE(Radio("FileRadioButton")->isChecked());
    EXPECT_FALSE(dialog->Find<gui::EditLine>("FileNameEditLine")->isEnabled());
    EXPECT_EQ(dialog->Find<gui::ComboBox>("PrinterComboBox")->currentText(), "PDF file printer");
    Button("OkButton")->click();
    EXPECT_EQ(dialog->SetupComplete(), 1);
    dialog->Print();
    PrinterSetupDone(0);
    EXPECT_EQ(log->Types(), (std::vector<int32_t>{54, 56, 53}));
    const std::vector<QJsonObject> printed = log->Decoded(56);
    EXPECT_EQ(printed[0]["first"].toInt(), 1);
    EXPECT_EQ(printed[0]["second"].toInt(), 0);
    EXPECT_EQ(popups->Flattened(),
              std::vector<std::string>{"Graphics Window sent to printer queue"});
}

TEST_F(PrinterTest, NothingIsPrintedWhileAnimating) {
    ASSERT_EQ(VDialInit(MainArchive()), 1);
    auto* panel = dynamic_cast<ControlsDialog*>(ControlsDialogCreate(nullptr, MainArchive()));
    ASSERT_NE(panel, nullptr);
    panel->AnimateForward();
    log->Clear();
    dialog->Print();
    EXPECT_TRUE(log->Frames().empty());
    EXPECT_EQ(popups->Flattened(),
              std::vector<std::string>{" You cannot print the screen while Animating"});
    panel->StopAnimation();
    delete panel;
}

} // namespace
