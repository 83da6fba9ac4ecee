#pragma once

// The bases of every front-end dialog: a dialog whose layout is loaded by name
// from a layout archive (gui::LayoutDialog) and that tells the graphics server
// when it closes after the user raised it, and a dialog with the standard
// Apply, OK and Close buttons.

#include "gui/layout_dialog.h"

#include <string>

class RscDialog_c : public gui::LayoutDialog {
    Q_OBJECT
public:
    // A layout that cannot be loaded is told on the standard error stream only; a loaded dialog
    // takes its parent's font.
    RscDialog_c(QWidget* parent, const std::string& archivePath, const std::string& layoutName);

    // Set when the dialog is shown on a user's request; cleared by a successful Apply.
    int Up() const { return up_; }
    void SetUp(int up) { up_ = up; }

    // Hides the dialog; when its up flag is set, tells the server (command 77 with the handle).
    virtual void Close();

protected:
    void OnWindowClose() override { Close(); }

private:
    int up_ = 0;
};

class ApplyDialog_c : public RscDialog_c {
    Q_OBJECT
public:
    ApplyDialog_c(QWidget* parent, const std::string& archivePath, const std::string& layoutName);

    // Runs Apply; on success tells the server the dialog is done (command 77) and clears the up
    // flag. Answers Apply's result.
    int ApplyPressed();
    // Nonzero on success; the default sends nothing and succeeds.
    virtual int Apply() { return 1; }
    void Close() override { RscDialog_c::Close(); }
    // ApplyPressed, then Close when it succeeded.
    virtual void OK();
    // Apply whatever it answers, then Close (the form some dialogs use for OK).
    void OKIgnoringApply();
};
