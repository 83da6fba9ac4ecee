#pragma once

#include "gui/modal.h"

#include <string>

class QWidget;

namespace gui {

// Shows a modal message box over the parent with the icon of its kind: Plain, Warning and Error
// with an OK button, Question with Yes and No, of which `defaultAnswer` is the one Enter gives.
// Returns the answer (No also when a question box is closed otherwise).
BoxAnswer ShowMessageBox(QWidget* parent, BoxKind kind, const std::string& title,
                         const std::string& text, BoxAnswer defaultAnswer = BoxAnswer::No);

} // namespace gui
