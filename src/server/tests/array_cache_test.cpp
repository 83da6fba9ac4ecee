/*
 * Tests a cache table whose entries hold a memory handle's number and a value, found by a key of
 * three integers. References look their entry up on first access and share it, and an entry lives
 * as long as the table or a reference holds it. Owners fill an entry through its slot; the memory
 * can then be purged while the number stays.
 */
#include "server/array_cache.h"

#include "server_fixture.h"

#include "server/memory_handles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using server_test::ServerTest;

class ArrayCache : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        MLNewHandle(1, nullptr);
        MLEndPass();
        SetMemoryLimits(-1);
    }

    // Caches an array of size bytes under the reference, as an owner does.
    static void Fill(ArrayCacheRef_c& ref, size_t size, double value) {
        // The allocation writes the handle's number through this pointer. A slot that already has
        // a number keeps it, which the purge test relies on.
        unsigned* slot = ref.DataSlot();
        MLHandleAlloc(slot, 6, MLfree, size);
        ref.SetValue(value);
        MLCommitHandle(*slot);
        MLUnlock(*slot);
    }
};

TEST_F(ArrayCache, TheFirstAccessMakesOneEntryThatLaterReferencesShare) {
    ArrayCache_c table;
    ArrayCacheRef_c first(&table, 4, 2, 1);
    EXPECT_EQ(first.EntryHolders(), 0) << "no lookup yet";
    EXPECT_EQ(first.GetData(), 0u);
    EXPECT_EQ(first.ValueDiffers(-1.0), 0);
    EXPECT_EQ(first.EntryHolders(), 2) << "the table and the reference";

    ArrayCacheRef_c second(&table, 4, 2, 1);
    second.SetData(17);
    EXPECT_EQ(first.GetData(), 17u);
    EXPECT_EQ(first.EntryHolders(), 3);
    EXPECT_EQ(table.BucketOf(first.Key()).Count(), 1);
    // 17 is not a handle that was allocated, so the slot is cleared before the entry goes and
    // frees what it names.
    second.SetData(0);
}

TEST_F(ArrayCache, ValueDiffersOnlyBetweenTwoDifferentNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double stored;
        double asked;
        int differs;
    };
    // A NaN on either side counts as no difference, where a plain != would report one.
    const Case cases[] = {
        {-1.0, -1.0, 0}, {-1.0, 3.5, 1}, {-1.0, nan, 0}, {3.5, 3.5, 0},
        {3.5, 0.0, 1},   {nan, 3.5, 0},  {nan, nan, 0},
    };
    for (const Case& c : cases) {
        ArrayCache_c table;
        ArrayCacheRef_c ref(&table, 0, 0, 0);
        ref.SetValue(c.stored);
        EXPECT_EQ(ref.ValueDiffers(c.asked), c.differs) << c.stored << " / " << c.asked;
    }
}

TEST_F(ArrayCache, KeysInOneBucketStayApart) {
    ArrayCache_c table;
    // Both keys add up to 6, which puts them in the same bucket.
    ArrayCacheRef_c a(&table, 1, 2, 3);
    ArrayCacheRef_c b(&table, 3, 2, 1);
    a.SetData(5);
    b.SetData(6);
    EXPECT_EQ(table.BucketIndex(a.Key()), table.BucketIndex(b.Key()));
    EXPECT_EQ(table.BucketOf(a.Key()).Count(), 2);
    EXPECT_EQ(a.GetData(), 5u);
    EXPECT_EQ(b.GetData(), 6u);
    // Negative sums count by their magnitude.
    EXPECT_EQ(table.BucketIndex({-70, 0, 0}), 6);
    a.SetData(0);
    b.SetData(0);
}

TEST_F(ArrayCache, APurgedArrayIsComputedAgainIntoTheSameHandle) {
    ArrayCache_c table;
    unsigned number = 0;
    {
        ArrayCacheRef_c ref(&table, ArrayCacheStaticFrame, 3, 0);
        Fill(ref, 1000, 2.0);
        number = ref.GetData();
    }
    MLEndPass();
    ASSERT_EQ(MLPurgeOne(MLVerdictPurge), 1);
    ArrayCacheRef_c ref(&table, ArrayCacheStaticFrame, 3, 0);
    ASSERT_EQ(ref.GetData(), number);
    // The number outlives the purge but its memory does not. The stored value still matches too,
    // so only the failed lock tells an owner to compute again.
    EXPECT_EQ(MLLock(1, number), nullptr);
    EXPECT_EQ(ref.ValueDiffers(2.0), 0);
    Fill(ref, 1000, 2.0);
    EXPECT_EQ(ref.GetData(), number);
    EXPECT_NE(MLLock(1, number), nullptr);
    MLUnlock(number);
}

TEST_F(ArrayCache, DroppingTheTableFreesTheHandlesNobodyHolds) {
    const int64_t before = MLGetAllocated();
    unsigned dropped = 0;
    unsigned held = 0;
    auto table = std::make_unique<ArrayCache_c>();
    auto survivor = std::make_unique<ArrayCacheRef_c>(table.get(), 7, 1, 0);
    {
        ArrayCacheRef_c ref(table.get(), 7, 0, 0);
        Fill(ref, 4000, 1.0);
        dropped = ref.GetData();
    }
    Fill(*survivor, 4000, 1.0);
    held = survivor->GetData();
    // The table was the last holder of the first entry, so its handle goes now. The survivor's
    // entry must stay usable, and be freed later, without the table.
    table.reset();
    EXPECT_EQ(MLFindHandle(dropped), nullptr);
    EXPECT_NE(MLFindHandle(held), nullptr) << "a reference still holds its entry";
    survivor.reset();
    EXPECT_EQ(MLFindHandle(held), nullptr);
    MLEndPass();
    EXPECT_EQ(MLGetAllocated(), before);
}

} // namespace
