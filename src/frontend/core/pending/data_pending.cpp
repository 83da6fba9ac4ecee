// Stand-ins for the rest of data/ (macros, derived-variable requests) until
// it is built.
#include "core/front_end_windows.h"

void MacroMsg(const unsigned char*, int32_t) {}
void MacroListClose() {}
void MacroListRaise() {}
void DerivedDialogRaise(QWidget*, const std::string&, const std::string&) {}
