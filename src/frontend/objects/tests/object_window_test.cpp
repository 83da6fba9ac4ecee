// The object window: classes for the selected data set, objects announced and removed by the
// server, selection, creation and removal, and the operators of each object.
#include "front_end_fixture.h"

#include "gui/application.h"
#include "link/screen_classes.h"

namespace {

using front_end_test::FrontEndTest;

class ObjectLists : public FrontEndTest {
protected:
    std::vector<std::string> ClassRows() const {
        std::vector<std::string> rows;
        for (int i = 0; i < ObjectWindow()->ClassList()->count(); ++i)
            rows.push_back(ObjectWindow()->ClassList()->item(i)->text().toStdString());
        return rows;
    }
    std::vector<std::string> ObjectRows() const {
        std::vector<std::string> rows;
        for (int i = 0; i < ObjectWindow()->ObjectList()->count(); ++i)
            rows.push_back(ObjectWindow()->ObjectList()->item(i)->text().toStdString());
        return rows;
    }
    std::vector<std::string> OperatorNames(ObjectEntry_c* object) const {
        std::vector<std::string> names;
        for (const auto& op : object->Operators())
            names.push_back(op->ListName());
        return names;
    }
};

TEST_F(ObjectLists, TheClassesListedFollowTheDataSetKind) {
    const struct {
        DataSetMessageKind kind;
        std::vector<std::string> classes;
    } cases[] = {
        {DataSetOfPoints, {"SetOfPoints"}},
        {DataSetFlatGrid, {"Slice"}},
        {DataSetSolidGrid, {"Slice", "Isosurface"}},
        {DataSetOfParticles, {"Particle"}},
        {DataSetOfMap, {"Map"}},
        {DataSetLayerMesh, {"Slice"}},
        {DataSetLayersMesh, {"Slice", "Isosurface"}},
        {DataSetOtherSolid, {"Slice", "Isosurface"}},
        {static_cast<DataSetMessageKind>(8), {}}, // a kind the server never announces
    };
    for (const auto& c : cases) {
        DT_UnloadAll();
        MakeDataTree(c.kind);
        ObjectWindowCreate(mainWindow.get(), front_end_test::MainArchive());
        ASSERT_NE(ObjectWindow(), nullptr);
        ObjectWindowFillTypeList();
        EXPECT_EQ(ClassRows(), c.classes) << "kind " << c.kind;
    }
    EXPECT_TRUE(ObjectWindow()->isVisible());
    EXPECT_EQ(DebugLog().find("Unable to find"), std::string::npos) << DebugLog();
}

TEST_F(ObjectLists, ObjectsAnnouncedForTheSelectedDataSetAreListedAndSelected) {
    MakeDataTree(DataSetSolidGrid);
    MakeObject(ObjectSlice, 5, "Slice 1");
    MakeObject(ObjectSlice, 6, "Slice 2");
    MakeObject(ObjectIsosurface, 8, "Isosurface 1");
    EXPECT_EQ(ObjectRows(), (std::vector<std::string>{"Slice 1", "Slice 2"}));
    // With two rows or more the last one is selected, and the server hears of it.
    EXPECT_EQ(SelectedObjectId(), 6);
    EXPECT_EQ(ShownObjectId(), 6);
    const auto selections = Sent<SelectionCmd>();
    ASSERT_GE(selections.size(), 2u);
    EXPECT_EQ(selections[selections.size() - 2],
              (SelectionCmd{.key = -1, .objectId = -1, .clear = 1}));
    EXPECT_EQ(selections.back(), (SelectionCmd{.key = ObjectSlice, .objectId = 6, .clear = 0}));

    // The announced names are no longer proposed.
    EXPECT_EQ(NextSliceName(), "Slice 3");
    EXPECT_EQ(NextIsosurfaceName(), "Isosurface 2");

    // Back-message 24 for a listed object removes it and asks the server to remove it.
    commands.clear();
    ObjectRemoved(ObjectSlice, 6, -1);
    EXPECT_EQ(ObjectRows(), std::vector<std::string>{"Slice 1"});
    const auto removals = Sent<RemoveObjectCmd>();
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].objectClass, ObjectSlice);
    EXPECT_EQ(removals[0].objectId, 6);
    EXPECT_EQ(Sent(RemoveObjectCmd::kType)[0].size, 12);
    EXPECT_EQ(FindObjectEntry(6), nullptr);

    // Unloading the data set drops its objects without telling the server.
    commands.clear();
    ObjectWindowRemoveSchemeObjects(kDataSet);
    EXPECT_TRUE(ObjectRows().empty());
    EXPECT_TRUE(Sent<RemoveObjectCmd>().empty());
    EXPECT_EQ(FindObjectEntry(5), nullptr);
}

