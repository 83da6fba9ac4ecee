/*
 * Holds the tree behind the data dialog's list boxes: a file entry owns a class list, a class
 * entry a data set list, and a data set entry a scalar list and a vector list. Children are paired
 * with entries by index, so both are added and removed together. A new selection passes from
 * SelectById to OnSelect, which redraws the lists below and informs the server and the shared
 * selection. The DL_ functions find a list by the current selections or by id.
 */
#include "data/data_list.h"

#include "core/front_end_windows.h"
#include "core/server_link.h"
#include "data/data_list_kinds.h"
#include "ssclib/debug_log.h"

#include <QListWidget>
#include <QSignalBlocker>

DataList_c::DataList_c(DataList_c* parent) : parent_(parent) {}

DataList_c::~DataList_c() = default;

void DataList_c::OnAdd(DataListEntry*) {}

void DataList_c::OnRemove(int) {}

// The -1 for an unknown id can be handed straight to GetValue, GetId, GetName or GetChild, which
// check their index.
int DataList_c::FindIndex(int32_t id) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i]->id == id)
            return static_cast<int>(i);
    return -1;
}

int32_t DataList_c::GetValue(int index) const {
    return index >= 0 && index < Count() ? entries_[index]->value : -1;
}

int32_t DataList_c::GetId(int index) const {
    return index >= 0 && index < Count() ? entries_[index]->id : -1;
}

ssString DataList_c::GetName(int index) const {
    return index >= 0 && index < Count() ? entries_[index]->name : ssString("");
}

void DataList_c::Redraw(bool notify) {
    if (!listBox_) {
        ssDebugPrintf("ListBox not set, cannot redraw\n");
    } else {
        // Without the blocker, setCurrentRow would emit currentRowChanged, and the data tree's
        // handler would take it for a choice by the user and announce it again.
        const QSignalBlocker quiet(listBox_);
        listBox_->setUpdatesEnabled(false);
        listBox_->clear();
        for (const auto& entry : entries_)
            listBox_->addItem(QString::fromUtf8(static_cast<const char*>(entry->text)));
        listBox_->setUpdatesEnabled(true);
        if (selected_ >= 0)
            listBox_->setCurrentRow(selected_);
    }
    // OnSelect runs even when there is no list box, so the lists below are still redrawn and the
    // selection is still reported.
    if (notify)
        OnSelect();
}

// Selecting the current entry again succeeds without calling OnSelect, and an unknown id leaves
// the old selection in place. Overrides that must report in those cases do so after calling this
// one.
bool DataList_c::SelectById(int32_t id) {
    const int index = FindIndex(id);
    if (index >= 0 && index == selected_)
        return true;
    if (index < 0)
        return false;
    selected_ = index;
    OnSelect();
    return true;
}

void DataList_c::SelectByIndex(int index) {
    if (index >= 0 && index < Count())
        SelectById(entries_[index]->id);
}

int DataList_c::AddEntry(const ssString& name, const ssString& text, int32_t value, int32_t id) {
    // A repeated id keeps the first entry with its old name and text. The caller gets that entry's
    // index and can still reach its child list.
    const int existing = FindIndex(id);
    if (existing >= 0)
        return existing;
    auto entry = std::make_unique<DataListEntry>();
    entry->name = name;
    entry->text = text;
    entry->value = value;
    entry->id = id;
    entries_.push_back(std::move(entry));
    // The first entry becomes the selection silently: OnSelect is not called, so nothing is
    // redrawn or announced until a later Redraw with notify or a selection.
    if (entries_.size() == 1)
        selected_ = 0;
    OnAdd(entries_.back().get());
    return Count() - 1;
}

bool DataList_c::RemoveById(int32_t id) {
    const int index = FindIndex(id);
    if (index < 0)
        return false;
    // OnRemove drops the child at the same index as the entry erased next, which keeps the
    // pairing. With entries A, B, C and index 1, C and its child both move to index 1.
    OnRemove(index);
    entries_.erase(entries_.begin() + index);
    // Cleared first so that SelectByIndex(0) counts as a change. If entry 0 was selected and
    // removed, selected_ would still be 0 and SelectById would return early, leaving the new entry
    // 0 unannounced.
    selected_ = -1;
    // The first remaining entry becomes the selection.
    if (entries_.empty())
        SelectById(-1);
    else
        SelectByIndex(0);
    return true;
}

