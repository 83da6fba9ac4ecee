#pragma once

#include "gui/modal.h"

namespace gui {

// The answerer installed by SetModalAnswerer (empty when real boxes are shown).
const ModalAnswerer& CurrentModalAnswerer();

} // namespace gui
