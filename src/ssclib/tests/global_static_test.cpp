/*
 * Virgin must read 0 before the test acts, and again after explicit initialization, construction
 * and assignment.
 */
#include <gtest/gtest.h>

#include "ssclib/global_static.h"

namespace {

TEST(GlobalStatic, LibraryStaticsAreConstructedBeforeTestsRun) {
    EXPECT_EQ(ssGlobalStatic_c::Virgin, 0);
    ssGlobalStatic_c::InitializeGlobalStaticObjects();
    ssGlobalStatic_c a, b;
    a = b;
    EXPECT_EQ(ssGlobalStatic_c::Virgin, 0);
}

} // namespace
