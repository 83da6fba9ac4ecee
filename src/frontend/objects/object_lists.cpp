/*
 * Keeps the front end's classes, objects and operators in step with the server, and runs the
 * window that lists them. Messages come in through the functions at the end, which find the class
 * entry by its number and pass the change down to the object and its operators. User actions go
 * the other way: a data set fills the class list, a class fills the object list, and a selected
 * object sets the shared ids, fills the operator panel and is reported with SndMsg. The object
 * list holds just the selected data set's objects, so its rows are not indices into a class's
 * objects. The handlers do nothing until OperatorsDialogCreate has made the window.
 */
#include "objects/object_lists.h"

#include "colour/colour_controls.h"
#include "core/front_end_windows.h"
#include "core/main_menu.h"
#include "core/messages.h"
#include "core/object_names.h"
#include "core/server_link.h"
#include "data/data_list.h"

#include "gui/application.h"
#include "gui/message_box.h"
#include "gui/window_placement.h"

#include "link/back_messages.h"
#include "ssclib/debug_log.h"

#include <QPointer>

#include <algorithm>

namespace {

// Borrowed pointers to the living objects of all classes. The constructor adds an object and the
// destructor takes it out, while ownership stays with the class entry's unique_ptr.
std::vector<ObjectEntry_c*> allObjects;
// The object whose operator updates count as selected, or -1 for none.
int32_t selectedObjectId = -1;
// The object whose operator list the panel may show: ShowOperators does nothing for an object with
// another id.
int32_t shownObjectId = -1;
// A QPointer turns null when the window is deleted, also when Qt deletes it through its parent, so
// the null tests below stay valid.
QPointer<ObjectTypeList_c> theObjectWindow;
// Borrowed from UseSlicer and null until then.
SlicerWindow* theSlicer = nullptr;

// How the panel lists an operator of a kind.
struct OperatorKindRow {
    const char* longName;  // a name from the message for the shape kinds
    const char* shortName; // for screens 850 pixels wide or less
    int32_t dataKind;
    int32_t rowMask;
    // The kind an operator is kept under. Kinds 4 to 8 are all stored as 4 and kinds 13 to 16 as
    // 13, so they count and group as one.
    int32_t storedKind;
};

// Indexed directly by the kind in the message, so the order of the rows matters and their number
// must match the 0 to 20 check in AddOperator.
constexpr OperatorKindRow kOperatorKinds[21] = {
    {"Arrows", "Arrows", OperatorVector, 15, 0},
    {"Colored Fields", "Clrd Fields", OperatorScalar, 5, 1},
    {"Contours", "Contours", OperatorScalar, 5, 2},
    {"DrapeMap", "DrapeMap", OperatorNoVariable, 15, 3},
    {"Labels", "Labels", OperatorScalar, 1, 4},
    {"Labels", "Labels", OperatorScalar, 1, 4},
    {"Labels", "Labels", OperatorScalar, 1, 4},
    {"Labels", "Labels", OperatorScalar, 1, 4},
    {"Labels", "Labels", OperatorScalar, 1, 4},
    {"Plot Particles", "Particles", OperatorNoVariable, 15, 9},
    {"Plot Map", "Plot Map", OperatorNoVariable, 15, 10},
    {"Reference Lines", "Ref Lines", OperatorNoVariable, 15, 11},
    {"Render Isosurface", "Render Iso", OperatorScalar, 5, 12},
    {nullptr, nullptr, OperatorScalar, 1, 13},
    {nullptr, nullptr, OperatorScalar, 1, 13},
    {nullptr, nullptr, OperatorScalar, 1, 13},
    {nullptr, nullptr, OperatorScalar, 1, 13},
    {"StreamLines", "StreamLines", OperatorVector, 5, 17},
    {"Colored Lines", "Clrd Lines", OperatorScalar, 3, 18},
    {"Connections", "Connections", OperatorNoVariable, 3, 19},
    {"Tags", "Tags", OperatorNoVariable, 15, 20},
};

int ScreenWidth() {
    gui::Application* application = gui::Application::Instance();
    // Without an application the width counts as 1280, which is over 850 and so picks the long
    // names.
    return application ? application->ScreenSize().width() : 1280;
}

// Gives -1 when there is no data set list.
int32_t SelectedDataSetId() {
    DataList_c* sets = DT_CurDataSetList();
    return sets ? sets->GetSelectedId() : -1;
}

} // namespace

