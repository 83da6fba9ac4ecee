/*
 * Checks the tool palette by calling its entry points directly and reading back what it sends. A
 * command log collects the outgoing commands, while the tests play the server's part by passing
 * tool ids to ToolCreated and results to ToolExecuted. The tests build the palette anew through
 * ToolPaletteCreate, then look at the decoded commands, the button pictures and the location
 * read-out. Palette, read-out and product variant are global, so the fixture has to remove them
 * between tests.
 */
#include "command_log.h"
#include "controls/button_pictures.h"
#include "controls/tool_palette.h"
#include "core/front_end_windows.h"
#include "core/program_globals.h"
#include "testing/gui_application.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using controls_test::BackMessageFrame;
using controls_test::CommandLog;
using controls_test::MainArchive;

class ToolPaletteTest : public ::testing::Test {
protected:
    // The log has to exist before the palette is made, because building the toggles already sends
    // one create command per tool.
    void SetUp() override {
        testing_support::GuiApplication();
        log = std::make_unique<CommandLog>();
    }
    void TearDown() override {
        // Deleting the palette sends delete commands and drops a waiting selection, so it goes
        // while the log is still there. Once both dialogs are gone their global pointers read
        // null, and the next ToolPaletteCreate builds new ones.
        delete ThePalette();
        delete TheLocationDialog();
        log.reset();
        // The variant is read while the palette is being built, so a value of 2 left behind would
        // take the skew tool from the next test.
        ProductVariant = 0;
    }
    std::unique_ptr<CommandLog> log;
};

TEST_F(ToolPaletteTest, MakesOneToolPerTableEntryInOrder) {
    ToolPaletteCreate(nullptr, MainArchive());
    ASSERT_NE(ThePalette(), nullptr);
    EXPECT_TRUE(ThePalette()->isVisible());
    ASSERT_NE(TheLocationDialog(), nullptr);
    EXPECT_FALSE(TheLocationDialog()->isVisible());
    const std::vector<QJsonObject> made = log->Decoded(CreateToolCmd::kType);
    // The order matters: the commands are compared by index, and the same index picks the toggle
    // in the palette.
    const struct {
        const char* name;
        int kind;
        const char* cursor;
    } expected[] = {{"Center Tool", 1, "P1000"},   {"Annotate Tool", 0, "P1010"},
                    {"ColorBar Tool", 2, "P1020"}, {"Location Tool", 4, "P1030"},
                    {"Skew Tool", 5, "P1040"},     {"Inspect Tool", 8, "P1050"}};
    ASSERT_EQ(made.size(), std::size(expected));
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i]["name"].toString().toStdString(), expected[i].name);
        EXPECT_EQ(made[i]["kind"].toInt(), expected[i].kind);
        EXPECT_EQ(made[i]["cursor_name"].toString().toStdString(), expected[i].cursor);
        ToolPaletteToggle_c* toggle = ThePalette()->Toggles()[i].get();
        ASSERT_NE(toggle->Button(), nullptr) << expected[i].name;
        // No ToolCreated has been delivered, so the ids are still at -1, the mark for a tool the
        // server has not named.
        EXPECT_EQ(toggle->ServerId(), -1);
    }
}

TEST_F(ToolPaletteTest, VariantWithoutSoundingsHasNoSkewTool) {
    // Must be set before the palette is created: variant 2 picks both the other layout and the
    // shorter tool list.
    ProductVariant = 2;
    ToolPaletteCreate(nullptr, MainArchive());
    ASSERT_NE(ThePalette(), nullptr);
    EXPECT_EQ(ThePalette()->LayoutName(), "ToolkitKsrDialog");
    ASSERT_EQ(ThePalette()->Toggles().size(), 5u);
    EXPECT_EQ(ThePalette()->FindToggleByName("Skew Tool"), nullptr);
    // Five create commands (type 69) and nothing else, so the skipped tool is not announced to the
    // server either.
    EXPECT_EQ(log->Types(), std::vector<int32_t>(5, 69));
}

TEST_F(ToolPaletteTest, SelectionWaitsForTheServersToolId) {
    ToolPaletteCreate(nullptr, MainArchive());
    // Drops the create commands, so that an empty log below means that no selection was sent.
    log->Clear();
    SelectToolByName("Center Tool");
    EXPECT_TRUE(ToolSelectionPending());
    // Time passing is what is tested: nothing is sent while the id is unknown.
    QTest::qWait(250);
    EXPECT_TRUE(log->Frames().empty()) << "no command 71 before the id is known";
    // A name that matches no tool changes nothing.
    ToolCreated(ToolCreatedMsg{"Mystery Tool", 99});
    // Only stores the id. The command goes out on the next tick of the retry timer, which is why
    // the test then waits instead of checking at once.
    ToolCreated(ToolCreatedMsg{"Center Tool", 17});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !log->Frames().empty(); }, 20000));
    const std::vector<QJsonObject> selected = log->Decoded(SelectToolCmd::kType);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]["tool_id"].toInt(), 17);
    EXPECT_EQ(CurrentToolId(), 17);
    EXPECT_FALSE(ToolSelectionPending());
    ToolPaletteToggle_c* center = ThePalette()->FindToggleByName("Center Tool");
    EXPECT_EQ(ShownButtonPicture(center->Button()), 1);
    // A selection made by name lights its own button and leaves the others at picture 0.
    EXPECT_EQ(ShownButtonPicture(ThePalette()->FindToggleByName("Annotate Tool")->Button()), 0);
}

