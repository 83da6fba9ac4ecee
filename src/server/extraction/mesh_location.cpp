#include "server/data_containers.h"
#include "server/data_grid.h"
#include "server/frame_list.h"
#include "server/interpolation.h"
#include "server/interrupt_holds.h"
#include "server/server_errors.h"

#include "ssclib/debug_log.h"
#include "ssclib/nanq.h"

#include <algorithm>
#include <cmath>

// A point of a layered triangulated mesh is located in three steps: a walk
// over the triangles of the lowest layer to the triangle under the point, the
// layer whose surface and the next one enclose the point's height, and the
// tetrahedron of the prism between the two layers' triangles that holds it.

namespace {

// Points between two hold releases of the mesh kind.
constexpr int kMeshCheckpoint = 20;

// The node coordinates as a point of x and y (and z) floats.
const float* XY(const DataPoint& node) {
    return &node.x;
}

} // namespace

int IntersectLines2D(const float* A, const float* B, const float* C, const float* D, float* X) {
    // Slopes and intercepts are worked out in doubles from the float points,
    // so that steep lines keep their precision.
    const double dx1 = static_cast<double>(B[0]) - A[0];
    const double dx2 = static_cast<double>(D[0]) - C[0];
    const double m1 = dx1 == 0.0 ? NANQ_c::PINF.d : (static_cast<double>(B[1]) - A[1]) / dx1;
    const double m2 = dx2 == 0.0 ? NANQ_c::PINF.d : (static_cast<double>(D[1]) - C[1]) / dx2;
    const bool vertical1 = dx1 == 0.0;
    const bool vertical2 = dx2 == 0.0;
    const bool valid1 = !NANQ_c::IsMissing(m1);
    const bool valid2 = !NANQ_c::IsMissing(m2);
    if (vertical1 && vertical2)
        return 2;
    if (!valid1 && !valid2)
        return 1;
    if (vertical1) {
        X[0] = A[0];
        X[1] = static_cast<float>((C[1] - m2 * C[0]) + m2 * A[0]);
        return 0;
    }
    if (vertical2) {
        X[0] = C[0];
        X[1] = static_cast<float>((A[1] - m1 * A[0]) + m1 * C[0]);
        return 0;
    }
    if (m1 == m2)
        return 2;
    const double b1 = A[1] - m1 * A[0];
    const double b2 = C[1] - m2 * C[0];
    const double x = (b2 - b1) / (m1 - m2);
    const double y = m1 * x + b1;
    if (NANQ_c::IsMissing(x))
        return 1;
    X[0] = static_cast<float>(x);
    X[1] = static_cast<float>(y);
    return 0;
}

double Dist2D(const float* p, const float* q) {
    const double dx = static_cast<double>(p[0]) - q[0];
    const double dy = static_cast<double>(p[1]) - q[1];
    return std::sqrt(dx * dx + dy * dy);
}

// ---- The mesh kind ---------------------------------------------------------------------------

InterpolateTIN_c::InterpolateTIN_c(DVec3 low, DVec3 high, TINGrid* mesh, const float* queryPoints,
                                   int queryCount) {
    boxMin = low;
    boxMax = high;
    points = queryPoints;
    count = queryCount > 0 ? queryCount : 0;
    dataSet = mesh;
    outside.x = outside.y = outside.z = NANQ_c::NaN.f;
    outside.Clear();
    nodes = nullptr;
    triangles = nullptr;
    triangleCount = 0;
    ssDebugTimeStamp("");
}

int InterpolateTIN_c::IsInitialized() {
    return points != nullptr && dataSet != nullptr ? 1 : 0;
}