// ---- Object entries -------------------------------------------------------------------------

ObjectEntry_c::ObjectEntry_c(int32_t objectClass, const std::string& name, int32_t objectId,
                             int32_t dataSetId, OperatorList_c* panel)
    : class_(objectClass), name_(name), id_(objectId), dataSetId_(dataSetId), panel_(panel) {
    allObjects.push_back(this);
}

// The panel works on pointers to this object's operator list and first row, so it has to let go of
// them before they are destroyed. A panel showing another object's list is left alone.
ObjectEntry_c::~ObjectEntry_c() {
    if (panel_ && panel_->Shown() == &operators_)
        panel_->SetOperators(nullptr, nullptr);
    allObjects.erase(std::remove(allObjects.begin(), allObjects.end(), this), allObjects.end());
    // The operators were given a pointer to this object, so they are destroyed while it is still
    // whole.
    operators_.clear();
}

const std::vector<ObjectEntry_c*>& ObjectEntry_c::All() {
    return allObjects;
}

// Call this after any change to the operator list. It reaches the panel just for the object with
// the shown id, and the result is 1 either way.
int ObjectEntry_c::ShowOperators() {
    if (id_ == shownObjectId && panel_)
        panel_->SetOperators(&operators_, &firstRow_);
    return 1;
}

// Expects a stored kind: labels asked for as kind 6 are counted under 4, and asking for 6 finds
// none.
int ObjectEntry_c::CountOfKind(int32_t kind) const {
    return static_cast<int>(std::count_if(operators_.begin(), operators_.end(),
                                          [kind](const auto& op) { return op->Kind() == kind; }));
}

void ObjectEntry_c::AddOperator(int32_t kind, int32_t operatorId, const std::string& name) {
    const bool wide = ScreenWidth() > 850;
    if (kind < 0 || kind > 20)
        return;
    const OperatorKindRow& row = kOperatorKinds[kind];
    // The shape rows have no name of their own in the table, so they take the one from the
    // message.
    const std::string listName =
        row.longName == nullptr ? name : (wide ? row.longName : row.shortName);
    auto entry = std::make_unique<OperatorEntry_c>(listName, row.dataKind, row.rowMask,
                                                   row.storedKind, operatorId, dataSetId_, this);
    // Operators of one kind stay together, in the order they were announced.
    auto last = std::find_if(operators_.rbegin(), operators_.rend(),
                             [&](const auto& op) { return op->Kind() == row.storedKind; });
    // The reverse search finds the last operator of the stored kind, and base() is the place just
    // after it. With stored kinds 0, 4, 4, 1, a new kind 6 is stored as 4 and goes in before the
    // 1, giving 0, 4, 4, 4, 1. With no operator of that kind yet, it goes at the end.
    operators_.insert(last == operators_.rend() ? operators_.end() : last.base(), std::move(entry));
    ShowOperators();
}

// The kind is ignored: each entry with the operator id goes, whatever its kind.
void ObjectEntry_c::RemoveOperator(int32_t, int32_t operatorId) {
    // Take the entries out first, so that the panel never sees a half-removed one.
    OperatorEntries removed;
    for (auto it = operators_.begin(); it != operators_.end();) {
        if ((*it)->OperatorId() == operatorId) {
            removed.push_back(std::move(*it));
            // erase returns the entry after the removed one, so the iterator moves on by itself
            // just in the other branch.
            it = operators_.erase(it);
        } else {
            ++it;
        }
    }
    // The panel is told while the entries still exist, because it is handed their addresses.
    if (panel_)
        for (const auto& entry : removed)
            panel_->Forget(entry.get());
    // Destroyed after the panel has forgotten them and before it gets the shortened list.
    removed.clear();
    ShowOperators();
}

