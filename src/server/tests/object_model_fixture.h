#pragma once

// The data model with its data objects: fixtures of the tests of objects,
// their operators and the loaders of their configuration blocks.

#include "listed_operators.h"
#include "model_fixture.h"
#include "object_kinds_fixture.h"

#include "server/data_objects.h"
#include "server/isosurface.h"
#include "server/object_config.h"
#include "server/object_names.h"
#include "server/operator_kinds.h"
#include "server/operators.h"

#include "ssclib/ss_error.h"

namespace model_test {

// The data model with no operator kinds (the test's scene starts without
// objects and operators); every object made goes when the test ends.
class DataObjectsTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        if (ssErrorProgramName == nullptr)
            ssErrorProgramName = "quorWIN";
        SetOperatorKinds({});
    }
    void TearDown() override {
        while (ObjectCount() > 0)
            RemoveObject(ObjectAt(ObjectCount() - 1)->GetId());
        ModelTest::TearDown();
        SetOperatorKinds({});
    }
};

// The same with the isosurfaces' kind: their loader and makers.
class ObjectModelTest : public DataObjectsTest {
protected:
    void SetUp() override {
        DataObjectsTest::SetUp();
        server_test::UseObjectKinds({ObjectIsosurface});
        server_test::UseOperatorKinds({OperatorIsoRender}, server_test::OtherKinds::Unmade);
    }
    void TearDown() override {
        DataObjectsTest::TearDown();
        SetObjectKinds({});
    }
};

} // namespace model_test