int InterpolateTIN_c::AcquireMesh() {
    triangles = nullptr;
    triangleCount = 0;
    nodes = nullptr;
    if (dataSet == nullptr)
        return 0;
    FrameList_c* frames = dataSet->GetFrameList();
    frame = frames != nullptr ? frames->GetCurrentIndex() : -1;
    int records = 0;
    const TINTriangle* table = dataSet->GetTriangles(-1, frame, records);
    if (table == nullptr)
        return 0;
    DataContainXD_c* coordinates = dataSet->GetCoordinates(-1, frame);
    const DataPoint* block = coordinates != nullptr ? coordinates->Points() : nullptr;
    if (block == nullptr) {
        if (coordinates != nullptr)
            dataSet->ReleaseCoordinates(-1, frame);
        dataSet->ReleaseTriangles(-1, frame);
        return 0;
    }
    triangles = table;
    triangleCount = records;
    nodes = block;
    nodeCount =
        coordinates->Count() > INT32_MAX ? INT32_MAX : static_cast<int>(coordinates->Count());
    trianglesPerLayer = dataSet->GetTrianglesPerLayer(-1, frame);
    layers = dataSet->GetNumLayers(-1, frame);
    // A table shorter than its counts say is read only as far as it goes.
    if (trianglesPerLayer < 0 || trianglesPerLayer > triangleCount)
        trianglesPerLayer = triangleCount;
    if (layers < 0 || static_cast<int64_t>(layers) * trianglesPerLayer > triangleCount)
        layers = trianglesPerLayer > 0 ? triangleCount / trianglesPerLayer : 0;
    return 1;
}

void InterpolateTIN_c::ReleaseMesh() {
    if (dataSet != nullptr && triangles != nullptr) {
        dataSet->ReleaseCoordinates(-1, frame);
        dataSet->ReleaseTriangles(-1, frame);
    }
    triangles = nullptr;
    triangleCount = 0;
    nodes = nullptr;
}

int InterpolateTIN_c::TriangleNodes(int triangle, const DataPoint** corner) const {
    if (triangles == nullptr || nodes == nullptr || triangle < 0 || triangle >= triangleCount)
        return 0;
    const TINTriangle& record = triangles[triangle];
    const int32_t ids[3] = {record.node0, record.node1, record.node2};
    for (int n = 0; n < 3; ++n) {
        if (ids[n] < 0 || ids[n] >= nodeCount)
            return 0;
        corner[n] = &nodes[ids[n]];
    }
    return 1;
}

Enclosure_t InterpolateTIN_c::Locate(float x, float y, float z, int& hint) {
    Enclosure_t record;
    record.x = x;
    record.y = y;
    record.z = z;
    record.Clear();
    if (dataSet == nullptr)
        return record;
    if (!AcquireMesh())
        return record;
    const float Q[3] = {x, y, z};
    try {
        const int t = FindTriangle(Q, hint);
        const int L = FindLayer(t, Q);
        const Enclosure_t found = PrismWeights(L, t, Q);
        for (int n = 0; n < 4; ++n) {
            record.ref[n] = found.ref[n];
            record.w[n] = found.w[n];
        }
    } catch (...) {
        ReleaseMesh();
        throw;
    }
    ReleaseMesh();
    return record;
}

namespace {

// The centroid of three nodes in x and y, as the walk uses it.
void Centroid(const DataPoint* const* corner, float* c) {
    c[0] = static_cast<float>((corner[0]->x + corner[1]->x + corner[2]->x) * 0.333333333333333);
    c[1] = static_cast<float>((corner[0]->y + corner[1]->y + corner[2]->y) * 0.333333333333333);
}

} // namespace

int InterpolateTIN_c::StepTriangle(int triangle, const float* Q) {
    return StepAvoiding(triangle, Q, nullptr);
}

int InterpolateTIN_c::StepAvoiding(int triangle, const float* Q, const std::vector<int>* avoid) {
    const DataPoint* corner[3];
    if (!TriangleNodes(triangle, corner))
        return 0;
    float c[2];
    Centroid(corner, c);
    const TINTriangle& record = triangles[triangle];
    struct Edge {
        int a;
        int b;
        int32_t across;
        int code;
    };
    const Edge edges[3] = {
        {0, 1, record.across01, 2}, {1, 2, record.across12, 3}, {0, 2, record.across02, 4}};
    for (const Edge& edge : edges) {
        if (edge.across < 0)
            continue;
        if (avoid != nullptr &&
            std::find(avoid->begin(), avoid->end(), edge.across) != avoid->end())
            continue;
        float X[2];
        if (IntersectLines2D(Q, c, XY(*corner[edge.a]), XY(*corner[edge.b]), X) != 0)
            continue;
        if (InRange(X[0], c[0], Q[0]) && InRange(X[1], c[1], Q[1]))
            return edge.code;
    }
    return 0;
}

