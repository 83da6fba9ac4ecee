/*
 * Picks the constructor function for a slice from the kind in the request and passes the result
 * straight back to the caller.
 */
#include "server/slice.h"
#include "server/slice_kinds.h"

#include "server/message_output.h"
#include "server/server_errors.h"

Slice_c* CreateSliceFromRequest(const SliceRequest_t& request, int32_t dataClassId,
                                const ArbSliceData_t* createData) {
    switch (request.request.sliceKind) {
    case SliceKindFlat:
        return CreateSlice2D(request, dataClassId);
    case SliceKindIndex:
        return CreateIndexSlice(request, dataClassId);
    case SliceKindCoordinate:
        return CreateCoordSlice(request, dataClassId);
    case SliceKindArbitrary:
        // Only arbitrary slices need createData; it is tested here because it is dereferenced
        // below.
        if (createData == nullptr) {
            msgprintf(0, 0, "Unable to get Arbitrary Slice create data.\n");
            throw ErrSlice_NoData(__FILE__, __LINE__);
        }
        return CreateArbSlice(request, dataClassId, *createData);
    // An unknown kind gives null, not an exception, so callers have to test the result.
    default:
        return nullptr;
    }
}
