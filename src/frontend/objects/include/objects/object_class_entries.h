#pragma once

// The object classes the object window offers (slices, isosurfaces, sets of points, particles,
// maps): for each, the data-set kinds it applies to, its objects, and how a new one is made.

#include "objects/object_entries.h"

#include "link/back_messages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ObjectWindow_c;

// One creatable object class: its objects and how new ones are made.
class ObjectClassEntry_c {
public:
    ObjectClassEntry_c(ObjectWindow_c* window, int32_t objectClass, const std::string& listedName,
                       std::vector<DataSetMessageKind> dataSetKinds);
    virtual ~ObjectClassEntry_c();

    bool AppliesTo(DataSetMessageKind dataSetKind) const;
    int32_t GetClass() const { return class_; }
    const std::string& GetName() const { return listedName_; }
    int RowToIndex(int row) const;
    void Create();
    int RemoveSelected();
    int ObjectSelected();
    void FillObjectList();
    void NewObjectEntry(const std::string& name, int32_t objectId, int32_t dataSetId);
    int RemoveObject(int32_t objectId);
    void RemoveDataSetObjects(int32_t dataSetId);
    // Drops the object's entry, or every entry, without telling the server; true when there
    // was one.
    bool ForgetObject(int32_t objectId);
    void ForgetAllObjects();
    void AddOperator(int32_t objectId, int32_t kind, int32_t operatorId, const std::string& name);
    void RemoveOperator(int32_t objectId, int32_t kind, int32_t operatorId);
    void UpdateOperator(int32_t objectId, int32_t kind, int32_t operatorId, int32_t setFlag,
                        int32_t dataSetId, int32_t variableId);
    // The isosurface name from the name dialog (none: cancelled): command 40.
    void NameAccepted(const char* name);

    // Whether the window's object list box shows this class's objects.
    bool Shown() const;
    int Row() const { return row_; }
    void SetRow(int row) { row_ = row; }
    int SelectedIndex() const { return selectedIndex_; }
    const std::vector<std::unique_ptr<ObjectEntry_c>>& Objects() const { return objects_; }

private:
    ObjectWindow_c* window_;
    int32_t class_;
    std::string listedName_;
    std::vector<DataSetMessageKind> kinds_;
    int selectedIndex_ = -1;
    std::vector<std::unique_ptr<ObjectEntry_c>> objects_;
    int row_ = -1;
};
