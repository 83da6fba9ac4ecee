// The share-colours and colour-bar selectors: which operators they list and what they send.
#include "front_end_fixture.h"

namespace {

using front_end_test::FrontEndTest;

// Sends a colour-block message the way the server's arrive: packed into a frame and passed to the
// dispatcher, so the unpacking is exercised too. Words that do not apply are given as -1.
void OperatorBlockMessage(int32_t subKind, int32_t block, int32_t kind, int32_t op,
                          int32_t object) {
    ColorBlockMsg message;
    message.subKind = subKind;
    message.blockId = block;
    message.kind = kind;
    message.operatorId = op;
    message.objectId = object;
    DispatchBackMsg(message.ToFrame());
}

class OperatorSelectors : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        MakeDataTree(DataSetSolidGrid, {{"temperature", 5}}, {"wind"});
        slice = MakeObject(ObjectSlice, 5, "Slice 1");
        ShareColorsSelectorInit(mainWindow.get(), front_end_test::PopupsArchive());
        ColorbarSelectorInit(mainWindow.get(), front_end_test::PopupsArchive());
        AddOperator(ObjectSlice, 5, 1, 100);  // coloured fields
        AddOperator(ObjectSlice, 5, 2, 101);  // contours
        AddOperator(ObjectSlice, 5, 20, 102); // tags: no colours
        // Subkind 1 announces a block and its kind, and subkind 6 ties a block to an operator of
        // an object. The blocks come first, then operator 100 gets block 30 and operator 101 gets
        // block 31.
        OperatorBlockMessage(1, 30, 1, -1, -1);
        OperatorBlockMessage(1, 31, 2, -1, -1);
        OperatorBlockMessage(1, 32, 0, -1, -1); // not scaled
        OperatorBlockMessage(6, 30, 0, 100, 5);
        OperatorBlockMessage(6, 31, 0, 101, 5);
        // The selectors list operators that are set, so each one is set here, and the commands
        // this sends are dropped before the test starts.
        for (int32_t id : {100, 101, 102})
            slice->FindOperator(id)->Set();
        commands.clear();
    }
    std::vector<std::string> Rows(SelectorDialog_c* selector) const {
        std::vector<std::string> rows;
        for (int i = 0; i < selector->List()->count(); ++i)
            rows.push_back(selector->List()->item(i)->text().toStdString());
        return rows;
    }
    ObjectEntry_c* slice = nullptr;
};

TEST_F(OperatorSelectors, SharingListsTheOtherOperatorsWithScaledColours) {
    ShareColorsSelector_c* share = ShareColorsSelector();
    ASSERT_NE(share, nullptr);
    share->Raise(100);
    EXPECT_TRUE(share->isVisible());
    // Operator 100 is the one asking and is left out, and 102 has no colours, which leaves 101.
    EXPECT_EQ(Rows(share), std::vector<std::string>{"Slice 1 -> Contours (temperature)"});
    Picture(share, "SelectionListDialog");
    // The title names the operator that asks, while the list names those it can share with.
    EXPECT_EQ(share->windowTitle().toStdString(),
              "Slice 1 -> " + slice->FindOperator(100)->ListName() + " (temperature)");

    // OK with nothing chosen keeps the dialog open.
    share->OK();
    EXPECT_EQ(popups.back(), "No Operator Selected!");
    EXPECT_TRUE(share->isVisible());
    EXPECT_TRUE(Sent<ColorBlockCmd>().empty());

    share->List()->setCurrentRow(0);
    EXPECT_EQ(share->ChosenOperatorId(), 101);
    share->OK();
    // Exactly one request shows that the OK with nothing chosen sent none.
    ASSERT_EQ(Sent<ColorBlockCmd>().size(), 1u);
    const ColorBlockCmd request = Sent<ColorBlockCmd>()[0];
    // The requesting operator (100) takes the chosen one's colour block (31), as the server
    // reads the request.
    EXPECT_EQ(request.subKind, kColorBlockForOperator);
    EXPECT_EQ(request.blockId, 31);
    EXPECT_EQ(request.operatorId, 100);
    EXPECT_TRUE(share->isHidden());
}

TEST_F(OperatorSelectors, TheOnlyScaledOperatorHasNobodyToShareWith) {
    // Clearing 101 takes it off the list. Operator 102 is still set but has no colours to share,
    // so the popup appears and the dialog is not shown.
    slice->FindOperator(101)->Clear();
    ShareColorsSelector()->Raise(100);
    EXPECT_EQ(popups.back(), "No other active operators to share with!");
    EXPECT_TRUE(ShareColorsSelector()->isHidden());
}

TEST_F(OperatorSelectors, AColourBarIsDrawnForTheOperatorChosen) {
    // The first argument is the object and the rest are the corners of the bar, which come back
    // unchanged in the command as x0, y0, x1, y1.
    ColorbarSelectorRaise(5, 10, 20, 30, 40);
    ColorbarSelector_c* bars = ColorbarSelector();
    ASSERT_NE(bars, nullptr);
    EXPECT_TRUE(bars->isVisible());
    // Nobody is asking to share here, so 100 is listed as well. The ids follow the list's rows,
    // which makes row 1 operator 101.
    EXPECT_EQ(bars->RowIds(), (std::vector<int32_t>{100, 101}));
    bars->List()->setCurrentRow(1);
    bars->OK();
    ASSERT_EQ(Sent<ColorBarCmd>().size(), 1u);
    const ColorBarCmd bar = Sent<ColorBarCmd>()[0];
    EXPECT_EQ(bar.operatorId, 101);
    EXPECT_EQ((std::vector<int32_t>{bar.x0, bar.y0, bar.x1, bar.y1}),
              (std::vector<int32_t>{10, 20, 30, 40}));

    // An object without scaled-colour operators gets an empty list.
    MakeObject(ObjectSlice, 6, "Slice 2");
    ColorbarSelectorRaise(6, 0, 0, 1, 1);
    // The same dialog is filled again for slice 6, so the rows of slice 5 must be gone.
    EXPECT_TRUE(bars->RowIds().empty());
    EXPECT_EQ(bars->List()->count(), 0);
}

} // namespace