// A nonzero setFlag gives the operator its variable and zero clears it. An unknown operator id is
// ignored.
void ObjectEntry_c::UpdateOperator(int32_t, int32_t operatorId, int32_t setFlag, int32_t dataSetId,
                                   int32_t variableId, int isSelected) {
    OperatorEntry_c* entry = FindOperator(operatorId);
    if (!entry)
        return;
    if (setFlag != 0)
        entry->SetVariable(dataSetId, variableId, isSelected);
    else
        entry->Clear();
    // This depends on the caller's isSelected and not on the shown id that ShowOperators tests.
    if (isSelected && panel_)
        panel_->SetOperators(&operators_, &firstRow_);
}

// The pointer is borrowed and lasts until the operator or its object is removed.
OperatorEntry_c* ObjectEntry_c::FindOperator(int32_t operatorId) const {
    for (const auto& op : operators_)
        if (op->OperatorId() == operatorId)
            return op.get();
    return nullptr;
}

ObjectEntry_c* FindObjectEntry(int32_t objectId) {
    for (ObjectEntry_c* object : allObjects)
        if (object->Id() == objectId)
            return object;
    return nullptr;
}

// Ties a colour block to an operator. Both the control and the operator must already be known
// here; otherwise the message is logged and dropped.
void OperatorColorBlockMsg(int32_t objectId, int32_t operatorId, int32_t blockId) {
    ScaleColorControl_c* control = FindScaleColorControl(blockId);
    ObjectEntry_c* object = FindObjectEntry(objectId);
    OperatorEntry_c* op = object ? object->FindOperator(operatorId) : nullptr;
    if (control && op) {
        op->SetColorBlock(control->BlockId());
    } else {
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("Could not tell operator about new ColorControl: BlockId = %d, OpId = "
                      "%d, ObjId = %d (%s)\n",
                      blockId, operatorId, objectId, object ? object->Name().c_str() : "");
    }
}

// Searches the objects of all classes, for callers that know just the operator id. The first match
// wins.
OperatorEntry_c* FindOperatorEntry(int32_t operatorId) {
    for (ObjectEntry_c* object : allObjects)
        if (OperatorEntry_c* entry = object->FindOperator(operatorId))
            return entry;
    return nullptr;
}

int32_t SelectedObjectId() {
    return selectedObjectId;
}

int32_t ShownObjectId() {
    return shownObjectId;
}

// ---- Object classes -------------------------------------------------------------------------

ObjectTypeEntry_c::ObjectTypeEntry_c(ObjectTypeList_c* window, int32_t objectClass,
                                     const std::string& listedName,
                                     std::vector<int32_t> dataSetKinds)
    : window_(window), class_(objectClass), listedName_(listedName),
      kinds_(std::move(dataSetKinds)) {}

ObjectTypeEntry_c::~ObjectTypeEntry_c() = default;

// A class with no data set kinds applies to nothing, which keeps the "N/A" class out of the class
// list.
bool ObjectTypeEntry_c::AppliesTo(int32_t dataSetKind) const {
    return std::find(kinds_.begin(), kinds_.end(), dataSetKind) != kinds_.end();
}

// Turns a row of the object list into an index in objects_ by counting just the selected data
// set's objects. With objects of data sets 7, 3, 7 and 7 selected, row 1 skips the middle one and
// gives index 2, while row 2 gives -1. It must filter as FillObjectList does, or rows would name
// the wrong objects.
int ObjectTypeEntry_c::RowToIndex(int row) const {
    const int32_t dataSet = SelectedDataSetId();
    int listed = 0;
    for (size_t i = 0; i < objects_.size(); ++i) {
        if (objects_[i]->DataSetId() != dataSet)
            continue;
        if (listed++ == row)
            return static_cast<int>(i);
    }
    return -1;
}

