// Linked into every test program of the front end: its tests run with the windows of every unit
// installed, as quor3D runs.
#include "program/unit_windows.h"

#include <gtest/gtest.h>

namespace {

class UnitWindowsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InstallUnitWindows(); }
};

[[maybe_unused]] ::testing::Environment* const unitWindowsEnvironment =
    ::testing::AddGlobalTestEnvironment(new UnitWindowsEnvironment);

} // namespace
