// Linked into every test program of the front end: its tests run with every unit installed, as
// quor3D runs.
#include "program/front_end_units.h"

#include <gtest/gtest.h>

namespace {

class FrontEndUnitsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InstallFrontEndUnits(); }
};

[[maybe_unused]] ::testing::Environment* const frontEndUnitsEnvironment =
    ::testing::AddGlobalTestEnvironment(new FrontEndUnitsEnvironment);

} // namespace
