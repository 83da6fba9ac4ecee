/*
 * Keeps a chained hash table in which the header and its bucket array share one allocation and
 * entries are allocated singly. Lookup and removal both find their place through FindLink, which
 * gives the address of a link rather than an entry, so adding and unlinking need no separate case
 * for the head of a chain. Clearing releases the entries but leaves the table itself allocated.
 */
#include "ssclib/hash_table.h"

#include <cstdlib>

namespace {

// Every hash value addresses a bucket in range: a negative value is negated
// and a large one taken modulo the bucket count, in unsigned arithmetic.
int BucketOf(const HashTable* table, const void* key) {
    // With 5 buckets, a hash of -7 becomes 7 and then bucket 2. Negating after the cast keeps the
    // most negative int defined, which a signed negation would overflow.
    const int h = table->hash(key);
    unsigned int u = h < 0 ? 0u - static_cast<unsigned int>(h) : static_cast<unsigned int>(h);
    const unsigned int count = static_cast<unsigned int>(table->bucketCount);
    if (u >= count)
        u %= count;
    return static_cast<int>(u);
}

// The link that points at the entry matching key, or the empty link at the
// end of the key's chain.
HashTableEntry** FindLink(HashTable* table, const void* key) {
    HashTableEntry** link = &table->buckets[BucketOf(table, key)];
    while (*link != nullptr && !table->match((*link)->key, key))
        link = &(*link)->next;
    return link;
}

HashTableEntry* AddAt(HashTableEntry** link, const HashTableItem* item) {
    auto* entry = static_cast<HashTableEntry*>(std::malloc(sizeof(HashTableEntry)));
    if (entry == nullptr)
        return nullptr;
    // The key is stored as passed, so what it points to must stay alive and keep its hash while
    // the entry is in the table.
    entry->key = item->key;
    entry->value = item->value;
    entry->next = nullptr;
    *link = entry;
    return entry;
}

} // namespace

HashTable* HashTableCreate(int bucketCount, HashTableHashFn hash, HashTableMatchFn match) {
    if (bucketCount <= 0 || hash == nullptr || match == nullptr)
        return nullptr;
    // The bucket array lies directly behind the header, and calloc's zeroes make each chain start
    // empty.
    const size_t size =
        sizeof(HashTable) + static_cast<size_t>(bucketCount) * sizeof(HashTableEntry*);
    auto* table = static_cast<HashTable*>(std::calloc(1, size));
    if (table == nullptr)
        return nullptr;
    table->bucketCount = bucketCount;
    table->buckets = reinterpret_cast<HashTableEntry**>(table + 1);
    table->hash = hash;
    table->match = match;
    return table;
}

HashTableEntry* HashTableLookup(HashTable* table, const HashTableItem* item, int mode) {
    if (table == nullptr || item == nullptr)
        return nullptr;
    HashTableEntry** link = FindLink(table, item->key);
    switch (mode) {
    case HashTableFind:
        return *link;
    case HashTableFindOrAdd:
        return *link != nullptr ? *link : AddAt(link, item);
    // A null result means either that the key is already there or that no memory was left.
    case HashTableAddNew:
        return *link != nullptr ? nullptr : AddAt(link, item);
    default:
        return nullptr;
    }
}

int HashTableRemove(HashTable* table, const HashTableItem* item, HashTableReleaseFn releaseKey,
                    HashTableReleaseFn releaseValue) {
    if (table == nullptr || item == nullptr)
        return 0;
    HashTableEntry** link = FindLink(table, item->key);
    HashTableEntry* entry = *link;
    if (entry == nullptr)
        return 0;
    // The callbacks run while the entry is still linked, so they must not change this table.
    if (releaseKey)
        releaseKey(entry->key);
    if (releaseValue)
        releaseValue(entry->value);
    *link = entry->next;
    std::free(entry);
    return 1;
}

void HashTableClear(HashTable* table, HashTableReleaseFn releaseKey,
                    HashTableReleaseFn releaseValue) {
    if (table == nullptr)
        return;
    for (int i = 0; i < table->bucketCount; ++i) {
        HashTableEntry* entry = table->buckets[i];
        while (entry != nullptr) {
            // The next link is read before the entry that holds it is freed.
            HashTableEntry* next = entry->next;
            if (releaseKey)
                releaseKey(entry->key);
            if (releaseValue)
                releaseValue(entry->value);
            std::free(entry);
            entry = next;
        }
        table->buckets[i] = nullptr;
    }
}
