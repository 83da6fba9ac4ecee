#pragma once

// txTIN_c: the layered triangulated irregular network.  One triangulation of
// N nodes and T triangles in the horizontal is repeated in L layers: the
// scheme's points are the N * L nodes of all layers (node p lies in layer
// p / N and has the X and Y of node p mod N of layer 0), and triangle t of
// layer l has the node ids of base triangle t plus l * N.  X-Loc and Y-Loc
// hold one layer, Z-Loc every node.

#include <cstdint>

#include "tolix/discrete.h"

class txTIN_c : public TXDiscrete {
public:
    txTIN_c();
    // A point count of 3 * a * b for frame 0.
    txTIN_c(const char* name, const char* file, int32_t a, int32_t b);
    ~txTIN_c() override;

    void Initialize();
    // The data set's factory creates a TIN through Create.
    int Create(int headerId, int schemeNumber, TXDataSet* set, char* dataClass, char* source,
               char* model) override;
    int Create(int headerId, int schemeNumber, TXDataSet* set) override;
    int Open(char* name, int headerId, int schemeNumber, char* directory, int mode,
             TXDataSet* set) override;
    // A new TIN in define mode, without its point dimension (ConfigureTIN
    // defines it).
    int CreateTIN(const char* name, const char* file, int headerId, int schemeNumber,
                  const char* dataClass, const char* source, const char* model, TXDataSet* set);
    // Defines the layers: N nodes and T triangles per layer, L layers, time-
    // varying or not.  The id of the "TIN-Triangles" element, or -1.
    int ConfigureTIN(int timeFlag, int32_t nodesPerLayer, int32_t trianglesPerLayer,
                     int32_t layers);

    // 1: locations per frame, 0 fixed.  X-Loc and Y-Loc over one layer, Z-Loc
    // over every node.
    int ConfigureLocations(int config) override;
    using TXDiscrete::ConfigureLocations;
    // X and Y of layer nodes first..last (either array may be null), Z of
    // nodes first..last: of the current write frame when the locations vary,
    // else of the base file.
    int SetXYLocations(int32_t first, int32_t last, float* x, float* y);
    int SetZLocations(int32_t first, int32_t last, float* z);
    // Locations of nodes first..last (last TXLastIndex: the last node) of the
    // current read frame, in three arrays (each may be null) or as x, y, z
    // triples.
    int GetPointLocations(int32_t first, int32_t last, float* x, float* y, float* z) override;
    int GetPointLocations(int32_t first, int32_t last, float* xyz) override;
    int GetPointLocation(int32_t node, float* x, float* y, float* z) override {
        return GetPointLocations(node, node, x, y, z);
    }
    int GetPointLocation(int32_t node, float* xyz) override {
        return GetPointLocations(node, node, xyz);
    }
    // A mesh addresses its nodes with one index: the j and k ranges are not
    // used.
    int GetXYZLocations(int32_t first, int32_t last, int32_t, int32_t, int32_t, int32_t, float* x,
                        float* y, float* z) override {
        return GetPointLocations(first, last, x, y, z);
    }
    int GetXYZLocations(int32_t first, int32_t last, int32_t, int32_t, int32_t, int32_t,
                        float* xyz) override {
        return GetPointLocations(first, last, xyz);
    }
    int GetXYZLocation(int32_t node, int32_t, int32_t, float* x, float* y, float* z) override {
        return GetPointLocations(node, node, x, y, z);
    }
    int GetXYZLocation(int32_t node, int32_t, int32_t, float* xyz) override {
        return GetPointLocations(node, node, xyz);
    }
    // Values of nodes first..last: X-Loc and Y-Loc repeated from the layer
    // positions, any other variable as stored.
    int GetScalar(TXVar_c* variable, int32_t first, int32_t last, int32_t fromY, int32_t toY,
                  int32_t fromZ, int32_t toZ, float* values) override;
    int GetScalar(TXVar_c* variable, int32_t first, int32_t last, float* values) override {
        return GetScalar(variable, first, last, 0, 0, 0, 0, values);
    }
    int GetScalar(int n, int32_t first, int32_t last, float* values) override;
    int GetScalar(const char* varName, int32_t first, int32_t last, float* values) override;
    int GetVarAsScalar(int varId, int32_t first, int32_t last, float* values) override;
    using TXDiscrete::GetScalar;
    using TXDiscrete::GetVarAsScalar;
    // Per-node extremes; X-Loc and Y-Loc repeated from the layer's.
    int GetVarMaxMin(int varId, int wantMax, int32_t first, int32_t last, int32_t fromY,
                     int32_t toY, int32_t fromZ, int32_t toZ, float* values) override;
    // Sizes a frame before it is written (-1: the next one): N nodes and T
    // triangles per layer.
    int SetNextFrameSize(int32_t nodesPerLayer, int32_t trianglesPerLayer, int32_t frame);

    // Base triangles first..last, three node ids each (of layer 0).
    int WriteTINNodeIDs(int32_t first, int32_t last, const int32_t* ids);
    // Node ids of triangles first..last of "TIN-Triangles".
    int GetTINNodeIDs(int32_t first, int32_t last, int32_t* ids);
    // Triangles first..last (TXLastIndex: the last) of layers
    // firstLayer..lastLayer (TXLastIndex: the last): the block of layer l
    // starts at entry 3 * D * l of ids (D triangles of 3 ids), so ids needs
    // 3 * D * (lastLayer + 1) entries.
    int GetTINNodeIDs(int32_t first, int32_t last, int32_t firstLayer, int32_t lastLayer,
                      int32_t* ids);
    // Defines "Lines": n lines per layer in every layer; its id.
    int ConfigureTINLines(int32_t n);

    int IsTINTimeVariable();
    int32_t GetTotalNumTriangles(int32_t frame);
    int32_t GetNumLayers(int32_t) const { return numLayers; }
    int32_t GetNumNodesPerLayer(int32_t frame);
    int32_t GetNumTrianglesPerLayer(int32_t frame);
    int GetBaseTINElementID() const { return baseTriangleElementID; }
    int GetTINElementID() override { return triangleElementID; }
    int GetLineElementID() override { return tinLineElementID; }
    int GetLayerNodeID() const { return layerNodeID; }
    // The TIN's lines are reached through the element; these answer -1.
    int WriteLineNodeIDs(int32_t, int32_t, const int32_t*) override { return -1; }
    int GetLineNodeIDs(int32_t, int32_t, int32_t*) override { return -1; }

    int CanVarMaxMinsExist() override;
    int IsNodeVar(TXVar_c* variable) override;

protected:
    int OpenTIN(char* name, int headerId, int schemeNumber, char* directory, TXDataSet* set);
    // Reads the layer description of an opened scheme and checks it against
    // the file's dimensions and elements.
    int ConfigureOldTIN();
    // Writes one location variable over first..last for SetXYLocations and
    // SetZLocations.
    int WriteLocation(int varId, int32_t first, int32_t last, float* values);
    // 1 when every node id lies in 0..nodes - 1, else -1 with a message.
    int CheckNodeIDs(const int32_t* ids, int64_t count, int32_t nodes);

    int32_t numLayers = -1;
    int baseTriangleElementID = -1;
    int triangleElementID = -1;
    int tinLineElementID = -1;
    int nodesPerLayerDim = -1;
    int layerNodeID = -1;
};
