/*
 * Tests the hash table with text, number and triple keys: storing, overwriting, lookup, removal,
 * the order of iteration and the errors raised. Bucket numbers and the order inside a bucket are
 * pinned as well, so a change to a hash function or to where entries are inserted shows up here.
 * FailNothrowAllocation forces the failures of memory; it must be armed only after the objects
 * that are meant to succeed exist.
 */
#include "ssclib/assoc_array.h"
#include "ssclib/ref_ptr.h"

#include "alloc_failure.h"
#include "string_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using ssclib_test::FailNothrowAllocation;

using ssclib_test::TextOf;

// A key of three integers, as caches keyed by frame, index and kind use.
struct TripleKey {
    int a;
    int b;
    int c;
    bool operator==(const TripleKey&) const = default;
};

// Triples with the same sum share a bucket, so the table relies on the key's comparison to tell
// them apart.
int ssAssocBucket(const TripleKey& key, int bucketCount) {
    return ssHashIntTriple(key.a, key.b, key.c, bucketCount);
}

TEST(SsAssocArray, StringKeysStoreLookUpAndOverwrite) {
    ssAssocArray<ssString, int> table(13);
    EXPECT_EQ(table.BucketCount(), 13);
    EXPECT_EQ(table["alpha"] = 1, 1);
    table["beta"] = 2;
    EXPECT_EQ(table["alpha"].GetValue(), 1);
    EXPECT_EQ(table["beta"].GetValue(), 2);

    table["alpha"] = 10;
    EXPECT_EQ(table["alpha"].GetValue(), 10);
    EXPECT_EQ(table.BucketOf("alpha").Count(), 1) << "overwriting adds no entry";

    // FindEntry gives null for an absent key, where GetValue raises an error.
    ASSERT_NE(table.FindEntry("beta"), nullptr);
    EXPECT_EQ(table.FindEntry("beta")->value, 2);
    EXPECT_EQ(table.FindEntry("gamma"), nullptr);

    // Keys compare by text, not by address.
    char key[] = "beta";
    EXPECT_EQ(table[ssString(key)].GetValue(), 2);
}

TEST(SsAssocArray, MissingKeyRaisesNoSuchEntry) {
    ssAssocArray<ssString, int> table(13);
    try {
        table["missing"].GetValue();
        FAIL() << "no error raised";
    } catch (const ssNoSuchEntry& error) {
        EXPECT_EQ(error.Code(), 6);
        EXPECT_EQ(TextOf(error.File()), "ssClib\\ssAssocArray");
        EXPECT_EQ(error.Line(), 170);
        EXPECT_EQ(TextOf(error.Message()),
                  "Attempted to access a non existent entry in ssAssocArray");
    }
}

TEST(SsAssocArray, NewEntriesGoToTheFrontOfTheirBucket) {
    // With two buckets every non-empty key hashes to bucket 1.
    ssAssocArray<ssString, int> table(2);
    table["a"] = 1;
    table["b"] = 2;
    table["c"] = 3;
    EXPECT_EQ(table.BucketAt(1).Count(), 3);
    std::vector<std::string> order;
    ssAssocArrayIterator<ssString, int> it(table);
    while (auto* entry = it.Next())
        order.push_back(TextOf(entry->key));
    EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "a"}));
    // Asking again after the end must give null once more, not start over.
    EXPECT_EQ(it.Next(), nullptr);
}

TEST(SsAssocArray, KeysWithoutTextShareBucketZero) {
    ssAssocArray<ssString, int> table(13);
    // A default string has no text, and the hash answers 0 for that before it computes anything.
    EXPECT_EQ(table.BucketIndex(ssString()), 0);
    table[ssString()] = 5;
    EXPECT_EQ(table[ssString()].GetValue(), 5);
    EXPECT_EQ(table.BucketAt(0).Count(), 1);
}

TEST(SsAssocArray, RemoveDeletesEveryEntryWithTheKey) {
    ssAssocArray<ssString, int> table(13);
    table["x"] = 1;
    table["y"] = 2;
    // Puts a second "x" straight into the bucket, because assignment through the table would
    // overwrite the first one. Remove has to take both, or FindEntry below would still find one.
    table.BucketOf("x").InsertFirst({ssString("x"), 3});
    table.Remove("x");
    EXPECT_EQ(table.FindEntry("x"), nullptr);
    EXPECT_EQ(table["y"].GetValue(), 2);
    // Removing an absent key must change nothing and raise nothing.
    table.Remove("not there");
    EXPECT_EQ(table["y"].GetValue(), 2);
}

