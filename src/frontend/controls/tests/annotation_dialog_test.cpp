/*
 * Tests the annotation dialog from both sides: server messages go in through AnnotationMsg and
 * must show in the controls, and button presses must come out as the right commands in a
 * CommandLog. Each test starts with annotation 42 already on show, and the log starts after that,
 * so it holds only what the test itself causes. The edited annotation is shared state outside the
 * dialog, so TearDown resets it.
 */
#include "command_log.h"
#include "controls/annotation_dialog.h"
#include "core/front_end_windows.h"
#include "testing/gui_application.h"

#include <gtest/gtest.h>

namespace {

using controls_test::BackMessageFrame;
using controls_test::CommandLog;
using controls_test::PopupLog;
using controls_test::PopupsArchive;

// Sends a report through the same decoding a server message takes. The text goes into the JSON
// unescaped, so it must not contain quotes or backslashes.
void Annotation(int subKind, int id, int x, int y, int size, const std::string& text) {
    const MsgFrame_c frame = BackMessageFrame(
        1, "{\"sub_kind\": " + std::to_string(subKind) + ", \"id\": " + std::to_string(id) +
               ", \"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) +
               ", \"size\": " + std::to_string(size) + ", \"text\": \"" + text + "\"}");
    AnnotationMsg(AnnotationItemMsg::From(frame));
}

class AnnotationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is made.
        testing_support::GuiApplication();
        AnnotationInit(nullptr, PopupsArchive());
        Annotation(1, 42, 120, 80, 3, "Storm front");
        dialog = TheAnnotationDialog();
        // A fatal failure here skips the test body, so the tests can use dialog without checking
        // it.
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->Loaded(), 1);
        log = std::make_unique<CommandLog>();
    }
    void TearDown() override {
        log.reset();
        delete dialog;
        // Without this, the text, place and size of one test would carry over into the next.
        EditedAnnotation() = AnnotationState{};
    }
    gui::EditLine* Line(const char* name) const { return dialog->Find<gui::EditLine>(name); }

    AnnotationDialog* dialog = nullptr;
    std::unique_ptr<CommandLog> log;
};

TEST_F(AnnotationTest, ShowsTheClickedAnnotation) {
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(gui::TextOf(Line("AnnotateEditLine")), "Storm front");
    EXPECT_EQ(gui::TextOf(Line("XLocEditLine")), "120");
    EXPECT_EQ(gui::TextOf(Line("YLocEditLine")), "80");
    EXPECT_EQ(gui::TextOf(dialog->Find<gui::TextBox>("SizeTextBox")), "Scale: 3");
    EXPECT_EQ(dialog->Find<gui::ScrollBar>("SizeScrollBar")->value(), 3);
    EXPECT_TRUE(log->Frames().empty());
}

TEST_F(AnnotationTest, ServerMovesOnlyTheAnnotationBeingEdited) {
    // Id 7 is not the one on show, so its report must leave the lines alone.
    Annotation(2, 7, 1, 2, 9, "Other");
    EXPECT_EQ(gui::TextOf(Line("XLocEditLine")), "120");
    Annotation(2, 42, 130, 90, 5, "Moved front");
    EXPECT_EQ(gui::TextOf(Line("XLocEditLine")), "130");
    EXPECT_EQ(gui::TextOf(Line("AnnotateEditLine")), "Moved front");
    // The size is kept without moving the bar.
    EXPECT_EQ(EditedAnnotation().size, 5);
    EXPECT_EQ(dialog->Find<gui::ScrollBar>("SizeScrollBar")->value(), 3);
}

TEST_F(AnnotationTest, ApplyOkAndDeleteSendTheirSubTypes) {
    Line("AnnotateEditLine")->setText("Cold front");
    Line("XLocEditLine")->setText("200");
    dialog->Find<gui::ScrollBar>("SizeScrollBar")->setValue(6);
    EXPECT_EQ(gui::TextOf(dialog->Find<gui::TextBox>("SizeTextBox")), "Scale: 6");
    EXPECT_EQ(dialog->ApplyPressed(), 1);
    dialog->Find<gui::PushButton>("OkButton")->click();
    EXPECT_FALSE(dialog->isVisible());
    // OK closed the dialog, so it is shown again with the stored place 200, 80 before 999 is typed
    // and left unapplied.
    dialog->Show(42, 200, 80, 6, "Cold front");
    Line("XLocEditLine")->setText("999");
    dialog->Find<gui::PushButton>("DeleteButton")->click();
    EXPECT_FALSE(dialog->isVisible());
    dialog->Find<gui::PushButton>("DeleteAllButton")->click();

    const std::vector<QJsonObject> sent = log->Decoded(AnnotationCmd::kType);
    // Stops the test on a wrong count, since the loop below indexes expected by the size of sent.
    ASSERT_EQ(sent.size(), 4u);
    // The rows follow the order of the clicks: Apply sends 2, OK 1, Delete 0 and Delete All 3.
    // Delete All carries zeros for place and size but still the id and text.
    const struct {
        int sub;
        int x, y, size;
        const char* text;
    } expected[] = {{2, 200, 80, 6, "Cold front"},
                    {1, 200, 80, 6, "Cold front"},
                    {0, 200, 80, 6, "Cold front"}, // the place as stored, not as typed
                    {3, 0, 0, 0, "Cold front"}};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i]["sub_kind"].toInt(), expected[i].sub) << i;
        EXPECT_EQ(sent[i]["id"].toInt(), 42) << i;
        EXPECT_EQ(sent[i]["x"].toInt(), expected[i].x) << i;
        EXPECT_EQ(sent[i]["y"].toInt(), expected[i].y) << i;
        EXPECT_EQ(sent[i]["size"].toInt(), expected[i].size) << i;
        EXPECT_EQ(sent[i]["text"].toString().toStdString(), expected[i].text) << i;
    }
}

TEST_F(AnnotationTest, APlaceThatIsNotANumberSendsNothing) {
    PopupLog popups;
    Line("XLocEditLine")->setText("left");
    EXPECT_EQ(dialog->ApplyPressed(), 0);
    // OK must be refused just as Apply was, leaving the dialog open; the two attempts account for
    // the two popups.
    dialog->OK();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(log->Frames().empty());
    ASSERT_EQ(popups.Flattened().size(), 2u);
    EXPECT_EQ(popups.Flattened()[0], "The X location must be a whole number of pixels");
}

} // namespace
