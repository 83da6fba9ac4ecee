// Isosurfaces of layered triangulated meshes: the prism cells between two
// layers are looked up in the 64-row prism table; every mesh edge gets at
// most one vertex, shared by the triangles around it, and a vertex's normal
// is the mean of their face normals.

#include "server/isosurface_extract.h"

#include "server/interrupt_holds.h"

#include "ssclib/debug_log.h"

#include <climits>
#include <cmath>
#include <new>
#include <vector>

namespace {

// A float as an int for a log line: out-of-range and NaN values become the
// nearest end of the range (NaN 0), instead of an undefined conversion.
int LogInt(float v) {
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0f)
        return INT_MAX;
    if (v <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(v);
}

// Vectors of the extraction's work storage live in the accounted memory.
template <class T> struct MLVectorAllocator {
    using value_type = T;
    MLVectorAllocator() = default;
    template <class U> MLVectorAllocator(const MLVectorAllocator<U>&) {}
    T* allocate(size_t n) {
        return static_cast<T*>(MLmalloc(n * sizeof(T), __FILE__, __LINE__));
    }
    void deallocate(T* block, size_t) { MLfree(block); }
    bool operator==(const MLVectorAllocator&) const { return true; }
};
template <class T> using MLVector = std::vector<T, MLVectorAllocator<T>>;

} // namespace

DataPoint CalcEdgePoint(const DataPoint& a, const DataPoint& b, float vA, float vB, float iso) {
    // An end without a valid value lies on the side of the nodes at or above
    // the iso value; the surface then stops at the valid end.
    const bool validA = IsoValueValid(vA);
    const bool validB = IsoValueValid(vB);
    if (validA != validB)
        return validA ? a : b;
    if ((vA > iso && vB > iso) || (vA < iso && vB < iso) || !(vA < vB || vA > vB)) {
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("Bad Data in CalcEdgePoint Data1 %d, Data2 %d, Isovalue %f", LogInt(vA),
                      LogInt(vB), static_cast<double>(iso));
        return {0.0f, 0.0f, 0.0f};
    }
    const float t = (iso - vB) / (vA - vB);
    return {b.x + (a.x - b.x) * t, b.y + (a.y - b.y) * t, b.z + (a.z - b.z) * t};
}

IsoData_c* ISOExtractTIN(DataPoints_c& nodes, DataValues_c& values, const TINTriangle* triangles,
                         int32_t triangleCount, const TINPrism* prisms, int32_t prismCount,
                         const TINEdge* edges, int32_t edgeCount, float iso) {
    const int64_t nodeCount = values.Count();
    const DataPoint* points = nodes.data;
    const float* data = values.data;
    if (nodes.Count() < nodeCount)
        throw std::bad_alloc();
    // Node flags: 1 when the value is valid and below the iso value.
    MLVector<uint8_t> below(static_cast<size_t>(nodeCount));
    for (int64_t n = 0; n < nodeCount; ++n)
        below[static_cast<size_t>(n)] = IsoValueValid(data[n]) && data[n] < iso ? 1 : 0;

    MLVector<int32_t> edgeVertex(static_cast<size_t>(edgeCount > 0 ? edgeCount : 0), -1);
    MLVector<DataPoint> vertexList;
    MLVector<DataPoint> faceNormals;
    MLVector<IsoTriangle> triangleList;
    // Per vertex: the sum of the face normals around it (the mean's direction).
    MLVector<DataPoint> normalSums;

    auto nodeOf = [&](int32_t n) -> bool { return n >= 0 && n < nodeCount; };
    SigHold hold;
    for (int32_t p = 0; p < prismCount; ++p) {
        const TINPrism& prism = prisms[p];
        if (prism.lower < 0 || prism.lower >= triangleCount || prism.upper < 0 ||
            prism.upper >= triangleCount)
            continue;
        const TINTriangle& lo = triangles[prism.lower];
        const TINTriangle& up = triangles[prism.upper];
        const int32_t node[6] = {lo.node0, lo.node1, lo.node2, up.node0, up.node1, up.node2};
        bool usable = true;
        for (int32_t n : node)
            usable = usable && nodeOf(n);
        for (int32_t e : prism.edges)
            usable = usable && e >= 0 && e < edgeCount;
        if (!usable)
            continue;
        int index = 0;
        for (int n = 0; n < 6; ++n)
            index |= below[static_cast<size_t>(node[n])] << n;
        const ISOPrismCase& row = ISOPrismCaseTable[index];
        for (int t = 0; t < row.triangleCount; ++t) {
            IsoTriangle record{{0, 0, 0}, {-2, -2, -2}};
            for (int k = 0; k < 3; ++k) {
                const int32_t e = prism.edges[row.triangles[t][k]];
                int32_t& vertex = edgeVertex[static_cast<size_t>(e)];
                if (vertex < 0) {
                    const TINEdge& edge = edges[e];
                    DataPoint point{0.0f, 0.0f, 0.0f};
                    if (nodeOf(edge.nodeA) && nodeOf(edge.nodeB))
                        point = CalcEdgePoint(points[edge.nodeA], points[edge.nodeB],
                                              data[edge.nodeA], data[edge.nodeB], iso);
                    vertex = static_cast<int32_t>(vertexList.size());
                    vertexList.push_back(point);
                    normalSums.push_back({0.0f, 0.0f, 0.0f});
                }
                record.vertex[k] = vertex;
            }
            const DataPoint& p0 = vertexList[static_cast<size_t>(record.vertex[0])];
            const DataPoint& p1 = vertexList[static_cast<size_t>(record.vertex[1])];
            const DataPoint& p2 = vertexList[static_cast<size_t>(record.vertex[2])];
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
                DataPoint& sum = normalSums[static_cast<size_t>(v)];
                sum = {sum.x + normal.x, sum.y + normal.y, sum.z + normal.z};
            }
            faceNormals.push_back(normal);
            triangleList.push_back(record);
        }
        if ((p + 1) % 501 == 0) {
            SigRelease(hold);
            hold.Hold();
        }
    }
    SigRelease(hold);

    IsoData_c* result = new (ML_HERE) IsoData_c(static_cast<int32_t>(vertexList.size()),
                                                static_cast<int32_t>(triangleList.size()));
    for (size_t v = 0; v < vertexList.size(); ++v) {
        float* at = result->vertices + 3 * v;
        at[0] = vertexList[v].x;
        at[1] = vertexList[v].y;
        at[2] = vertexList[v].z;
        const DataPoint& sum = normalSums[v];
        const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
        float* normal = result->normals + 3 * v;
        if (length > 0.0f) {
            normal[0] = sum.x / length;
            normal[1] = sum.y / length;
            normal[2] = sum.z / length;
        } else {
            normal[0] = normal[1] = normal[2] = 0.0f;
        }
    }
    for (size_t t = 0; t < triangleList.size(); ++t)
        result->triangles[t] = triangleList[t];
    return result;
}
