#pragma once

// The data model with its data objects: fixtures of the tests of objects,
// their operators and the loaders of their configuration blocks.

#include "model_fixture.h"

#include "server/data_objects.h"
#include "server/iso_render.h"
#include "server/isosurface.h"
#include "server/object_config.h"
#include "server/object_names.h"
#include "server/operators.h"

#include "ssclib/ss_error.h"

namespace model_test {

// The data model with empty object and operator registries; every object
// made goes when the test ends.
class DataObjectsTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        if (ssErrorProgramName == nullptr)
            ssErrorProgramName = "quorWIN";
        ONR_Reset();
        ResetDataObjects();
        ResetOperators();
    }
    void TearDown() override {
        while (ObjectCount() > 0)
            RemoveObject(ObjectAt(ObjectCount() - 1)->GetId());
        ModelTest::TearDown();
        ResetDataObjects();
        ResetOperators();
        ONR_Reset();
    }
};

// The same with the object loaders and the isosurface makers installed.
class ObjectModelTest : public DataObjectsTest {
protected:
    void SetUp() override {
        DataObjectsTest::SetUp();
        ResetObjectLoaders();
        InstallObjectConfigBlocks();
        InstallIsosurfaces();
        InstallIsoRender();
    }
    void TearDown() override {
        DataObjectsTest::TearDown();
        ResetObjectLoaders();
    }
};

} // namespace model_test
