// Stand-ins for the rest of data/ (macro lists and definitions) until
// it is built.
#include "core/front_end_windows.h"

void MacroMsg(const unsigned char*, int32_t) {}
void MacroListClose() {}
void MacroListRaise() {}
