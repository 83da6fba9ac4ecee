// Isosurfaces of layered triangulated meshes: the prism cells between two
// layers are looked up in the 64-row prism table; every mesh edge gets at
// most one vertex, shared by the triangles around it, and a vertex's normal
// is the mean of their face normals.

#include "server/isosurface_extract.h"

#include "server/accounted_vector.h"
#include "server/interrupt_holds.h"
#include "server/written_block.h"

#include "ssclib/debug_log.h"
#include "ssclib/nanq.h"
#include "ssclib/saturating_int.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>

namespace {} // namespace

DataPoint CalcEdgePoint(const DataPoint& a, const DataPoint& b, float vA, float vB, float iso) {
    // An end without a valid value lies on the side of the nodes at or above
    // the iso value; the surface then stops at the valid end.
    const bool validA = !NANQ_c::IsMissing(vA);
    const bool validB = !NANQ_c::IsMissing(vB);
    if (validA != validB)
        return validA ? a : b;
    if ((vA > iso && vB > iso) || (vA < iso && vB < iso) || !(vA < vB || vA > vB)) {
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("Bad Data in CalcEdgePoint Data1 %d, Data2 %d, Isovalue %f",
                      SaturatingInt(vA), SaturatingInt(vB), static_cast<double>(iso));
        return {0.0f, 0.0f, 0.0f};
    }
    const float t = (iso - vB) / (vA - vB);
    return {b.x + (a.x - b.x) * t, b.y + (a.y - b.y) * t, b.z + (a.z - b.z) * t};
}

namespace {

// The case row of prism p from its six nodes, null when the prism is not
// usable: its triangles, its nodes or (when it is cut) its edges lie outside
// the tables.
class PrismWalk {
public:
    PrismWalk(const uint8_t* below, int64_t nodeCount, const TINTriangle* triangles,
              int32_t triangleCount, const TINPrism* prisms, int32_t edgeCount)
        : below_(below), nodeCount_(nodeCount), triangles_(triangles),
          triangleCount_(triangleCount), prisms_(prisms), edgeCount_(edgeCount) {}

    // The row's index, or -1 for a prism that is not usable.
    int Case(int32_t p) const {
        const TINPrism& prism = prisms_[p];
        if (prism.lower < 0 || prism.lower >= triangleCount_ || prism.upper < 0 ||
            prism.upper >= triangleCount_)
            return -1;
        const TINTriangle& lo = triangles_[prism.lower];
        const TINTriangle& up = triangles_[prism.upper];
        const int32_t node[6] = {lo.node0, lo.node1, lo.node2, up.node0, up.node1, up.node2};
        int index = 0;
        for (int n = 0; n < 6; ++n) {
            if (node[n] < 0 || node[n] >= nodeCount_)
                return -1;
            index |= below_[node[n]] << n;
        }
        if (ISOPrismCaseTable[index].triangleCount == 0)
            return index;
        for (int32_t e : prism.edges)
            if (e < 0 || e >= edgeCount_)
                return -1;
        return index;
    }

private:
    const uint8_t* below_;
    int64_t nodeCount_;
    const TINTriangle* triangles_;
    int32_t triangleCount_;
    const TINPrism* prisms_;
    int32_t edgeCount_;
};

// A prism the surface cuts, with its case.
struct CutPrism {
    int32_t prism;
    int32_t index;
};

} // namespace

