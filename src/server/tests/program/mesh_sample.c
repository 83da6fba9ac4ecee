/* Writes a small data file of a layered triangulated mesh for the server's program tests
 * through the flat C functions: a TIN scheme "Shelf" of class "Sea" whose nodes lie on a
 * 10 x 9 lattice 1000 m apart in x and y (node i + 10 j at x = 1000 i, y = 1000 j), each lattice
 * square cut into two triangles, in two layers at z = 0 and z = 100. Its one scalar "F" equals
 * the node's x coordinate; one frame.
 *
 * Usage: mesh_sample <data file path> */
#include <stdio.h>

#include "tolix/tolixc.h"

#define NX 10
#define NY 9
#define NODES (NX * NY)
#define TRIANGLES (2 * (NX - 1) * (NY - 1))
#define LAYERS 2

static int failed(const char* what) {
    fprintf(stderr, "mesh_sample: %s: %s\n", what, mGetError());
    return 1;
}

int main(int argc, char** argv) {
    static float x[NODES], y[NODES], z[NODES * LAYERS], f[NODES * LAYERS];
    static int32_t ids[3 * TRIANGLES];
    int file = -1, mesh = -1, i, j, n, t = 0;
    if (argc < 2) {
        fprintf(stderr, "usage: mesh_sample <data file path>\n");
        return 2;
    }
    if (mCreateDataFile(argv[1], "Mesh sample", 1, &file) != 1)
        return failed("cannot create the data file");
    if (mCreateTIN(file, "Shelf", NULL, "Sea", "mesh_sample", "lattice", &mesh) != 1)
        return failed("cannot create the mesh");
    if (mtConfigureTIN(mesh, 0, NODES, TRIANGLES, LAYERS) < 0 ||
        mConfigureLocations(mesh, TX_FIXED_LOCATIONS, TX_STANDARD_CARTESIAN, "meters") != 1 ||
        mDefineScalar(mesh, "F", "Easting", "m", "", 1) < 0 || mEndDefineMode(mesh) != 1)
        return failed("cannot define the mesh");
    for (j = 0; j < NY; ++j)
        for (i = 0; i < NX; ++i) {
            n = i + NX * j;
            x[n] = 1000.0f * (float)i;
            y[n] = 1000.0f * (float)j;
            z[n] = 0.0f;
            z[n + NODES] = 100.0f;
            f[n] = f[n + NODES] = x[n];
            if (i + 1 < NX && j + 1 < NY) {
                ids[t++] = n;
                ids[t++] = n + 1;
                ids[t++] = n + NX;
                ids[t++] = n + 1;
                ids[t++] = n + NX + 1;
                ids[t++] = n + NX;
            }
        }
    if (mtSetXYLocations(mesh, 0, NODES - 1, x, y) != 1 ||
        mtSetZLocations(mesh, 0, NODES * LAYERS - 1, z) != 1 ||
        mtWriteTINNodeIDs(mesh, 0, TRIANGLES - 1, ids) != 1)
        return failed("cannot write the mesh");
    if (mStartFrameW(mesh) != 1 || mSetTimeStamp(mesh, 0.0) != 1 ||
        mdWriteScalarArray(mesh, "F", 0, NODES * LAYERS - 1, f) != 1 ||
        mEndCurrentFrameW(mesh) != 1)
        return failed("cannot write a frame");
    if (mEndModelling(mesh) != 1 || mCloseScheme(mesh) != 1 || mCloseDataFile(file) != 1)
        return failed("cannot close the data file");
    return 0;
}
