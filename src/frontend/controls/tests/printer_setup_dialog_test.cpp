#include "command_log.h"
#include "controls/control_panel.h"
#include "controls/printer_setup_dialog.h"
#include "core/front_end_windows.h"
#include "core/server_link.h"
#include "testing/gui_application.h"

#include <gtest/gtest.h>

namespace {

using controls_test::BackMessageFrame;
using controls_test::CommandLog;
using controls_test::MainArchive;
using controls_test::PopupLog;
using controls_test::PopupsArchive;

class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApplication();
        dialog = new PrinterSetupDialog(nullptr, PopupsArchive(), "/quor/output");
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

TEST_F(PrinterTest, StartsWritingTheWindowToAGifInTheOutputFolder) {
    PrinterSetupRaise(nullptr, "/elsewhere");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(Radio("FileRadioButton")->isChecked());
    EXPECT_TRUE(Radio("WindowRadioButton")->isChecked());
    EXPECT_FALSE(dialog->Find<gui::ComboBox>("PrinterComboBox")->isEnabled());
    EXPECT_EQ(gui::TextOf(dialog->Find<gui::EditLine>("FileNameEditLine")),
              "/quor/output/QuorDump.gif");
    PrinterSetupPrint(nullptr, "/elsewhere");
    const std::vector<QJsonObject> sent = log->Decoded(DumpImageCmd::kType);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["kind"].toInt(), kDumpWindow);
    EXPECT_EQ(sent[0]["file_name"].toString(), "/quor/output/QuorDump.gif");
    EXPECT_EQ(dialog->DumpKind(), kDumpWindow);
}

TEST_F(PrinterTest, FinishedDumpsAreReportedWithTheFileName) {
    Radio("ScreenRadioButton")->click();
    EXPECT_FALSE(Radio("WindowRadioButton")->isChecked());
    dialog->Print();
    PrinterSetupDone(0);
    EXPECT_EQ(popups->Flattened(),
              std::vector<std::string>{"Screen Dumped to '/quor/output/QuorDump.gif'"});
    EXPECT_EQ(log->Types(), (KindsOf<DumpImageCmd, PrintDoneCmd>()));
    EXPECT_EQ(log->Decoded(DumpImageCmd::kType)[0]["kind"].toInt(), kDumpScreen);
}

TEST_F(PrinterTest, TheTypedFileNameIsTheOneWritten) {
    dialog->Find<gui::EditLine>("FileNameEditLine")->setText("/tmp/picture.gif");
    Button("OkButton")->click();
    EXPECT_EQ(dialog->SetupComplete(), 1);
    dialog->Print();
    EXPECT_EQ(log->Decoded(DumpImageCmd::kType)[0]["file_name"].toString(), "/tmp/picture.gif");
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
    EXPECT_EQ(log->Types(), (KindsOf<SelectPrinterCmd, PrintCmd, PrintDoneCmd>()));
    const std::vector<QJsonObject> printed = log->Decoded(PrintCmd::kType);
    EXPECT_EQ(printed[0]["first"].toInt(), 1);
    EXPECT_EQ(printed[0]["second"].toInt(), 0);
    EXPECT_EQ(popups->Flattened(),
              std::vector<std::string>{"Graphics Window sent to printer queue"});
}