DataList_c* DataList_c::GetChild(int index) const {
    return index >= 0 && index < static_cast<int>(children_.size()) ? children_[index].get()
                                                                    : nullptr;
}

int DataList_c::Count() const {
    return static_cast<int>(entries_.size());
}

namespace {

// Redraws the selected entry's child with notify and shows the selection in the list box.
void RedrawSelectedChild(DataList_c* list, DataList_c* child) {
    // Redraw with notify calls the child's OnSelect, which in turn redraws its own selected child,
    // so one call refreshes the levels below as far as there are selections.
    if (child)
        child->Redraw(true);
    if (QListWidget* box = list->ListBox()) {
        const QSignalBlocker quiet(box);
        box->setCurrentRow(list->GetSelected());
    }
}

} // namespace

// ---- Files ----------------------------------------------------------------------------------

void FileList_c::OnSelect() {
    RedrawSelectedChild(this, GetChild(selected_));
}

void FileList_c::OnAdd(DataListEntry*) {
    // Called just after the entry was appended, so the new child lands at the entry's index.
    children_.push_back(std::make_unique<ClassList_c>(this));
}

void FileList_c::OnRemove(int index) {
    if (index >= 0 && index < static_cast<int>(children_.size()))
        children_.erase(children_.begin() + index);
}

// ---- Classes --------------------------------------------------------------------------------

ClassList_c::~ClassList_c() {
    // The data set lists are destroyed here, each reporting its entries as removed, so that
    // dataSetChanged runs when they are already gone. Left to the base class, they would go only
    // after that call.
    children_.clear();
    DataTreeWindow::Selection().dataSetChanged();
}

void ClassList_c::OnSelect() {
    RedrawSelectedChild(this, GetChild(selected_));
}

void ClassList_c::OnAdd(DataListEntry*) {
    children_.push_back(std::make_unique<DataSetList_c>(this));
}

void ClassList_c::OnRemove(int index) {
    if (index >= 0 && index < static_cast<int>(children_.size()))
        children_.erase(children_.begin() + index);
}

bool ClassList_c::SelectById(int32_t id) {
    const bool found = DataList_c::SelectById(id);
    // Sent whether or not the selection changed, so pressing the selected class again repeats it
    // to the server.
    SndMsg(CurrentDataClassCmd{GetSelectedId()});
    return found;
}

// ---- Data sets ------------------------------------------------------------------------------

DataSetList_c::~DataSetList_c() {
    // When a whole class or file goes, RemoveById is not called for its data sets; this is where
    // they are reported as removed.
    for (const auto& entry : entries_)
        DataTreeWindow::Selection().dataSetRemoved(entry->id);
}

// A data set has two child lists, so the scalars are redrawn separately before the shared helper
// handles the vectors and this list's own box.
void DataSetList_c::OnSelect() {
    if (DataList_c* scalars = GetChild(selected_))
        scalars->Redraw(true);
    RedrawSelectedChild(this, GetVectorList(selected_));
    DataTreeWindow::Selection().dataSetChanged();
}

void DataSetList_c::OnAdd(DataListEntry*) {
    // Scalar lists live in children_ and vector lists in vectorLists_. Both grow and shrink
    // together, so one index serves for both.
    children_.push_back(std::make_unique<ScalarList_c>(this));
    vectorLists_.push_back(std::make_unique<VectorList_c>(this));
}

void DataSetList_c::OnRemove(int index) {
    if (index >= 0 && index < static_cast<int>(children_.size())) {
        children_.erase(children_.begin() + index);
        vectorLists_.erase(vectorLists_.begin() + index);
    }
    DataTreeWindow::Selection().dataSetChanged();
}

bool DataSetList_c::SelectById(int32_t id) {
    const bool found = DataList_c::SelectById(id);
    DataTreeWindow::Selection().dataSetChanged();
    // Sent after the base call, so on a change the scalar and vector lists have already announced
    // their names when the data set command goes out.
    SndMsg(SelectDataSetCmd{GetSelectedId()});
    return found;
}

bool DataSetList_c::RemoveById(int32_t id) {
    // Reported before the base call, which selects another data set and reports that one: the
    // selection drops the old id first.
    DataTreeWindow::Selection().dataSetRemoved(id);
    return DataList_c::RemoveById(id);
}

