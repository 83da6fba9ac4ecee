#pragma once

#include <gtest/gtest.h>

namespace ssclib_test {

// While alive, makes one non-throwing allocation (new with std::nothrow) give
// null: the one after `skip` successful ones. The library allocates all its
// storage that way, so this drives its allocation-failure paths.
class FailNothrowAllocation {
public:
    explicit FailNothrowAllocation(int skip = 0);
    ~FailNothrowAllocation();
    FailNothrowAllocation(const FailNothrowAllocation&) = delete;
    FailNothrowAllocation& operator=(const FailNothrowAllocation&) = delete;

    // True once the failure has been handed out.
    bool Fired() const;
};

// Base of the tests that expect an integrity abort. Death tests re-run the
// test program for each case, which also suits the address sanitizer.
class IntegrityDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

} // namespace ssclib_test
