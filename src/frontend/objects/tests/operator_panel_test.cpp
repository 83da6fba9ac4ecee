// The operator rows: which operators show, what Set, Clear, + and − send, and the server's view
// of each operator.
#include "front_end_fixture.h"

#include <functional>

namespace {

using front_end_test::FrontEndTest;

// Each test works on a slice with id 5 and the operator panel on the shared main window. Operators
// get ids from 100 upwards in the order they are added, and that order is also their order in the
// panel's rows.
class OperatorPanel_ : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        // The number beside a scalar is its type bits, 5 for temperature and 2 for flag, so one
        // scalar fits a contour operator and the other does not. The wind is the one vector.
        MakeDataTree(DataSetSolidGrid, {{"temperature", 5}, {"flag", 2}}, {"wind"});
        slice = MakeObject(ObjectSlice, 5, "Slice 1");
        panel = OperatorPanel();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests use
        // the panel without checking it again.
        ASSERT_NE(panel, nullptr);
    }
    std::string RowName(int row) const { return gui::TextOf(panel->RowControls(row).name); }
    // isVisibleTo tells whether the row would show once the main window does, so the answer does
    // not depend on the window being on screen.
    bool RowShown(int row) const {
        return panel->RowControls(row).name->isVisibleTo(mainWindow.get());
    }

    ObjectEntry_c* slice = nullptr;
    OperatorList_c* panel = nullptr;
};

TEST_F(OperatorPanel_, FourRowsShowTheOperatorsAtTheScrollPosition) {
    // The index gives the id: kind 11 becomes operator 103, kind 17 becomes 104 and kind 20
    // becomes 105. The removals at the end of the test need these pairs.
    const int32_t kinds[6] = {0, 1, 2, 11, 17, 20};
    for (int i = 0; i < 6; ++i)
        AddOperator(ObjectSlice, 5, kinds[i], 100 + i);
    ASSERT_EQ(slice->Operators().size(), 6u);
    // Six operators in four rows leave the first positions 0 to 2. At position 2 the rows show
    // operators 102 to 105.
    panel->ScrollBar()->setValue(2);
    for (int r = 0; r < 4; ++r) {
        EXPECT_TRUE(RowShown(r));
        EXPECT_EQ(panel->RowEntry(r), slice->Operators()[2 + r].get());
        EXPECT_EQ(RowName(r), slice->Operators()[2 + r]->ListName());
    }
    // Scrolling is written back to the slice, which keeps its own first row.
    EXPECT_EQ(slice->FirstRow(), 2);
    panel->ScrollBar()->setValue(0);
    EXPECT_EQ(panel->RowEntry(0), slice->Operators()[0].get());
    EXPECT_EQ(slice->FirstRow(), 0);
    // The largest position is the operators less the rows, 6 - 4 = 2, and a page is the four rows.
    EXPECT_EQ(panel->ScrollBar()->maximum(), 2);
    EXPECT_EQ(panel->ScrollBar()->pageStep(), 4);

    // A first row beyond the last position is reset to 0.
    panel->ScrollBar()->setValue(2);
    // The panel lets go of the slice's list first, so that the next call hands it over afresh with
    // a first row of the test's own.
    panel->SetOperators(nullptr, nullptr);
    int32_t firstRow = 5;
    panel->SetOperators(&slice->Operators(), &firstRow);
    // The 5 lies past the last position 2. It becomes 0, not 2, and the new value is written
    // through the pointer.
    EXPECT_EQ(firstRow, 0);
    EXPECT_EQ(panel->RowEntry(0), slice->Operators()[0].get());

    // Fewer operators than rows: the rest are hidden.
    OperatorRemoved(ObjectSlice, 5, 17, 104);
    OperatorRemoved(ObjectSlice, 5, 20, 105);
    OperatorRemoved(ObjectSlice, 5, 11, 103);
    // Operators 100 to 102 are left, so row 2 is the last one filled. Row 3 is hidden and its
    // entry is null.
    EXPECT_TRUE(RowShown(2));
    EXPECT_FALSE(RowShown(3));
    EXPECT_EQ(panel->RowEntry(3), nullptr);
}