// Two walks: the first over all prisms numbers the vertices in the order the
// triangles first use their edges, counts the triangles and notes the
// prisms the surface cuts, so that the result is allocated once at its
// size; the second, over the cut prisms, fills it in place.
IsoData_c* ISOExtractTIN(DataPoints_c& nodes, DataValues_c& values, const TINTriangle* triangles,
                         int32_t triangleCount, const TINPrism* prisms, int32_t prismCount,
                         const TINEdge* edges, int32_t edgeCount, float iso) {
    const int64_t nodeCount = values.Count();
    const DataPoint* points = nodes.data;
    const float* data = values.data;
    if (nodes.Count() < nodeCount)
        throw std::bad_alloc();
    // Node flags: 1 when the value is valid and below the iso value.
    const WrittenBlock belowBlock(static_cast<size_t>(nodeCount), WrittenBlock::kLargeWork);
    auto* below = reinterpret_cast<uint8_t*>(belowBlock.data());
    for (int64_t n = 0; n < nodeCount; ++n)
        below[n] = !NANQ_c::IsMissing(data[n]) && data[n] < iso ? 1 : 0;
    const PrismWalk walk(below, nodeCount, triangles, triangleCount, prisms, edgeCount);

    // The vertex of every edge, -1 until the surface is found to cross it.
    const size_t edgeTotal = static_cast<size_t>(edgeCount > 0 ? edgeCount : 0);
    const WrittenBlock edgeBlock(edgeTotal * sizeof(int32_t), WrittenBlock::kLargeWork);
    auto* edgeVertex = reinterpret_cast<int32_t*>(edgeBlock.data());
    std::fill(edgeVertex, edgeVertex + edgeTotal, -1);
    // The edge of every vertex, in vertex order, and the prisms with
    // triangles, in table order.
    MLVector<int32_t> vertexEdge;
    MLVector<CutPrism> cut;
    int64_t triangleTotal = 0;
    SigHold hold;
    for (int32_t p = 0; p < prismCount; ++p) {
        const int index = walk.Case(p);
        if (index >= 0 && ISOPrismCaseTable[index].triangleCount > 0) {
            const ISOPrismCase& row = ISOPrismCaseTable[index];
            for (int t = 0; t < row.triangleCount; ++t) {
                for (int k = 0; k < 3; ++k) {
                    const int32_t e = prisms[p].edges[row.triangles[t][k]];
                    int32_t& vertex = edgeVertex[static_cast<size_t>(e)];
                    if (vertex < 0) {
                        vertex = static_cast<int32_t>(vertexEdge.size());
                        vertexEdge.push_back(e);
                    }
                }
            }
            triangleTotal += row.triangleCount;
            cut.push_back({p, index});
        }
        if ((p + 1) % 501 == 0) {
            SigRelease(hold);
            hold.Hold();
        }
    }
    if (triangleTotal > INT32_MAX)
        throw std::bad_alloc();

    std::unique_ptr<IsoData_c> result(new (ML_HERE) IsoData_c(
        static_cast<int32_t>(vertexEdge.size()), static_cast<int32_t>(triangleTotal)));
    auto nodeOf = [&](int32_t n) -> bool { return n >= 0 && n < nodeCount; };
    static_assert(sizeof(DataPoint) == 3 * sizeof(float));
    auto* vertexPoints = reinterpret_cast<DataPoint*>(result->vertices);
    // Per vertex: the sum of the face normals around it (the mean's
    // direction), made unit length at the end.
    auto* normalSums = reinterpret_cast<DataPoint*>(result->normals);
    for (size_t v = 0; v < vertexEdge.size(); ++v) {
        const TINEdge& edge = edges[vertexEdge[v]];
        DataPoint point{0.0f, 0.0f, 0.0f};
        if (nodeOf(edge.nodeA) && nodeOf(edge.nodeB))
            point = CalcEdgePoint(points[edge.nodeA], points[edge.nodeB], data[edge.nodeA],
                                  data[edge.nodeB], iso);
        vertexPoints[v] = point;
        normalSums[v] = {0.0f, 0.0f, 0.0f};
    }
    IsoTriangle* out = result->triangles;
    for (size_t c = 0; c < cut.size(); ++c) {
        const TINPrism& prism = prisms[cut[c].prism];
        const ISOPrismCase& row = ISOPrismCaseTable[cut[c].index];
        for (int t = 0; t < row.triangleCount; ++t) {
            IsoTriangle& record = *out++;
            record = {{0, 0, 0}, {-2, -2, -2}};
            for (int k = 0; k < 3; ++k)
                record.vertex[k] =
                    edgeVertex[static_cast<size_t>(prism.edges[row.triangles[t][k]])];
            const DataPoint& p0 = vertexPoints[record.vertex[0]];
            const DataPoint& p1 = vertexPoints[record.vertex[1]];
            const DataPoint& p2 = vertexPoints[record.vertex[2]];
            const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
            const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
            DataPoint normal{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
            const float length =
                std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
            if (length > 0.0f)
                normal = {normal.x / length, normal.y / length, normal.z / length};
            else
                normal = {0.0f, 0.0f, 0.0f};
            for (int32_t v : record.vertex) {
                DataPoint& sum = normalSums[v];
                sum = {sum.x + normal.x, sum.y + normal.y, sum.z + normal.z};
            }
        }
        if ((c + 1) % 501 == 0) {
            SigRelease(hold);
            hold.Hold();
        }
    }
    SigRelease(hold);
    for (size_t v = 0; v < vertexEdge.size(); ++v) {
        DataPoint& sum = normalSums[v];
        const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
        if (length > 0.0f)
            sum = {sum.x / length, sum.y / length, sum.z / length};
        else
            sum = {0.0f, 0.0f, 0.0f};
    }
    return result.release();
}
