/*
 * Loads a named layout while the dialog is being constructed. On failure the object still exists
 * but loaded_ is not set to 1, and the error goes to standard error and, if the caller chose so,
 * to the debug log.
 */
#include "gui/layout_dialog.h"

#include "ssclib/debug_log.h"

#include <cstdio>

namespace gui {

LayoutDialog::LayoutDialog(QWidget* parent, const std::string& archivePath,
                           const std::string& layoutName, MissingLayoutReport report)
    : Dialog(parent), archivePath_(archivePath), layoutName_(layoutName) {
    if (LoadLayout(archivePath, layoutName)) {
        loaded_ = 1;
        return;
    }
    const std::string text = "Error Reading the resourse file '" + archivePath +
                             "'. Unable to getObject '" + layoutName + "'\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    if (report == MissingLayoutReport::StandardErrorAndDebugLog) {
        ssDebugSetSource(__FILE_NAME__, __LINE__);
        // The text is passed as an argument, so a '%' in a path is not read as a format; at most
        // 1000 bytes are logged.
        ssDebugPrintf("%.1000s", text.c_str());
    }
}

LayoutDialog::~LayoutDialog() = default;

void LayoutDialog::ReportMissingControl(const std::string& name) const {
    ssDebugPrintf("Error Reading the resource file '%.500s'. Unable to find '%.200s'\n",
                  archivePath_.c_str(), name.c_str());
}

} // namespace gui
