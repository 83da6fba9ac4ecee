// Stand-ins for data/ (data tree, inspection, macros, derived-variable requests, soundings) until
// it is built.
#include "core/front_end_windows.h"
#include "data/data_list.h"

DataTreeWindow* DataTreeCreate(QWidget*, const std::string&) {
    return nullptr;
}
void InspectClear() {}
void InspectAddRow(const std::string&, const std::string&, const std::string&, const std::string&) {
}
void InspectShow() {}
void MacroMsg(const unsigned char*, int32_t) {}
void MacroListClose() {}
void MacroListRaise() {}
void DerivedDialogRaise(QWidget*, const std::string&, const std::string&) {}
void SkewDialogMsg(const unsigned char*, int32_t) {}
void SkewDialogRaise(const unsigned char*, int32_t) {}
// This and the lookups after it give null, which a window reading the current selection has to
// take as no list.
DataList_c* DT_GetFileList() {
    return nullptr;
}
DataList_c* DT_CurClassList() {
    return nullptr;
}
DataList_c* DT_CurDataSetList() {
    return nullptr;
}
DataList_c* DT_CurScalarList() {
    return nullptr;
}
DataList_c* DT_CurVectorList() {
    return nullptr;
}
DataList_c* DT_FindDataSetList(int32_t) {
    return nullptr;
}
DataList_c* DT_FindScalarList(int32_t) {
    return nullptr;
}
DataList_c* DT_FindVectorList(int32_t) {
    return nullptr;
}
void DT_UnloadAll() {}

#include "core/layout_expectations.h"
std::vector<ExpectedLayout> DataLayouts() {
    return {};
}

// The data tree's list type, so that windows reading the current selection link until the data
// unit defines it.
DataList_c::DataList_c(DataList_c* parent) : parent_(parent) {}
DataList_c::~DataList_c() = default;
// AddEntry and RemoveById below do not call these two hooks.
void DataList_c::OnAdd(DataListEntry*) {}
void DataList_c::OnRemove(int) {}
// Searches from the front, so among entries with the same id the first one counts; -1 when there
// is none.
int DataList_c::FindIndex(int32_t id) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i]->id == id)
            return static_cast<int>(i);
    return -1;
}
// A stored value of -1 looks the same as an index out of range.
int32_t DataList_c::GetValue(int index) const {
    return index >= 0 && index < Count() ? entries_[static_cast<size_t>(index)]->value : -1;
}
int32_t DataList_c::GetId(int index) const {
    return index >= 0 && index < Count() ? entries_[static_cast<size_t>(index)]->id : -1;
}
ssString DataList_c::GetName(int index) const {
    return index >= 0 && index < Count() ? entries_[static_cast<size_t>(index)]->name : ssString();
}
void DataList_c::Redraw(bool) {}
// An unknown id clears the selection, because the -1 from FindIndex is stored.
bool DataList_c::SelectById(int32_t id) {
    selected_ = FindIndex(id);
    return selected_ >= 0;
}
// With three entries, 2 selects the last one, while 3 or -1 leaves nothing selected.
void DataList_c::SelectByIndex(int index) {
    selected_ = index >= 0 && index < Count() ? index : -1;
}
// Appends without looking for a duplicate id and returns the new entry's index.
int DataList_c::AddEntry(const ssString& name, const ssString& text, int32_t value, int32_t id) {
    auto entry = std::make_unique<DataListEntry>();
    entry->name = name;
    entry->text = text;
    entry->value = value;
    entry->id = id;
    entries_.push_back(std::move(entry));
    // Entries and children run in parallel, so each entry gets a slot here even with no child;
    // otherwise GetChild would read the wrong one.
    children_.push_back(nullptr);
    return Count() - 1;
}
bool DataList_c::RemoveById(int32_t id) {
    const int index = FindIndex(id);
    if (index < 0)
        return false;
    // Both vectors lose the same index to stay in step. Later entries move down: after index 1
    // goes, the old index 2 is 1, so a kept index must be looked up again.
    entries_.erase(entries_.begin() + index);
    children_.erase(children_.begin() + index);
    return true;
}
// Null stands for a bad index as well as for an entry with no child. The list keeps ownership, so
// the pointer is dead once RemoveById takes the entry.
DataList_c* DataList_c::GetChild(int index) const {
    return index >= 0 && index < Count() ? children_[static_cast<size_t>(index)].get() : nullptr;
}
int DataList_c::Count() const {
    // Signed, so that the range tests above can compare it with a negative index.
    return static_cast<int>(entries_.size());
}
