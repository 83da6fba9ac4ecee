/*
 * Exercises ssInfArray, a template array that grows as items are appended. The tests pin its
 * growth arithmetic, the errors it raises, and the way fill items asked for in the constructor
 * stay pending until a non-const access brings them in. Arrays of ssRefPtr<Tracked> show when a
 * slot lets go of its object, through a static counter that is set to zero before such an array is
 * built. FailNothrowAllocation makes one growth fail, to show that the contents survive it.
 */
#include "ssclib/inf_array.h"
#include "ssclib/ref_ptr.h"

#include "alloc_failure.h"
#include "string_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ssclib_test::FailNothrowAllocation;

using ssclib_test::TextOf;

// Counts its own destructions, to see when the array lets go of an element.
struct Tracked {
    static int destroyed;
    ~Tracked() { ++destroyed; }
};
int Tracked::destroyed = 0;

TEST(SsInfArray, GrowthStepsGrowByHalf) {
    ssInfArray<int> array;
    EXPECT_EQ(array.Capacity(), 0);
    EXPECT_EQ(array.GrowBy(), 10);

    std::vector<int> capacities;
    std::vector<int> steps;
    for (int i = 0; i < 202; ++i) {
        const int before = array.Capacity();
        EXPECT_EQ(array.Append(i), i + 1);
        if (array.Capacity() != before) {
            capacities.push_back(array.Capacity());
            steps.push_back(array.GrowBy());
        }
    }
    EXPECT_EQ(capacities, (std::vector<int>{10, 25, 47, 80, 129, 202}));
    EXPECT_EQ(steps, (std::vector<int>{15, 22, 33, 49, 73, 109}));
    for (int i = 0; i < 202; ++i)
        ASSERT_EQ(array[i], i);

    // The constructor's argument is the first step: 20 slots, then 20 + 30 = 50, which leaves a
    // step of 45.
    ssInfArray<int> wide(20);
    for (int i = 0; i < 21; ++i)
        wide.Append(i);
    EXPECT_EQ(wide.Capacity(), 50);
    EXPECT_EQ(wide.GrowBy(), 45);
}

TEST(SsInfArray, IndexOutsideRaisesBadEntry) {
    ssInfArray<double> array;
    // The array is still empty here, so even index 0 is outside.
    const int outside[] = {0, -1, 1};
    for (int index : outside) {
        try {
            array[index];
            ADD_FAILURE() << "no error for index " << index;
        } catch (const ssInfAry_BadEntry& error) {
            // The reported code, file and line are all pinned, so changing any of them in the
            // array fails this test.
            EXPECT_EQ(error.Code(), 3);
            EXPECT_EQ(TextOf(error.File()), "ssClib\\ssInfArray");
            EXPECT_EQ(error.Line(), 261);
        }
    }
    array.Append(1.5);
    array.Append(2.5);
    EXPECT_EQ(array[1], 2.5);
    EXPECT_THROW(array[2], ssInfAry_BadEntry);
    EXPECT_THROW(array[-1], ssInfAry_BadEntry);
    const ssInfArray<double>& constant = array;
    EXPECT_EQ(constant[0], 1.5);
    EXPECT_THROW(constant[2], ssInfAry_BadEntry);
}

TEST(SsInfArray, PendingFillArrivesOnFirstAccess) {
    // The arguments are the first step, the fill value and the number of pending items.
    ssInfArray<int> array(10, -1, 3);
    EXPECT_EQ(array.Count(), 0);
    EXPECT_EQ(array.Pending(), 3);
    // The const operator cannot store the pending items, so it answers with the fill value and
    // leaves Count at 0. The non-const access below turns them into real elements.
    const ssInfArray<int>& constant = array;
    EXPECT_EQ(constant[2], -1) << "read access sees the pending items";
    EXPECT_EQ(array.Count(), 0);

    EXPECT_EQ(array[1], -1);
    EXPECT_EQ(array.Count(), 3);
    EXPECT_EQ(array.Pending(), 0);

    // The fill items arrive even when the index is still outside.
    ssInfArray<int> outside(10, 7, 2);
    EXPECT_THROW(outside[5], ssInfAry_BadEntry);
    EXPECT_EQ(outside.Count(), 2);
    ssInfArray<int> negative(10, 7, 2);
    EXPECT_THROW(negative[-1], ssInfAry_BadEntry);
    EXPECT_EQ(negative.Count(), 2);

    // More pending items than the first step: every one arrives.
    ssInfArray<int> many(10, 4, 12);
    // Twelve items do not fit the first step of 10, so the array grows twice, to 10 and then to
    // 25.
    EXPECT_EQ(many[11], 4);
    EXPECT_EQ(many.Count(), 12);
    EXPECT_EQ(many.Capacity(), 25);

    // Growing for an append drops the pending items.
    ssInfArray<int> appended(10, 7, 3);
    appended.Append(1);
    EXPECT_EQ(appended.Pending(), 0);
    EXPECT_EQ(appended.Count(), 1);
    EXPECT_EQ(appended[0], 1);
}