// An id names one object: announced again, in its own class or another, the object takes its
// entry's place rather than adding a second entry that every later walk would meet.
TEST_F(ObjectLists, AnObjectAnnouncedAgainReplacesItsEntry) {
    MakeDataTree(DataSetSolidGrid);
    MakeObject(ObjectSlice, 5, "Slice 1");
    AddOperator(ObjectSlice, 5, 1, 100);
    MakeObject(ObjectSlice, 6, "Slice 2");
    for (int round = 0; round < 3; ++round)
        MakeObject(ObjectSlice, 5, "Slice 1 again");
    EXPECT_EQ(ObjectRows(), (std::vector<std::string>{"Slice 1 again", "Slice 2"}));
    EXPECT_EQ(ObjectEntry_c::All().size(), 2u);
    ASSERT_NE(FindObjectEntry(5), nullptr);
    EXPECT_EQ(FindObjectEntry(5)->Name(), "Slice 1 again");
    EXPECT_TRUE(FindObjectEntry(5)->Operators().empty()) << "the server announces them anew";
    EXPECT_EQ(FindOperatorEntry(100), nullptr);

    // Another class: the slice's entry goes, without asking the server to remove anything.
    commands.clear();
    MakeObject(ObjectIsosurface, 5, "Isosurface 1");
    EXPECT_EQ(ObjectRows(), std::vector<std::string>{"Slice 2"});
    EXPECT_EQ(ObjectEntry_c::All().size(), 2u);
    EXPECT_EQ(FindObjectEntry(5)->GetClass(), ObjectIsosurface);
    EXPECT_TRUE(Sent<RemoveObjectCmd>().empty());

    // Removing it removes the one entry.
    ObjectRemoved(ObjectIsosurface, 5, -1);
    EXPECT_EQ(FindObjectEntry(5), nullptr);
    EXPECT_EQ(ObjectEntry_c::All().size(), 1u);
}

// Every entry goes, those of data sets the data tree does not know too, and nothing is sent.
TEST_F(ObjectLists, ForgettingAllObjectsEmptiesTheWindow) {
    MakeDataTree(DataSetSolidGrid);
    MakeObject(ObjectSlice, 5, "Slice 1");
    MakeObject(ObjectIsosurface, 9, "Isosurface 9", kDataSet + 100);
    ASSERT_EQ(ObjectEntry_c::All().size(), 2u);
    DT_UnloadAll();
    EXPECT_EQ(ObjectEntry_c::All().size(), 1u) << "an unknown data set is never unloaded";
    commands.clear();
    ObjectWindowForgetAllObjects();
    EXPECT_TRUE(ObjectEntry_c::All().empty());
    EXPECT_TRUE(ObjectRows().empty());
    EXPECT_EQ(SelectedObjectId(), -1);
    EXPECT_TRUE(Sent<RemoveObjectCmd>().empty());
}

TEST_F(ObjectLists, RemovingAnObjectAsksFirst) {
    MakeDataTree(DataSetSolidGrid);
    ObjectWindowCreate(mainWindow.get(), front_end_test::MainArchive());
    ObjectClassEntry_c* slices = ObjectWindow()->SelectedClass();
    ASSERT_NE(slices, nullptr);
    EXPECT_EQ(slices->RemoveSelected(), 0);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], "No Object has been selected for removal.");

    MakeObject(ObjectSlice, 5, "Slice 1");
    questionAnswer = gui::BoxAnswer::No;
    commands.clear();
    EXPECT_EQ(slices->RemoveSelected(), 0);
    EXPECT_EQ(popups.back(), "Permanently remove 'Slice 1'?");
    EXPECT_TRUE(Sent<RemoveObjectCmd>().empty());
    EXPECT_NE(FindObjectEntry(5), nullptr);

    questionAnswer = gui::BoxAnswer::Yes;
    EXPECT_EQ(slices->RemoveSelected(), 1);
    EXPECT_EQ(Sent<RemoveObjectCmd>().size(), 1u);
    EXPECT_EQ(FindObjectEntry(5), nullptr);
}

