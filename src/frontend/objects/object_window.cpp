/*
 * Runs the window that lists objects by class and shows operators in a row panel. FillTypeList
 * offers the classes that suit the selected data set and gives each a row; a change of row leads
 * to ClassSelected, which empties the operator panel and has the class entry fill the object list.
 * NewObject, RemoveSchemeObjects and ForgetAllObjects change the entries and then refill the list
 * if it is affected. Free functions forward to the one window through a guarded pointer when it
 * exists. UseSlicer has to run before ObjectWindowCreate, or the slicer is not created along with
 * the window.
 */
#include "objects/object_window.h"

#include "core/front_end_windows.h"
#include "core/main_menu.h"
#include "core/object_names.h"
#include "data/data_list.h"

#include "gui/window_placement.h"
#include "link/back_messages.h"
#include "link/object_classes.h"
#include "ssclib/debug_log.h"

#include <QPointer>

namespace {

// QPointer turns null by itself when Qt destroys the window, so the checks in the functions below
// hold even after the parent has deleted it.
QPointer<ObjectWindow_c> theObjectWindow;
// Borrowed, not owned: the object passed to UseSlicer must outlive its use here.
SlicerWindow* theSlicer = nullptr;

} // namespace

ObjectWindow_c::ObjectWindow_c(QWidget* parent, const std::string& archivePath)
    : RscDialog_c(parent, archivePath, "OperatorsDialog") {
    if (Loaded()) {
        createButton_ = Control<gui::PushButton>("CreateButton");
        removeButton_ = Control<gui::PushButton>("RemoveButton");
        classList_ = Control<gui::ListBox>("ClassListBox");
        objectList_ = Control<gui::ListBox>("ObjectListBox");
    }
    // Needed before any class can be selected, because ClassSelected uses panel_ without a null
    // check.
    panel_ = std::make_unique<OperatorList_c>(parent, this, archivePath);
    // The order of insertion matters: FillTypeList walks classes_ in this order when it hands out
    // rows, and selectedClass_ is an index into it.
    classes_.push_back(
        std::make_unique<ObjectClassEntry_c>(this, -1, "N/A", std::vector<DataSetMessageKind>{}));
    // Each class is offered on the kinds of data set it can be made of.
    classes_.push_back(std::make_unique<ObjectClassEntry_c>(
        this, ObjectSlice, "Slice",
        std::vector<DataSetMessageKind>{DataSetFlatGrid, DataSetSolidGrid, DataSetLayerMesh,
                                        DataSetLayersMesh, DataSetOtherSolid}));
    classes_.push_back(std::make_unique<ObjectClassEntry_c>(
        this, ObjectIsosurface, "Isosurface",
        std::vector<DataSetMessageKind>{DataSetSolidGrid, DataSetLayersMesh, DataSetOtherSolid}));
    classes_.push_back(std::make_unique<ObjectClassEntry_c>(
        this, ObjectSetOfPoints, "SetOfPoints", std::vector<DataSetMessageKind>{DataSetOfPoints}));
    classes_.push_back(std::make_unique<ObjectClassEntry_c>(
        this, ObjectParticles, "Particle", std::vector<DataSetMessageKind>{DataSetOfParticles}));
    classes_.push_back(std::make_unique<ObjectClassEntry_c>(
        this, ObjectMap, "Map", std::vector<DataSetMessageKind>{DataSetOfMap}));
    if (classList_)
        connect(classList_, &QListWidget::currentRowChanged, this, [this] {
            // Clearing and refilling the box also change its current row. While filling_ is set
            // those changes are ignored, and FillTypeList calls ClassSelected once itself when the
            // rows are complete.
            if (!filling_)
                ClassSelected();
        });
    if (objectList_)
        connect(objectList_, &QListWidget::currentRowChanged, this, [this] {
            if (ObjectClassEntry_c* entry = SelectedClass())
                entry->ObjectSelected();
        });
    if (createButton_)
        connect(createButton_, &QPushButton::clicked, this, [this] { CreatePressed(); });
    if (removeButton_)
        connect(removeButton_, &QPushButton::clicked, this, [this] { RemovePressed(); });
}

ObjectWindow_c::~ObjectWindow_c() {
    // The classes go before the panel: an operator entry destroyed along with them calls back into
    // the panel through OperatorPanel() to drop its binding, so the panel must still exist then.
    classes_.clear();
    panel_.reset();
}

ObjectClassEntry_c* ObjectWindow_c::SelectedClass() const {
    return selectedClass_ >= 0 && selectedClass_ < static_cast<int>(classes_.size())
               ? classes_[selectedClass_].get()
               : nullptr;
}

// Rows are not indexes into classes_, since classes that do not suit the data set have no row. If
// SetOfPoints is the sole class offered, it has row 0 but index 3. Row -1, which Qt reports for no
// current item, must be turned away first: unoffered classes carry -1 too and would match it.
ObjectClassEntry_c* ObjectWindow_c::ClassAtRow(int row) const {
    if (row < 0)
        return nullptr;
    for (const auto& entry : classes_)
        if (entry->Row() == row)
            return entry.get();
    return nullptr;
}