TEST_F(OperatorPanel_, SetIsEnabledByTheSelectedScalarsBits) {
    AddOperator(ObjectSlice, 5, 2, 100); // contours, mask 5
    const OperatorRowControls& row = panel->RowControls(0);
    // Mask 5 (binary 101) and bits 2 (010) have no bit in common, so Set is disabled. With bits 5
    // they overlap and it is enabled.
    SelectScalar(1); // bits 2
    OperatorRowsUpdate();
    EXPECT_FALSE(row.set->isEnabled());
    SelectScalar(0); // bits 5
    OperatorRowsUpdate();
    EXPECT_TRUE(row.set->isEnabled());
    // Being allowed to press Set does not set the operator: a new one still shows Clear as
    // checked.
    EXPECT_TRUE(row.clear->isChecked());
    EXPECT_FALSE(row.set->isChecked());
}

TEST_F(OperatorPanel_, SetGivesTheOperatorTheSelectedVariable) {
    AddOperator(ObjectSlice, 5, 2, 100);  // contours: a scalar
    AddOperator(ObjectSlice, 5, 0, 101);  // arrows: a vector
    AddOperator(ObjectSlice, 5, 20, 102); // tags: no variable
    // Types() is compared with the whole list of sent kinds, so whatever adding the operators sent
    // has to go first.
    commands.clear();
    OperatorEntry_c* contours = slice->FindOperator(100);
    contours->Set();
    // Set asks for the redraw, names the variable and then reports state 1. The vector operator
    // below differs just in the middle command.
    EXPECT_EQ(Types(), (KindsOf<ObjectListRedrawCmd, OperatorScalarCmd, OperatorStateCmd>()));
    EXPECT_EQ(Sent<ObjectListRedrawCmd>()[0].words[2], -1);
    EXPECT_EQ(Sent<OperatorScalarCmd>()[0].operatorId, 100);
    EXPECT_EQ(Sent<OperatorStateCmd>()[0].state, 1);
    EXPECT_EQ(contours->VariableName(), "temperature");
    EXPECT_EQ(gui::TextOf(panel->RowControls(0).variable), "temperature");
    // The display name joins the object, the operator and, while one is set, the variable. Popups
    // and selector lists show operators by this name.
    EXPECT_EQ(contours->DisplayName(), "Slice 1 -> Contours (temperature)");

    commands.clear();
    slice->FindOperator(101)->Set();
    EXPECT_EQ(Types(), (KindsOf<ObjectListRedrawCmd, OperatorVectorCmd, OperatorStateCmd>()));
    EXPECT_EQ(slice->FindOperator(101)->VariableName(), "wind");

    commands.clear();
    slice->FindOperator(102)->Set();
    EXPECT_EQ(Types(), (KindsOf<ObjectListRedrawCmd, OperatorStateCmd>()));
    // A kind that takes no variable still counts as set, with no variable command sent.
    EXPECT_EQ(slice->FindOperator(102)->SetFlag(), 1);

    // Clear takes the variable away and tells the server.
    commands.clear();
    contours->Clear();
    EXPECT_EQ(Types(), KindsOf<OperatorStateCmd>());
    EXPECT_EQ(Sent<OperatorStateCmd>()[0].state, 0);
    // An operator without a variable has the variable id -1 and an empty text in its row.
    EXPECT_EQ(contours->VariableId(), -1);
    EXPECT_EQ(gui::TextOf(panel->RowControls(0).variable), "");
}

TEST_F(OperatorPanel_, SetWithoutASelectedVariableClearsTheOperator) {
    // Unloading the data lets its objects go: the slice is made again on the new tree.
    DT_UnloadAll();
    MakeDataTree(DataSetSolidGrid); // no scalars or vectors
    slice = MakeObject(ObjectSlice, 5, "Slice 1");
    AddOperator(ObjectSlice, 5, 2, 100);
    commands.clear();
    slice->FindOperator(100)->Set();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], "No Scalar has been selected");
    // Unlike a Set that succeeds, this one sends no redraw and no scalar command. The state
    // command alone goes out and the flag is 0, as after Clear.
    EXPECT_EQ(Types(), KindsOf<OperatorStateCmd>());
    EXPECT_EQ(slice->FindOperator(100)->SetFlag(), 0);

    AddOperator(ObjectSlice, 5, 17, 101);
    slice->FindOperator(101)->Set();
    // Kind 17 takes a vector, so it is the vector selection that is missed here. The scalar popup
    // is still in the list, hence back().
    EXPECT_EQ(popups.back(), "No Vector has been selected");
}