// The object list box is shared by every class: removals in a class that is not shown leave it
// alone, and the shown class keeps the rows and the clicks.
TEST_F(ObjectLists, RemovalsInAnotherClassLeaveTheShownListAlone) {
    MakeDataTree(DataSetSolidGrid);
    MakeObject(ObjectSlice, 5, "Slice 1");
    MakeObject(ObjectIsosurface, 8, "Isosurface 1");
    MakeObject(ObjectIsosurface, 9, "Isosurface 2");
    ObjectClassEntry_c* slices = ObjectWindow()->SelectedClass();
    ASSERT_NE(slices, nullptr);
    ASSERT_EQ(slices->GetClass(), ObjectSlice);
    ASSERT_EQ(ObjectRows(), std::vector<std::string>{"Slice 1"});

    // Back-message 24 for an isosurface, as unloading a macro sends it.
    commands.clear();
    ObjectRemoved(ObjectIsosurface, 9, -1);
    EXPECT_EQ(ObjectRows(), std::vector<std::string>{"Slice 1"});
    EXPECT_EQ(ObjectWindow()->SelectedClass(), slices);
    EXPECT_EQ(SelectedObjectId(), 5);
    ASSERT_EQ(Sent<RemoveObjectCmd>().size(), 1u);
    EXPECT_EQ(Sent<RemoveObjectCmd>()[0].objectId, 9);
    EXPECT_TRUE(Sent<SelectionCmd>().empty()) << "no isosurface is selected for the shown slices";

    // A click in the list goes to the slice it shows.
    commands.clear();
    ObjectWindow()->ObjectList()->setCurrentRow(-1);
    ObjectWindow()->ObjectList()->setCurrentRow(0);
    ASSERT_FALSE(Sent<SelectionCmd>().empty());
    EXPECT_EQ(Sent<SelectionCmd>().back().key, ObjectSlice);
    EXPECT_EQ(Sent<SelectionCmd>().back().objectId, 5);

    // A data set unloaded with objects in another class: the slices stay listed.
    MakeObject(ObjectIsosurface, 10, "Isosurface 3", kDataSet + 100);
    commands.clear();
    ObjectWindowRemoveSchemeObjects(kDataSet + 100);
    EXPECT_EQ(FindObjectEntry(10), nullptr);
    EXPECT_NE(FindObjectEntry(8), nullptr);
    EXPECT_EQ(ObjectRows(), std::vector<std::string>{"Slice 1"});
    for (const SelectionCmd& select : Sent<SelectionCmd>())
        EXPECT_NE(select.key, ObjectIsosurface);
    Picture(ObjectWindow(), "OperatorsDialog_after_other_class_removals");
}

TEST_F(ObjectLists, RemoveActsOnlyOnAListedSelectedRow) {
    MakeDataTree(DataSetSolidGrid);
    DataTreeCreate(mainWindow.get(), front_end_test::MainArchive())
        ->AddDataSet(10, kDataSet + 10, "Empty set", DataSetSolidGrid);
    MakeObject(ObjectSlice, 5, "Slice 1");
    ObjectClassEntry_c* slices = ObjectWindow()->SelectedClass();
    ASSERT_NE(slices, nullptr);
    ASSERT_EQ(slices->SelectedIndex(), 0);

    // A data set without objects: nothing is listed, and nothing can be removed.
    DT_CurDataSetList()->SelectById(kDataSet + 10);
    ASSERT_TRUE(ObjectRows().empty());
    commands.clear();
    popups.clear();
    auto* remove = ObjectWindow()->Find<gui::PushButton>("RemoveButton");
    ASSERT_NE(remove, nullptr);
    remove->click();
    EXPECT_EQ(popups, std::vector<std::string>{"No Object has been selected for removal."});
    EXPECT_TRUE(Sent<RemoveObjectCmd>().empty());
    EXPECT_NE(FindObjectEntry(5), nullptr);

    // Back on the first data set the slice is listed, selected and removable again.
    DT_CurDataSetList()->SelectById(kDataSet);
    ASSERT_EQ(ObjectRows(), std::vector<std::string>{"Slice 1"});
    popups.clear();
    remove->click();
    EXPECT_EQ(popups, std::vector<std::string>{"Permanently remove 'Slice 1'?"});
    EXPECT_EQ(Sent<RemoveObjectCmd>().size(), 1u);
    EXPECT_EQ(FindObjectEntry(5), nullptr);
}

