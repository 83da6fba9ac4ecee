// The makers of the library's scheme kinds, registered when the library loads.
#include "tolix/scheme_kinds.h"

#include "tolix/data_set.h"

// Each maker returns a new object that the caller must take over. OpenScheme fetches these makers
// by type bit.
void TXUseLibrarySchemeKinds() {
    TXSetSchemeMaker(TXGriddedBit, [](int32_t nx, int32_t ny, int32_t nz) -> TXScheme* {
        nx = nx < 1 ? 1 : nx;
        ny = ny < 1 ? 1 : ny;
        nz = nz < 1 ? 1 : nz;
        // One flat direction is enough for a two-dimensional grid: 10 by 20 by 1 gives a TXGrid2,
        // 10 by 20 by 5 a TXGrid3. Sizes below 1 were raised to 1 above and so count as flat.
        if (nx == 1 || ny == 1 || nz == 1)
            return new TXGrid2("-Empty-", "UnNamedScheme", nx, ny, nz);
        return new TXGrid3("-Empty-", "UnNamedScheme", nx, ny, nz);
    });
    TXSetSchemeMaker(TXDiscreteBit, [](int32_t nx, int32_t, int32_t) -> TXScheme* {
        return new TXDiscrete("-Empty-", "UnNamedScheme", nx);
    });
    TXSetSchemeMaker(TXParticleBit, [](int32_t nx, int32_t, int32_t) -> TXScheme* {
        return new TXParticle("-Empty-", "UnNamedScheme", nx);
    });
    TXSetSchemeMaker(TXMeshBit,
                     [](int32_t, int32_t, int32_t) -> TXScheme* { return new txMesh_c(); });
    TXSetSchemeMaker(TXTINBit,
                     [](int32_t, int32_t, int32_t) -> TXScheme* { return new txTIN_c(); });
}

namespace {

// The constant exists for its initializer, which registers the makers during static
// initialization.
const bool libraryKindsRegistered = [] {
    TXUseLibrarySchemeKinds();
    return true;
}();

} // namespace