// Slices are set up in the slicer and isosurfaces ask for a name first; other classes do nothing
// here. No entry is added at this point: that happens when the new object is announced through
// AddNewObject.
void ObjectTypeEntry_c::Create() {
    DataList_c* classes = DT_CurClassList();
    DataList_c* sets = DT_CurDataSetList();
    const int32_t classId = classes ? classes->GetSelectedId() : -1;
    const int32_t dataSetId = sets ? sets->GetSelectedId() : -1;
    if (class_ == ObjectSlice) {
        const std::string name = NextSliceName();
        if (theSlicer)
            theSlicer->Setup(name, ObjectSlice, classId, dataSetId, nullptr);
    } else if (class_ == ObjectIsosurface) {
        // An empty answer from the dialog becomes a null name, which NameAccepted takes as no
        // request.
        NameDialogRaise(NextIsosurfaceName(), [this](const std::optional<std::string>& name) {
            NameAccepted(name ? name->c_str() : nullptr);
        });
    }
}

// The data set and class are read when the name is accepted, so a selection changed since the
// dialog was raised is the one used.
void ObjectTypeEntry_c::NameAccepted(const char* name) {
    DataList_c* sets = DT_CurDataSetList();
    DataList_c* classes = DT_CurClassList();
    if (name == nullptr || !sets || !classes)
        return;
    // The slicer's words at the tail stay as they are: an isosurface has none.
    SndMsg(CreateObjectCmd{.name = name,
                           .objectClass = ObjectIsosurface,
                           .dataClassId = classes->GetSelectedId(),
                           .dataSetId = sets->GetSelectedId()});
}

bool ObjectTypeEntry_c::Shown() const {
    return window_ && window_->SelectedClass() == this;
}

// Returns 1 just when the object was removed. No selection, an answer other than Yes, or an id not
// found gives 0.
int ObjectTypeEntry_c::RemoveSelected() {
    // Only a row the window lists for this class, and selected there, is removed: the index kept
    // from an earlier listing (another data set's) is not.
    gui::ListBox* list = window_ ? window_->ObjectList() : nullptr;
    const int row = list && Shown() ? list->currentRow() : -1;
    const int index = row >= 0 && row < list->count() ? RowToIndex(row) : -1;
    if (objects_.empty() || index < 0 || index >= static_cast<int>(objects_.size())) {
        puprintf(0, 0, 0, "No Object has been selected for removal.");
        return 0;
    }
    selectedIndex_ = index;
    ObjectEntry_c* object = objects_[selectedIndex_].get();
    if (!object) {
        puprintf(0, 0, 0, "Internal Error.  Object not located.");
        return 0;
    }
    const std::string question = "Permanently remove '" + object->Name() + "'?";
    if (gui::ShowMessageBox(window_, gui::BoxKind::Question, "Remove", question) !=
        gui::BoxAnswer::Yes)
        return 0;
    // The object is destroyed in this call, so its pointer must not be used afterwards.
    if (RemoveObject(object->Id()) == 0) {
        puprintf(0, 0, 0, "Error:  Unable to remove object");
        return 0;
    }
    return 1;
}

// Makes the list's current row the selected object: it settles the row, stores the ids, shows the
// operators and tells the server.
int ObjectTypeEntry_c::ObjectSelected() {
    // The placeholder class has no objects, so just the operator rows are refreshed.
    if (class_ < 0) {
        OperatorRowsUpdate();
        return 1;
    }
    gui::ListBox* list = window_ ? window_->ObjectList() : nullptr;
    if (!list)
        return 0;
    // With no current row the last one is taken: three rows give 2. An empty list gives -1, which
    // is then raised to 0, and RowToIndex finds nothing for it.
    int row = list->currentRow();
    if (row < 0)
        row = list->count() - 1;
    if (row < 1)
        row = 0;
    {
        // A change of row is connected to this very method, so without the blocker it would call
        // itself.
        const QSignalBlocker block(list);
        list->setCurrentRow(row);
    }
    const int index = RowToIndex(row);
    selectedIndex_ = index;
    if (index >= 0) {
        ObjectEntry_c* object = objects_[index].get();
        // Both ids must be set before ShowOperators, which compares the object with the shown id.
        selectedObjectId = object->Id();
        shownObjectId = object->Id();
        object->ShowOperators();
        // The old selection is cleared first and the new one sent second; the other way round, the
        // clear would follow the new selection.
        SndMsg(SelectionCmd{.key = -1, .objectId = -1, .clear = 1});
        SndMsg(SelectionCmd{.key = object->GetClass(), .objectId = object->Id(), .clear = 0});
        return 1;
    }
    selectedObjectId = -1;
    return 0;
}

