#pragma once

// The five kinds of data-tree list: files, data classes, data sets, scalars and vectors. Each
// owns the lists of its entries and tells the server (and the object window) what the user
// selects.

#include "data/data_list.h"

class FileList_c : public DataList_c {
public:
    using DataList_c::DataList_c;
    void OnSelect() override;
    void OnAdd(DataListEntry* entry) override;
    void OnRemove(int index) override;
};

class ClassList_c : public DataList_c {
public:
    using DataList_c::DataList_c;
    ~ClassList_c() override;
    void OnSelect() override;
    void OnAdd(DataListEntry* entry) override;
    void OnRemove(int index) override;
    bool SelectById(int32_t id) override;
};

class DataSetList_c : public DataList_c {
public:
    using DataList_c::DataList_c;
    ~DataSetList_c() override;
    void OnSelect() override;
    void OnAdd(DataListEntry* entry) override;
    void OnRemove(int index) override;
    bool SelectById(int32_t id) override;
    bool RemoveById(int32_t id) override;
    // The vector list of entry `index` (the scalar list is GetChild); none for a bad index.
    DataList_c* GetVectorList(int index) const;

private:
    std::vector<std::unique_ptr<DataList_c>> vectorLists_; // second child per entry
};

class ScalarList_c : public DataList_c {
public:
    using DataList_c::DataList_c;
    void OnSelect() override;
    bool SelectById(int32_t id) override;
};

class VectorList_c : public DataList_c {
public:
    using DataList_c::DataList_c;
    void OnSelect() override;
    bool SelectById(int32_t id) override;
};

// Lookups below a file list, following its selections or searching all files and classes.
DataList_c* DL_CurClassList(const DataList_c* files);
DataList_c* DL_CurDataSetList(const DataList_c* files);
DataList_c* DL_CurScalarList(const DataList_c* files);
DataList_c* DL_CurVectorList(const DataList_c* files);
DataList_c* DL_FindClassList(const DataList_c* files, int32_t fileId);
DataList_c* DL_FindDataSetList(const DataList_c* files, int32_t classId);
DataList_c* DL_FindScalarList(const DataList_c* files, int32_t dataSetId);
DataList_c* DL_FindVectorList(const DataList_c* files, int32_t dataSetId);
