/*
 * Clearing drops the loaded entries, the definition and its path together.
 */
#include "server/macro_list.h"

MacroList::MacroList() = default;

MacroList::~MacroList() = default;

void MacroList::Clear() {
    loaded.clear();
    definition.reset();
    definitionPath.clear();
}
