// The value-scale editor: the scale of a parameter beside a scaled colour control, typed values
// in order, scrolling, files, and the scale sent to the server.
#include "colour_test_messages.h"

#include <QTest>

namespace {

using namespace colour_test;

class ValueScaleEditor : public front_end_test::FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        savedTable = GetColorTable();
        ScaleEditorInit(mainWindow.get(), front_end_test::PopupsArchive());
        editor = ScaleEditor();
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(editor->Loaded(), 1);
    }
    void TearDown() override {
        GetColorTable() = savedTable;
        FrontEndTest::TearDown();
    }
    // The server's answer to command 11 with a scale of the values given (unset beyond).
    void ScaleReply(const std::string& name, const std::vector<float>& values) {
        ParameterScalingMsg message;
        message.name = name;
        for (size_t i = 0; i < message.table.size(); ++i)
            message.table[i] =
                i < values.size() ? ScaleEntry{values[i], 1} : ScaleEntry{-3.4028235e38f, 0};
        const MsgFrame_c frame = message.ToFrame();
        ShowParameterScaling(ParameterScalingMsg::From(frame));
    }
    gui::EditLine* Row(int r) const {
        return editor->Find<gui::EditLine>(Format("Value%dEditLine", r + 1));
    }
    // The user types into a row.
    void TypeRow(int r, const std::string& text) {
        Row(r)->selectAll();
        QTest::keyClicks(Row(r), QString::fromStdString(text));
    }
    ScaleEditDialog* editor = nullptr;
    ColorTable savedTable{};
};

TEST(ScaleValues, LargeAndTinyValuesTakeTheExponentForm) {
    EXPECT_EQ(FormatScaleValue(12345), "  1.2345E+04 ");
    EXPECT_EQ(FormatScaleValue(0.5f), "      0.5000 ");
    EXPECT_EQ(FormatScaleValue(-0.00001f), " -1.0000E-05 ");
    EXPECT_EQ(FormatScaleValue(0), "      0.0000 ");
}

TEST_F(ValueScaleEditor, TheScaleOfTheParameterAskedForIsShown) {
    ColorControl_c* control = MakeControl(30, 40, 64); // 25 entries
    commands.clear();
    ScaleEditRaise("temperature", control);
    EXPECT_TRUE(editor->isVisible());
    ASSERT_EQ(Sent<ScaleRequestCmd>().size(), 1u);
    EXPECT_EQ(Sent<ScaleRequestCmd>()[0].name, "temperature");
    EXPECT_EQ(DebugLog().find("Unable to"), std::string::npos) << DebugLog();

    // A scale for another parameter changes nothing.
    ScaleReply("pressure", {1, 2});
    EXPECT_EQ(editor->SetCount(), 0);
    ScaleReply("temperature", {-5, 0, 12.5f});
    EXPECT_EQ(editor->ShownName(), "temperature");
    EXPECT_EQ(gui::TextOf(editor->Find<gui::TextBox>("ParamTextBox")), "temperature");
    EXPECT_EQ(gui::TextOf(editor->Find<gui::TextBox>("NumValsTextBox")), "  3   ");
    EXPECT_EQ(gui::TextOf(Row(2)), FormatScaleValue(12.5f));
    EXPECT_EQ(gui::TextOf(Row(3)), "");
    Picture(editor, "ScaleEditDialog");

    // A 25-entry control: rows 0-3 show its entries 0, 0, 1, 1.
    EXPECT_EQ(editor->ScaleRowColor(0), 0);
    EXPECT_EQ(editor->ScaleRowColor(1), 0);
    EXPECT_EQ(editor->ScaleRowColor(2), 1);
    EXPECT_EQ(editor->ScaleRowColor(3), 1);
    EXPECT_EQ(editor->ScaleRowColor(49), 24);
    EXPECT_EQ(editor->BoxLabel(3), "      4     ");

    // Asking again for the same parameter sends nothing.
    commands.clear();
    editor->SetParameter("temperature");
    EXPECT_TRUE(Sent<ScaleRequestCmd>().empty());
    // A long name is cut to 63 characters and terminated.
    editor->SetParameter(std::string(80, 'p'));
    EXPECT_EQ(Sent<ScaleRequestCmd>()[0].name, std::string(63, 'p'));
}

TEST_F(ValueScaleEditor, ALongParameterNameIsAnsweredUnderItsCutName) {
    // Commands 11 and 12 carry 63 characters; the server answers under the name it got.
    const std::string name = std::string(60, 'p') + "_of_the_upper_layer";
    const std::string cut = name.substr(0, 63);
    ColorControl_c* control = MakeControl(32, 40, 89);
    ScaleEditRaise("temperature", control);
    ScaleReply("temperature", {1, 2});
    commands.clear();
    editor->SetParameter(name);
    ASSERT_EQ(Sent<ScaleRequestCmd>().size(), 1u);
    EXPECT_EQ(Sent<ScaleRequestCmd>()[0].name, cut);
    // A different name sharing the first 62 characters is not an answer.
    ScaleReply(cut.substr(0, 62) + "x", {7});
    EXPECT_EQ(editor->ShownName(), "temperature");
    ScaleReply(cut, {-5, 0, 12.5f});
    EXPECT_EQ(editor->SetCount(), 3);
    EXPECT_EQ(gui::TextOf(Row(2)), FormatScaleValue(12.5f));
    EXPECT_EQ(gui::TextOf(editor->Find<gui::TextBox>("ParamTextBox")), name);
    Picture(editor, "ScaleEditDialog_long_name");

    // Apply sends the scale under the new parameter, as the server knows it.
    commands.clear();
    editor->Apply();
    ASSERT_EQ(Sent<SetScaleCmd>().size(), 1u);
    const SetScaleCmd sent = Sent<SetScaleCmd>()[0];
    EXPECT_EQ(sent.name, cut);
    EXPECT_EQ(sent.table[2], (ScaleEntry{12.5f, 1}));
    // Asking again for the parameter shown sends nothing.
    commands.clear();
    editor->SetParameter(name);
    EXPECT_TRUE(Sent<ScaleRequestCmd>().empty());
}

