#pragma once

#include "gui/modal.h"

#include <string>

class QWidget;

namespace gui {

// Shows a modal message box over the parent: Plain and Warning with an OK button, Question with
// Yes and No, the default answer (the one Enter gives) No unless given. Returns the answer (No
// also when a question box is closed otherwise).
BoxAnswer ShowMessageBox(QWidget* parent, BoxKind kind, const std::string& title,
                         const std::string& text, BoxAnswer defaultAnswer = BoxAnswer::No);

} // namespace gui
