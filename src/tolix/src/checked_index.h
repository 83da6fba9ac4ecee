#pragma once

// Checked element access for the library's tables: an index outside a table
// throws the container library's bad-entry error, as its growable arrays do.

#include <stdexcept>

template <class Vector> auto& checkedAt(Vector& table, long index) {
    if (index < 0 || index >= static_cast<long>(table.size()))
        throw std::out_of_range("Attempted to access a non existent entry");
    return table[static_cast<size_t>(index)];
}

// Full text of the container library's error for an index outside a table,
// as the library's messages that end in ": %s" show it.
inline const char* txBadEntryText() {
    return "ProgramUnknown: Attempted to access a non existent entry";
}
