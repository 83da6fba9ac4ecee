// The inspection dialog: rows from back-message 8 shown in lines cloned from the template row,
// as many as fit above the bottom shade, the rest reached with the scroll bar.

#include "core/layout_archives.h"
#include "core/server_link.h"
#include "data/inspect_dialog.h"
#include "layout_archives.h"
#include "link/back_messages.h"
#include "testing/gui_application.h"

#include <gtest/gtest.h>

namespace {

using data_test::kMainArchive;

void SendRow(int32_t kind, const std::string& name = "", const std::string& value = "") {
    InspectionMsg message;
    message.subKind = kind;
    message.name = name;
    message.description = name.empty() ? "" : "about " + name;
    message.value = value;
    message.units = name.empty() ? "" : "m/s";
    DispatchBackMsg(message.ToFrame());
}

// Moves the bottom shade so that exactly `lines` lines fit below the template row.
void RoomFor(InspectDialog& dialog, int lines) {
    QWidget* shade = dialog.Find<QWidget>("BottomShade");
    const gui::TextBox* name = dialog.Line(0)[0];
    ASSERT_TRUE(shade && name);
    shade->move(shade->x(), name->y() + lines * name->height() + name->height() / 2);
}

TEST(Inspection, ShowBeforeAnyRowMakesNoDialog) {
    testing_support::GuiApplication();
    if (InspectWindow())
        GTEST_SKIP() << "another test in this process made the dialog";
    SendRow(2);
    EXPECT_EQ(InspectWindow(), nullptr);
}

TEST(Inspection, BackMessagesFillTheRows) {
    testing_support::GuiApplication();
    SetResourceFiles(kMainArchive, kMainArchive);
    SendRow(0);
    ASSERT_NE(InspectWindow(), nullptr);
    InspectDialog& dialog = *InspectWindow();
    ASSERT_EQ(dialog.Loaded(), 1);
    SendRow(1, "U", "3.5");
    SendRow(1, "V", "-1.25");
    SendRow(7, "ignored", "0");
    SendRow(2);
    ASSERT_EQ(dialog.Rows().size(), 2u);
    const std::array<std::string, 4> first = {" U", " about U", " 3.5", " m/s"};
    EXPECT_EQ(dialog.Rows()[0].texts, first);
    EXPECT_TRUE(dialog.isVisible());
    // Fewer rows than lines: the others are hidden and nothing scrolls.
    for (int column = 0; column < 4; ++column) {
        EXPECT_FALSE(dialog.Line(0)[column]->isHidden());
        EXPECT_EQ(gui::TextOf(dialog.Line(1)[column]), dialog.Rows()[1].texts[column]);
        EXPECT_TRUE(dialog.Line(2)[column]->isHidden());
    }
    EXPECT_EQ(dialog.Scroll()->maximum(), 0);
    EXPECT_FALSE(dialog.Scroll()->isEnabled());
    // A clear forgets the rows.
    SendRow(0);
    SendRow(2);
    EXPECT_TRUE(dialog.Rows().empty());
    EXPECT_TRUE(dialog.Line(0)[0]->isHidden());
}

TEST(Inspection, ScrollingReachesRowsBelowTheShade) {
    testing_support::GuiApplication();
    InspectDialog dialog(nullptr, kMainArchive);
    ASSERT_EQ(dialog.Loaded(), 1);
    // Every line lies directly below the one above, in the template's columns.
    for (int column = 0; column < 4; ++column) {
        const gui::TextBox* top = dialog.Line(0)[column];
        const gui::TextBox* below = dialog.Line(1)[column];
        ASSERT_TRUE(top && below);
        EXPECT_EQ(below->x(), top->x());
        EXPECT_EQ(below->y(), top->y() + top->height());
        EXPECT_EQ(below->size(), top->size());
    }
    RoomFor(dialog, 12);
    EXPECT_EQ(dialog.GetNumDisplayable(), 12);
    for (int i = 0; i < 25; ++i)
        dialog.AddRow("row" + std::to_string(i), "", std::to_string(i), "");
    dialog.LayoutLines();
    EXPECT_EQ(dialog.Scroll()->maximum(), 13);
    EXPECT_TRUE(dialog.Scroll()->isEnabled());
    EXPECT_EQ(dialog.Scroll()->pageStep(), 12);
    dialog.Scroll()->setValue(13);
    EXPECT_EQ(gui::TextOf(dialog.Line(0)[0]), " row13");
    EXPECT_EQ(gui::TextOf(dialog.Line(11)[2]), " 24");
    EXPECT_TRUE(dialog.Line(12)[0]->isHidden());

    // Room for more lines than were made: twenty at most, the scroll bar reaches the rest.
    RoomFor(dialog, 30);
    dialog.Scroll()->setValue(0);
    dialog.LayoutLines();
    EXPECT_EQ(dialog.Scroll()->maximum(), 5);
    EXPECT_FALSE(dialog.Line(InspectDialog::kLines - 1)[0]->isHidden());
    // A shade above the rows leaves no room at all.
    RoomFor(dialog, -2);
    EXPECT_EQ(dialog.GetNumDisplayable(), 0);
    dialog.LayoutLines();
    EXPECT_TRUE(dialog.Line(0)[0]->isHidden());
}

} // namespace
