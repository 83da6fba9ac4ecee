/*
 * Keeps memory handles and scalar values in a table keyed by frame, index and kind. An entry frees
 * its nonzero handle when it is destroyed. A reference finds or creates its entry on first use and
 * keeps it in entry_, so later calls skip the table.
 */
#include "server/array_cache.h"

#include "server/interrupt_holds.h"
#include "server/memory_handles.h"

#include <cmath>

ArrayCacheEntry::~ArrayCacheEntry() {
    SigHoldQuiet hold;
    if (handle != 0)
        MLFreeHandle(handle);
}

void ClearArrayCache(ArrayCache_c& table) {
    SigHoldQuiet hold;
    for (int bucket = 0; bucket < table.BucketCount(); ++bucket) {
        ssListIterator<ArrayCache_c::Entry> it(table.BucketAt(bucket));
        while (it.Next() != nullptr)
            it.Delete();
    }
}

ArrayCacheRef_c::ArrayCacheRef_c(ArrayCache_c* table, int frameId, int index, int kind)
    : table_(table), key_{frameId, index, kind} {}

void ArrayCacheRef_c::Lookup() {
    if (entry_.Get() != nullptr)
        return;
    if (auto* found = table_->FindEntry(key_)) {
        entry_ = found->value;
        return;
    }
    ArrayCacheEntry* fresh = new (ML_HERE) ArrayCacheEntry;
    entry_ = fresh;
    (*table_)[key_] = entry_;
}

unsigned ArrayCacheRef_c::GetData() {
    Lookup();
    return entry_->handle;
}

unsigned ArrayCacheRef_c::SetData(unsigned number) {
    Lookup();
    entry_->handle = number;
    return number;
}

unsigned* ArrayCacheRef_c::DataSlot() {
    Lookup();
    return &entry_->handle;
}

int ArrayCacheRef_c::ValueDiffers(double value) {
    Lookup();
    // NaN on either side counts as no difference, where a plain != would report one: NaN against
    // 3.0 gives 0, 2.0 against 3.0 gives 1.
    if (std::isnan(value) || std::isnan(entry_->value))
        return 0;
    return value != entry_->value ? 1 : 0;
}

void ArrayCacheRef_c::SetValue(double value) {
    Lookup();
    entry_->value = value;
}
