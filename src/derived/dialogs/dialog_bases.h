#pragma once

// The bases of the calculator's dialogs: a dialog whose layout is loaded by
// name from the layout archive chosen for the screen (gui::LayoutDialog, which
// tells a missing layout on the standard error stream and in the debug log),
// and a dialog with OK and Cancel buttons that closes on OK only when its own
// check succeeds.

#include <string>

#include "gui/controls.h"
#include "gui/layout_dialog.h"

using DBaseDialog_c = gui::LayoutDialog;

class DOkDialog_c : public DBaseDialog_c {
    Q_OBJECT
public:
    DOkDialog_c(QWidget* parent, const std::string& archivePath, const std::string& layoutName);

    // The dialog's own check-and-store; true lets OK close the dialog.
    virtual bool Accept() = 0;
    // Hides the dialog.
    virtual void OnCancel();
    // Runs Accept and hides the dialog when it succeeds.
    virtual void OnOk();

    gui::PushButton* OkButton() const { return okButton_; }
    gui::PushButton* CancelButton() const { return cancelButton_; }

protected:
    // The text of the list's selected entry; empty when the list is missing
    // or nothing is selected.
    static std::string SelectedText(const gui::ListBox* list);
    // Enter presses the OK button.
    void keyPressEvent(QKeyEvent* event) override;
    // The close box and Escape do what Cancel does.
    void OnWindowClose() override;

private:
    gui::PushButton* BindButton(const char* name, void (DOkDialog_c::*handler)());

    gui::PushButton* okButton_ = nullptr;
    gui::PushButton* cancelButton_ = nullptr;
};
