#pragma once

// The data tree's lists: loaded files, their data classes, data sets, scalars
// and vectors, each list owning the lists of its entries. Other windows read
// the user's current selection through the lookups at the end.

#include "ssclib/ss_string.h"

#include <cstdint>
#include <memory>
#include <vector>

class QListWidget;

struct DataListEntry {
    ssString name; // key text: file name without folder, class, data-set, scalar or vector name
    ssString text; // what the list box shows
    int32_t value = -1; // data sets: the data-set kind; scalars: the scalar's type bits
    int32_t id = -1;    // the server's id of the item
};

class DataList_c {
public:
    explicit DataList_c(DataList_c* parent = nullptr);
    virtual ~DataList_c();
    DataList_c(const DataList_c&) = delete;
    DataList_c& operator=(const DataList_c&) = delete;

    virtual void OnSelect() {}
    virtual void OnAdd(DataListEntry* entry);
    virtual void OnRemove(int index);
    virtual int FindIndex(int32_t id) const;
    virtual int32_t GetValue(int index) const;
    virtual int32_t GetId(int index) const;
    virtual ssString GetName(int index) const;
    virtual int GetSelected() const { return selected_; }
    virtual int32_t GetSelectedId() const { return GetId(selected_); }
    virtual void Redraw(bool notify);
    virtual bool SelectById(int32_t id);
    virtual void SelectByIndex(int index);
    virtual int AddEntry(const ssString& name, const ssString& text, int32_t value, int32_t id);
    virtual bool RemoveById(int32_t id);

    // The first child list of entry `index` (none for a bad index).
    DataList_c* GetChild(int index) const;
    int Count() const;
    DataList_c* Parent() const { return parent_; }
    void SetListBox(QListWidget* box) { listBox_ = box; }
    QListWidget* ListBox() const { return listBox_; }

protected:
    DataList_c* parent_ = nullptr;
    QListWidget* listBox_ = nullptr;
    std::vector<std::unique_ptr<DataListEntry>> entries_;
    std::vector<std::unique_ptr<DataList_c>> children_; // first child per entry
    int selected_ = -1;
};

// The lists reached by following the selections from the root; null when a step has none.
DataList_c* DT_GetFileList();
DataList_c* DT_CurClassList();
DataList_c* DT_CurDataSetList();
DataList_c* DT_CurScalarList();
DataList_c* DT_CurVectorList();
// Searched over every file and class; the first match.
DataList_c* DT_FindDataSetList(int32_t classId);
DataList_c* DT_FindScalarList(int32_t dataSetId);
DataList_c* DT_FindVectorList(int32_t dataSetId);
void DT_UnloadAll();
