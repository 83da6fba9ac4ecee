#pragma once

#include "server/data_containers.h"

#include <cstdint>

// Topology of a layered triangulated mesh, derived from the node numbers of
// its triangles: the triangle across each edge, and the prism cells between
// consecutive layers with their distinct edges and the cells that share each
// edge. Every layer repeats the triangulation of the first, so only the
// first layer is searched; the others copy its neighbours.
//
// ids holds three node numbers per triangle, the triangles of layer 0 first,
// then those of layer 1 and so on (node n of layer l is n + l * nodesPerLayer).

// 1 when every node number of the first layer lies in 0..nodesPerLayer-1 and
// every node number of the other layers in 0..nodesPerLayer*layers-1, else 0.
int TINNodeIdsValid(const int32_t* ids, int32_t trianglesPerLayer, int32_t layers,
                    int32_t nodesPerLayer);

// Fills trianglesPerLayer * layers records: node numbers, and for every edge
// the smallest other triangle of the layer that has both its nodes (-1 when
// none); the triangle found gets the reverse link. The node numbers must be
// valid (TINNodeIdsValid).
void BuildTINTriangles(const int32_t* ids, int32_t trianglesPerLayer, int32_t layers,
                       int32_t nodesPerLayer, TINTriangle* triangles);

// Cells between the layers: trianglesPerLayer * (layers - 1), 0 below two
// layers.
int64_t TINPrismCount(int32_t trianglesPerLayer, int32_t layers);

// The cells: neighbours, and for each of the nine edges of a cell the number
// of that edge among all distinct edges. Edges are numbered at the
// lowest-indexed cell that has them, in the order of the cells and their edge
// slots; every cell that shares an edge (holds both its nodes and joins them
// by one of its own edges) carries the same number. Returns the number of
// distinct edges.
int64_t BuildTINPrisms(const TINTriangle* triangles, int32_t trianglesPerLayer, int32_t layers,
                       TINPrism* prisms);

// Fills the edge records (as many as BuildTINPrisms counted): the two nodes
// as the lowest-indexed cell joins them, and every cell that shares the edge
// in ascending order.
void BuildTINEdges(const TINTriangle* triangles, int32_t trianglesPerLayer, int32_t layers,
                   TINPrism* prisms, TINEdge* edges);

// The two nodes of edge k of a cell (order of TINPrism::edges).
void TINPrismEdgeNodes(const TINTriangle& lower, const TINTriangle& upper, int k, int32_t& nodeA,
                       int32_t& nodeB);