TEST_F(OperatorPanel_, AddAndRemoveOperatorsOfAKind) {
    AddOperator(ObjectSlice, 5, 0, 100);
    AddOperator(ObjectSlice, 5, 7, 101); // a label kind
    commands.clear();
    slice->FindOperator(101)->Add();
    ASSERT_EQ(Sent<ObjectOperatorCmd>().size(), 1u);
    const ObjectOperatorCmd add = Sent<ObjectOperatorCmd>()[0];
    EXPECT_EQ(add.subKind, kOperatorAdd);
    EXPECT_EQ(add.objectClass, ObjectSlice);
    EXPECT_EQ(add.objectId, 5);
    // The entry was made with kind 7, and the request names the label kind OperatorLabels.
    EXPECT_EQ(add.operatorKind, OperatorLabels);
    // The operator asked for does not exist yet, so the request has -1 for its id.
    EXPECT_EQ(add.operatorId, -1);

    // The only arrows operator stays.
    commands.clear();
    // Set gives the operator its variable, which is why the popup below can name it with "(wind)".
    // The commands are then cleared again to show that the refused removal sends nothing.
    slice->FindOperator(100)->Set();
    commands.clear();
    slice->FindOperator(100)->Remove();
    EXPECT_TRUE(commands.empty());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], "Slice 1 -> Arrows (wind) not removed. Cannot remove last operator of a "
                         "given type.");

    // With a second arrows operator, 102 is no longer the last of its kind and may go. The label
    // operator does not count, being of another kind.
    AddOperator(ObjectSlice, 5, 0, 102);
    commands.clear();
    slice->FindOperator(102)->Remove();
    // The operator's state is reported before its removal is requested.
    EXPECT_EQ(Types(), (KindsOf<OperatorStateCmd, ObjectOperatorCmd>()));
    const ObjectOperatorCmd remove = Sent<ObjectOperatorCmd>()[0];
    EXPECT_EQ(remove.subKind, kOperatorRemove);
    EXPECT_EQ(remove.operatorKind, OperatorArrows);
    EXPECT_EQ(remove.operatorId, 102);
}

TEST_F(OperatorPanel_, TheServersOperatorStateIsShown) {
    AddOperator(ObjectSlice, 5, 2, 100);
    // The last two words name the variable: the data set and id 0, which is the temperature. The
    // message that switches the operator off has -1 in both.
    const OperatorStateMsg on{ObjectSlice, 5, 2, 100, 1, kDataSet, 0};
    OperatorStateChanged(on);
    OperatorEntry_c* contours = slice->FindOperator(100);
    EXPECT_EQ(contours->SetFlag(), 1);
    EXPECT_EQ(contours->VariableName(), "temperature");
    EXPECT_TRUE(panel->RowControls(0).set->isChecked());
    EXPECT_EQ(gui::TextOf(panel->RowControls(0).variable), "temperature");

    commands.clear();
    const OperatorStateMsg off{ObjectSlice, 5, 2, 100, 0, -1, -1};
    OperatorStateChanged(off);
    EXPECT_EQ(contours->SetFlag(), 0);
    EXPECT_EQ(contours->VariableName(), "");
    EXPECT_FALSE(panel->RowControls(0).set->isChecked());

    // Without a data set selected in the data tree the rows are left as they are.
    OperatorStateChanged(on);
    DT_UnloadAll();
    // No redraw would write this text, so finding it afterwards shows that the row was not
    // touched. The slice and its operator are not used from here on, since unloading the data lets
    // them go.
    gui::SetText(panel->RowControls(0).variable, "unchanged");
    OperatorStateChanged(off);
    EXPECT_EQ(gui::TextOf(panel->RowControls(0).variable), "unchanged");
}

