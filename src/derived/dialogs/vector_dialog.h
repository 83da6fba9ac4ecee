#pragma once

// The vector definition dialog: a derived vector is a name and the names of
// its X, Y and Z component scalars, each a base scalar or a derived scalar in
// use, copied from a list with a button per component.  OK checks the
// entries, stores the definition and rewrites vectors.drvd.

#include <string>

#include "dialog_bases.h"

class VectorDef_c;

class DerivedVectorDialog : public DOkDialog_c {
    Q_OBJECT
public:
    // Loads the layout "DerivedVectorDialog"; once loaded, the dialog is the
    // process-wide vector dialog.
    DerivedVectorDialog(QWidget* parent, const std::string& archivePath);
    ~DerivedVectorDialog() override;

    // Appends a name to the list of scalars the components may name.
    void AddScalarName(const std::string& name);
    // Takes a derived scalar that goes out of use from the list, and every
    // vector in use built on it out of use.
    void RemoveScalarName(const std::string& name);
    // Fills the entries from the definition (empties them for none), makes it
    // the edited one and shows the dialog on top.
    void ShowFor(VectorDef_c* definition);
    // Checks the entries and stores the definition.
    bool Accept() override;

    VectorDef_c* EditedDefinition() const { return edited_; }

private:
    // Copies the selected scalar name into the component line.
    void CopySelectedScalar(gui::EditLine* line);

    gui::EditLine* nameLine_ = nullptr;
    gui::EditLine* xLine_ = nullptr;
    gui::EditLine* yLine_ = nullptr;
    gui::EditLine* zLine_ = nullptr;
    gui::ListBox* scalarList_ = nullptr;
    VectorDef_c* edited_ = nullptr;
};

// The process-wide vector dialog: null until one has loaded its layout.
DerivedVectorDialog* TheVectorDialog();