int InterpolateTIN_c::InTriangle(int triangle, const float* Q) {
    const DataPoint* corner[3];
    if (!TriangleNodes(triangle, corner))
        return 0;
    float c[2];
    Centroid(corner, c);
    const int edges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (const auto& edge : edges) {
        float X[2];
        const int status = IntersectLines2D(Q, c, XY(*corner[edge[0]]), XY(*corner[edge[1]]), X);
        if (status == 1)
            return 0;
        if (status == 2)
            continue;
        // Q and the centroid on the same side of the edge.
        const bool qBetween = InRange(Q[0], c[0], X[0]) && InRange(Q[1], c[1], X[1]);
        const bool cBetween = InRange(c[0], Q[0], X[0]) && InRange(c[1], Q[1], X[1]);
        if (!qBetween && !cBetween)
            return 0;
    }
    return 1;
}

int InterpolateTIN_c::FindTriangle(const float* Q, int& hint) {
    if (triangles == nullptr || trianglesPerLayer <= 0)
        return -1;
    int t = hint < 0 || hint >= trianglesPerLayer ? 0 : hint;
    // The walk goes on while the way from the triangle's centroid to Q leaves
    // it by an edge. It never enters a triangle it has passed through
    // already: Q on the line of an edge would make the walk swing across
    // that edge for ever, and links may go round in a circle. It stops where
    // only such edges are left (Q then lies on the edge) and gives up after
    // as many steps as a layer has triangles.
    visitedTriangles.clear();
    for (int steps = 0;; ++steps) {
        const int edge = StepAvoiding(t, Q, &visitedTriangles);
        if (edge == 0)
            break;
        const TINTriangle& record = triangles[t];
        const int32_t next = edge == 2   ? record.across01
                             : edge == 3 ? record.across12
                                         : record.across02;
        if (next >= trianglesPerLayer || steps >= trianglesPerLayer)
            return -1;
        visitedTriangles.push_back(t);
        t = next;
    }
    if (!InTriangle(t, Q))
        return -1;
    hint = t;
    return t;
}

double InterpolateTIN_c::SurfaceHeight(const float* Q, int triangle) {
    const DataPoint* corner[3];
    if (!TriangleNodes(triangle, corner))
        return NANQ_c::NaN.d;
    const DataPoint& V0 = *corner[0];
    const DataPoint& V1 = *corner[1];
    const DataPoint& V2 = *corner[2];
    // At the node V0 the line from V0 through Q has no direction: the
    // surface passes through the node.
    if (Q[0] == V0.x && Q[1] == V0.y)
        return V0.z;
    float E[2];
    if (IntersectLines2D(Q, XY(V0), XY(V1), XY(V2), E) != 0)
        return NANQ_c::NaN.d;
    double s = Dist2D(E, XY(V2)) / Dist2D(XY(V1), XY(V2));
    if (NANQ_c::IsMissing(s))
        s = 0.0;
    const double zE = (1.0 - s) * V2.z + s * V1.z;
    double r = Dist2D(Q, E) / Dist2D(E, XY(V0));
    if (NANQ_c::IsMissing(r))
        r = 0.0;
    return (1.0 - r) * zE + r * V0.z;
}

int InterpolateTIN_c::FindLayer(int t, const float* Q) {
    if (nodes == nullptr || dataSet == nullptr || triangles == nullptr || t < 0 ||
        t >= trianglesPerLayer)
        return -1;
    const int n = trianglesPerLayer;
    float low = static_cast<float>(SurfaceHeight(Q, t));
    for (int L = 0; L + 1 < layers; ++L) {
        const float high = static_cast<float>(SurfaceHeight(Q, t + (L + 1) * n));
        if (InRange(Q[2], low, high))
            return L;
        low = high;
    }
    return -1;
}

