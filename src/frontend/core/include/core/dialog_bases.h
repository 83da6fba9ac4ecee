#pragma once

// The bases of every front-end dialog: a dialog whose layout is loaded by name
// from a layout archive, and a dialog with the standard Apply, OK and Close
// buttons.

#include "gui/dialog.h"

#include <string>

class RscDialog_c : public gui::Dialog {
    Q_OBJECT
public:
    RscDialog_c(QWidget* parent, const std::string& archivePath, const std::string& layoutName);

    // 1 when the layout was found in the archive.
    int Loaded() const { return loaded_; }
    const std::string& LayoutName() const { return layoutName_; }
    const std::string& ArchivePath() const { return archivePath_; }
    // Set when the dialog is shown on a user's request; cleared by a successful Apply.
    int Up() const { return up_; }
    void SetUp(int up) { up_ = up; }

    // Hides the dialog; when its up flag is set, tells the server (command 77 with the handle).
    virtual void Close();

    // The control of that kind and name; a missing one writes "Error Reading the resource file
    // '%s'. Unable to find '%s'\n" to the debug log and gives null.
    template <class Kind> Kind* Control(const std::string& name) {
        Kind* control = Find<Kind>(name);
        if (!control)
            ReportMissingControl(name);
        return control;
    }

protected:
    void OnWindowClose() override { Close(); }
    void ReportMissingControl(const std::string& name) const;

private:
    int loaded_ = 0;
    int up_ = 0;
    std::string archivePath_;
    std::string layoutName_;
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