TEST_F(OperatorPanel_, TheRowButtonsReachTheOperatorShownInTheRow) {
    AddOperator(ObjectSlice, 5, 20, 100);
    AddOperator(ObjectSlice, 5, 19, 101);
    commands.clear();
    // Pressing the real button takes the path from row to operator: row 1 shows the second
    // operator, 101, and the command has to carry that id.
    panel->RowControls(1).set->click();
    EXPECT_EQ(slice->FindOperator(101)->SetFlag(), 1);
    EXPECT_EQ(Sent<OperatorStateCmd>().back().operatorId, 101);
    panel->RowControls(1).options->click();
    ASSERT_NE(slice->FindOperator(101)->OptionDialog(), nullptr);
    EXPECT_TRUE(slice->FindOperator(101)->OptionDialog()->isVisible());
    // Raising the dialog asks the server for this operator's options.
    EXPECT_EQ(Sent<QueryOptionsCmd>().back().operatorId, 101);
    // An operator without its variable gets its dialog but no raise.
    panel->RowControls(0).options->click();
    ASSERT_NE(slice->FindOperator(100)->OptionDialog(), nullptr);
    // Operator 100 was never set, so its dialog is made but stays hidden.
    EXPECT_TRUE(slice->FindOperator(100)->OptionDialog()->isHidden());
    // Removing the operator takes its open dialog along.
    OperatorRemoved(ObjectSlice, 5, 19, 101);
    EXPECT_EQ(panel->RowEntry(1), nullptr);
}

// Every row shows its operator's state as soon as Set or Clear is pressed, whatever scrolling or
// removals moved the operators between rows before.
TEST_F(OperatorPanel_, RowsShowSetAndClearAfterTheOperatorsMovedBetweenRows) {
    const int32_t kinds[6] = {0, 1, 2, 11, 17, 20}; // the wind is vector id 3 of the tree
    for (int i = 0; i < 6; ++i)
        AddOperator(ObjectSlice, 5, kinds[i], 100 + i);
    mainWindow->show();
    struct Move {
        const char* what;
        std::function<void()> apply;
    };
    // The moves run one after another on the same panel, each starting where the last one ended.
    // Paging down starts at position 0 and would reach 4, but stops at the maximum of 2.
    const Move moves[] = {
        {"scrolled down one row", [&] { panel->ScrollBar()->setValue(1); }},
        {"scrolled down to the end", [&] { panel->ScrollBar()->setValue(2); }},
        {"scrolled back up", [&] { panel->ScrollBar()->setValue(0); }},
        {"paged down", [&] { panel->ScrollBar()->triggerAction(QScrollBar::SliderPageStepAdd); }},
        {"an operator above removed",
         [&] {
             // At position 1 the top row shows operator 101. Removing it leaves five operators, so
             // position 1 becomes the last one and the operators after it move up.
             panel->ScrollBar()->setValue(1);
             OperatorRemoved(ObjectSlice, 5, 1, 101);
         }},
    };
    for (const Move& move : moves) {
        // The same checks run for every move and row, so the two traces tell which pair failed.
        SCOPED_TRACE(move.what);
        move.apply();
        for (int r = 0; r < OperatorList_c::kRows; ++r) {
            SCOPED_TRACE(r);
            const OperatorRowControls& row = panel->RowControls(r);
            // The entry is read again after each move, because the row may now stand for another
            // operator.
            OperatorEntry_c* entry = panel->RowEntry(r);
            if (!entry)
                continue;
            // Clear comes first so that the row starts from a known state before Set is tried.
            row.clear->click();
            EXPECT_FALSE(row.set->isChecked());
            EXPECT_TRUE(row.clear->isChecked());
            EXPECT_EQ(gui::TextOf(row.variable), "");
            if (!row.set->isEnabled())
                continue;
            row.set->click();
            EXPECT_EQ(entry->SetFlag(), 1);
            EXPECT_TRUE(row.set->isChecked());
            EXPECT_FALSE(row.clear->isChecked());
            // The row is compared with its own operator, so a text left over from the operator
            // shown there before would fail.
            EXPECT_EQ(gui::TextOf(row.variable), entry->VariableName());
            EXPECT_EQ(gui::TextOf(row.name), entry->ListName());
            // The check above would also pass if the row and the operator both had an empty name,
            // so stream lines are compared with the name itself.
            if (entry->Kind() == OperatorStreamLines) {
                EXPECT_EQ(gui::TextOf(row.variable), "wind");
            }
            // Leaving the operator cleared gives the next move rows that are not set.
            row.clear->click();
            EXPECT_FALSE(row.set->isChecked());
            EXPECT_TRUE(row.clear->isChecked());
        }
    }
}

} // namespace
