// Flat functions of layered triangulated meshes (TIN schemes): the layer
// layout, frame sizes, node locations, triangles and their counts.
#include "flat/scheme_access.h"
#include "tolix/tin.h"
#include "tolix/tolixc.h"

namespace {

// The TIN functions below that use the scheme go through here, which fixes the kind txTIN_c, the
// int result and the failure value -1 in one place. A function with another result type would have
// to call txWithKind itself.
template <class Call> int withTIN(int id, Call call) {
    return txWithKind<txTIN_c, int>(id, "TIN", -1, call);
}

} // namespace

// The counts are per layer, for nodes and for triangles, and the number of layers comes last. The
// three are all int32_t, so only their order keeps them apart.
extern "C" int mtConfigureTIN(int id, int timeVarying, int32_t nodesPerLayer,
                              int32_t trianglesPerLayer, int32_t layers) {
    return withTIN(id, [&](txTIN_c& s) {
        return s.ConfigureTIN(timeVarying, nodesPerLayer, trianglesPerLayer, layers);
    });
}
extern "C" int mtConfigureTINLines(int id, int32_t lines) {
    return withTIN(id, [&](txTIN_c& s) { return s.ConfigureTINLines(lines); });
}
extern "C" int mtSetNextFrameSize(int id, int32_t nodesPerLayer, int32_t trianglesPerLayer) {
    // The third argument is always -1, because the flat function takes only the two sizes per
    // layer and has no parameter for it.
    return withTIN(
        id, [&](txTIN_c& s) { return s.SetNextFrameSize(nodesPerLayer, trianglesPerLayer, -1); });
}
// One range serves both arrays, so x and y must each cover first to last. Both go to the scheme as
// given.
extern "C" int mtSetXYLocations(int id, int32_t first, int32_t last, float* x, float* y) {
    return withTIN(id, [&](txTIN_c& s) { return s.SetXYLocations(first, last, x, y); });
}
extern "C" int mtSetZLocations(int id, int32_t first, int32_t last, float* z) {
    return withTIN(id, [&](txTIN_c& s) {
        return txPointerGiven(z, "locations") ? s.SetZLocations(first, last, z) : -1;
    });
}
// The identifiers are input and therefore const; mtGetTINNodeIDs takes the same range with an
// array that the scheme fills.
extern "C" int mtWriteTINNodeIDs(int id, int32_t first, int32_t last, const int32_t* nodeIds) {
    return withTIN(id, [&](txTIN_c& s) {
        return txPointerGiven(nodeIds, "node identifiers") ? s.WriteTINNodeIDs(first, last, nodeIds)
                                                           : -1;
    });
}
extern "C" int mtGetTINNodeIDs(int id, int32_t first, int32_t last, int32_t* nodeIds) {
    return withTIN(id, [&](txTIN_c& s) {
        return txPointerGiven(nodeIds, "node identifiers") ? s.GetTINNodeIDs(first, last, nodeIds)
                                                           : -1;
    });
}
// The range and the array have no names because they are not used: nothing is written to the
// array, and the result is -1 for a valid TIN scheme as well.
extern "C" int mtLineNodeIDs(int id, int32_t, int32_t, int32_t*) {
    // Only a bad identifier leaves a message.
    txCheckedKind<txTIN_c>(id, "TIN");
    return -1;
}
extern "C" int mtIsTINTimeVariable(int id) {
    return withTIN(id, [](txTIN_c& s) { return s.IsTINTimeVariable(); });
}
extern "C" int32_t mtGetNumLayers(int id, int32_t frame) {
    return withTIN(id, [&](txTIN_c& s) { return s.GetNumLayers(frame); });
}
extern "C" int32_t mtGetNumNodesPerLayer(int id, int32_t frame) {
    return withTIN(id, [&](txTIN_c& s) { return s.GetNumNodesPerLayer(frame); });
}
extern "C" int32_t mtGetNumTrianglesPerLayer(int id, int32_t frame) {
    return withTIN(id, [&](txTIN_c& s) { return s.GetNumTrianglesPerLayer(frame); });
}
// The scheme supplies the total itself, so callers need not multiply triangles per layer by
// layers.
extern "C" int32_t mtGetTotalNumTriangles(int id, int32_t frame) {
    return withTIN(id, [&](txTIN_c& s) { return s.GetTotalNumTriangles(frame); });
}
extern "C" int mtGetLineElementID(int id) {
    return withTIN(id, [](txTIN_c& s) { return s.GetLineElementID(); });
}
extern "C" int mtGetTINElementID(int id) {
    return withTIN(id, [](txTIN_c& s) { return s.GetTINElementID(); });
}
extern "C" int mtGetBaseTINElementID(int id) {
    return withTIN(id, [](txTIN_c& s) { return s.GetBaseTINElementID(); });
}