TEST(SsAssocArray, IteratorVisitsBucketsInOrder) {
    ssAssocArray<unsigned int, int> table(8);
    // With 8 buckets 9, 1 and 17 all leave remainder 1, while 7 and 3 have a bucket each.
    const unsigned int keys[] = {9, 1, 7, 17, 3};
    for (unsigned int key : keys)
        table[key] = static_cast<int>(key) * 10;
    std::vector<unsigned int> visited;
    ssAssocArrayIterator<unsigned int, int> it(table);
    while (auto* entry = it.Next())
        visited.push_back(entry->key);
    // Bucket 1 holds 17, 1, 9 (newest first), then buckets 3 and 7.
    EXPECT_EQ(visited, (std::vector<unsigned int>{17, 1, 9, 3, 7}));

    ssAssocArray<unsigned int, int> empty(4);
    ssAssocArrayIterator<unsigned int, int> none(empty);
    EXPECT_EQ(none.Next(), nullptr);
}

TEST(SsAssocArray, BucketsOfNumberAndTripleKeys) {
    ssAssocArray<unsigned int, int> numbers(512);
    // 1027 = 2 * 512 + 3.
    EXPECT_EQ(numbers.BucketIndex(1027u), 3);

    struct Case {
        int a, b, c, buckets, expected;
    };
    // The bucket is the magnitude of the sum modulo the bucket count: -5 gives 5, and -1 - 1 + 0
    // gives 2 with 7 buckets. In the last row 2147483648 leaves 3.
    const Case cases[] = {
        {1, 2, 3, 64, 6},
        {3, 2, 1, 64, 6},
        {-5, 0, 0, 64, 5},
        {-1, -1, 0, 7, 2},
        // The sum wraps to INT_MIN, whose magnitude 2^31 is a multiple of 64.
        {INT_MAX, 1, 0, 64, 0},
        {INT_MAX, 1, 0, 5, static_cast<int>(2147483648u % 5u)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ssHashIntTriple(c.a, c.b, c.c, c.buckets), c.expected)
            << c.a << "," << c.b << "," << c.c;
    }

    ssAssocArray<TripleKey, int> triples(64);
    triples[TripleKey{1, 2, 3}] = 123;
    triples[TripleKey{3, 2, 1}] = 321;
    // Both sums are 6, so the two entries share a bucket and only their keys keep the values
    // apart.
    EXPECT_EQ(triples.BucketIndex({1, 2, 3}), triples.BucketIndex({3, 2, 1}));
    EXPECT_EQ(triples.BucketOf({1, 2, 3}).Count(), 2);
    EXPECT_EQ((triples[TripleKey{1, 2, 3}].GetValue()), 123);
    EXPECT_EQ((triples[TripleKey{3, 2, 1}].GetValue()), 321);
}

TEST(SsAssocArray, SharedValuesThroughReferenceCountingPointers) {
    struct Entry {
        int handle = 0;
        double value = -1.0;
    };
    ssRefPtr<Entry> held;
    {
        ssAssocArray<unsigned int, ssRefPtr<Entry>> table(16);
        ssRefPtr<Entry> fresh(new Entry);
        table[5u] = fresh;
        // One hold is fresh, the other the table's copy; held adds the third below.
        EXPECT_EQ(fresh.RefCount(), 2);
        held = table[5u].GetValue();
        EXPECT_EQ(fresh.RefCount(), 3);
        // Writes through one pointer and reads through the table's, which shows that both refer to
        // the same object.
        held->handle = 42;
        EXPECT_EQ(table.FindEntry(5u)->value->handle, 42);
    }
    // The end of the block destroyed fresh and the table, leaving held as the sole owner.
    EXPECT_EQ(held.RefCount(), 1) << "the table's hold went with it";
    EXPECT_EQ(held->handle, 42);
}

TEST(SsAssocArray, AllocationFailures) {
    try {
        // With no skip given, the first allocation that uses std::nothrow fails. The failure fires
        // once, so the error that reports it can still allocate its own texts.
        FailNothrowAllocation fail;
        ssAssocArray<ssString, int> table(13);
        FAIL() << "no error raised";
    } catch (const ssInvalidAlloc& error) {
        EXPECT_EQ(error.Code(), 4);
        EXPECT_EQ(TextOf(error.File()), "ssClib\\ssAssocArray");
        EXPECT_EQ(error.Line(), 278);
    }
    // No failure is armed here: a table of zero buckets is refused with the same error type.
    EXPECT_THROW((ssAssocArray<ssString, int>(0)), ssInvalidAlloc);

    ssAssocArray<unsigned int, int> table(4);
    table[2u] = 1;
    // Table, entry and iterator are made before the failure is armed, so it can strike only inside
    // Next.
    ssAssocArrayIterator<unsigned int, int> it(table);
    try {
        FailNothrowAllocation fail;
        it.Next();
        FAIL() << "no error raised";
    } catch (const ssAssocArray_Alloc& error) {
        EXPECT_EQ(error.Code(), 1);
    }
}

} // namespace