TEST_F(ValueScaleEditor, ValuesMustIncreaseDownTheRows) {
    ColorControl_c* control = MakeControl(31, 40, 89);
    ScaleEditRaise("temperature", control);
    ScaleReply("temperature", {});
    TypeRow(1, "10");
    TypeRow(3, "5"); // commits row 1
    Row(0)->setFocus();
    commands.clear();
    editor->Apply(); // commits row 3
    EXPECT_EQ(editor->Entries()[1].set, 1);
    EXPECT_EQ(editor->Entries()[3].set, 0);
    EXPECT_EQ(editor->Entries()[3].value, 5.0f);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], "Numbers must increase in value from top to bottom. Data value for "
                         "color 4 has been deleted");
    ASSERT_EQ(Sent<SetScaleCmd>().size(), 1u);
    const SetScaleCmd sent = Sent<SetScaleCmd>()[0];
    EXPECT_EQ(sent.name, "temperature");
    EXPECT_EQ(sent.table[1], (ScaleEntry{10.0f, 1}));
    EXPECT_EQ(sent.table[3].set, 0);

    // Equal neighbours pass.
    editor->SetValue(2, 10);
    EXPECT_EQ(editor->Entries()[2].set, 1);
    EXPECT_EQ(popups.size(), 1u);
    EXPECT_TRUE(editor->CheckOrder(2));

    // Clear unsets everything and sends nothing.
    commands.clear();
    editor->Find<gui::PushButton>("ClearValuesButton")->click();
    EXPECT_EQ(editor->SetCount(), 0);
    EXPECT_TRUE(commands.empty());
}

TEST_F(ValueScaleEditor, ScrollingShowsTheLastTenEntriesAtMost) {
    ColorControl_c* control = MakeControl(32, 40, 89);
    ScaleEditRaise("temperature", control);
    std::vector<float> values;
    for (int i = 0; i < 50; ++i)
        values.push_back(static_cast<float>(i));
    ScaleReply("temperature", values);
    auto* bar = editor->Find<gui::ScrollBar>("ScaleScrollBar");
    bar->setValue(100);
    EXPECT_EQ(bar->value(), 40);
    EXPECT_EQ(editor->TopRow(), 40);
    EXPECT_EQ(gui::TextOf(Row(0)), FormatScaleValue(40));
    EXPECT_EQ(gui::TextOf(Row(9)), FormatScaleValue(49));
    EXPECT_EQ(editor->ScaleRowColor(45), 45); // a 50-entry control shows entry e
    EXPECT_EQ(editor->BoxColor(5),
              QColor(GetColorTable()[85].red, GetColorTable()[85].green, GetColorTable()[85].blue));
}

TEST_F(ValueScaleEditor, ScalesAreSavedAndLoaded) {
    ColorControl_c* control = MakeControl(33, 40, 89);
    ScaleEditRaise("temperature", control);
    ScaleReply("temperature", {1, 2, 3});
    fileAnswers = {scratch.file("t")};
    editor->Find<gui::PushButton>("SaveButton")->click();
    EXPECT_EQ(fileRequests.back().caption, "Save Scale File");
    EXPECT_EQ(fileRequests.back().filter, "Scale Files (*.scl)|*.scl|All Files (*.*)|*.*");
    ASSERT_TRUE(std::filesystem::exists(scratch.file("t.scl")));
    editor->Find<gui::PushButton>("ClearValuesButton")->click();
    fileAnswers = {scratch.file("t.scl")};
    editor->Find<gui::PushButton>("LoadButton")->click();
    EXPECT_EQ(editor->SetCount(), 3);
    EXPECT_EQ(gui::TextOf(Row(1)), FormatScaleValue(2));
}

TEST_F(ValueScaleEditor, TheBoundControlGoingAwayClosesTheEditor) {
    ColorControl_c* control = MakeControl(34, 40, 44);
    ScaleEditRaise("temperature", control);
    commands.clear();
    BlockMessage(2, 34);
    EXPECT_EQ(editor->BoundControl(), nullptr);
    EXPECT_TRUE(editor->isHidden());
    EXPECT_EQ(Sent<RedrawCmd>().size(), 1u);
    // Without a control the editor is not raised.
    ScaleEditRaise("temperature", nullptr);
    EXPECT_TRUE(editor->isHidden());
}

} // namespace
