#pragma once

// The bases of the calculator's dialogs: a dialog whose layout is loaded by
// name from the layout archive chosen for the screen, and a dialog with OK
// and Cancel buttons that closes on OK only when its own check succeeds.

#include <string>

#include "gui/controls.h"
#include "gui/dialog.h"

class DBaseDialog_c : public gui::Dialog {
    Q_OBJECT
public:
    // Loads the named layout; a layout the archive lacks leaves an empty,
    // hidden dialog and writes "Error Reading the resourse file ..." to the
    // standard error stream and the debug log.
    DBaseDialog_c(QWidget* parent, const std::string& archivePath, const std::string& layoutName);
    ~DBaseDialog_c() override;

    // 1 when the layout was found in the archive.
    int Loaded() const { return loaded_; }
    const std::string& ArchivePath() const { return archivePath_; }
    const std::string& LayoutName() const { return layoutName_; }

    // The control of that kind and name; a missing one writes "Error Reading
    // the resource file '%s'. Unable to find '%s'\n" to the debug log and
    // gives null.
    template <class Kind> Kind* Control(const std::string& name) const {
        Kind* control = Find<Kind>(name);
        if (control == nullptr)
            ReportMissingControl(name);
        return control;
    }

protected:
    void ReportMissingControl(const std::string& name) const;
    // The text of an edit line; empty when the line is missing.
    static std::string LineText(const gui::EditLine* line);
    // The text of the list's selected entry; empty when the list is missing
    // or nothing is selected.
    static std::string SelectedText(const gui::ListBox* list);

private:
    std::string archivePath_;
    std::string layoutName_;
    int loaded_ = 0;
};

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
    // Enter presses the OK button.
    void keyPressEvent(QKeyEvent* event) override;
    // The close box and Escape do what Cancel does.
    void OnWindowClose() override;

private:
    gui::PushButton* BindButton(const char* name, void (DOkDialog_c::*handler)());

    gui::PushButton* okButton_ = nullptr;
    gui::PushButton* cancelButton_ = nullptr;
};
