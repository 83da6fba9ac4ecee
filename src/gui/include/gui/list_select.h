#pragma once

#include "gui/modal.h"

#include <string>
#include <vector>

class QWidget;

namespace gui {

// Shows a modal list of texts under the title for the user to choose one (double-click or OK);
// the index of the chosen text, or -1 when the box is cancelled or the list is empty.
int SelectFromList(QWidget* parent, const std::string& title,
                   const std::vector<std::string>& items);

} // namespace gui