Enclosure_t InterpolateTIN_c::PrismWeights(int L, int t, const float* Q) {
    Enclosure_t record;
    record.x = Q[0];
    record.y = Q[1];
    record.z = Q[2];
    record.Clear();
    if (L < 0 || t < 0 || triangles == nullptr || dataSet == nullptr || nodes == nullptr ||
        L + 1 >= layers || t >= trianglesPerLayer)
        return record;
    const int n = trianglesPerLayer;
    const DataPoint* bottom[3];
    const DataPoint* top[3];
    if (!TriangleNodes(t + L * n, bottom) || !TriangleNodes(t + (L + 1) * n, top))
        return record;
    const TINTriangle& lower = triangles[t + L * n];
    const TINTriangle& upper = triangles[t + (L + 1) * n];
    const int32_t B[3] = {lower.node0, lower.node1, lower.node2};
    const int32_t T[3] = {upper.node0, upper.node1, upper.node2};
    auto at = [](const DataPoint* node) { return ToDVec3(node->x, node->y, node->z); };
    const DVec3 b[3] = {at(bottom[0]), at(bottom[1]), at(bottom[2])};
    const DVec3 u[3] = {at(top[0]), at(top[1]), at(top[2])};
    const DVec3 q = ToDVec3(Q[0], Q[1], Q[2]);

    // The prism's three tetrahedra, with their corners' node numbers.
    struct Try {
        DVec3 corner[4];
        int32_t ref[4];
    };
    const Try tries[3] = {
        {{b[1], u[0], u[1], u[2]}, {B[1], T[0], T[1], T[2]}},
        {{b[0], b[1], b[2], u[2]}, {B[0], B[1], B[2], T[2]}},
        {{b[0], b[1], u[0], u[2]}, {B[0], B[1], T[0], T[2]}},
    };
    // A prism with a collapsed edge has flat tetrahedra: they hold nothing,
    // and the others fill the prism.
    auto holds = [&](const Try& tetra) {
        try {
            return InTetra(tetra.corner[0], tetra.corner[1], tetra.corner[2], tetra.corner[3], q) !=
                   0;
        } catch (const ExcNotAPlane&) {
            return false;
        }
    };
    auto weigh = [&](const Try& tetra, Enclosure_t& out) {
        for (int k = 0; k < 4; ++k)
            out.ref[k] = tetra.ref[k];
        try {
            TetraWeights(
                Tetra_t(tetra.corner[0], tetra.corner[1], tetra.corner[2], tetra.corner[3]), q,
                out);
        } catch (const ExcNotAPlane&) {
            out.Clear();
        }
    };
    for (const Try& tetra : tries) {
        if (holds(tetra)) {
            weigh(tetra, record);
            return record;
        }
    }
    // A point on a face shared by two tetrahedra may be outside both by
    // rounding: the first whose weights place it inside takes it.
    for (const Try& tetra : tries) {
        weigh(tetra, record);
        if (record.Found())
            return record;
    }
    record.Clear();
    return record;
}

void InterpolateTIN_c::CalcLocations() {
    if (!CheckInitialized())
        return;
    SigHold hold;
    int hint = 0;
    const float low[3] = {static_cast<float>(boxMin.x), static_cast<float>(boxMin.y),
                          static_cast<float>(boxMin.z)};
    const float high[3] = {static_cast<float>(boxMax.x), static_cast<float>(boxMax.y),
                           static_cast<float>(boxMax.z)};
    for (int i = 0; i < count; ++i) {
        if (i % kMeshCheckpoint == 0) {
            SigRelease(hold);
            hold.Hold();
        }
        const float* p = points + 3 * i;
        if (InRange(p[0], low[0], high[0]) && InRange(p[1], low[1], high[1]) &&
            InRange(p[2], low[2], high[2])) {
            locations[i] = Locate(p[0], p[1], p[2], hint);
        } else {
            locations[i] = outside;
            locations[i].x = p[0];
            locations[i].y = p[1];
            locations[i].z = p[2];
        }
    }
    SigRelease(hold);
}