DataList_c* DataSetList_c::GetVectorList(int index) const {
    return index >= 0 && index < static_cast<int>(vectorLists_.size()) ? vectorLists_[index].get()
                                                                       : nullptr;
}

// ---- Scalars and vectors --------------------------------------------------------------------

namespace {

// Commands 14 and 75 carry the selected name; nothing is announced without a selection.
template <class Command> void AnnounceSelected(const DataList_c* list) {
    if (list->GetSelected() < 0)
        return;
    // The local copy keeps the characters that text points to alive until the command is built.
    const ssString name = list->GetName(list->GetSelected());
    const char* text = name;
    SndMsg(Command{text ? text : ""});
}

} // namespace

void ScalarList_c::OnSelect() {
    AnnounceSelected<SelectScalarCmd>(this);
    DataTreeWindow::Selection().scalarChanged();
}

bool ScalarList_c::SelectById(int32_t id) {
    const bool found = DataList_c::SelectById(id);
    // OnSelect is skipped when the entry was already selected, so the name is announced here as
    // well.
    AnnounceSelected<SelectScalarCmd>(this);
    DataTreeWindow::Selection().scalarChanged();
    return found;
}

void VectorList_c::OnSelect() {
    AnnounceSelected<SelectVectorCmd>(this);
}

bool VectorList_c::SelectById(int32_t id) {
    const bool found = DataList_c::SelectById(id);
    AnnounceSelected<SelectVectorCmd>(this);
    return found;
}

// ---- Lookups --------------------------------------------------------------------------------

DataList_c* DL_CurClassList(const DataList_c* files) {
    return files ? files->GetChild(files->GetSelected()) : nullptr;
}

// A level without a selection has index -1, for which GetChild gives null, and the lookups built
// on this one pass that null on.
DataList_c* DL_CurDataSetList(const DataList_c* files) {
    const DataList_c* classes = DL_CurClassList(files);
    return classes ? classes->GetChild(classes->GetSelected()) : nullptr;
}

DataList_c* DL_CurScalarList(const DataList_c* files) {
    const DataList_c* sets = DL_CurDataSetList(files);
    return sets ? sets->GetChild(sets->GetSelected()) : nullptr;
}

DataList_c* DL_CurVectorList(const DataList_c* files) {
    // Vector lists are not among the children GetChild returns, so the data set list's own type is
    // needed. The cast of a null pointer is null again.
    const auto* sets = dynamic_cast<const DataSetList_c*>(DL_CurDataSetList(files));
    return sets ? sets->GetVectorList(sets->GetSelected()) : nullptr;
}

DataList_c* DL_FindClassList(const DataList_c* files, int32_t fileId) {
    return files ? files->GetChild(files->FindIndex(fileId)) : nullptr;
}

DataList_c* DL_FindDataSetList(const DataList_c* files, int32_t classId) {
    if (!files)
        return nullptr;
    // The first class with this id wins, whichever file holds it, so class ids have to be distinct
    // across files and not just within one.
    for (int f = 0; f < files->Count(); ++f)
        if (const DataList_c* classes = files->GetChild(f))
            if (DataList_c* sets = classes->GetChild(classes->FindIndex(classId)))
                return sets;
    return nullptr;
}

namespace {

// The scalar (second = false) or vector list of a data set, searched over every file and class.
DataList_c* FindDataSetChild(const DataList_c* files, int32_t dataSetId, bool vectors) {
    if (!files)
        return nullptr;
    for (int f = 0; f < files->Count(); ++f) {
        const DataList_c* classes = files->GetChild(f);
        for (int c = 0; classes && c < classes->Count(); ++c) {
            const auto* sets = dynamic_cast<const DataSetList_c*>(classes->GetChild(c));
            if (!sets)
                continue;
            // Either child list sits at this index, and the search ends with the first match, so
            // data set ids too must be distinct over the whole tree.
            const int index = sets->FindIndex(dataSetId);
            if (index >= 0)
                return vectors ? sets->GetVectorList(index) : sets->GetChild(index);
        }
    }
    return nullptr;
}

} // namespace

DataList_c* DL_FindScalarList(const DataList_c* files, int32_t dataSetId) {
    return FindDataSetChild(files, dataSetId, false);
}

DataList_c* DL_FindVectorList(const DataList_c* files, int32_t dataSetId) {
    return FindDataSetChild(files, dataSetId, true);
}
