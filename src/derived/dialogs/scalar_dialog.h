#pragma once

// The scalar definition dialog: a new derived scalar, or a change to one, is
// written as a name, units, a description and a formula typed or composed on
// a keypad of numbers, operators, functions, index letters and the names of
// the base scalars.  OK checks the entries and the formula, stores the
// definition and rewrites scalars.drvd.

#include <string>

#include "dialog_bases.h"

class ScalarDef_c;

class DerivedScalarDialog : public DOkDialog_c {
    Q_OBJECT
public:
    // Loads the layout "DerivedScalarDialog"; once loaded, the dialog is the
    // process-wide scalar dialog.
    DerivedScalarDialog(QWidget* parent, const std::string& archivePath);
    ~DerivedScalarDialog() override;

    // Appends a name to the list of scalars the formula may use.
    void AddScalarName(const std::string& name);
    // Fills the entries from the definition (empties them for none), makes it
    // the edited one and shows the dialog on top.
    void ShowFor(ScalarDef_c* definition);
    // Puts the text into the formula at the selection: with wrap the selected
    // text follows it, then the suffix; without wrap the selection is
    // replaced.  The caret ends after what was put in.
    void InsertText(const std::string& text, bool wrap, const char* suffix = nullptr);
    // Checks the entries and the formula and stores the definition.
    bool Accept() override;

    ScalarDef_c* EditedDefinition() const { return edited_; }

private:
    void BindKeypad();
    // Puts the selected scalar name, followed by "[]", into the formula.
    void UseSelectedScalar();

    gui::EditLine* nameLine_ = nullptr;
    gui::EditLine* descriptionLine_ = nullptr;
    gui::EditLine* unitsLine_ = nullptr;
    gui::TextEditor* formulaEditor_ = nullptr;
    gui::ListBox* scalarList_ = nullptr;
    ScalarDef_c* edited_ = nullptr;
    std::string buffer_;
};

// The process-wide scalar dialog: null until one has loaded its layout.
DerivedScalarDialog* TheScalarDialog();