// Rebuilds the shared list box for this class and the selected data set, then runs the selection
// once.
void ObjectTypeEntry_c::FillObjectList() {
    gui::ListBox* list = window_ ? window_->ObjectList() : nullptr;
    if (!list)
        return;
    const int32_t dataSet = SelectedDataSetId();
    int selectRow = -1;
    {
        // Clearing and adding can change the current row, which would start ObjectSelected on a
        // half-filled list.
        const QSignalBlocker block(list);
        list->clear();
        for (size_t i = 0; i < objects_.size(); ++i) {
            if (objects_[i]->DataSetId() != dataSet)
                continue;
            // The count before adding is the row this object is about to get. With data sets 7, 3,
            // 7, data set 7 selected and selectedIndex_ 2, that is row 1.
            if (static_cast<int>(i) == selectedIndex_)
                selectRow = list->count();
            list->addItem(QString::fromStdString(objects_[i]->Name()));
        }
        if (list->count() == 0)
            return;
        // With no remembered object in the list, the last row is chosen, where an object just
        // added stands.
        if (selectRow < 0)
            selectRow = list->count() >= 2 ? list->count() - 1 : 0;
        list->setCurrentRow(selectRow);
    }
    // The signals were blocked above, so the selection has to be run by hand.
    ObjectSelected();
}

void ObjectTypeEntry_c::NewObjectEntry(const std::string& name, int32_t objectId,
                                       int32_t dataSetId) {
    if (class_ < 0)
        return;
    auto entry = std::make_unique<ObjectEntry_c>(class_, name, objectId, dataSetId,
                                                 window_ ? window_->Panel() : nullptr);
    // An id names one object: announced again, the object takes its entry's place.
    const auto listed = std::find_if(objects_.begin(), objects_.end(),
                                     [objectId](const auto& o) { return o->Id() == objectId; });
    // The assignment destroys the old entry, whose destructor frees the panel and leaves the list
    // of all objects. The new entry keeps the old position.
    if (listed != objects_.end())
        *listed = std::move(entry);
    else
        objects_.push_back(std::move(entry));
    // Forgetting the old selection lets the next FillObjectList choose the last row.
    selectedIndex_ = -1;
    if (class_ == ObjectSlice)
        AddUsedSliceName(name);
    else if (class_ == ObjectIsosurface)
        AddUsedIsosurfaceName(name);
}

// An id that is not in this class returns 0 and sends nothing.
int ObjectTypeEntry_c::RemoveObject(int32_t objectId) {
    auto it = std::find_if(objects_.begin(), objects_.end(),
                           [objectId](const auto& object) { return object->Id() == objectId; });
    if (it == objects_.end())
        return 0;
    SndMsg(RemoveObjectCmd{.objectClass = class_, .objectId = objectId});
    objects_.erase(it);
    // The object list box is shared by the classes: only the class it shows refills it.
    if (Shown())
        FillObjectList();
    return 1;
}

// Sends no message, unlike RemoveObject: the server still has the object, under another class.
bool ObjectTypeEntry_c::ForgetObject(int32_t objectId) {
    const auto found = std::find_if(objects_.begin(), objects_.end(),
                                    [objectId](const auto& o) { return o->Id() == objectId; });
    if (found == objects_.end())
        return false;
    objects_.erase(found);
    return true;
}

// Drops the entries here without asking the server to remove anything.
void ObjectTypeEntry_c::ForgetAllObjects() {
    objects_.clear();
    selectedIndex_ = -1;
}

