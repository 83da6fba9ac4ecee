/*
 * Checks ssRefPtr, a counted pointer whose last holder deletes the object. Pointee counts its
 * destructions in a static member, and comparing that with RefCount shows when an object dies.
 * Further tests make the allocation of the count fail, and misuse a pointer by destroying it twice
 * or copying its bytes, which must abort the process.
 */
#include "ssclib/ref_ptr.h"

#include "alloc_failure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

namespace {

using ssclib_test::FailNothrowAllocation;
using ssclib_test::IntegrityDeathTest;

// Counts its own destructions, to see when the pointer lets go of its object.
struct Pointee {
    static int destroyed;
    int value = 0;
    ~Pointee() { ++destroyed; }
};
int Pointee::destroyed = 0;

class SsRefPtr : public ::testing::Test {
protected:
    // The counter is shared by all tests of the fixture, so it starts from zero for each of them.
    void SetUp() override { Pointee::destroyed = 0; }
};

TEST_F(SsRefPtr, CopiesShareOneCountAndTheLastDeletes) {
    ssRefPtr<Pointee> empty;
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_EQ(empty.RefCount(), 0);
    {
        ssRefPtr<Pointee> first(new Pointee);
        first->value = 7;
        {
            ssRefPtr<Pointee> second(first);
            ssRefPtr<Pointee> third;
            third = second;
            EXPECT_EQ(first.RefCount(), 3);
            EXPECT_EQ(third.Get(), first.Get());
            EXPECT_EQ((*third).value, 7);
        }
        EXPECT_EQ(first.RefCount(), 1);
        EXPECT_EQ(Pointee::destroyed, 0);
    }
    EXPECT_EQ(Pointee::destroyed, 1);
}

TEST_F(SsRefPtr, AssignmentReleasesTheOldReference) {
    ssRefPtr<Pointee> a(new Pointee);
    ssRefPtr<Pointee> b(new Pointee);
    a = b;
    // The object that a held had no other owner, so it dies at the assignment, while b's object
    // now has two.
    EXPECT_EQ(Pointee::destroyed, 1);
    EXPECT_EQ(b.RefCount(), 2);

    // Assigned itself, through a second name.
    ssRefPtr<Pointee>& itself = a;
    a = itself;
    EXPECT_EQ(a.RefCount(), 2);

    a = static_cast<Pointee*>(nullptr);
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(b.RefCount(), 1);

    a = new Pointee;
    EXPECT_EQ(a.RefCount(), 1);
    // Handing a pointer the object it already holds changes nothing.
    Pointee* same = a.Get();
    // The count is 1 here, so releasing before comparing would delete the very object being handed
    // over.
    a = same;
    EXPECT_EQ(a.Get(), same);
    EXPECT_EQ(a.RefCount(), 1);
    EXPECT_EQ(Pointee::destroyed, 1);
    a = static_cast<Pointee*>(nullptr);
    EXPECT_EQ(Pointee::destroyed, 2);
}

TEST_F(SsRefPtr, FailedCountDeletesTheObjectAndRaises) {
    try {
        FailNothrowAllocation fail;
        // The Pointee itself is built; the allocation that fails is the one for its count. The
        // constructor already owns the object by then and deletes it, so the caller must not.
        ssRefPtr<Pointee> pointer(new Pointee);
        FAIL() << "no error raised";
    } catch (const ssRefPtr_Alloc& error) {
        EXPECT_EQ(error.Code(), 7);
        EXPECT_EQ(error.Area(), 11);
        const char* file = error.File();
        EXPECT_STREQ(file, "ssClib\\ssRefPtr");
    }
    EXPECT_EQ(Pointee::destroyed, 1);

    ssRefPtr<Pointee> kept(new Pointee);
    kept->value = 3;
    {
        FailNothrowAllocation fail;
        EXPECT_THROW(kept = new Pointee, ssRefPtr_Alloc);
    }
    EXPECT_EQ(kept->value, 3) << "a failed assignment keeps the old object";
    // The second deletion is that of the new object, which the failed assignment had taken over.
    EXPECT_EQ(Pointee::destroyed, 2);
}

using SsRefPtrDeathTest = IntegrityDeathTest;

TEST_F(SsRefPtrDeathTest, DestroyingTwiceAborts) {
    // Raw storage has no destructor of its own, so the pointer is destroyed only by the explicit
    // calls.
    alignas(ssRefPtr<Pointee>) unsigned char storage[sizeof(ssRefPtr<Pointee>)];
    auto* pointer = new (storage) ssRefPtr<Pointee>(new Pointee);
    pointer->~ssRefPtr<Pointee>();
    // EXPECT_DEATH runs the statement in a child process, so the abort does not end the test run.
    // The parentheses are escaped because the message is matched as a regular expression.
    EXPECT_DEATH(pointer->~ssRefPtr<Pointee>(), "ssRefPtrBase: Bad check value \\(7958043\\)");
}

TEST_F(SsRefPtrDeathTest, BitwiseCopyAborts) {
    ssRefPtr<Pointee> original(new Pointee);
    alignas(ssRefPtr<Pointee>) unsigned char storage[sizeof(ssRefPtr<Pointee>)];
    // A pointer records its own address, which Check returns. The copied bytes still name the
    // address of original, so the first use of the copy finds the mismatch. No destructor runs on
    // the copy, so the count stays right.
    std::memcpy(storage, static_cast<const void*>(&original), sizeof original);
    auto* copy = reinterpret_cast<ssRefPtr<Pointee>*>(storage);
    EXPECT_DEATH(copy->Get(),
                 "ssRefPtrBase: Inconsistent This value \\(may have been bitwise copied\\)");
    EXPECT_EQ(original.Check(), &original);
}

} // namespace
