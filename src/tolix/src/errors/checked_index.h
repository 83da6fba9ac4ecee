#pragma once

// Checked element access for the library's tables: an index outside a table
// throws the container library's bad-entry error, as its growable arrays do.

#include <string>

#include "ssclib/ss_error.h"

template <class Vector> auto& checkedAt(Vector& table, long index) {
    if (index < 0 || index >= static_cast<long>(table.size()))
        throw ssInfAry_BadEntry("ssClib\\ssInfArray", 261);
    return table[static_cast<size_t>(index)];
}

// Full text of the container library's error for an index outside a table,
// which the library's messages that end in ": %s" show.
inline std::string txBadEntryText() {
    const ssInfAry_BadEntry error("ssClib\\ssInfArray", 261);
    const ssString text = error.GetText();
    const char* chars = text;
    return chars != nullptr ? chars : "";
}
