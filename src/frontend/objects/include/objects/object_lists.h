#pragma once

// The front end's records of the server's data objects, the object classes a
// data set allows, and the object window that lists them.

#include "core/dialog_bases.h"
#include "objects/operator_panel.h"

#include "link/back_messages.h"
#include "link/object_classes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SlicerWindow;

class ObjectEntry_c {
public:
    ObjectEntry_c(int32_t objectClass, const std::string& name, int32_t objectId, int32_t dataSetId,
                  OperatorList_c* panel);
    virtual ~ObjectEntry_c();
    ObjectEntry_c(const ObjectEntry_c&) = delete;
    ObjectEntry_c& operator=(const ObjectEntry_c&) = delete;

    int32_t GetClass() const { return class_; }
    // Hands the operators to the panel when this is the shown object.
    int ShowOperators();
    int CountOfKind(int32_t kind) const;
    void AddOperator(int32_t kind, int32_t operatorId, const std::string& name);
    void RemoveOperator(int32_t kind, int32_t operatorId);
    void UpdateOperator(int32_t kind, int32_t operatorId, int32_t setFlag, int32_t dataSetId,
                        int32_t variableId, int isSelected);
    OperatorEntry_c* FindOperator(int32_t operatorId) const;

    const std::string& Name() const { return name_; }
    int32_t Id() const { return id_; }
    int32_t DataSetId() const { return dataSetId_; }
    OperatorEntries& Operators() { return operators_; }
    int32_t FirstRow() const { return firstRow_; }

    // Every object entry, in the order made.
    static const std::vector<ObjectEntry_c*>& All();

private:
    int32_t class_;
    std::string name_;
    int32_t id_;
    int32_t dataSetId_;
    OperatorEntries operators_;
    int32_t firstRow_ = 0;
    OperatorList_c* panel_;
};

ObjectEntry_c* FindObjectEntry(int32_t objectId);
OperatorEntry_c* FindOperatorEntry(int32_t operatorId);

// The selected object (−1 when none) and the object whose operators were shown last.
int32_t SelectedObjectId();
int32_t ShownObjectId();

class ObjectTypeList_c;

// One creatable object class: its objects and how new ones are made.
class ObjectTypeEntry_c {
public:
    ObjectTypeEntry_c(ObjectTypeList_c* window, int32_t objectClass, const std::string& listedName,
                      std::vector<int32_t> dataSetKinds);
    virtual ~ObjectTypeEntry_c();

    bool AppliesTo(int32_t dataSetKind) const;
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
    ObjectTypeList_c* window_;
    int32_t class_;
    std::string listedName_;
    std::vector<int32_t> kinds_;
    int selectedIndex_ = -1;
    std::vector<std::unique_ptr<ObjectEntry_c>> objects_;
    int row_ = -1;
};

// The object window ("OperatorsDialog"): object classes for the selected data set, their
// objects, create and remove, and the operator rows of the selected object.
class ObjectTypeList_c : public RscDialog_c {
    Q_OBJECT
public:
    ObjectTypeList_c(QWidget* parent, const std::string& archivePath);
    ~ObjectTypeList_c() override;

    void FillTypeList();
    void ClassSelected();
    // Lists an object the server announced; an id listed already has its entry replaced, in
    // whichever class it was.
    void NewObject(const std::string& name, int32_t objectClass, int32_t objectId,
                   int32_t dataSetId);
    void RemoveSchemeObjects(int32_t dataSetId);
    // Drops every object entry, whatever its data set, without telling the server.
    void ForgetAllObjects();

    OperatorList_c* Panel() const { return panel_.get(); }
    gui::ListBox* ClassList() const { return classList_; }
    gui::ListBox* ObjectList() const { return objectList_; }
    const std::vector<std::unique_ptr<ObjectTypeEntry_c>>& Classes() const { return classes_; }
    ObjectTypeEntry_c* SelectedClass() const;
    ObjectTypeEntry_c* ClassAtRow(int row) const;

private:
    void CreatePressed();
    void RemovePressed();

    gui::PushButton* createButton_ = nullptr;
    gui::PushButton* removeButton_ = nullptr;
    gui::ListBox* classList_ = nullptr;
    gui::ListBox* objectList_ = nullptr;
    std::unique_ptr<OperatorList_c> panel_;
    std::vector<std::unique_ptr<ObjectTypeEntry_c>> classes_;
    int selectedClass_ = -1;
    bool filling_ = false;
};

// The object window of the run, or null before it is made.
ObjectTypeList_c* ObjectWindow();
// Destroys the object window with every object record (tests).
void OperatorsDialogDestroy();

void AddNewObject(const NewObjectMsg& message);                            // back-message 19
void OT_RemoveObject(int32_t objectClass, int32_t objectId, int32_t word); // back-message 24
void OT_OperatorUpdate(const OperatorStateMsg& state);                     // back-message 26
void OT_RemoveOperator(int32_t a, int32_t b, int32_t c, int32_t d);        // back-message 27, 1
void OT_AddOperator(int32_t a, int32_t b, int32_t c, int32_t d,
                    const std::string& name); // back-message 27, 0
// The objects-and-operators dialog, with the name and slicer dialogs: made at start-up, shown and
// hidden by item 64.
void OperatorsDialogCreate(QWidget* parent, const std::string& mainArchive);
// The slicer the object window makes with it and opens for a new slice.
void UseSlicer(SlicerWindow& slicer);
QWidget* OperatorsDialogWindow();
// Back-message 4, sub-type 6: the server made the scaled colour block `blockId` for an
// operator, whose row keeps it from then on.
void OperatorColorBlockMsg(int32_t objectId, int32_t operatorId, int32_t blockId);
// The object window follows the data tree's selection.
void ObjectWindowFillTypeList();
void ObjectWindowRemoveSchemeObjects(int32_t dataSetId);
void ObjectWindowForgetAllObjects();
