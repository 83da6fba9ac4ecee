/*
 * Checks that the server's table of object kinds holds exactly the five classes listed below, each
 * once and with a loader.
 */
#include "server/object_kind_table.h"

#include "server/data_objects.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(ObjectKindTable, EveryClassAStoredObjectCanHaveHasOneKindWithALoader) {
    std::set<int32_t> classes;
    for (const ObjectKind& kind : ServerObjectKinds()) {
        // The second member is false when the class was already in the set.
        EXPECT_TRUE(classes.insert(kind.objectClass).second) << "class " << kind.objectClass;
        EXPECT_NE(kind.loader, nullptr) << "class " << kind.objectClass;
    }
    EXPECT_EQ(classes, (std::set<int32_t>{ObjectIsosurface, ObjectMap, ObjectParticles,
                                          ObjectSetOfPoints, ObjectSlice}));
}

} // namespace
