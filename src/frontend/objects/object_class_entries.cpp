/*
 * Keeps the objects of one class and presents them in the window's shared object list. The entry
 * holds objects of all data sets, but the list shows only those of the selected one, so rows and
 * indexes differ and must be converted. Filling the list ends in selecting an object, which
 * updates the selected and shown ids, displays its operators and tells the server. Creation only
 * sends a request; the entry is added separately.
 */
#include "objects/object_class_entries.h"

#include "objects/object_window.h"

#include "core/front_end_windows.h"
#include "core/messages.h"
#include "core/object_names.h"
#include "core/server_link.h"
#include "data/data_list.h"

#include "gui/message_box.h"
#include "link/object_classes.h"

#include <algorithm>
#include <optional>

namespace {

// Gives -1 when there is no data set list.
int32_t SelectedDataSetId() {
    DataList_c* sets = DT_CurDataSetList();
    return sets ? sets->GetSelectedId() : -1;
}

} // namespace

ObjectClassEntry_c::ObjectClassEntry_c(ObjectWindow_c* window, int32_t objectClass,
                                       const std::string& listedName,
                                       std::vector<DataSetMessageKind> dataSetKinds)
    : window_(window), class_(objectClass), listedName_(listedName),
      kinds_(std::move(dataSetKinds)) {}

// Destroying the owned objects needs their complete type, which is available here.
ObjectClassEntry_c::~ObjectClassEntry_c() = default;

bool ObjectClassEntry_c::AppliesTo(DataSetMessageKind dataSetKind) const {
    return std::find(kinds_.begin(), kinds_.end(), dataSetKind) != kinds_.end();
}