void ObjectWindow_c::FillTypeList() {
    if (!classList_)
        return;
    filling_ = true;
    classList_->clear();
    DataList_c* sets = DT_CurDataSetList();
    // Without a data set list the box stays empty. The flag has to be lowered on this path too, or
    // later clicks on a class would be ignored.
    if (!sets) {
        filling_ = false;
        return;
    }
    const auto kind = static_cast<DataSetMessageKind>(sets->GetValue(sets->GetSelected()));
    int rows = 0;
    for (const auto& entry : classes_) {
        if (entry->AppliesTo(kind)) {
            classList_->addItem(QString::fromStdString(entry->GetName()));
            // Rows are numbered without gaps in step with addItem. If Slice and Isosurface apply
            // and nothing else does, they get 0 and 1 and the others get -1.
            entry->SetRow(rows++);
        } else {
            entry->SetRow(-1);
        }
    }
    // The class chosen before is kept if the new data set still offers it; otherwise the first row
    // is taken.
    if (ObjectClassEntry_c* selected = SelectedClass(); selected && selected->Row() >= 0)
        classList_->setCurrentRow(selected->Row());
    else if (rows > 0)
        classList_->setCurrentRow(0);
    filling_ = false;
    ClassSelected();
}

void ObjectWindow_c::ClassSelected() {
    if (!classList_)
        return;
    ObjectClassEntry_c* entry = ClassAtRow(classList_->currentRow());
    if (!entry)
        return;
    // The choice is remembered as an index into classes_ rather than as a row, so it survives the
    // next FillTypeList, which may renumber the rows.
    for (size_t i = 0; i < classes_.size(); ++i)
        if (classes_[i].get() == entry)
            selectedClass_ = static_cast<int>(i);
    // The panel lets go of the former object's operators before the new class fills the object
    // list.
    panel_->ClearRows();
    entry->FillObjectList();
}

void ObjectWindow_c::CreatePressed() {
    // With no box or no current row the entry is null and the press does nothing.
    if (ObjectClassEntry_c* entry = classList_ ? ClassAtRow(classList_->currentRow()) : nullptr)
        entry->Create();
}

void ObjectWindow_c::RemovePressed() {
    if (ObjectClassEntry_c* entry = classList_ ? ClassAtRow(classList_->currentRow()) : nullptr)
        entry->RemoveSelected();
}

void ObjectWindow_c::NewObject(const std::string& name, int32_t objectClass, int32_t objectId,
                               int32_t dataSetId) {
    ssDebugSetSource(__FILE__, __LINE__);
    ssDebugPrintf("ObjectWindow_c::NewObject('%s', class = %d, id = %d, scheme = %d", name.c_str(),
                  objectClass, objectId, dataSetId);
    // An object id belongs to one class at a time, so it is first taken out of the other classes
    // and then entered under the announced one. The list box is refilled just when the class it
    // shows has changed.
    for (const auto& entry : classes_) {
        if (entry->GetClass() == objectClass)
            continue;
        // An id announced before under another class: that entry goes.
        if (entry->ForgetObject(objectId)) {
            ssDebugPrintf("Object %d listed as class %d is announced again as class %d", objectId,
                          entry->GetClass(), objectClass);
            if (entry.get() == SelectedClass())
                entry->FillObjectList();
        }
    }
    for (const auto& entry : classes_) {
        if (entry->GetClass() != objectClass)
            continue;
        entry->NewObjectEntry(name, objectId, dataSetId);
        if (entry.get() == SelectedClass())
            entry->FillObjectList();
    }
    if (objectList_)
        objectList_->setFocus();
}

void ObjectWindow_c::ForgetAllObjects() {
    for (const auto& entry : classes_)
        entry->ForgetAllObjects();
    if (ObjectClassEntry_c* shown = SelectedClass())
        shown->FillObjectList();
    SetSelectedObjectId(-1);
    SetShownObjectId(-1);
}

// Drops the objects made from one data set. The shown entry is fetched first because
// SelectedClass() returns null as soon as selectedClass_ is -1, and it stays so until
// ClassSelected runs again.
void ObjectWindow_c::RemoveSchemeObjects(int32_t dataSetId) {
    ObjectClassEntry_c* shown = SelectedClass();
    selectedClass_ = -1;
    for (const auto& entry : classes_)
        entry->RemoveDataSetObjects(dataSetId);
    // The list box goes on showing the class it showed, without the objects that have gone.
    if (shown)
        shown->FillObjectList();
}

ObjectWindow_c* ObjectWindow() {
    return theObjectWindow.data();
}

void ObjectWindowCreate(QWidget* parent, const std::string& mainArchive) {
    if (theObjectWindow)
        return;
    theObjectWindow = new ObjectWindow_c(parent, mainArchive);
    FollowWindowWithMenuItem(kItemOperators, theObjectWindow);
    NameDialogCreate(parent, mainArchive);
    // The slicer is optional: without an earlier UseSlicer this step is skipped.
    if (theSlicer)
        theSlicer->Create(parent, mainArchive);
    // At the screen's bottom right, clear of the middle of the graphics window and of the data
    // tree.
    gui::PlaceAtScreenCorner(theObjectWindow, Qt::AlignBottom | Qt::AlignRight);
    theObjectWindow->ShowAndRaise();
    theObjectWindow->SetUp(1);
    // The window opens with the classes for the data set that is selected now; later changes come
    // through ObjectWindowFillTypeList.
    theObjectWindow->FillTypeList();
}

void UseSlicer(SlicerWindow& slicer) {
    theSlicer = &slicer;
}

SlicerWindow* ObjectWindowSlicer() {
    return theSlicer;
}

void ObjectWindowFillTypeList() {
    if (theObjectWindow)
        theObjectWindow->FillTypeList();
}

void ObjectWindowRemoveSchemeObjects(int32_t dataSetId) {
    if (theObjectWindow)
        theObjectWindow->RemoveSchemeObjects(dataSetId);
}

void ObjectWindowForgetAllObjects() {
    if (theObjectWindow)
        theObjectWindow->ForgetAllObjects();
}