void ObjectTypeEntry_c::RemoveDataSetObjects(int32_t dataSetId) {
    // Runs from the back so that an erase does not shift the indices still to come. The test comes
    // before the decrement takes effect, so the unsigned index ends properly at 0 and an empty
    // list is skipped.
    for (size_t i = objects_.size(); i-- > 0;)
        if (objects_[i]->DataSetId() == dataSetId)
            objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(i));
}

void ObjectTypeEntry_c::AddOperator(int32_t objectId, int32_t kind, int32_t operatorId,
                                    const std::string& name) {
    for (const auto& object : objects_)
        if (object->Id() == objectId)
            object->AddOperator(kind, operatorId, name);
}

void ObjectTypeEntry_c::RemoveOperator(int32_t objectId, int32_t kind, int32_t operatorId) {
    for (const auto& object : objects_)
        if (object->Id() == objectId)
            object->RemoveOperator(kind, operatorId);
}

// Whether the object is selected is decided here, by comparing its id with the selected one.
void ObjectTypeEntry_c::UpdateOperator(int32_t objectId, int32_t kind, int32_t operatorId,
                                       int32_t setFlag, int32_t dataSetId, int32_t variableId) {
    for (const auto& object : objects_)
        if (object->Id() == objectId)
            object->UpdateOperator(kind, operatorId, setFlag, dataSetId, variableId,
                                   objectId == selectedObjectId);
}

// ---- The object window ----------------------------------------------------------------------

ObjectTypeList_c::ObjectTypeList_c(QWidget* parent, const std::string& archivePath)
    : RscDialog_c(parent, archivePath, "OperatorsDialog") {
    // The controls are looked up just when the dialog has loaded, which is why they are tested for
    // null before use.
    if (Loaded()) {
        createButton_ = Control<gui::PushButton>("CreateButton");
        removeButton_ = Control<gui::PushButton>("RemoveButton");
        classList_ = Control<gui::ListBox>("ClassListBox");
        objectList_ = Control<gui::ListBox>("ObjectListBox");
    }
    // The panel must exist before any object does, since each new object is given a pointer to it.
    panel_ = std::make_unique<OperatorList_c>(parent, this, archivePath);
    // The order here is the order of the class list. A data set of kind 2 lists Slice in row 0 and
    // Isosurface in row 1, and one of kind 5 lists Slice alone.
    classes_.push_back(
        std::make_unique<ObjectTypeEntry_c>(this, -1, "N/A", std::vector<int32_t>{}));
    classes_.push_back(std::make_unique<ObjectTypeEntry_c>(this, ObjectSlice, "Slice",
                                                           std::vector<int32_t>{1, 2, 5, 6, 7}));
    classes_.push_back(std::make_unique<ObjectTypeEntry_c>(this, ObjectIsosurface, "Isosurface",
                                                           std::vector<int32_t>{2, 6, 7}));
    classes_.push_back(std::make_unique<ObjectTypeEntry_c>(this, ObjectSetOfPoints, "SetOfPoints",
                                                           std::vector<int32_t>{0}));
    classes_.push_back(std::make_unique<ObjectTypeEntry_c>(this, ObjectParticles, "Particle",
                                                           std::vector<int32_t>{3}));
    classes_.push_back(
        std::make_unique<ObjectTypeEntry_c>(this, ObjectMap, "Map", std::vector<int32_t>{4}));
    if (classList_)
        connect(classList_, &QListWidget::currentRowChanged, this, [this] {
            // Row changes made by FillTypeList itself are ignored; it calls ClassSelected once
            // when it is done.
            if (!filling_)
                ClassSelected();
        });
    if (objectList_)
        connect(objectList_, &QListWidget::currentRowChanged, this, [this] {
            if (ObjectTypeEntry_c* entry = SelectedClass())
                entry->ObjectSelected();
        });
    if (createButton_)
        connect(createButton_, &QPushButton::clicked, this, [this] { CreatePressed(); });
    if (removeButton_)
        connect(removeButton_, &QPushButton::clicked, this, [this] { RemovePressed(); });
}