TEST(SsInfArray, RemoveAtShiftsAndClearsLastSlot) {
    ssInfArray<int> array;
    for (int i = 1; i <= 4; ++i)
        array.Append(i);
    // RemoveAt returns the count left after the removal. An index equal to the count also returns
    // the count, while a negative one returns -1.
    EXPECT_EQ(array.RemoveAt(1), 3);
    EXPECT_EQ(array[0], 1);
    EXPECT_EQ(array[1], 3);
    EXPECT_EQ(array[2], 4);
    EXPECT_EQ(array.RemoveAt(3), 3) << "index equal to count changes nothing";
    EXPECT_EQ(array.RemoveAt(-1), -1);
    EXPECT_EQ(array.Count(), 3);
    EXPECT_EQ(array.Capacity(), 10);

    // The freed slot takes the fill value, so the shifted-out reference goes.
    Tracked::destroyed = 0;
    ssInfArray<ssRefPtr<Tracked>> pointers;
    pointers.Append(ssRefPtr<Tracked>(new Tracked));
    pointers.Append(ssRefPtr<Tracked>(new Tracked));
    EXPECT_EQ(Tracked::destroyed, 0);
    pointers.RemoveAt(0);
    EXPECT_EQ(Tracked::destroyed, 1);
    // A count of 2 would mean that the vacated last slot still held the object that moved down to
    // slot 0.
    EXPECT_EQ(pointers[0].RefCount(), 1);
}

TEST(SsInfArray, PopAndClear) {
    ssInfArray<int> array(10, -9);
    // Popping an empty array returns the fill value and must not take the count below zero.
    EXPECT_EQ(array.Pop(), -9);
    EXPECT_EQ(array.Count(), 0);
    array.Append(1);
    array.Append(2);
    EXPECT_EQ(array.Pop(), 2);
    EXPECT_EQ(array.Count(), 1);

    Tracked::destroyed = 0;
    ssInfArray<ssRefPtr<Tracked>> pointers;
    for (int i = 0; i < 3; ++i)
        pointers.Append(ssRefPtr<Tracked>(new Tracked));
    {
        ssRefPtr<Tracked> last = pointers.Pop();
        // The popped slot has given up its reference, so the returned pointer is the sole owner
        // and the object dies with this block.
        EXPECT_EQ(last.RefCount(), 1);
    }
    EXPECT_EQ(Tracked::destroyed, 1);
    pointers.Clear();
    EXPECT_EQ(Tracked::destroyed, 3);
    EXPECT_EQ(pointers.Count(), 0);
    // Clear releases the elements but keeps the buffer for later appends.
    EXPECT_EQ(pointers.Capacity(), 10);
}

TEST(SsInfArray, ElementsWithConstructors) {
    ssInfArray<ssString> names;
    for (int i = 0; i < 10; ++i)
        names.Append(ssString(std::to_string(i).c_str()));
    // Appending one of its own elements to a full array copies it before the
    // buffer moves.
    names.Append(names[3]);
    EXPECT_EQ(names.Count(), 11);
    EXPECT_EQ(TextOf(names[10]), "3");
    EXPECT_EQ(TextOf(names[3]), "3");

    ssInfArray<ssString> copy(names);
    names[0] = "changed";
    EXPECT_EQ(TextOf(copy[0]), "0");
    EXPECT_EQ(copy.Count(), 11);
    // The copy takes over the capacity as well as the items, 25 slots for 11 names.
    EXPECT_EQ(copy.Capacity(), names.Capacity());
    copy = names;
    EXPECT_EQ(TextOf(copy[0]), "changed");
}

TEST(SsInfArray, FailedGrowthKeepsTheOldBuffer) {
    ssInfArray<int> array;
    for (int i = 0; i < 10; ++i)
        array.Append(i);
    try {
        // The guard is destroyed as the exception leaves the try block, so the append at the end
        // of the test can allocate again.
        FailNothrowAllocation fail;
        array.Append(10);
        FAIL() << "no error raised";
    } catch (const ssInfAry_Alloc& error) {
        EXPECT_EQ(error.Code(), 2);
        EXPECT_EQ(TextOf(error.File()), "ssClib\\ssInfArray");
        EXPECT_EQ(error.Line(), 158);
    }
    EXPECT_EQ(array.Count(), 10);
    EXPECT_EQ(array.Capacity(), 10);
    // The step must not advance when a growth fails: the retry then reaches 10 + 15 = 25, as if
    // the failure had not happened.
    EXPECT_EQ(array.GrowBy(), 15);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(array[i], i);
    array.Append(10);
    EXPECT_EQ(array.Capacity(), 25);
}

TEST(SsInfArray, NonPositiveStepStillGrows) {
    // A step of 0 would never add a slot if it were used as it is. Only the contents are checked,
    // so the capacity chosen instead is left open.
    ssInfArray<int> array(0);
    for (int i = 0; i < 3; ++i)
        array.Append(i);
    EXPECT_EQ(array.Count(), 3);
    EXPECT_EQ(array[2], 2);
}

TEST(SsInfArray, PointerElementsStayWithTheirOwners) {
    int values[3] = {1, 2, 3};
    {
        ssInfArray<int*> pointers(10, nullptr);
        for (int& v : values)
            pointers.Append(&v);
        EXPECT_EQ(*pointers[2], 3);
        EXPECT_EQ(pointers.RemoveAt(0), 2);
        EXPECT_EQ(pointers.Pop(), &values[2]);
        EXPECT_EQ(pointers.Pop(), &values[1]);
        EXPECT_EQ(pointers.Pop(), nullptr) << "an empty array pops its fill value";
        // Leaves a non-null pointer in the array for its destructor to meet. It points into a
        // local array, so deleting it would be an error.
        pointers.Append(&values[0]);
    }
    // Destroying the array left the pointed-to values alone.
    EXPECT_EQ(values[0], 1);

    ssInfArray<short> shorts(5, -1, 2);
    EXPECT_EQ(shorts[0], -1);
    // Both pending items fit the first step of 5, so one growth is enough.
    EXPECT_EQ(shorts.Capacity(), 5);
}

} // namespace
