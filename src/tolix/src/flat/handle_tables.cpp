// Handle tables of the flat interface, the list of live schemes, and the
// flat interface's start-up and error text.
#include "tolix/handle_tables.h"

#include <netcdf.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "errors/global_error_text.h"
#include "tolix/data_set.h"
#include "tolix/scheme.h"
#include "tolix/tolixc.h"

namespace {

TXHandleTable<TXDataSet> dataSets;
TXHandleTable<TXScheme> schemes;
TXHandleTable<TXScheme> liveSchemes;
bool initialized = false;

// Lowest free slot, growing the table by 10 when full; -1 when the table is
// at its limit or cannot grow (then `growthMessage` goes to the error text).
template <class T> int newSlot(TXHandleTable<T>& table, const char* growthMessage) {
    if (table.count >= TXMaxHandles)
        return -1;
    for (int i = 0; i < table.Capacity(); ++i)
        if (table.slots[static_cast<size_t>(i)] == nullptr)
            return i;
    const int oldCapacity = table.Capacity();
    try {
        table.slots.resize(static_cast<size_t>(oldCapacity + 10), nullptr);
    } catch (const std::bad_alloc&) {
        txFormatGlobalError(126, growthMessage, oldCapacity + 10);
        return -1;
    }
    return oldCapacity;
}

} // namespace

TXHandleTable<TXDataSet>& TXDataSetHandles() {
    return dataSets;
}
TXHandleTable<TXScheme>& TXSchemeHandles() {
    return schemes;
}
const std::vector<TXScheme*>& TXLiveSchemes() {
    return liveSchemes.slots;
}

int RegisterSchemeObject(TXScheme* scheme) {
    if (scheme == nullptr)
        return -1;
    const auto found = std::find(liveSchemes.slots.begin(), liveSchemes.slots.end(), scheme);
    if (found != liveSchemes.slots.end())
        return static_cast<int>(found - liveSchemes.slots.begin());
    const int slot = newSlot(liveSchemes, "Unable to allocate array for %d Scheme ptrs");
    if (slot < 0)
        return -1;
    liveSchemes.slots[static_cast<size_t>(slot)] = scheme;
    ++liveSchemes.count;
    return slot;
}

void UnregisterSchemeObject(TXScheme* scheme) {
    if (scheme == nullptr)
        return;
    for (auto& slot : liveSchemes.slots) {
        if (slot == scheme) {
            slot = nullptr;
            --liveSchemes.count;
            return;
        }
    }
}

void TXForgetSchemeHandles(const TXScheme* scheme) {
    if (scheme == nullptr)
        return;
    for (auto& slot : schemes.slots) {
        if (slot == scheme) {
            slot = nullptr;
            --schemes.count;
        }
    }
}

extern "C" int InitializeTolix(void) {
    if (!initialized) {
        initialized = true;
        // Tables start empty; the live-scheme list keeps what registered
        // before the first call.
        dataSets = {};
        schemes = {};
    }
    return txEnsureGlobalErrorString(81) ? 1 : -1;
}

extern "C" char* mGetError(void) {
    if (!txEnsureGlobalErrorString(127))
        return nullptr;
    if (TXGlobalErrorString[0] == '\0')
        txFormatGlobalError(80, "%s", "No Error Reported");
    return TXGlobalErrorString;
}

extern "C" int mSetErr(int mode) {
    txSetErrorEchoMode(mode);
    ncopts = mode == 1 ? NC_VERBOSE : 0;
    return ncopts;
}

extern "C" int GetNewDataSetID(void) {
    return newSlot(dataSets, "Unable to allocate memory for %d DataSet ptrs");
}

extern "C" int GetNewSchemeID(void) {
    return newSlot(schemes, "Unable to allocate array for %d Scheme ptrs");
}

extern "C" int IsDataSetIDBad(int id) {
    if (dataSets.IsOccupied(id))
        return 0;
    txFormatGlobalError(126, "DataSet ID %d is invalid.", id);
    return 1;
}

extern "C" int IsSchemeIDBad(int id) {
    if (schemes.IsOccupied(id))
        return 0;
    txFormatGlobalError(126, "Scheme ID %d is invalid.", id);
    return 1;
}

extern "C" int mIsDataSetIDValid(int id) {
    return dataSets.IsOccupied(id) && dataSets.slots[static_cast<size_t>(id)]->Is_Valid() == 1 ? 1
                                                                                               : 0;
}

extern "C" int mIsSchemeIDValid(int id) {
    return schemes.IsOccupied(id) && schemes.slots[static_cast<size_t>(id)]->Is_Valid() == 1 ? 1
                                                                                             : 0;
}

extern "C" int mIsValid(int id) {
    // An identifier that holds no scheme counts as not valid, with its
    // message, instead of being followed into a free slot.
    if (IsSchemeIDBad(id) != 0)
        return -1;
    return schemes.slots[static_cast<size_t>(id)]->Is_Valid();
}
