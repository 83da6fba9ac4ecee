#pragma once

// Grids and layered meshes held in memory for the interpolation tests, the
// reference tool and the benchmark: a randomly warped structured grid of
// node coordinates, and a layered triangulated mesh data set that hands out
// its nodes and triangles as the data adapters do, counting acquisitions and
// releases.

#include "server/data_containers.h"
#include "server/data_grid.h"
#include "server/tin_topology.h"

#include "link/geometry.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace interpolation_fixture {

// Node (i, j, k) at (i, j, k) * spacing + origin, each coordinate moved by a
// uniform random amount in [-jitter, jitter] * spacing.
inline std::unique_ptr<DataPoints_c> WarpedGrid(int nx, int ny, int nz, double spacing,
                                                double jitter, unsigned seed, double origin = 0.0) {
    auto grid = std::make_unique<DataPoints_c>(nx, ny, nz);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> move(-jitter, jitter);
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                DataPoint& node = grid->At(i, j, k);
                node.x = static_cast<float>(origin + (i + move(random)) * spacing);
                node.y = static_cast<float>(origin + (j + move(random)) * spacing);
                node.z = static_cast<float>(origin + (k + move(random)) * spacing);
            }
    return grid;
}

// Values of a function at every node, in the container's order.
template <class F> std::vector<float> NodeValues(DataPoints_c& grid, F f) {
    std::vector<float> values(static_cast<size_t>(grid.Count()));
    for (size_t n = 0; n < values.size(); ++n)
        values[n] = static_cast<float>(f(grid.data[n].x, grid.data[n].y, grid.data[n].z));
    return values;
}

// The box of a container's nodes: low corner, high corner.
inline void NodeBox(DataContainXD_c& nodes, DVec3& low, DVec3& high) {
    const DataPoint* p = nodes.Points();
    low.x = low.y = low.z = 1e300;
    high.x = high.y = high.z = -1e300;
    for (int64_t n = 0; n < nodes.Count(); ++n) {
        low.x = std::min<double>(low.x, p[n].x), high.x = std::max<double>(high.x, p[n].x);
        low.y = std::min<double>(low.y, p[n].y), high.y = std::max<double>(high.y, p[n].y);
        low.z = std::min<double>(low.z, p[n].z), high.z = std::max<double>(high.z, p[n].z);
    }
}

// A layered mesh in memory: nodes per layer, the first layer's triangles by
// node number, and a height for every node of every layer.
class MemoryTIN : public TINGrid {
public:
    MemoryTIN(const std::vector<float>& x, const std::vector<float>& y,
              const std::vector<int32_t>& layerTriangles, const std::vector<float>& heights,
              int32_t layers)
        : TINGrid("memory mesh", nullptr, nullptr, 0),
          nodesPerLayer_(static_cast<int32_t>(x.size())),
          trianglesPerLayer_(static_cast<int32_t>(layerTriangles.size() / 3)), layers_(layers) {
        nodes_ = std::make_unique<DataPoints_c>(nodesPerLayer_, layers_);
        for (int32_t l = 0; l < layers_; ++l)
            for (int32_t n = 0; n < nodesPerLayer_; ++n) {
                DataPoint& node = nodes_->At(n, l);
                node.x = x[static_cast<size_t>(n)];
                node.y = y[static_cast<size_t>(n)];
                node.z = heights[static_cast<size_t>(l) * static_cast<size_t>(nodesPerLayer_) +
                                 static_cast<size_t>(n)];
            }
        std::vector<int32_t> ids;
        for (int32_t l = 0; l < layers_; ++l)
            for (int32_t id : layerTriangles)
                ids.push_back(id + l * nodesPerLayer_);
        triangles_ = std::make_unique<TINTriangles_c>(trianglesPerLayer_ * layers_);
        BuildTINTriangles(ids.data(), trianglesPerLayer_, layers_, nodesPerLayer_,
                          triangles_->data);
    }

    DataPoints_c& Nodes() { return *nodes_; }
    TINTriangle* Triangles() { return triangles_->data; }

    int GetPointIndex(int, int i, int, int k) override { return k * nodesPerLayer_ + i; }
    float CellSize(int) override { return 1.0f; }
    int GetNX(int) override { return nodesPerLayer_; }
    int GetNY(int) override { return 1; }
    int GetNZ(int) override { return layers_; }
    void SplitPointIndex(int index, int, int& i, int& j, int& k) override {
        i = index % nodesPerLayer_, j = 0, k = index / nodesPerLayer_;
    }
    void DrawCurrentOutline() override {}
    void DrawOutline(int, int) override {}
    int GetMaxMinPointIndex(int, int, int) override { return 0; }
    void GetScalarMaxMinFields(int, DataContainXD_c** a, DataContainXD_c** b) override {
        *a = *b = nullptr;
    }
    void ReleaseScalarMaxMinFields(int) override {}
    void GetVectorMaxMinFields(int, DataContainXD_c** a, DataContainXD_c** b) override {
        *a = *b = nullptr;
    }
    void ReleaseVectorMaxMinFields(int) override {}
    void GetBounds(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                   float& zmin) override {
        DVec3 low, high;
        NodeBox(*nodes_, low, high);
        xmax = static_cast<float>(high.x), xmin = static_cast<float>(low.x);
        ymax = static_cast<float>(high.y), ymin = static_cast<float>(low.y);
        zmax = static_cast<float>(high.z), zmin = static_cast<float>(low.z);
    }
    // An acquisition that hands out nothing needs no release.
    DataContainXD_c* GetCoordinates(int, int) override {
        if (withoutNodes)
            return nullptr;
        ++coordinateLocks;
        return nodes_.get();
    }
    void ReleaseCoordinates(int, int) override { --coordinateLocks; }
    DataContainXD_c* GetScalarData(int, int) override { return nullptr; }
    void ReleaseScalarData(int, int) override {}
    TINTriangle* GetTriangles(int, int, int& count) override {
        count = trianglesPerLayer_ * layers_;
        if (withoutTriangles)
            return nullptr;
        ++triangleLocks;
        return triangles_->data;
    }
    void ReleaseTriangles(int, int) override { --triangleLocks; }
    TINPrism* GetIsoData(int, int, int& prisms, TINEdge** edges, int& edgeCount) override {
        prisms = 0, *edges = nullptr, edgeCount = 0;
        return nullptr;
    }
    void ReleaseIsoData(int, int) override {}
    int GetNodesPerLayer(int, int) override { return nodesPerLayer_; }
    int GetNumNodes(int, int) override { return nodesPerLayer_ * layers_; }
    int GetNumLayers(int, int) override { return layers_; }
    int GetNumTriangles(int, int) override { return trianglesPerLayer_ * layers_; }
    int GetTrianglesPerLayer(int, int) override { return trianglesPerLayer_; }

    // Acquisitions not yet released.
    int coordinateLocks = 0;
    int triangleLocks = 0;
    // Switches that make the mesh hand out nothing.
    bool withoutNodes = false;
    bool withoutTriangles = false;

private:
    int32_t nodesPerLayer_;
    int32_t trianglesPerLayer_;
    int32_t layers_;
    std::unique_ptr<DataPoints_c> nodes_;
    std::unique_ptr<TINTriangles_c> triangles_;
};

} // namespace interpolation_fixture
