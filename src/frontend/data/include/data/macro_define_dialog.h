#pragma once

// The macro definition dialog: a new macro's name, the macro file the server is to write, a
// description, and the data objects and operators to record, chosen from the lines the server
// reports. The same dialog shows a macro of the list, without its OK button.

#include "core/dialog_bases.h"
#include "data/macro_list_file.h"
#include "gui/controls.h"
#include "link/back_messages.h"

#include <string>

// Set while the object list is being filled or its selection worked on: selection changes of
// the object list box are ignored meanwhile. Create sets it, the opening of a new definition
// clears it.
extern int MacroFilling;

class MacroDefineDialog : public RscDialog_c {
    Q_OBJECT
public:
    // Loads the layout "MacroDefineDialog". The first one made is the process's definition
    // dialog until it is destroyed.
    MacroDefineDialog(QWidget* parent, const std::string& archivePath);
    ~MacroDefineDialog() override;

    // Starts a new definition: the working entry emptied, the description editable, OK shown.
    void BeginNew();
    // Back-message 22 sub-type 0: one more object or operator line, selected.
    void AddItem(const std::string& text);
    // Back-message 22 sub-type 1: the server has reported every line; the dialog opens.
    void ListComplete();
    // Shows a macro of the list, without the OK button.
    void ShowEntry(const MacroEntry_c& entry);
    // Back-message 22 sub-type 6: the server wrote the macro file.
    void Saved();

    void FillControls();
    void StoreControls();
    // Keeps the working entry's selected flags with the list box, and no operator line
    // selected without its object line.
    void SelectionChanged();
    // 1 when the working entry may be sent; otherwise the user has been told why.
    int Validate();
    void OkPressed();
    void SelectPressed();

    const MacroEntry_c& Working() const { return working_; }

private:
    bool Fillable() const { return nameLine_ && fileLine_ && describeBox_ && objectList_; }

    MacroEntry_c working_;
    gui::EditLine* nameLine_ = nullptr;
    gui::EditLine* fileLine_ = nullptr;
    gui::TextEditor* describeBox_ = nullptr;
    gui::ListBox* objectList_ = nullptr;
    gui::PushButton* okButton_ = nullptr;
};

// The process's macro definition dialog; null until the macro list dialog made it.
MacroDefineDialog* MacroDefineWindow();
// Back-message 22 sub-types 0 (one more line, its text) and 1 (the list is complete).
void MacroDefineMsg(const MacroItemMsg& message);
// Back-message 22 sub-type 6.
void MacroSaved();
