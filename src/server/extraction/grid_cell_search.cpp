#include "server/data_containers.h"
#include "server/interpolation.h"
#include "server/server_errors.h"

#include <algorithm>
#include <cmath>
#include <vector>

// A cell (i, j, k) is the hexahedron of the eight nodes (i + di, j + dj,
// k + dk), di, dj, dk each 0 or 1. It is cut into four corner tetrahedra and
// a central one; the walk from a hint cell tests the cell's faces through the
// faces of the corner tetrahedra that lie on them and steps across the face
// that the point lies beyond. Neighbouring cells cut their common face along
// the other diagonal; a point between the two cuts of a warped face is
// settled in the sliver tetrahedron of the face's four corners.

namespace {

// The corners (di, dj, dk) of the five tetrahedra: T1 .. T4 cut off the
// corners (0,1,0), (1,1,1), (0,0,1), (1,0,0); C is the central one. Corners
// c0, c1, c2 of a corner tetrahedron form its inner face, shared with C.
constexpr int kT1 = 0, kT2 = 1, kT3 = 2, kT4 = 3, kC = 4;
constexpr int kTetraCorners[5][12] = {
    {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 0}, // T1
    {1, 0, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1}, // T2
    {0, 1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1}, // T3
    {1, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0}, // T4
    {0, 0, 0, 1, 0, 1, 1, 1, 0, 0, 1, 1}, // C
};

// A cell face, in the order the faces are tested.
struct CellFace {
    // The face's two triangles: a corner tetrahedron and three of its corners.
    int tetraA;
    int triangleA[3];
    int tetraB;
    int triangleB[3];
    // The tetrahedra tried when only one triangle is crossed.
    int tries[3];
    // The arrival code of a walk that entered the cell through this face.
    int arrival;
    // The cell lies at the grid's edge on this side when its index along
    // axis (0 i, 1 j, 2 k) is at the low end (side -1) or the high end (+1).
    int axis;
    int side;
    // The face's four corners.
    int sliver[12];
    // The code of the step across this face.
    int step;
};

constexpr CellFace kFaces[6] = {
    // +j
    {kT1,
     {1, 2, 3},
     kT2,
     {1, 2, 3},
     {kT1, kT2, kC},
     4,
     1,
     +1,
     {0, 1, 0, 0, 1, 1, 1, 1, 0, 1, 1, 1},
     3},
    // -j
    {kT3,
     {1, 2, 3},
     kT4,
     {1, 2, 3},
     {kT3, kT4, kC},
     3,
     1,
     -1,
     {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1},
     4},
    // +i
    {kT2,
     {0, 1, 3},
     kT4,
     {0, 1, 3},
     {kT2, kT4, kC},
     2,
     0,
     +1,
     {1, 0, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1},
     1},
    // -i
    {kT1,
     {0, 1, 3},
     kT3,
     {0, 1, 3},
     {kT1, kT3, kC},
     1,
     0,
     -1,
     {0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1},
     2},
    // +k
    {kT2,
     {0, 2, 3},
     kT3,
     {0, 2, 3},
     {kT2, kT3, kC},
     6,
     2,
     +1,
     {0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1},
     5},
    // -k
    {kT1,
     {0, 2, 3},
     kT4,
     {0, 2, 3},
     {kT1, kT4, kC},
     5,
     2,
     -1,
     {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0},
     6},
};

// The cell offset of a step by its code 1..6: +i, -i, +j, -j, +k, -k.
constexpr int kStepOffset[7][3] = {{0, 0, 0},  {1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                   {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// Decisions of one cell.
constexpr int kInCell = 0;
constexpr int kNoCell = 1;
constexpr int kSettled = 2;
constexpr int kStep = 3;
// P lies beyond no face but those that lead back to cells passed through.
constexpr int kBlocked = 4;

// 1 when P lies beyond the triangle's plane as seen from the tetrahedron's
// centroid. A segment parallel to the plane (no crossing point) keeps P at
// the centroid's distance from it, on the inner side: not beyond.
int SegmentCrossesTriangle(const Tetra_t& tetra, const int* triangle, const DVec3& P) {
    return SegmentCrossesPlane(tetra.c[triangle[0]], tetra.c[triangle[1]], tetra.c[triangle[2]],
                               tetra.centroid, P) == 1
               ? 1
               : 0;
}

// A tetrahedron too flat to hold anything: the sliver of a plane face.
bool IsFlat(const Tetra_t& tetra) {
    double e[3][3];
    double longest = 0.0;
    for (int n = 0; n < 3; ++n) {
        e[n][0] = tetra.c[n + 1].x - tetra.c[0].x;
        e[n][1] = tetra.c[n + 1].y - tetra.c[0].y;
        e[n][2] = tetra.c[n + 1].z - tetra.c[0].z;
        longest =
            std::max(longest, std::sqrt(e[n][0] * e[n][0] + e[n][1] * e[n][1] + e[n][2] * e[n][2]));
    }
    const double volume6 = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                           e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                           e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
    return !(std::fabs(volume6) > 1e-5 * longest * longest * longest);
}

// The cell next to this one across the face a step code 1..6 crosses.
GridCell_t Neighbour(GridCell_t cell, int step) {
    return GridCell_t{cell.i + kStepOffset[step][0], cell.j + kStepOffset[step][1],
                      cell.k + kStepOffset[step][2]};
}

bool Contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// An enclosure record of P that holds no nodes yet.
Enclosure_t EmptyRecord(const DVec3& P) {
    Enclosure_t record;
    record.x = static_cast<float>(P.x);
    record.y = static_cast<float>(P.y);
    record.z = static_cast<float>(P.z);
    record.Clear();
    return record;
}

} // namespace

int InterpolateGrid_c::NodeIndex(int i, int j, int k) const {
    switch (ordering) {
    case DataOrderIJK:
        return (k * ny + j) * nx + i;
    case DataOrderJIK:
        return (k * nx + i) * ny + j;
    case DataOrderLayered:
        return k * nx + i;
    default:
        DataContainBadOrder(ordering, __LINE__);
    }
}

DVec3 InterpolateGrid_c::Corner(GridCell_t cell, int di, int dj, int dk) const {
    const DataPoint& node = nodes[NodeIndex(cell.i + di, cell.j + dj, cell.k + dk)];
    return ToDVec3(node.x, node.y, node.z);
}

int InterpolateGrid_c::CellValid(GridCell_t cell) const {
    // A grid needs two nodes along every axis to have cells.
    if (nx < 2 || ny < 2 || nz < 2)
        return 0;
    if (cell.i < 0 || cell.j < 0 || cell.k < 0 || cell.i > nx - 2 || cell.j > ny - 2 ||
        cell.k > nz - 2)
        return 0;
    const int far = NodeIndex(cell.i + 1, cell.j + 1, cell.k + 1);
    return far >= 1 && far <= nodeCount - 1;
}

Tetra_t InterpolateGrid_c::CornerTetra(GridCell_t cell, const int* offsets) {
    return Tetra_t(Corner(cell, offsets[0], offsets[1], offsets[2]),
                   Corner(cell, offsets[3], offsets[4], offsets[5]),
                   Corner(cell, offsets[6], offsets[7], offsets[8]),
                   Corner(cell, offsets[9], offsets[10], offsets[11]));
}

int InterpolateGrid_c::InCornerTetra(const DVec3& P, GridCell_t cell, const int* offsets) {
    return InTetra(CornerTetra(cell, offsets), P);
}

void InterpolateGrid_c::CornerTetraWeights(Enclosure_t& record, GridCell_t cell, const DVec3& P,
                                           const int* offsets) {
    for (int n = 0; n < 4; ++n)
        record.ref[n] = NodeIndex(cell.i + offsets[3 * n], cell.j + offsets[3 * n + 1],
                                  cell.k + offsets[3 * n + 2]);
    TetraWeights(CornerTetra(cell, offsets), P, record);
}

int InterpolateGrid_c::TestCell(GridCell_t cell, const DVec3& P, int arrivedBy, Enclosure_t& record,
                                int& step) {
    if (ordering != DataOrderIJK && ordering != DataOrderJIK && ordering != DataOrderLayered)
        DataContainBadOrder(ordering, __LINE__);
    if (!CellValid(cell))
        return kNoCell;
    Tetra_t tetra[4];
    for (int n = 0; n < 4; ++n)
        tetra[n] = CornerTetra(cell, kTetraCorners[n]);
    const int last[3] = {nx - 2, ny - 2, nz - 2};
    const int index[3] = {cell.i, cell.j, cell.k};

    bool found = true;
    bool blocked = false;
    for (int f = 0; f < 6; ++f) {
        const CellFace& face = kFaces[f];
        const bool bottom = f == 5;
        const int s1 = SegmentCrossesTriangle(tetra[face.tetraA], face.triangleA, P);
        const int s2 = SegmentCrossesTriangle(tetra[face.tetraB], face.triangleB, P);
        if (s1 == 0 && s2 == 0)
            continue;
        if (!bottom)
            found = false;
        if (s1 != s2) {
            // P lies between the planes of the face's two triangles.
            for (int tryTetra : face.tries) {
                if (InCornerTetra(P, cell, kTetraCorners[tryTetra])) {
                    CornerTetraWeights(record, cell, P, kTetraCorners[tryTetra]);
                    return kSettled;
                }
            }
            if (arrivedBy == face.arrival) {
                if (bottom)
                    return kInCell;
                found = true;
                continue;
            }
        }
        // Step across the face, unless the grid ends there.
        const bool atEdge =
            face.side > 0 ? index[face.axis] >= last[face.axis] : index[face.axis] <= 0;
        if (atEdge) {
            if (bottom)
                return kNoCell;
            continue;
        }
        if (arrivedBy == face.arrival) {
            const Tetra_t sliver = CornerTetra(cell, face.sliver);
            if (!IsFlat(sliver) && InTetra(sliver, P)) {
                CornerTetraWeights(record, cell, P, face.sliver);
                return kSettled;
            }
        }
        // The walk never goes back into a cell it has passed through: where
        // the two cuts of a warped face disagree it could swing across that
        // face for ever. Such a face is passed over like the grid's edge.
        const GridCell_t next = Neighbour(cell, face.step);
        if (Contains(visited, NodeIndex(next.i, next.j, next.k))) {
            found = false;
            blocked = true;
            continue;
        }
        step = face.step;
        return kStep;
    }
    if (found)
        return kInCell;
    return blocked ? kBlocked : kNoCell;
}

InterpolateGrid_c::SearchResult InterpolateGrid_c::SearchCell(GridCell_t cell, const DVec3& P,
                                                              int arrivedBy) {
    SearchResult result{GridCell_t{-1, 0, 0}, 0, {}, cell};
    // Walks longer than this are given up.
    const int bound = 4 * (std::max(nx, 0) + std::max(ny, 0) + std::max(nz, 0)) + 6;
    visited.clear();
    const auto settle = [&](const Enclosure_t& record) {
        result.settled = 1;
        result.record = record;
        return result;
    };
    for (int steps = 0;; ++steps) {
        int step = 0;
        Enclosure_t record = EmptyRecord(P);
        result.last = cell;
        switch (TestCell(cell, P, arrivedBy, record, step)) {
        case kInCell:
            result.cell = cell;
            return result;
        case kSettled:
            return settle(record);
        case kStep:
            if (steps >= bound)
                return result;
            visited.push_back(NodeIndex(cell.i, cell.j, cell.k));
            cell = Neighbour(cell, step);
            arrivedBy = step;
            break;
        case kBlocked: {
            // P lies on (or by rounding next to) a face between this cell and
            // one passed through: the first whose weights hold it takes it.
            const Enclosure_t weights = CellWeights(cell, P);
            if (weights.Found())
                return settle(weights);
            for (int f = 0; f < 6; ++f) {
                const GridCell_t other = Neighbour(cell, f + 1);
                if (!CellValid(other) || !Contains(visited, NodeIndex(other.i, other.j, other.k)))
                    continue;
                const Enclosure_t there = CellWeights(other, P);
                if (there.Found())
                    return settle(there);
            }
            return result;
        }
        default:
            return result;
        }
    }
}

GridCell_t InterpolateGrid_c::FindCell(GridCell_t cell, const DVec3& P, int arrivedBy) {
    const SearchResult result = SearchCell(cell, P, arrivedBy);
    if (result.settled) {
        ExcInterpolatePts settled(__FILE__, __LINE__);
        settled.record = result.record;
        throw settled;
    }
    return result.cell;
}

Enclosure_t InterpolateGrid_c::CellWeights(GridCell_t cell, const DVec3& P) {
    Enclosure_t record = EmptyRecord(P);
    if (cell.i < 0 || cell.j < 0 || cell.k < 0)
        return record;
    // The first corner tetrahedron whose inner face P does not lie beyond
    // holds it; else the central one.
    for (int n = 0; n < 4; ++n) {
        const Tetra_t tetra = CornerTetra(cell, kTetraCorners[n]);
        if (SegmentCrossesPlane(tetra.c[0], tetra.c[1], tetra.c[2], tetra.centroid, P) != 1) {
            CornerTetraWeights(record, cell, P, kTetraCorners[n]);
            return record;
        }
    }
    CornerTetraWeights(record, cell, P, kTetraCorners[kC]);
    return record;
}

Enclosure_t InterpolateGrid_c::NearbyRecord(GridCell_t around, const DVec3& P) {
    Enclosure_t best = EmptyRecord(P);
    double bestExcess = 1.0;
    // The first record whose weights sum to 1 (P inside its tetrahedron)
    // wins; otherwise the one that P lies least outside of.
    auto consider = [&](const Enclosure_t& weights) {
        if (!weights.Found())
            return false;
        const double excess = WeightExcess(weights);
        if (excess < bestExcess) {
            best = weights;
            bestExcess = excess;
        }
        return excess <= kSnugExcess;
    };
    // The cells' tetrahedra first, then the slivers of their faces.
    for (int pass = 0; pass < 2; ++pass) {
        for (int dk = -1; dk <= 1; ++dk)
            for (int dj = -1; dj <= 1; ++dj)
                for (int di = -1; di <= 1; ++di) {
                    const GridCell_t cell{around.i + di, around.j + dj, around.k + dk};
                    if (!CellValid(cell))
                        continue;
                    try {
                        if (pass == 0) {
                            // Every tetrahedron of the cell: in a strongly
                            // warped cell the inner faces may not tell.
                            for (const int* corners : kTetraCorners) {
                                Enclosure_t weights = best;
                                CornerTetraWeights(weights, cell, P, corners);
                                if (consider(weights))
                                    return best;
                            }
                            continue;
                        }
                        for (const CellFace& face : kFaces) {
                            const Tetra_t sliver = CornerTetra(cell, face.sliver);
                            if (IsFlat(sliver) || !InTetra(sliver, P))
                                continue;
                            Enclosure_t weights = best;
                            CornerTetraWeights(weights, cell, P, face.sliver);
                            if (consider(weights))
                                return best;
                        }
                    } catch (const ExcNotAPlane&) {
                        // A degenerate cell holds nothing.
                    }
                }
    }
    return best;
}

double WeightExcess(const Enclosure_t& record) {
    const double sum = static_cast<double>(record.w[0]) + record.w[1] + record.w[2] + record.w[3];
    return std::isnan(sum) ? 1.0 : std::fabs(sum - 1.0);
}