TEST_F(ObjectLists, AnIsosurfaceIsMadeUnderTheNameTheServerAccepts) {
    MakeDataTree(DataSetSolidGrid);
    ObjectWindowCreate(mainWindow.get(), front_end_test::MainArchive());
    ObjectWindow()->ClassList()->setCurrentRow(1);
    ObjectClassEntry_c* isosurfaces = ObjectWindow()->SelectedClass();
    ASSERT_NE(isosurfaces, nullptr);
    ASSERT_EQ(isosurfaces->GetClass(), ObjectIsosurface);
    isosurfaces->Create();
    ASSERT_NE(GetNameDialog(), nullptr);
    EXPECT_TRUE(GetNameDialog()->isVisible());
    EXPECT_EQ(gui::TextOf(GetNameDialog()->NameLine()), "Isosurface 1");
    NameCheckReplyMsg reply;
    reply.name = "Isosurface 1";
    reply.unique = 1;
    const MsgFrame_c frame = reply.ToFrame();
    NameDialogReply(NameCheckReplyMsg::From(frame));
    const auto creates = Sent(CreateObjectCmd::kType);
    ASSERT_EQ(creates.size(), 1u);
    const CreateObjectCmd create = Sent<CreateObjectCmd>()[0];
    EXPECT_EQ(create.name, "Isosurface 1");
    EXPECT_EQ(create.objectClass, ObjectIsosurface);
    EXPECT_EQ(create.dataClassId, 10);
    EXPECT_EQ(create.dataSetId, kDataSet);
    EXPECT_EQ(creates[0].size, 328);
}

TEST_F(ObjectLists, OperatorsOfAKindStayTogetherUnderTheirListNames) {
    MakeDataTree(DataSetSolidGrid);
    ObjectEntry_c* slice = MakeObject(ObjectSlice, 5, "Slice 1");
    AddOperator(ObjectSlice, 5, OperatorContours, 100);
    AddOperator(ObjectSlice, 5, OperatorArrows, 101);
    AddOperator(ObjectSlice, 5, OperatorContours, 102);
    AddOperator(ObjectSlice, 5, 6, 103); // labels
    AddOperator(ObjectSlice, 5, 14, 104, // shapes
                "Colored Spheres");
    AddOperator(ObjectSlice, 5, 21, 105); // no such kind
    const bool wide = gui::Application::Instance()->ScreenSize().width() > kShortOperatorNamesWidth;
    AddOperator(ObjectSlice, 5, OperatorColorFields, 106);
    EXPECT_EQ(
        OperatorNames(slice),
        (std::vector<std::string>{"Contours", "Contours", "Arrows", "Labels", "Colored Spheres",
                                  wide ? "Colored Fields" : "Clrd Fields"}));
    EXPECT_EQ(slice->FindOperator(100)->Kind(), OperatorContours);
    EXPECT_EQ(slice->FindOperator(103)->Kind(), OperatorLabels);
    EXPECT_EQ(slice->FindOperator(104)->Kind(), OperatorShapes);
    EXPECT_EQ(slice->FindOperator(101)->DataKind(), OperatorVector);
    EXPECT_EQ(slice->FindOperator(100)->RowMask(), 5);
    EXPECT_EQ(slice->CountOfKind(OperatorContours), 2);
    EXPECT_EQ(FindOperatorEntry(104), slice->FindOperator(104));

    OperatorRemoved(ObjectSlice, 5, OperatorContours, 100);
    EXPECT_EQ(slice->CountOfKind(OperatorContours), 1);
    EXPECT_EQ(FindOperatorEntry(100), nullptr);
    // Messages for other classes or objects change nothing.
    OperatorRemoved(ObjectIsosurface, 5, OperatorContours, 102);
    OperatorAdded(ObjectSlice, 99, OperatorContours, 200, "");
    EXPECT_EQ(slice->CountOfKind(OperatorContours), 1);
    EXPECT_EQ(FindOperatorEntry(200), nullptr);
}

} // namespace
