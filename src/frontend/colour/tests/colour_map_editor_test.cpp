// The colour-map editor: picking cells, the sliders, holds, smoothing, swapping, files, and
// sending the edited colours.
#include "colour_test_messages.h"

#include <QTest>

namespace {

using namespace colour_test;

// Gives each test a loaded editor and puts the shared colour table back afterwards. Tests first
// make a control for a block with Show, then work the editor by control name or by cell. Two
// numberings are in play: cells and Entries() count from 0 within the block, while SelectedIndex()
// and the records of a sent table use the table's own index.
class ColourMapEditor : public front_end_test::FrontEndTest {
protected:
    // The base set-up runs first because the editor is made on its main window. The table is
    // copied before the first assertion: TearDown also runs after a failed set-up and would
    // otherwise write the empty initial copy over the shared table.
    void SetUp() override {
        FrontEndTest::SetUp();
        savedTable = GetColorTable();
        ASSERT_EQ(ColorEditorInit(mainWindow.get(), front_end_test::PopupsArchive()), 1);
        editor = ColorEditor();
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(editor->Loaded(), 1);
    }
    void TearDown() override {
        GetColorTable() = savedTable;
        FrontEndTest::TearDown();
    }
    // Makes the block's control through the server's messages before showing it. The other helpers
    // need this call first, since they act on the control the editor currently shows.
    ColorControl_c* Show(int32_t block, int32_t first, int32_t last) {
        ColorControl_c* control = MakeControl(block, first, last);
        editor->Show(control);
        return control;
    }
    // Clicks the middle of a cell, counted from 0 within the block. A failed bounds check leaves
    // only this helper, so the calling test goes on without the click.
    void Pick(int entry) {
        ASSERT_LT(entry, static_cast<int>(editor->CellRects().size()));
        const QPoint centre = editor->CellRects()[static_cast<size_t>(entry)].center();
        QTest::mouseClick(editor->CellView(), Qt::LeftButton, Qt::NoModifier, centre);
    }
    gui::ScrollBar* Bar(const char* name) const { return editor->Find<gui::ScrollBar>(name); }
    void Press(const char* name) { editor->Find<gui::PushButton>(name)->click(); }
    // Writes straight into the shown control's entries, past the sliders, and leaves the edited
    // flag alone. A test can so prepare colours without a picked cell.
    void SetColour(int entry, int r, int g, int b) {
        ColorEntry& e = editor->CurrentControl()->Entries()[static_cast<size_t>(entry)];
        e.red = r;
        e.green = g;
        e.blue = b;
    }
    MultiColorEditor_c* editor = nullptr;
    ColorTable savedTable{};
};

TEST_F(ColourMapEditor, PickingACellAndMovingTheSlidersEditsItsColour) {
    // Red equals the table index, so a wrong offset between cell and table shows up as a wrong
    // red. The table is filled before the control is made, and the control starts with these
    // colours.
    NewColours(1, 40, 59, -1, [](int i) { return Rgb{i, 100, 200}; });
    ColorControl_c* control = Show(30, 40, 59);
    EXPECT_TRUE(editor->isVisible());
    ASSERT_EQ(editor->CellRects().size(), 20u);
    EXPECT_EQ(DebugLog().find("Unable to"), std::string::npos) << DebugLog();

    // Before a cell is picked the sliders warn once, then only go back to 0.
    Bar("RedScrollBar")->setValue(30);
    Bar("GreenScrollBar")->setValue(30);
    EXPECT_EQ(popups, std::vector<std::string>{
                          "Select a Color from the Pallete to edit by clicking on it"});
    EXPECT_EQ(Bar("RedScrollBar")->value(), 0);

    // Cell 13 of a block that starts at 40 is table entry 40 + 13 = 53, which is also its red.
    // Picking moves the sliders to the cell's colour, but that must not count as an edit.
    Pick(13);
    EXPECT_EQ(editor->SelectedIndex(), 53);
    EXPECT_EQ(Bar("RedScrollBar")->value(), 53);
    EXPECT_EQ(gui::TextOf(editor->Find<gui::TextBox>("BlueTextBox")), "Blue   = 200");
    EXPECT_EQ(control->Edited(), 0);
    Bar("RedScrollBar")->setValue(250);
    EXPECT_EQ(gui::TextOf(editor->Find<gui::TextBox>("RedTextBox")), "Red    = 250");
    EXPECT_EQ(control->Entries()[13].red, 250);
    EXPECT_EQ(control->Edited(), 1);
    EXPECT_EQ(editor->CellColor(13), QColor(250, 100, 200));

    // The editor draws its cells: the picture shows the edited colour in its cell.
    const QImage picture = editor->CellView()->grab().toImage();
    // The sample lies 3 pixels inside the corner because the outermost pixels belong to the cell's
    // frame.
    const QRect cell = editor->CellRects()[13];
    EXPECT_EQ(picture.pixelColor(cell.left() + 3, cell.top() + 3), QColor(250, 100, 200));
    Picture(editor, "ColorEditDialog");

    // Apply sends the table with the block's range, once; OK after an edit applies and closes.
    commands.clear();
    Press("ApplyButton");
    ASSERT_EQ(Sent<ColorTableCmd>().size(), 1u);
    const ColorTableCmd table = Sent<ColorTableCmd>()[0];
    EXPECT_EQ(table.present, 1);
    EXPECT_EQ(table.first, 40);
    EXPECT_EQ(table.last, 59);
    EXPECT_EQ(table.blockId, 30);
    // The records cover the table by its own index, so the edit to cell 13 is found at 53, and its
    // neighbour 52 keeps its red of 52.
    EXPECT_EQ(table.records[53].red, 250);
    EXPECT_EQ(table.records[52].red, 52);
    EXPECT_EQ(control->Edited(), 0);
    // The first Apply has reset the edited flag, so a second one has nothing to send.
    commands.clear();
    Press("ApplyButton");
    EXPECT_TRUE(Sent<ColorTableCmd>().empty());

    editor->Show(control);
    Pick(2);
    Bar("GreenScrollBar")->setValue(7);
    commands.clear();
    Press("OkButton");
    EXPECT_EQ(Types(), (KindsOf<ColorTableCmd, DialogClosedCmd>()));
    EXPECT_TRUE(editor->isHidden());
}

TEST_F(ColourMapEditor, ClosingWithoutApplyLetsTheServersColoursBack) {
    NewColours(1, 40, 44, -1, [](int) { return Rgb{10, 10, 10}; });
    ColorControl_c* control = Show(31, 40, 44);
    Pick(1);
    Bar("RedScrollBar")->setValue(200);
    Press("CloseButton");
    // Close drops the edited flag but does not undo the colour: red stays 200 until the next table
    // message for block 31 brings 20.
    EXPECT_EQ(control->Edited(), 0);
    EXPECT_EQ(control->Entries()[1].red, 200);
    NewColours(1, 40, 44, 31, [](int) { return Rgb{20, 20, 20}; });
    EXPECT_EQ(control->Entries()[1].red, 20);
}

TEST_F(ColourMapEditor, HoldsAndSmoothingFillBetweenHeldColours) {
    Show(32, 40, 44);
    Press("HoldButton");
    EXPECT_EQ(popups.back(), "No Current Color Selected to Hold");
    Press("SmoothButton");
    EXPECT_EQ(popups.back(), "Unable to Smooth Colors, No Colors Held");

    // Only the two ends need known colours, as smoothing overwrites the three cells between them.
    // It goes in equal steps over four intervals: red rises by 200 / 4 = 50 and green by 100 / 4 =
    // 25 a cell.
    SetColour(0, 0, 0, 0);
    SetColour(4, 200, 100, 0);
    Pick(0);
    Press("HoldButton");
    Pick(4);
    Press("HoldButton");
    EXPECT_EQ(editor->CurrentControl()->Holds(), 2);
    Press("SmoothButton");
    EXPECT_EQ(
        Colours(*editor->CurrentControl()),
        (std::vector<Rgb>{{0, 0, 0}, {50, 25, 0}, {100, 50, 0}, {150, 75, 0}, {200, 100, 0}}));
    EXPECT_EQ(editor->CurrentControl()->Edited(), 1);
    // Held cells are framed in white.
    const QImage picture = editor->CellView()->grab().toImage();
    EXPECT_EQ(picture.pixelColor(editor->CellRects()[0].topLeft()), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(editor->CellRects()[1].topLeft()), QColor(Qt::black));

    // Clear releases the hold of the selected cell only, which is cell 4, the last one picked.
    // Cell 0 stays held until Clear All.
    Press("ClearButton");
    EXPECT_EQ(editor->CurrentControl()->Entries()[4].hold, 0);
    Press("ClearAllButton");
    EXPECT_EQ(editor->CurrentControl()->Holds(), 0);
}

TEST_F(ColourMapEditor, SwappingReversesSmallGroups) {
    // The group size depends on the number of colours: 40 are reversed in pairs, 73 in threes, and
    // 30 stay as they are. Since 73 = 24 * 3 + 1, the last entry, 72, belongs to no full group and
    // keeps its place. An `untouched` of -1 means there is no such entry to check.
    const struct {
        int count;
        std::vector<int> firstReds; // red of entries 0.. after the swap, red = index before
        int untouched;
    } cases[] = {
        {40, {1, 0, 3, 2}, -1},
        {73, {2, 1, 0, 5, 4, 3}, 72},
        {30, {0, 1, 2, 3}, -1},
    };
    int32_t block = 33;
    for (const auto& c : cases) {
        // Each case takes a new block number, so it gets a control with its own range. The last
        // index is inclusive: 73 colours from 32 end at 104.
        ColorControl_c* control = Show(block++, 32, 32 + c.count - 1);
        for (int i = 0; i < c.count; ++i)
            SetColour(i, i, 0, 0);
        // Cleared just before the swap, so the flag checked at the end tells whether the swap
        // itself changed anything.
        control->SetEdited(0);
        Press("SwapButton");
        for (size_t i = 0; i < c.firstReds.size(); ++i)
            EXPECT_EQ(control->Entries()[i].red, c.firstReds[i]) << c.count << " entry " << i;
        if (c.untouched >= 0) {
            EXPECT_EQ(control->Entries()[static_cast<size_t>(c.untouched)].red, c.untouched);
        }
        EXPECT_EQ(control->Edited(), c.count > 36 ? 1 : 0);
    }
}

TEST_F(ColourMapEditor, ColourMapsAreSavedAndLoadedThroughTheFileDialog) {
    NewColours(1, 40, 49, -1, [](int i) { return Rgb{i, i, i}; });
    ColorControl_c* control = Show(40, 40, 49);
    // The answers are used in order. The first is a folder, which makes the dialog come up again
    // starting there; the second is a bare name, to which saving adds .clr.
    fileAnswers = {scratch.path().string(), scratch.file("mine")};
    Press("SaveButton");
    ASSERT_EQ(fileRequests.size(), 2u); // shown again after a folder was chosen
    EXPECT_EQ(fileRequests[0].caption, "Save Color File");
    EXPECT_EQ(fileRequests[0].filter, "Color Files (*.clr) |*.clr");
    EXPECT_EQ(fileRequests[1].start, scratch.path().string());
    ASSERT_TRUE(std::filesystem::exists(scratch.file("mine.clr")));

    // Wiping the reds proves that the load restores them: entry 5 must return to 40 + 5 = 45.
    // Loaded colours count as an edit.
    for (ColorEntry& entry : control->Entries())
        entry.red = 0;
    fileAnswers = {scratch.file("mine.clr")};
    Press("LoadButton");
    EXPECT_EQ(fileRequests.back().caption, "Load Color File");
    EXPECT_EQ(fileRequests.back().filter, "Color Files (*.clr) |*.clr|All Files (*.*)|*.*");
    EXPECT_EQ(control->Entries()[5].red, 45);
    EXPECT_EQ(control->Edited(), 1);

    // Default asks the server for the block's own colours.
    commands.clear();
    Press("DefaultButton");
    EXPECT_EQ(Sent<ColorBlockCmd>().size(), 1u);
    // The request also gives up the local edits. No reply is played back here, so the colours
    // themselves are not checked.
    EXPECT_EQ(control->Edited(), 0);
}

} // namespace
