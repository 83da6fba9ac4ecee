// A test program of the harness's own checks (src/testing/python/shared_devices_test.py): one test
// changes the mode of the device node that PROBE_DEVICE names, as a faulty test would change
// /dev/null's, and another changes nothing. It is not one of the build's tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

TEST(Devices, ChangesTheMode) {
    const char* device = std::getenv("PROBE_DEVICE");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(::chmod(device, 0600), 0);
}

TEST(Devices, LeavesThemAlone) {
    EXPECT_TRUE(true);
}

} // namespace
