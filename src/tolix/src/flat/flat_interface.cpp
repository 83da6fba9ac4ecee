// Identifier lookups and output checks shared by the flat functions.
#include "flat/flat_interface.h"

#include <cstring>

#include "errors/global_error_text.h"
#include "ssclib/coordinate_kinds.h"
#include "tolix/handle_tables.h"
#include "tolix/tolixc.h"

// The coordinate systems the C interface names are the library's own, passed through unchanged.
static_assert(TX_STANDARD_CARTESIAN == kCoordinatesCartesian);
static_assert(TX_GLOBAL_SPHERICAL == kCoordinatesSpherical);
static_assert(TX_REGISTERED_CARTESIAN == kCoordinatesRegistered);

TXDataSet* txCheckedDataSet(int id) {
    // The check has to come before the lookup, because the cast would turn a negative identifier
    // into a huge index.
    if (IsDataSetIDBad(id) != 0)
        return nullptr;
    return TXDataSetHandles().slots[static_cast<size_t>(id)];
}

TXScheme* txCheckedScheme(int id) {
    if (IsSchemeIDBad(id) != 0)
        return nullptr;
    return TXSchemeHandles().slots[static_cast<size_t>(id)];
}

bool txTextFits(const char* text, int limit, const char* what) {
    // Null counts as fitting, so required texts need txPointerGiven as well. Reading stops after
    // limit + 1 bytes, enough to tell: with limit 4, "abcd" gives 4 and passes, while anything
    // longer gives 5 and fails.
    if (text == nullptr ||
        strnlen(text, static_cast<size_t>(limit) + 1) <= static_cast<size_t>(limit))
        return true;
    txEnsureGlobalErrorString(81);
    txFormatGlobalError(126, "The %s is longer than %d characters.", what, limit);
    return false;
}

// The word in what completes the message: "values" gives "NULL pointer passed for the values."
bool txPointerGiven(const void* pointer, const char* what) {
    if (pointer != nullptr)
        return true;
    txEnsureGlobalErrorString(81);
    txFormatGlobalError(126, "NULL pointer passed for the %s.", what);
    return false;
}
