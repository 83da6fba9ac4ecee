#pragma once

#include "server/memory_manager.h"

#include "ssclib/assoc_array.h"
#include "ssclib/ref_ptr.h"

// Per-owner caches of computed arrays. An owner (a data adapter, a plot) keeps
// one table that maps a key of three ints to a shared entry; the entry holds
// the number of the memory handle whose contents are the array, and one
// parameter value that tells whether the contents still fit the caller. The
// handle may be purged at any time; the owner then computes the array again
// into the same number. When the last holder of an entry lets go (the table
// or a reference), the entry's handle is freed.

// {frame identifier, index, kind}; -1 in all three while unset.
struct ArrayCacheKey {
    int frame = -1;
    int index = -1;
    int kind = -1;

    bool operator==(const ArrayCacheKey&) const = default;
};

// Bucket of a key: |frame + index + kind| mod the bucket count.
inline int ssAssocBucket(const ArrayCacheKey& key, int bucketCount) {
    return ssHashIntTriple(key.frame, key.index, key.kind, bucketCount);
}

// The frame identifier of data that belongs to no particular frame.
inline constexpr int ArrayCacheStaticFrame = 0;

// Buckets of an owner's table.
inline constexpr int ArrayCacheBuckets = 64;

// A shared entry; deleting it frees its memory handle.
class ArrayCacheEntry : public MLAllocated {
public:
    ArrayCacheEntry() = default;
    ~ArrayCacheEntry();
    ArrayCacheEntry(const ArrayCacheEntry&) = delete;
    ArrayCacheEntry& operator=(const ArrayCacheEntry&) = delete;

    unsigned handle = 0;
    double value = -1.0;
};

class ArrayCache_c : public ssAssocArray<ArrayCacheKey, ssRefPtr<ArrayCacheEntry>> {
public:
    explicit ArrayCache_c(int bucketCount = ArrayCacheBuckets)
        : ssAssocArray<ArrayCacheKey, ssRefPtr<ArrayCacheEntry>>(bucketCount) {}
};

// Forgets every entry of a table: each entry's handle is freed once no
// reference holds the entry any longer, and the next lookup of a key makes a
// new entry.
void ClearArrayCache(ArrayCache_c& table);

// A user's reference to one key of a table, usually a local object. The entry
// is found, or made, on the first access.
class ArrayCacheRef_c {
public:
    ArrayCacheRef_c(ArrayCache_c* table, int frameId, int index, int kind);
    ~ArrayCacheRef_c() = default;
    ArrayCacheRef_c(const ArrayCacheRef_c&) = delete;
    ArrayCacheRef_c& operator=(const ArrayCacheRef_c&) = delete;

    // Finds the key's entry, or makes one {handle 0, value -1.0} at the front
    // of its bucket. The accessors below do this first.
    void Lookup();

    // The entry's handle number.
    unsigned GetData();
    unsigned SetData(unsigned number);
    // Where the handle number lives, so that it can be prepared in place
    // (MLPrepareHandle).
    unsigned* DataSlot();
    // 1 when the value and the entry's value are both numbers and differ.
    int ValueDiffers(double value);
    void SetValue(double value);

    const ArrayCacheKey& Key() const { return key_; }
    // Holders of the entry (table and references); 0 before the lookup.
    int EntryHolders() const { return entry_.RefCount(); }

private:
    ArrayCache_c* table_;
    ArrayCacheKey key_;
    ssRefPtr<ArrayCacheEntry> entry_;
};