// The objects go before the panel because their destructors still call it.
ObjectTypeList_c::~ObjectTypeList_c() {
    classes_.clear();
    panel_.reset();
}

ObjectTypeEntry_c* ObjectTypeList_c::SelectedClass() const {
    return selectedClass_ >= 0 && selectedClass_ < static_cast<int>(classes_.size())
               ? classes_[selectedClass_].get()
               : nullptr;
}

// Classes that are not listed carry row -1, so a negative row must be turned away first or it
// would match one of them.
ObjectTypeEntry_c* ObjectTypeList_c::ClassAtRow(int row) const {
    if (row < 0)
        return nullptr;
    for (const auto& entry : classes_)
        if (entry->Row() == row)
            return entry.get();
    return nullptr;
}

// Lists the classes that apply to the selected data set's kind and gives each its row. To be
// called when the selected data set changes.
void ObjectTypeList_c::FillTypeList() {
    if (!classList_)
        return;
    filling_ = true;
    classList_->clear();
    DataList_c* sets = DT_CurDataSetList();
    if (!sets) {
        filling_ = false;
        return;
    }
    const int32_t kind = sets->GetValue(sets->GetSelected());
    int rows = 0;
    for (const auto& entry : classes_) {
        if (entry->AppliesTo(kind)) {
            classList_->addItem(QString::fromStdString(entry->GetName()));
            entry->SetRow(rows++);
        } else {
            entry->SetRow(-1);
        }
    }
    // The class chosen before stays selected if it still applies; otherwise the first row is
    // taken.
    if (ObjectTypeEntry_c* selected = SelectedClass(); selected && selected->Row() >= 0)
        classList_->setCurrentRow(selected->Row());
    else if (rows > 0)
        classList_->setCurrentRow(0);
    filling_ = false;
    ClassSelected();
}

void ObjectTypeList_c::ClassSelected() {
    if (!classList_)
        return;
    ObjectTypeEntry_c* entry = ClassAtRow(classList_->currentRow());
    if (!entry)
        return;
    // selectedClass_ is an index in classes_ and not a row: for a data set of kind 4, Map is in
    // row 0 but has index 5.
    for (size_t i = 0; i < classes_.size(); ++i)
        if (classes_[i].get() == entry)
            selectedClass_ = static_cast<int>(i);
    // Cleared beforehand because a class without objects in this data set never gets as far as
    // showing operators, and the previous rows would stay.
    panel_->ClearRows();
    entry->FillObjectList();
}

void ObjectTypeList_c::CreatePressed() {
    if (ObjectTypeEntry_c* entry = classList_ ? ClassAtRow(classList_->currentRow()) : nullptr)
        entry->Create();
}

void ObjectTypeList_c::RemovePressed() {
    if (ObjectTypeEntry_c* entry = classList_ ? ClassAtRow(classList_->currentRow()) : nullptr)
        entry->RemoveSelected();
}

void ObjectTypeList_c::NewObject(const std::string& name, int32_t objectClass, int32_t objectId,
                                 int32_t dataSetId) {
    ssDebugSetSource(__FILE__, __LINE__);
    ssDebugPrintf("ObjectTypeList_c::NewObject('%s', class = %d, id = %d, scheme = %d",
                  name.c_str(), objectClass, objectId, dataSetId);
    // An id belongs to one class, so it is taken out of the others before it is added to its own.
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
        // The list box is refilled just for the class it shows; in another class the object waits
        // until that class is selected.
        if (entry.get() == SelectedClass())
            entry->FillObjectList();
    }
    if (objectList_)
        objectList_->setFocus();
}

void ObjectTypeList_c::ForgetAllObjects() {
    for (const auto& entry : classes_)
        entry->ForgetAllObjects();
    if (ObjectTypeEntry_c* shown = SelectedClass())
        shown->FillObjectList();
    selectedObjectId = -1;
    shownObjectId = -1;
}

