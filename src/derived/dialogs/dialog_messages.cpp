/*
 * Sends one message to two places, the debug log and then a modal box, with an exact match on the
 * caption choosing the box's kind and parent.
 */
#include "dialog_messages.h"

#include <cstring>

#include "gui/message_box.h"
#include "scalar_dialog.h"
#include "ssclib/debug_log.h"

void ShowMessageInBox(const char* caption, const std::string& text) {
    ssDebugSetSource(__FILE_NAME__, __LINE__);
    // The log gets at most 1000 bytes of the text.
    ssDebugPrintf("%.1000s", text.c_str());
    const bool warning = std::strcmp(caption, "File Write Error") == 0 ||
                         std::strcmp(caption, "Missing Scalar Error") == 0;
    // A formula's errors are shown over the dialog where it was written.
    QWidget* parent = std::strcmp(caption, "Definition Error") == 0 ? TheScalarDialog() : nullptr;
    gui::ShowMessageBox(parent, warning ? gui::BoxKind::Warning : gui::BoxKind::Plain, caption,
                        text);
}
