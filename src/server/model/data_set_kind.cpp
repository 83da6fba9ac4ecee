#include "server/data_set_kind.h"

DataSetMessageKind AnnouncedKind(DataSetKind kind, bool solid) {
    switch (kind) {
    case DataSetKind::Discrete:
        return DataSetOfPoints;
    case DataSetKind::Gridded:
        return solid ? DataSetSolidGrid : DataSetFlatGrid;
    case DataSetKind::Map:
        return DataSetOfMap;
    case DataSetKind::Particle:
        return DataSetOfParticles;
    case DataSetKind::TIN:
        return solid ? DataSetLayersMesh : DataSetLayerMesh;
    }
    // A number outside the set is announced as points, as the discrete kind is.
    return DataSetOfPoints;
}