void ObjectTypeList_c::RemoveSchemeObjects(int32_t dataSetId) {
    // Read before selectedClass_ is reset, since SelectedClass gives null afterwards.
    ObjectTypeEntry_c* shown = SelectedClass();
    selectedClass_ = -1;
    for (const auto& entry : classes_)
        entry->RemoveDataSetObjects(dataSetId);
    // The list box goes on showing the class it showed, without the objects that have gone.
    if (shown)
        shown->FillObjectList();
}

// Null before the window is created and again after it is destroyed.
ObjectTypeList_c* ObjectWindow() {
    return theObjectWindow.data();
}

void OperatorsDialogCreate(QWidget* parent, const std::string& mainArchive) {
    // A second call leaves the existing window as it is.
    if (theObjectWindow)
        return;
    theObjectWindow = new ObjectTypeList_c(parent, mainArchive);
    FollowWindowWithMenuItem(kItemOperators, theObjectWindow);
    NameDialogCreate(parent, mainArchive);
    if (theSlicer)
        theSlicer->Create(parent, mainArchive);
    // At the screen's bottom right, clear of the middle of the graphics window and of the data
    // tree.
    gui::PlaceAtScreenCorner(theObjectWindow, Qt::AlignBottom | Qt::AlignRight);
    theObjectWindow->ShowAndRaise();
    theObjectWindow->SetUp(1);
    // Comes last, when the window and the name dialog exist, because filling the list also selects
    // a class and an object.
    theObjectWindow->FillTypeList();
}

// Call this before OperatorsDialogCreate, which creates the slicer's own window just if it is
// known by then. Only the address is kept, so the slicer must outlive its use here.
void UseSlicer(SlicerWindow& slicer) {
    theSlicer = &slicer;
}

QWidget* OperatorsDialogWindow() {
    return theObjectWindow.data();
}

void OperatorsDialogDestroy() {
    // Deleting the window also empties the QPointer, so OperatorsDialogCreate can make a new one
    // later.
    delete theObjectWindow.data();
    NameDialogDestroy();
    selectedObjectId = -1;
    shownObjectId = -1;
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

// ---- Back-messages --------------------------------------------------------------------------

void AddNewObject(const NewObjectMsg& message) {
    if (!theObjectWindow)
        return;
    theObjectWindow->NewObject(message.name, message.objectClass, message.objectId,
                               message.dataSetId);
}

// The last argument is not used. The object is looked for just in the class the message names.
void OT_RemoveObject(int32_t objectClass, int32_t objectId, int32_t) {
    if (!theObjectWindow)
        return;
    for (const auto& entry : theObjectWindow->Classes())
        if (entry->GetClass() == objectClass) {
            entry->RemoveObject(objectId);
            if (entry.get() == theObjectWindow->SelectedClass())
                entry->FillObjectList();
        }
}

void OT_AddOperator(int32_t objectClass, int32_t objectId, int32_t kind, int32_t operatorId,
                    const std::string& name) {
    if (!theObjectWindow)
        return;
    for (const auto& entry : theObjectWindow->Classes())
        if (entry->GetClass() == objectClass)
            entry->AddOperator(objectId, kind, operatorId, name);
}

void OT_RemoveOperator(int32_t objectClass, int32_t objectId, int32_t kind, int32_t operatorId) {
    if (!theObjectWindow)
        return;
    for (const auto& entry : theObjectWindow->Classes())
        if (entry->GetClass() == objectClass)
            entry->RemoveOperator(objectId, kind, operatorId);
}

void OT_OperatorUpdate(const OperatorStateMsg& state) {
    if (!theObjectWindow)
        return;
    // The message's shown value serves as the set flag: nonzero sets the variable, zero clears the
    // operator.
    for (const auto& entry : theObjectWindow->Classes())
        if (entry->GetClass() == state.objectClass)
            entry->UpdateOperator(state.objectId, state.operatorKind, state.operatorId, state.shown,
                                  state.dataSetId, state.variableId);
}
