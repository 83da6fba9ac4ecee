#pragma once

// The base of both programs' dialogs: a dialog whose layout is loaded by name from a layout
// archive as it is made, which keeps the archive's path, the layout's name and whether it was
// found, and whose controls are looked up by name and kind, a missing one named in the debug log.

#include "gui/dialog.h"

#include <string>

namespace gui {

class LayoutDialog : public Dialog {
    Q_OBJECT
public:
    // Where a layout that cannot be loaded is told: on the standard error stream, and in the
    // debug log too where the dialog asks for it.
    enum class MissingLayoutReport { StandardError, StandardErrorAndDebugLog };

    // Loads the named layout. One that cannot be loaded (the archive cannot be read or has no
    // layout of that name) leaves an empty, hidden dialog and writes "Error Reading the resourse
    // file '%s'. Unable to getObject '%s'\n" (archive path, layout name) as `report` says.
    LayoutDialog(QWidget* parent, const std::string& archivePath, const std::string& layoutName,
                 MissingLayoutReport report);
    ~LayoutDialog() override;

    // 1 when the layout was found in the archive.
    int Loaded() const { return loaded_; }
    const std::string& ArchivePath() const { return archivePath_; }
    const std::string& LayoutName() const { return layoutName_; }

    // The control of that kind and name; a missing one writes "Error Reading the resource file
    // '%s'. Unable to find '%s'\n" to the debug log and gives null.
    template <class Kind> Kind* Control(const std::string& name) const {
        Kind* control = Find<Kind>(name);
        if (!control)
            ReportMissingControl(name);
        return control;
    }

protected:
    // The line names the source position the debug log keeps meanwhile (a dialog naming itself),
    // else this one.
    void ReportMissingControl(const std::string& name) const;

private:
    std::string archivePath_;
    std::string layoutName_;
    int loaded_ = 0;
};

} // namespace gui
