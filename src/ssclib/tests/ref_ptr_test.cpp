#include "ssclib/ref_ptr.h"

#include "alloc_failure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

namespace {

using ssclib_test::FailNothrowAllocation;
using ssclib_test::IntegrityDeathTest;

struct Tracked {
    static int destroyed;
    int value = 0;
    ~Tracked() { ++destroyed; }
};
int Tracked::destroyed = 0;

class SsRefPtr : public ::testing::Test {
protected:
    void SetUp() override { Tracked::destroyed = 0; }
};

TEST_F(SsRefPtr, CopiesShareOneCountAndTheLastDeletes) {
    ssRefPtr<Tracked> empty;
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_EQ(empty.RefCount(), 0);
    {
        ssRefPtr<Tracked> first(new Tracked);
        first->value = 7;
        {
            ssRefPtr<Tracked> second(first);
            ssRefPtr<Tracked> third;
            third = second;
            EXPECT_EQ(first.RefCount(), 3);
            EXPECT_EQ(third.Get(), first.Get());
            EXPECT_EQ((*third).value, 7);
        }
        EXPECT_EQ(first.RefCount(), 1);
        EXPECT_EQ(Tracked::destroyed, 0);
    }
    EXPECT_EQ(Tracked::destroyed, 1);
}

TEST_F(SsRefPtr, AssignmentReleasesTheOldReference) {
    ssRefPtr<Tracked> a(new Tracked);
    ssRefPtr<Tracked> b(new Tracked);
    a = b;
    EXPECT_EQ(Tracked::destroyed, 1);
    EXPECT_EQ(b.RefCount(), 2);

    a = a;
    EXPECT_EQ(a.RefCount(), 2);

    a = static_cast<Tracked*>(nullptr);
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(b.RefCount(), 1);

    a = new Tracked;
    EXPECT_EQ(a.RefCount(), 1);
    // Handing a pointer the object it already holds changes nothing.
    Tracked* same = a.Get();
    a = same;
    EXPECT_EQ(a.Get(), same);
    EXPECT_EQ(a.RefCount(), 1);
    EXPECT_EQ(Tracked::destroyed, 1);
    a = static_cast<Tracked*>(nullptr);
    EXPECT_EQ(Tracked::destroyed, 2);
}

TEST_F(SsRefPtr, FailedCountDeletesTheObjectAndRaises) {
    try {
        FailNothrowAllocation fail;
        ssRefPtr<Tracked> pointer(new Tracked);
        FAIL() << "no error raised";
    } catch (const ssRefPtr_Alloc& error) {
        EXPECT_EQ(error.Code(), 7);
        EXPECT_EQ(error.Area(), 11);
        const char* file = error.File();
        EXPECT_STREQ(file, "ssClib\\ssRefPtr");
    }
    EXPECT_EQ(Tracked::destroyed, 1);

    ssRefPtr<Tracked> kept(new Tracked);
    kept->value = 3;
    {
        FailNothrowAllocation fail;
        EXPECT_THROW(kept = new Tracked, ssRefPtr_Alloc);
    }
    EXPECT_EQ(kept->value, 3) << "a failed assignment keeps the old object";
    EXPECT_EQ(Tracked::destroyed, 2);
}

using SsRefPtrDeathTest = IntegrityDeathTest;

TEST_F(SsRefPtrDeathTest, DestroyingTwiceAborts) {
    alignas(ssRefPtr<Tracked>) unsigned char storage[sizeof(ssRefPtr<Tracked>)];
    auto* pointer = new (storage) ssRefPtr<Tracked>(new Tracked);
    pointer->~ssRefPtr<Tracked>();
    EXPECT_DEATH(pointer->~ssRefPtr<Tracked>(), "ssRefPtrBase: Bad check value \\(7958043\\)");
}

TEST_F(SsRefPtrDeathTest, BitwiseCopyAborts) {
    ssRefPtr<Tracked> original(new Tracked);
    alignas(ssRefPtr<Tracked>) unsigned char storage[sizeof(ssRefPtr<Tracked>)];
    std::memcpy(storage, static_cast<const void*>(&original), sizeof original);
    auto* copy = reinterpret_cast<ssRefPtr<Tracked>*>(storage);
    EXPECT_DEATH(copy->Get(),
                 "ssRefPtrBase: Inconsistent This value \\(may have been bitwise copied\\)");
    EXPECT_EQ(original.Check(), &original);
}

} // namespace