// The end of a job (back-message 29) carries no result: a failure reaches the front end first as a
// pop-up, and the job is then not reported done. The next job starts with a clean slate.
TEST_F(PrinterTest, ADumpThatFailedIsNotReportedDone) {
    const std::string failure =
        "Unable to write GIF file /quor/output/QuorDump.gif: No space left on device";
    dialog->Print();
    DispatchBackMsg(BackMessageFrame(17, R"({"text": ")" + failure + R"(\n"})"));
    DispatchBackMsg(BackMessageFrame(30, R"({"kind": 0, "text": ")" + failure + R"("})"));
    DispatchBackMsg(BackMessageFrame(29, R"({"window_handle": 7})"));
    EXPECT_EQ(popups->Flattened(), std::vector<std::string>{failure});
    // The failure carries the error icon.
    EXPECT_EQ(popups->Kinds(), std::vector<gui::BoxKind>{gui::BoxKind::Error});
    EXPECT_EQ(log->Types(), (KindsOf<DumpImageCmd, PrintDoneCmd>()));

    popups->Clear();
    dialog->Print();
    DispatchBackMsg(BackMessageFrame(29, R"({"window_handle": 7})"));
    EXPECT_EQ(popups->Flattened(),
              std::vector<std::string>{"Graphics Window Dumped to `/quor/output/QuorDump.gif`"});
    // The report of a job done is a notice, with the information icon.
    EXPECT_EQ(popups->Kinds(), std::vector<gui::BoxKind>{gui::BoxKind::Plain});

    // A pop-up while no job runs is no failure of the next one.
    popups->Clear();
    DispatchBackMsg(BackMessageFrame(30, R"({"kind": 0, "text": "Unrelated"})"));
    dialog->Print();
    DispatchBackMsg(BackMessageFrame(29, R"({"window_handle": 7})"));
    EXPECT_EQ(popups->Flattened(),
              (std::vector<std::string>{"Unrelated",
                                        "Graphics Window Dumped to `/quor/output/QuorDump.gif`"}));
}

// The printer writes each page to a file of its own, which the server names in a message line
// before the job's end: the report names that file.
TEST_F(PrinterTest, APrintedPageIsReportedWithItsFile) {
    Radio("PrinterRadioButton")->click();
    PrinterSetupSetPrinter("PDF file printer");
    Button("OkButton")->click();
    ASSERT_EQ(dialog->SetupComplete(), 1);
    struct Case {
        const char* name;
        const char* take;     // the radio button of what is taken
        const char* line;     // the message line that came, as JSON text
        const char* failure;  // a pop-up that came, or null
        const char* reported; // the report, or null
    };
    const Case cases[] = {
        {"window", "WindowRadioButton", R"(Printed page written to /out/print-001.pdf\n)", nullptr,
         "Graphics Window printed to `/out/print-001.pdf`"},
        {"screen", "ScreenRadioButton", R"(Printed page written to /out/print-002.pdf\n)", nullptr,
         "Screen printed to '/out/print-002.pdf'"},
        {"failed", "WindowRadioButton", R"(Unable to write print file /out/print-003.pdf\n)",
         "Unable to write print file /out/print-003.pdf: No space left on device", nullptr},
        // A line cut by its field has lost part of the name: no name is given.
        {"cut", "WindowRadioButton", R"(Printed page written to /out/prin)", nullptr,
         "Graphics Window sent to printer queue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        popups->Clear();
        Radio(c.take)->click();
        dialog->Print();
        DispatchBackMsg(BackMessageFrame(17, std::string(R"({"text": ")") + c.line + R"("})"));
        if (c.failure)
            DispatchBackMsg(
                BackMessageFrame(30, std::string(R"({"kind": 0, "text": ")") + c.failure + "\"}"));
        DispatchBackMsg(BackMessageFrame(29, R"({"window_handle": 7})"));
        std::vector<std::string> expected;
        std::vector<gui::BoxKind> kinds;
        if (c.failure) {
            expected.push_back(c.failure);
            kinds.push_back(gui::BoxKind::Error);
        }
        if (c.reported) {
            expected.push_back(c.reported);
            kinds.push_back(gui::BoxKind::Plain);
        }
        EXPECT_EQ(popups->Flattened(), expected);
        EXPECT_EQ(popups->Kinds(), kinds);
    }
}

TEST_F(PrinterTest, NothingIsPrintedWhileAnimating) {
    ASSERT_EQ(LoadDialPictures(MainArchive()), 1);
    auto* panel = dynamic_cast<ControlPanelDialog*>(ControlPanelCreate(nullptr, MainArchive()));
    ASSERT_NE(panel, nullptr);
    panel->AnimateForward();
    log->Clear();
    dialog->Print();
    EXPECT_TRUE(log->Frames().empty());
    EXPECT_EQ(popups->Flattened(),
              std::vector<std::string>{" You cannot print the screen while Animating"});
    EXPECT_EQ(popups->Kinds(), std::vector<gui::BoxKind>{gui::BoxKind::Error});
    panel->StopAnimation();
    delete panel;
}

} // namespace
