/*
 * Connects slices to the tool and adapter hooks, so that those callers can ask any data object for
 * its slice kind or a column of values.
 */
#include "server/slice.h"
#include "server/slice_kinds.h"

#include "server/object_config.h"
#include "server/tolix_data_file.h"
#include "server/tool_services.h"

namespace {

int32_t SliceKindOf(DataObject_c* object) {
    auto* slice = dynamic_cast<Slice_c*>(object);
    return slice != nullptr ? slice->GetSliceKind() : 0;
}

int SliceColumn(DataObject_c* object, int32_t scalarId, int32_t element, float* values, int* count,
                int max) {
    // The cast also gives null for a null object, which then reports an empty column.
    auto* slice = dynamic_cast<Slice_c*>(object);
    if (slice == nullptr) {
        *count = 0;
        return 0;
    }
    return slice->GetColumn(scalarId, element, values, count, max);
}

} // namespace

void InstallSlices() {
    // Value-initialised, so hooks not set below are zero.
    ToolServices tools{};
    tools.sliceKind = SliceKindOf;
    tools.column = SliceColumn;
    SetToolServices(tools);
    AdapterServices().makeAutomaticSlices = MakeAutomaticSlices;
}
