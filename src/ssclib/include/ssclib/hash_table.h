#pragma once

// A chained hash table for C-style keys, with the hash and the key test given
// by the caller. Keys and values belong to the caller: the table stores their
// pointers. Uses the C library's allocator.

using HashTableHashFn = int (*)(const void* key);
// Nonzero when the entry's key and the key are equal.
using HashTableMatchFn = int (*)(const void* entryKey, const void* key);
// Releases a key or a value; may be null where nothing is to be released.
using HashTableReleaseFn = void (*)(void* pointer);

struct HashTableEntry {
    void* key;
    void* value;
    HashTableEntry* next;
};

struct HashTable {
    int bucketCount;
    HashTableEntry** buckets;
    HashTableHashFn hash;
    HashTableMatchFn match;
};

// A lookup item: the key to find and, for insertions, the value to store.
struct HashTableItem {
    void* key;
    void* value;
};

// Lookup modes.
inline constexpr int HashTableFind = 0;
inline constexpr int HashTableFindOrAdd = 1;
inline constexpr int HashTableAddNew = 2;

// A table with empty buckets, or null when the allocation fails or the bucket
// count is not positive. The header and its buckets are one block: free() on
// the table releases it (after HashTableClear when it holds entries).
HashTable* HashTableCreate(int bucketCount, HashTableHashFn hash, HashTableMatchFn match);

// Mode 0: the entry whose key matches, or null. Mode 1: the matching entry,
// added from the item when there is none. Mode 2: a new entry from the item
// when none matches, else null. Null for a null table, a failed allocation
// or any other mode. New entries go to the end of their chain.
HashTableEntry* HashTableLookup(HashTable* table, const HashTableItem* item, int mode);

// Removes the entry matching the item's key, releasing its key and value with
// the functions given; 1 when there was one, else 0.
int HashTableRemove(HashTable* table, const HashTableItem* item, HashTableReleaseFn releaseKey,
                    HashTableReleaseFn releaseValue);

// Releases every key and value with the functions given and frees every
// entry; afterwards the table is only to be freed.
void HashTableClear(HashTable* table, HashTableReleaseFn releaseKey,
                    HashTableReleaseFn releaseValue);
