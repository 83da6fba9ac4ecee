// Stand-ins for data/ (data tree, inspection, macros, derived-variable requests, soundings) until
// it is built.
#include "core/front_end_windows.h"
#include "data/data_list.h"

#include <map>
#include <memory>

// The list base, as the data unit's lists build on it.
DataList_c::DataList_c(DataList_c* parent) : parent_(parent) {}
DataList_c::~DataList_c() = default;
void DataList_c::OnAdd(DataListEntry*) {}
void DataList_c::OnRemove(int) {}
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
void DataList_c::Redraw(bool) {}
bool DataList_c::SelectById(int32_t id) {
    const int index = FindIndex(id);
    if (index < 0)
        return false;
    if (index != selected_) {
        selected_ = index;
        OnSelect();
    }
    return true;
}
void DataList_c::SelectByIndex(int index) {
    if (index >= 0 && index < Count())
        SelectById(entries_[index]->id);
}
int DataList_c::AddEntry(const ssString& name, const ssString& text, int32_t value, int32_t id) {
    const int found = FindIndex(id);
    if (found >= 0)
        return found;
    auto entry = std::make_unique<DataListEntry>();
    entry->name = name;
    entry->text = text;
    entry->value = value;
    entry->id = id;
    entries_.push_back(std::move(entry));
    children_.emplace_back();
    if (entries_.size() == 1)
        selected_ = 0;
    OnAdd(entries_.back().get());
    return Count() - 1;
}
bool DataList_c::RemoveById(int32_t id) {
    const int index = FindIndex(id);
    if (index < 0)
        return false;
    OnRemove(index);
    entries_.erase(entries_.begin() + index);
    children_.erase(children_.begin() + index);
    if (selected_ >= Count())
        selected_ = Count() - 1;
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

// A stand-in tree of files, classes, data sets, scalars and vectors that the server's
// back-messages fill, without a window.
class StandInList : public DataList_c {
public:
    StandInList(DataList_c* parent, int level) : DataList_c(parent), level_(level) {}
    void OnAdd(DataListEntry*) override {
        if (level_ < 3)
            children_.back() = std::make_unique<StandInList>(this, level_ + 1);
        if (level_ == 2)
            vectors_.push_back(std::make_unique<StandInList>(this, 4));
    }
    void OnRemove(int index) override {
        if (level_ == 2)
            vectors_.erase(vectors_.begin() + index);
    }
    DataList_c* VectorList(int index) const {
        return index >= 0 && index < static_cast<int>(vectors_.size()) ? vectors_[index].get()
                                                                       : nullptr;
    }
    int Level() const { return level_; }

private:
    int level_;
    std::vector<std::unique_ptr<StandInList>> vectors_;
};

class StandInTree : public DataTreeWindow {
public:
    QWidget* Window() override { return nullptr; }
    void AddFile(int32_t fileId, const std::string& path) override {
        files.AddEntry(path.c_str(), path.c_str(), -1, fileId);
    }
    void RemoveFile(int32_t fileId) override { files.RemoveById(fileId); }
    void AddClass(int32_t fileId, int32_t classId, const std::string& name) override {
        if (DataList_c* classes = files.GetChild(files.FindIndex(fileId)))
            classes->AddEntry(name.c_str(), name.c_str(), -1, classId);
    }
    void AddDataSet(int32_t classId, int32_t dataSetId, const std::string& name,
                    int32_t kind) override {
        if (DataList_c* sets = DT_FindDataSetList(classId))
            sets->AddEntry(name.c_str(), name.c_str(), kind, dataSetId);
    }
    void AddScalar(int32_t dataSetId, int32_t scalarId, int32_t word, const std::string& name,
                   const std::string& display) override {
        if (DataList_c* scalars = DT_FindScalarList(dataSetId))
            scalars->AddEntry(name.c_str(), display.c_str(), word, scalarId);
    }
    void AddVector(int32_t dataSetId, int32_t vectorId, const std::string& name) override {
        if (DataList_c* vectors = DT_FindVectorList(dataSetId))
            vectors->AddEntry(name.c_str(), name.c_str(), -1, vectorId);
    }
    // As the data tree's lists redrawn with notice: the object window and the operator rows
    // follow the selected data set and scalar.
    void RefreshLists() override {
        ObjectWindowFillTypeList();
        OperatorRowsUpdate();
    }
    int32_t SelectedFileId() const override { return files.GetSelectedId(); }
    void LoadFile(const std::string&) override {}
    void LoadFileDialog() override {}
    void UnloadAll() override {}

    StandInList files{nullptr, 0};
};

std::unique_ptr<StandInTree> theStandInTree;

// The child list of the selected entry.
DataList_c* Selected(DataList_c* list) {
    return list ? list->GetChild(list->GetSelected()) : nullptr;
}

} // namespace

DataTreeWindow* DataTreeCreate(QWidget*, const std::string&) {
    if (!theStandInTree)
        theStandInTree = std::make_unique<StandInTree>();
    SetDataTree(theStandInTree.get());
    return theStandInTree.get();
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
DataList_c* DT_GetFileList() {
    return theStandInTree ? &theStandInTree->files : nullptr;
}
DataList_c* DT_CurClassList() {
    return Selected(DT_GetFileList());
}
DataList_c* DT_CurDataSetList() {
    return Selected(DT_CurClassList());
}
DataList_c* DT_CurScalarList() {
    return Selected(DT_CurDataSetList());
}
DataList_c* DT_CurVectorList() {
    auto* sets = static_cast<StandInList*>(DT_CurDataSetList());
    return sets ? sets->VectorList(sets->GetSelected()) : nullptr;
}
DataList_c* DT_FindDataSetList(int32_t classId) {
    DataList_c* files = DT_GetFileList();
    for (int f = 0; files && f < files->Count(); ++f) {
        DataList_c* classes = files->GetChild(f);
        const int index = classes ? classes->FindIndex(classId) : -1;
        if (index >= 0)
            return classes->GetChild(index);
    }
    return nullptr;
}
namespace {
StandInList* FindDataSetsHolding(int32_t dataSetId, int& index) {
    DataList_c* files = DT_GetFileList();
    for (int f = 0; files && f < files->Count(); ++f) {
        DataList_c* classes = files->GetChild(f);
        for (int c = 0; classes && c < classes->Count(); ++c) {
            auto* sets = static_cast<StandInList*>(classes->GetChild(c));
            index = sets ? sets->FindIndex(dataSetId) : -1;
            if (index >= 0)
                return sets;
        }
    }
    return nullptr;
}
} // namespace
DataList_c* DT_FindScalarList(int32_t dataSetId) {
    int index = -1;
    StandInList* sets = FindDataSetsHolding(dataSetId, index);
    return sets ? sets->GetChild(index) : nullptr;
}
DataList_c* DT_FindVectorList(int32_t dataSetId) {
    int index = -1;
    StandInList* sets = FindDataSetsHolding(dataSetId, index);
    return sets ? sets->VectorList(index) : nullptr;
}
void DT_UnloadAll() {
    if (DataList_c* files = DT_GetFileList())
        while (files->Count() > 0)
            files->RemoveById(files->GetId(0));
}

#include "core/layout_expectations.h"
std::vector<ExpectedLayout> DataLayouts() {
    return {};
}
