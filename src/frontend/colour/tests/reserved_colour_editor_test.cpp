// The reserved-colour editor: colours from the table, edits, defaults, files, and what it sends.
#include "colour_test_messages.h"

#include <QTest>

namespace {

using namespace colour_test;

// Runs the editor on table entries 19 to 31, which it numbers from 0 to 12. It works on its own
// copy of them: raising fills the copy from the table, Apply writes it back and sends it, and
// Default returns to the colours found when the editor was made.
class ReservedColourEditor : public front_end_test::FrontEndTest {
protected:
    // The order matters: the table must hold the known colours before the editor is made, because
    // its defaults are taken then. With i, 2i and 3i as red, green and blue, a mixed-up channel or
    // index gives a wrong number.
    void SetUp() override {
        FrontEndTest::SetUp();
        savedTable = GetColorTable();
        NewColours(1, 19, 31, -1, [](int i) { return Rgb{i, 2 * i, 3 * i}; });
        ResColorEditorInit(mainWindow.get(), front_end_test::PopupsArchive());
        editor = ReservedColorEditor();
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(editor->Loaded(), 1);
        ResColorRaise();
    }
    void TearDown() override {
        GetColorTable() = savedTable;
        FrontEndTest::TearDown();
    }
    // Counts swatches from 0, so k stands for table entry 19 + k. There is no bounds check; k must
    // stay below the number of swatches.
    void Pick(int k) {
        QTest::mouseClick(editor->ListView(), Qt::LeftButton, Qt::NoModifier,
                          editor->Swatches()[static_cast<size_t>(k)].center());
    }
    gui::ScrollBar* Bar(const char* name) const { return editor->Find<gui::ScrollBar>(name); }
    void Press(const char* name) { editor->Find<gui::PushButton>(name)->click(); }
    ResColorEditor_c* editor = nullptr;
    ColorTable savedTable{};
};

TEST_F(ReservedColourEditor, EditsReachTheServerOnlyThroughApply) {
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->Colours().red[0], 19);
    // Position 12 is table entry 31, so blue is 3 * 31 = 93.
    EXPECT_EQ(editor->Colours().blue[12], 93);
    EXPECT_EQ(DebugLog().find("Unable to"), std::string::npos) << DebugLog();

    // Apply without a change still sends entries 19-31.
    commands.clear();
    Press("ApplyButton");
    ASSERT_EQ(Sent<ColorTableCmd>().size(), 1u);
    ColorTableCmd table = Sent<ColorTableCmd>()[0];
    EXPECT_EQ(table.first, 19);
    EXPECT_EQ(table.last, 31);
    EXPECT_EQ(table.blockId, -1);
    EXPECT_EQ(table.records[20].green, 40);

    Bar("RedScrollBar")->setValue(9);
    EXPECT_EQ(popups.back(), "Select a Color from the Pallete to edit by clicking on it");
    Pick(3);
    // Unlike in the colour-map editor, the selected index is the position in the list, not in the
    // table. Position 3 is table entry 22, hence the green of 2 * 22 = 44.
    EXPECT_EQ(editor->SelectedIndex(), 3);
    EXPECT_EQ(Bar("GreenScrollBar")->value(), 44);
    Bar("RedScrollBar")->setValue(240);
    EXPECT_EQ(editor->Colours().red[3], 240);
    Picture(editor, "ReservedColorDialog");
    commands.clear();
    Press("ApplyButton");
    table = Sent<ColorTableCmd>()[0];
    EXPECT_EQ(table.records[22].red, 240);
    // Apply also updates the local table at once, without waiting for a message from the server.
    EXPECT_EQ(GetColorTable()[22].red, 240);

    // Default brings back the colours of when the editor was made, not the applied ones.
    Press("DefaultButton");
    EXPECT_EQ(editor->Colours().red[3], 22);
    EXPECT_EQ(editor->Colours(), editor->Defaults());

    // Closing asks the server to redraw (the Apply button already sent the close notice).
    commands.clear();
    Press("CloseButton");
    EXPECT_EQ(Types(), KindsOf<RedrawCmd>());
    // Raising the editor again makes the close notice due once more, so this time Close sends it
    // ahead of the redraw.
    ResColorRaise();
    commands.clear();
    Press("CloseButton");
    EXPECT_EQ(Types(), (KindsOf<DialogClosedCmd, RedrawCmd>()));
    EXPECT_TRUE(editor->isHidden());
}

TEST_F(ReservedColourEditor, ReservedColoursAreSavedAndLoaded) {
    Pick(0);
    Bar("BlueScrollBar")->setValue(77);
    fileAnswers = {scratch.file("mine")};
    Press("SaveButton");
    EXPECT_EQ(fileRequests.back().caption, "Save Color File");
    EXPECT_EQ(fileRequests.back().filter,
              "Reserved Color Files (*.rcl) |*.rcl|All Files (*.*)|*.*");
    ASSERT_TRUE(std::filesystem::exists(scratch.file("mine.rcl")));
    // Going back to the default blue, 3 * 19 = 57, makes sure that the 77 seen after loading comes
    // from the file. The edit was saved without being applied.
    Press("DefaultButton");
    EXPECT_EQ(editor->Colours().blue[0], 57);
    fileAnswers = {scratch.file("mine.rcl")};
    Press("LoadButton");
    EXPECT_EQ(editor->Colours().blue[0], 77);
    // Loading also drops the selection, so a swatch must be picked again before the sliders edit
    // anything.
    EXPECT_EQ(editor->SelectedIndex(), -1);

    // Raising again starts from the colour table: unapplied edits are gone.
    ResColorRaise();
    EXPECT_EQ(editor->Colours().blue[0], 57);
}

} // namespace
