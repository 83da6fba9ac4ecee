/*
 * Exercises the chained hash table with text keys, through lookup modes, chain order, bucket
 * choice, removal and clearing. The fixture owns one table per test: Make creates it with a chosen
 * hash function, and TearDown empties and frees it. Release callbacks log what they free in a
 * shared list, so tests can check both what was released and in which order. Keys from string
 * literals must never meet those callbacks, which call free.
 */
#include "ssclib/hash_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Folds each character in as h * 31 + c, so "ab" gives 97 * 31 + 98 = 3105 and an empty text gives
// 0.
int TextHash(const void* key) {
    int h = 0;
    for (const char* c = static_cast<const char*>(key); *c; ++c)
        h = h * 31 + *c;
    return h;
}

// Returns 1 for equal texts, the reverse of strcmp's 0.
int TextMatch(const void* entryKey, const void* key) {
    return std::strcmp(static_cast<const char*>(entryKey), static_cast<const char*>(key)) == 0;
}

// Hashes that a careless table would turn into an index out of range.
int NegativeHash(const void*) {
    return -1000003;
}
// INT_MIN has no positive counterpart in int, so negating the hash cannot bring it into range.
int SmallestHash(const void*) {
    return INT_MIN;
}
int HugeHash(const void*) {
    return INT_MAX;
}
int ZeroHash(const void*) {
    return 0;
}

std::vector<std::string> released;
// Copies the text into the list before freeing it, so the record outlives the pointer.
void ReleaseText(void* pointer) {
    released.push_back(static_cast<const char*>(pointer));
    std::free(pointer);
}

HashTableItem Item(const char* key, void* value = nullptr) {
    return HashTableItem{const_cast<char*>(key), value};
}

// Builds a table and frees it with everything in it.
class HashTableTest : public ::testing::Test {
protected:
    void SetUp() override { released.clear(); }
    void TearDown() override {
        // Null callbacks leave keys and values alone, as many are literals or locals. Clearing
        // keeps the table's own block, which is freed separately.
        HashTableClear(table_, nullptr, nullptr);
        std::free(table_);
    }
    void Make(int buckets, HashTableHashFn hash) {
        table_ = HashTableCreate(buckets, hash, TextMatch);
        ASSERT_NE(table_, nullptr);
    }

    HashTable* table_ = nullptr;
};

TEST_F(HashTableTest, LookupModes) {
    Make(128, TextHash);
    int value = 5;
    HashTableItem alpha = Item("alpha", &value);

    EXPECT_EQ(HashTableLookup(table_, &alpha, HashTableFind), nullptr);
    HashTableEntry* added = HashTableLookup(table_, &alpha, HashTableFindOrAdd);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->key, alpha.key);
    EXPECT_EQ(added->value, &value);
    // Looking up in mode 1 again returns the same entry without adding one.
    EXPECT_EQ(HashTableLookup(table_, &alpha, HashTableFindOrAdd), added);

    // Mode 2 refuses a key that is present, and leaves the table as it was.
    int other = 6;
    // Same text but another value: the stored value must stay 5's address, not become that of 6.
    HashTableItem again = Item("alpha", &other);
    EXPECT_EQ(HashTableLookup(table_, &again, HashTableAddNew), nullptr);
    EXPECT_EQ(HashTableLookup(table_, &again, HashTableFind), added);
    EXPECT_EQ(added->value, &value);

    HashTableItem beta = Item("beta");
    EXPECT_NE(HashTableLookup(table_, &beta, HashTableAddNew), nullptr);
    EXPECT_NE(HashTableLookup(table_, &beta, HashTableFind), nullptr);

    // Unknown modes and a null table yield null, even though beta is present.
    EXPECT_EQ(HashTableLookup(table_, &beta, 3), nullptr);
    EXPECT_EQ(HashTableLookup(table_, &beta, -1), nullptr);
    EXPECT_EQ(HashTableLookup(nullptr, &beta, HashTableFind), nullptr);
}

TEST_F(HashTableTest, NewEntriesGoToTheEndOfTheirChain) {
    // A constant hash puts all three keys in bucket 0, whose chain can then be walked in order.
    Make(4, ZeroHash);
    const char* keys[] = {"a", "b", "c"};
    for (const char* key : keys) {
        HashTableItem item = Item(key);
        HashTableLookup(table_, &item, HashTableAddNew);
    }
    std::vector<std::string> chain;
    for (HashTableEntry* e = table_->buckets[0]; e != nullptr; e = e->next)
        chain.push_back(static_cast<const char*>(e->key));
    EXPECT_EQ(chain, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(HashTableTest, EveryHashValueAddressesABucketInRange) {
    const HashTableHashFn hashes[] = {NegativeHash, SmallestHash, HugeHash};
    for (HashTableHashFn hash : hashes) {
        // With 7 buckets, a plain remainder of -1000003 would be -4, an index before the array.
        HashTable* table = HashTableCreate(7, hash, TextMatch);
        ASSERT_NE(table, nullptr);
        HashTableItem item = Item("key");
        EXPECT_NE(HashTableLookup(table, &item, HashTableFindOrAdd), nullptr);
        EXPECT_NE(HashTableLookup(table, &item, HashTableFind), nullptr);
        HashTableClear(table, nullptr, nullptr);
        std::free(table);
    }
}

TEST_F(HashTableTest, RemoveReleasesKeyAndValue) {
    Make(16, TextHash);
    // Both texts come from strdup because ReleaseText hands them to free.
    char* key = strdup("name");
    char* value = strdup("value");
    HashTableItem item{key, value};
    ASSERT_NE(HashTableLookup(table_, &item, HashTableAddNew), nullptr);

    HashTableItem missing = Item("other");
    EXPECT_EQ(HashTableRemove(table_, &missing, ReleaseText, ReleaseText), 0);
    EXPECT_TRUE(released.empty()) << "nothing released for a missing key";

    // The probe's literal key serves only for matching; the stored copies are what get released,
    // key first.
    HashTableItem probe = Item("name");
    EXPECT_EQ(HashTableRemove(table_, &probe, ReleaseText, ReleaseText), 1);
    EXPECT_EQ(released, (std::vector<std::string>{"name", "value"}));
    EXPECT_EQ(HashTableLookup(table_, &probe, HashTableFind), nullptr);
    EXPECT_EQ(HashTableRemove(nullptr, &probe, ReleaseText, ReleaseText), 0);
}

TEST_F(HashTableTest, ClearReleasesEverything) {
    Make(3, TextHash);
    const char* keys[] = {"one", "two", "three", "four"};
    for (const char* key : keys) {
        HashTableItem item{strdup(key), nullptr};
        HashTableLookup(table_, &item, HashTableAddNew);
    }
    HashTableClear(table_, ReleaseText, nullptr);
    EXPECT_EQ(released.size(), 4u);
    // A null table is accepted; TearDown relies on this when a test never calls Make.
    HashTableClear(nullptr, ReleaseText, nullptr);
}

TEST(HashTable, CreateRefusesNoBuckets) {
    EXPECT_EQ(HashTableCreate(0, TextHash, TextMatch), nullptr);
    EXPECT_EQ(HashTableCreate(-3, TextHash, TextMatch), nullptr);
}

} // namespace
