#pragma once

#include "gui/modal.h"

#include <optional>
#include <string>

class QWidget;

namespace gui {

// Shows the file selection dialog; the chosen path, or none when it was cancelled.
std::optional<std::string> SelectFile(QWidget* parent, const FileSelectRequest& request);

// The filter list "Text (*.a)|*.a|All Files(*.*)|*.*" in Qt's form, one entry per pair
// ("Text (*.a)", "All Files(*.*) (*)"): a pattern of "*.*" matches every name.
std::string QtFilterList(const std::string& filter);

} // namespace gui
