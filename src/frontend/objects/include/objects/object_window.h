#pragma once

// The object window: the object classes the selected data set allows, their objects, create and
// remove, and the operator rows of the selected object. One window a run, made at start-up.

#include "core/dialog_bases.h"
#include "objects/object_class_entries.h"
#include "objects/operator_panel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SlicerWindow;

// The object window ("OperatorsDialog"): object classes for the selected data set, their
// objects, create and remove, and the operator rows of the selected object.
class ObjectWindow_c : public RscDialog_c {
    Q_OBJECT
public:
    ObjectWindow_c(QWidget* parent, const std::string& archivePath);
    ~ObjectWindow_c() override;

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
    const std::vector<std::unique_ptr<ObjectClassEntry_c>>& Classes() const { return classes_; }
    ObjectClassEntry_c* SelectedClass() const;
    ObjectClassEntry_c* ClassAtRow(int row) const;

private:
    void CreatePressed();
    void RemovePressed();

    gui::PushButton* createButton_ = nullptr;
    gui::PushButton* removeButton_ = nullptr;
    gui::ListBox* classList_ = nullptr;
    gui::ListBox* objectList_ = nullptr;
    std::unique_ptr<OperatorList_c> panel_;
    std::vector<std::unique_ptr<ObjectClassEntry_c>> classes_;
    int selectedClass_ = -1;
    bool filling_ = false;
};

// The object window of the run, or null before it is made.
ObjectWindow_c* ObjectWindow();
// Makes the object window, with the name and slicer dialogs, at start-up; shown and hidden by
// the Window menu's item.
void ObjectWindowCreate(QWidget* parent, const std::string& mainArchive);
// The slicer the object window makes with it and opens for a new slice; null before UseSlicer.
void UseSlicer(SlicerWindow& slicer);
SlicerWindow* ObjectWindowSlicer();
// The object window follows the data tree's selection.
void ObjectWindowFillTypeList();
void ObjectWindowRemoveSchemeObjects(int32_t dataSetId);
void ObjectWindowForgetAllObjects();