// A click does not wait as a selection by name does: the command leaves at once, even with the id
// still at -1.
TEST_F(ToolPaletteTest, ClickingAToolSelectsItAtOnceWithWhateverIdItHas) {
    ToolPaletteCreate(nullptr, MainArchive());
    ToolCreated(ToolCreatedMsg{"Annotate Tool", 4});
    log->Clear();
    ThePalette()->FindToggleByName("Location Tool")->Button()->click();
    ThePalette()->FindToggleByName("Annotate Tool")->Button()->click();
    const std::vector<QJsonObject> selected = log->Decoded(SelectToolCmd::kType);
    ASSERT_EQ(selected.size(), 2u);
    // The location tool was never named, so its click carries -1; the annotate tool carries the 4
    // it was given above.
    EXPECT_EQ(selected[0]["tool_id"].toInt(), -1);
    EXPECT_EQ(selected[1]["tool_id"].toInt(), 4);
    EXPECT_EQ(ShownButtonPicture(ThePalette()->FindToggleByName("Location Tool")->Button()), 0);
    EXPECT_EQ(ShownButtonPicture(ThePalette()->FindToggleByName("Annotate Tool")->Button()), 1);
}

TEST_F(ToolPaletteTest, UserChoiceReplacesASelectionStillWaiting) {
    ToolPaletteCreate(nullptr, MainArchive());
    // Center has no id yet, so this leaves a retry timer running for the click to cancel.
    SelectToolByName("Center Tool");
    ToolCreated(ToolCreatedMsg{"Inspect Tool", 8});
    ThePalette()->FindToggleByName("Inspect Tool")->Button()->click();
    EXPECT_FALSE(ToolSelectionPending());
    // Had the retry survived the click, this id would let its next tick select tool 1 in place of
    // 8.
    ToolCreated(ToolCreatedMsg{"Center Tool", 1});
    // Time passing is what is tested: the late id selects nothing.
    QTest::qWait(300);
    EXPECT_EQ(CurrentToolId(), 8);
}

TEST_F(ToolPaletteTest, LocationResultsFillTheReadOut) {
    ToolPaletteCreate(nullptr, MainArchive());
    // Results are matched by id alone, so the toggle must have its id before the result arrives.
    ToolCreated(ToolCreatedMsg{"Location Tool", 23});
    const MsgFrame_c frame =
        BackMessageFrame(42, R"({"tool_id": 23, "location": {"x": 12.5, "y": -3.25, "x_units": "km",
                "y_units": "degrees north"}})");
    ToolExecuted(ToolExecutedMsg::From(frame));
    LocationDialog* location = TheLocationDialog();
    EXPECT_TRUE(location->isVisible());
    EXPECT_EQ(gui::TextOf(location->Find<gui::TextBox>("XUnitsTextBox")), "X: km");
    // Coordinates are printed with %f, hence six decimals: 12.5 reads 12.500000.
    EXPECT_EQ(gui::TextOf(location->Find<gui::TextBox>("XLocTextBox")), "12.500000");
    EXPECT_EQ(gui::TextOf(location->Find<gui::TextBox>("YUnitsTextBox")), "Y: degrees north");
    EXPECT_EQ(gui::TextOf(location->Find<gui::TextBox>("YLocTextBox")), "-3.250000");
    location->Find<gui::PushButton>("CloseButton")->click();
    EXPECT_FALSE(location->isVisible());

    // A result for a tool no toggle has is dropped.
    const MsgFrame_c stray = BackMessageFrame(42, R"({"tool_id": 555})");
    // The read-out was closed just above, so it would become visible again if id 555 reached the
    // location callback.
    ToolExecuted(ToolExecutedMsg::From(stray));
    EXPECT_FALSE(location->isVisible());
}

TEST_F(ToolPaletteTest, AResultForIdMinusOneFindsNoUnnamedTool) {
    ToolPaletteCreate(nullptr, MainArchive());
    // The location tool is the first the server has not named yet; its result must not run for
    // a result with id -1.
    ToolCreated(ToolCreatedMsg{"Center Tool", 3});
    ToolCreated(ToolCreatedMsg{"Annotate Tool", 4});
    ToolCreated(ToolCreatedMsg{"ColorBar Tool", 5});
    // Three toggles still hold -1 here (location, skew and inspect), and a plain comparison of ids
    // would return the first of them.
    EXPECT_EQ(ThePalette()->FindToggleById(-1), nullptr);
    const MsgFrame_c frame =
        BackMessageFrame(42, R"({"tool_id": -1, "location": {"x": 1.0, "y": 2.0, "x_units": "m",
                "y_units": "m"}})");
    ToolExecuted(ToolExecutedMsg::From(frame));
    EXPECT_FALSE(TheLocationDialog()->isVisible());
    EXPECT_EQ(ThePalette()->FindToggleById(3), ThePalette()->FindToggleByName("Center Tool"));
}

TEST_F(ToolPaletteTest, DestroyingThePaletteDeletesItsTools) {
    ToolPaletteCreate(nullptr, MainArchive());
    ToolCreated(ToolCreatedMsg{"Center Tool", 31});
    log->Clear();
    delete ThePalette();
    const std::vector<QJsonObject> deleted = log->Decoded(DeleteToolCmd::kType);
    // Tools are deleted whether or not the server has named them: the first carries its id 31, the
    // second still -1.
    ASSERT_EQ(deleted.size(), 6u);
    EXPECT_EQ(deleted[0]["tool_id"].toInt(), 31);
    EXPECT_EQ(deleted[1]["tool_id"].toInt(), -1);
}

TEST_F(ToolPaletteTest, RaiseAndCloseShowAndHideThePalette) {
    ToolPaletteCreate(nullptr, MainArchive());
    // Closing only hides the palette; the same object is there to be raised again.
    ToolPaletteClose();
    EXPECT_FALSE(ThePalette()->isVisible());
    ToolPaletteRaise();
    EXPECT_TRUE(ThePalette()->isVisible());
    EXPECT_EQ(ThePalette()->Up(), 1);
}

} // namespace
