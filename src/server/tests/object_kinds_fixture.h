#pragma once

// Tables of data-object kinds for tests: the server's kinds of the classes a
// test reads stored objects of.

#include "server/object_config.h"
#include "server/object_kind_table.h"

#include <algorithm>
#include <vector>

namespace server_test {

// Puts the server's kinds of the listed classes in place, and no others.
inline void UseObjectKinds(const std::vector<int32_t>& classes) {
    static std::vector<ObjectKind> table;
    table.clear();
    for (const ObjectKind& kind : ServerObjectKinds())
        if (std::find(classes.begin(), classes.end(), kind.objectClass) != classes.end())
            table.push_back(kind);
    SetObjectKinds(table);
}

} // namespace server_test