// Counts only objects of the selected data set. With objects in data sets 1, 2, 1 and data set 1
// selected, row 1 is index 2. A row that is negative or past the end gives -1.
int ObjectClassEntry_c::RowToIndex(int row) const {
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

// A slice is set up in the slicer window, an isosurface only needs a name; for other classes
// nothing happens.
void ObjectClassEntry_c::Create() {
    DataList_c* classes = DT_CurClassList();
    DataList_c* sets = DT_CurDataSetList();
    const int32_t classId = classes ? classes->GetSelectedId() : -1;
    const int32_t dataSetId = sets ? sets->GetSelectedId() : -1;
    if (class_ == ObjectSlice) {
        const std::string name = NextSliceName();
        if (SlicerWindow* slicer = ObjectWindowSlicer())
            slicer->Setup(name, ObjectSlice, classId, dataSetId, nullptr);
    } else if (class_ == ObjectIsosurface) {
        // The handler holds a plain pointer to this entry, which must therefore still exist when
        // the name is answered. An answer without a name is passed on as null and creates nothing.
        NameDialogRaise(NextIsosurfaceName(), [this](const std::optional<std::string>& name) {
            NameAccepted(name ? name->c_str() : nullptr);
        });
    }
}

// The class and data set are read when the name is accepted, so a selection changed since Create
// counts. No entry is made here; that is left to NewObjectEntry.
void ObjectClassEntry_c::NameAccepted(const char* name) {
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

bool ObjectClassEntry_c::Shown() const {
    return window_ && window_->SelectedClass() == this;
}

int ObjectClassEntry_c::RemoveSelected() {
    // Only a row the window lists for this class, and selected there, is removed: the index kept
    // from an earlier listing (another data set's) is not.
    gui::ListBox* list = window_ ? window_->ObjectList() : nullptr;
    const int row = list && Shown() ? list->currentRow() : -1;
    const int index = row >= 0 && row < list->count() ? RowToIndex(row) : -1;
    if (objects_.empty() || index < 0 || index >= static_cast<int>(objects_.size())) {
        puprintf(0, 0, kPopupError, "No Object has been selected for removal.");
        return 0;
    }
    selectedIndex_ = index;
    ObjectEntry_c* object = objects_[selectedIndex_].get();
    if (!object) {
        puprintf(0, 0, kPopupError, "Internal Error.  Object not located.");
        return 0;
    }
    const std::string question = "Permanently remove '" + object->Name() + "'?";
    // Any answer other than Yes ends the removal quietly, without an error popup.
    if (gui::ShowMessageBox(window_, gui::BoxKind::Question, "Remove", question) !=
        gui::BoxAnswer::Yes)
        return 0;
    // This call destroys the object, so the pointer must not be used after it.
    if (RemoveObject(object->Id()) == 0) {
        puprintf(0, 0, kPopupError, "Error:  Unable to remove object");
        return 0;
    }
    return 1;
}

int ObjectClassEntry_c::ObjectSelected() {
    // An entry with a negative class number holds no objects, so only the operator rows are
    // refreshed.
    if (class_ < 0) {
        OperatorRowsUpdate();
        return 1;
    }
    gui::ListBox* list = window_ ? window_->ObjectList() : nullptr;
    if (!list)
        return 0;
    int row = list->currentRow();
    // Without a current row the last one is taken: row 2 of three. An empty list gives -1, which
    // the next test raises to 0.
    if (row < 0)
        row = list->count() - 1;
    if (row < 1)
        row = 0;
    {
        // Keeps the list from signalling this row change while the selection is still being
        // handled.
        const QSignalBlocker block(list);
        list->setCurrentRow(row);
    }
    const int index = RowToIndex(row);
    selectedIndex_ = index;
    if (index >= 0) {
        ObjectEntry_c* object = objects_[index].get();
        SetSelectedObjectId(object->Id());
        SetShownObjectId(object->Id());
        object->ShowOperators();
        // The clearing command goes first; sent second, it would follow the new selection instead
        // of making way for it.
        SndMsg(SelectionCmd{.key = -1, .objectId = -1, .clear = 1});
        SndMsg(SelectionCmd{.key = object->GetClass(), .objectId = object->Id(), .clear = 0});
        return 1;
    }
    // Only the selected id is reset when the row has no object; the shown id keeps its value.
    SetSelectedObjectId(-1);
    return 0;
}

void ObjectClassEntry_c::FillObjectList() {
    gui::ListBox* list = window_ ? window_->ObjectList() : nullptr;
    if (!list)
        return;
    const int32_t dataSet = SelectedDataSetId();
    int selectRow = -1;
    {
        const QSignalBlocker block(list);
        list->clear();
        for (size_t i = 0; i < objects_.size(); ++i) {
            if (objects_[i]->DataSetId() != dataSet)
                continue;
            // The count before the item is added is the row it will get, which turns the
            // remembered index into a row.
            if (static_cast<int>(i) == selectedIndex_)
                selectRow = list->count();
            list->addItem(QString::fromStdString(objects_[i]->Name()));
        }
        // An empty list returns before ObjectSelected, so the selected id and the server's
        // selection are not touched here.
        if (list->count() == 0)
            return;
        // When the remembered object is not listed, the last row is chosen: row 2 of three, row 0
        // of one.
        if (selectRow < 0)
            selectRow = list->count() >= 2 ? list->count() - 1 : 0;
        list->setCurrentRow(selectRow);
    }
    // Called directly because the list's signals were blocked while it was filled.
    ObjectSelected();
}

void ObjectClassEntry_c::NewObjectEntry(const std::string& name, int32_t objectId,
                                        int32_t dataSetId) {
    if (class_ < 0)
        return;
    auto entry = std::make_unique<ObjectEntry_c>(class_, name, objectId, dataSetId,
                                                 window_ ? window_->Panel() : nullptr);
    // An id names one object: announced again, the object takes its entry's place.
    const auto listed = std::find_if(objects_.begin(), objects_.end(),
                                     [objectId](const auto& o) { return o->Id() == objectId; });
    if (listed != objects_.end())
        *listed = std::move(entry);
    else
        objects_.push_back(std::move(entry));
    // Forgetting the index makes the next fill choose the last row, which is the new object if it
    // was appended and belongs to the selected data set.
    selectedIndex_ = -1;
    if (class_ == ObjectSlice)
        AddUsedSliceName(name);
    else if (class_ == ObjectIsosurface)
        AddUsedIsosurfaceName(name);
}

// Tells the server and drops the entry. An unknown id returns 0 before anything is sent.
int ObjectClassEntry_c::RemoveObject(int32_t objectId) {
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

// Drops the entry without a command to the server and without refilling the list, unlike
// RemoveObject; the caller has to refresh the list if it is showing.
bool ObjectClassEntry_c::ForgetObject(int32_t objectId) {
    const auto found = std::find_if(objects_.begin(), objects_.end(),
                                    [objectId](const auto& o) { return o->Id() == objectId; });
    if (found == objects_.end())
        return false;
    objects_.erase(found);
    return true;
}

void ObjectClassEntry_c::ForgetAllObjects() {
    objects_.clear();
    selectedIndex_ = -1;
}

void ObjectClassEntry_c::RemoveDataSetObjects(int32_t dataSetId) {
    // Runs from the back because erasing shifts only the later entries, which have already been
    // checked. The test comes before the decrement, so the unsigned index stops cleanly at 0.
    for (size_t i = objects_.size(); i-- > 0;)
        if (objects_[i]->DataSetId() == dataSetId)
            objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(i));
}

void ObjectClassEntry_c::AddOperator(int32_t objectId, int32_t kind, int32_t operatorId,
                                     const std::string& name) {
    for (const auto& object : objects_)
        if (object->Id() == objectId)
            object->AddOperator(kind, operatorId, name);
}

void ObjectClassEntry_c::RemoveOperator(int32_t objectId, int32_t kind, int32_t operatorId) {
    for (const auto& object : objects_)
        if (object->Id() == objectId)
            object->RemoveOperator(kind, operatorId);
}

void ObjectClassEntry_c::UpdateOperator(int32_t objectId, int32_t kind, int32_t operatorId,
                                        int32_t setFlag, int32_t dataSetId, int32_t variableId) {
    // The last argument tells the object whether it is the selected one.
    for (const auto& object : objects_)
        if (object->Id() == objectId)
            object->UpdateOperator(kind, operatorId, setFlag, dataSetId, variableId,
                                   objectId == SelectedObjectId());
}
