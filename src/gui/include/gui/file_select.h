#pragma once

#include "gui/modal.h"

#include <optional>
#include <string>

class QWidget;

namespace gui {

// What the user chose in a file selection: the path and the filter shown then (from 0), which
// the caller keeps to open the next selection on the same filter.
struct FileSelection {
    std::string path;
    int filterIndex = 0;
};

// Shows the file selection dialog; the choice, or none when it was cancelled.
std::optional<FileSelection> SelectFile(QWidget* parent, const FileSelectRequest& request);

// The filter list "Text (*.a)|*.a|All Files(*.*)|*.*" in Qt's form, one entry per pair, each
// showing its patterns once: a description that ends in its own parenthesised patterns has them
// replaced by Qt's, and a pattern of "*.*" matches every name ("Text (*.a)", "All Files (*)").
std::string QtFilterList(const std::string& filter);

} // namespace gui
