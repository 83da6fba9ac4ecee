#pragma once

// The flat interface's process-wide tables: data-set handles, scheme handles
// and the list of every live scheme object.  An identifier is a slot index;
// the lowest free slot is reused and a table grows by 10 slots.

#include <cstddef>
#include <vector>

class TXDataSet;
class TXScheme;

// Most objects a table holds at once.
inline constexpr int TXMaxHandles = 100;

template <class T> struct TXHandleTable {
    std::vector<T*> slots; // slot i holds the object of identifier i, or null
    int count = 0;         // occupied slots

    int Capacity() const { return static_cast<int>(slots.size()); }
    bool IsOccupied(int id) const {
        return id >= 0 && id < Capacity() && slots[static_cast<std::size_t>(id)] != nullptr;
    }
};

TXHandleTable<TXDataSet>& TXDataSetHandles();
TXHandleTable<TXScheme>& TXSchemeHandles();

// Adds a scheme object to the list of live schemes (no duplicates, at most
// 100); its slot, or -1.
int RegisterSchemeObject(TXScheme* scheme);
// Takes a scheme object out of the list of live schemes.
void UnregisterSchemeObject(TXScheme* scheme);
// The live schemes, slot by slot (free slots are null).
const std::vector<TXScheme*>& TXLiveSchemes();

// Frees every scheme-handle slot that holds the object, so that a closed
// scheme is never reached through an old handle.  A scheme's destructor calls
// it, so deleting a scheme frees its identifiers and lowers the count.
void TXForgetSchemeHandles(const TXScheme* scheme);
