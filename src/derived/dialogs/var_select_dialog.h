#pragma once

// The calculator's main dialog: the derived scalars and vectors that can be
// computed from the base data set, each marked "*" when in use.  The user
// puts definitions in use or out of it, opens the definition dialogs to
// define or change one, removes definitions, and starts the calculation with
// OK; Cancel ends the program with no output.

#include <string>

#include "dialog_bases.h"
#include "gui/controls.h"
#include "selection_lists.h"

class DerivedVarSelectDialog : public DOkDialog_c, public DefinitionListView {
    Q_OBJECT
public:
    // Loads the layout "DerivedVarSelectDialog" from the archive; once loaded
    // it is the process-wide selection dialog and the view of the definition
    // lists that the definition dialogs and readers refresh.  The dialog
    // starts hidden.
    DerivedVarSelectDialog(QWidget* parent, const std::string& archivePath);
    ~DerivedVarSelectDialog() override;

    // Shows the dialog on top of the others.
    void Raise();
    void RefreshScalarList() override;
    void RefreshVectorList() override;
    // Toggles the use of the first definition of exactly this name.
    void UseScalarByName(const std::string& name);
    void UseVectorByName(const std::string& name);

    // Starts the calculation, which ends the program with its exit code.
    bool Accept() override;
    // Ends the program with exit code 1 and no output (also the close box).
    void OnCancel() override;

    // The position of the selected definition in ScalarDefs or VectorDefs,
    // or -1 for none.
    int SelectedScalar() const;
    int SelectedVector() const;

    void UseScalar(int position);
    void UseVector(int position);
    void EditScalar();
    void EditVector();
    void RemoveScalar();
    void RemoveVector();
    void DefineScalar();
    void DefineVector();

    // The exit code the dialog ended the program with (OK or Cancel); -1
    // while it has not.
    int ExitCode() const { return exitCode_; }

private:
    // Ends the event loop, and with it the program, with the code.
    void EndProgram(int code);

    gui::ListBox* scalarList_ = nullptr;
    gui::ListBox* vectorList_ = nullptr;
    int exitCode_ = -1;
};

// The process-wide selection dialog, or null when none has loaded its layout.
DerivedVarSelectDialog* TheVarSelectDialog();
