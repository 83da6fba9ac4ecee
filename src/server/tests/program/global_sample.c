/* Writes a small global data file for the server's program tests through the flat C
 * functions, as a converter of a model's output on pressure levels does: a gridded scheme
 * "Globe" of class "Air" on a 128 x 64 grid of longitudes 0 to 357.1875 and latitudes -88.59375
 * to 88.59375 degrees (2.8125 degrees apart) at the heights of 14 pressure levels (1000 to 50
 * hPa), with the winds U and V (m/s) of a known flow and the vector "Wind" (U, V), one frame.
 *
 * The flow is that of the stream function psi = -U0 sin(lat) + A cos^4(lat) sin(lat) cos(4 lon)
 * (on the unit sphere): a westerly band with four pairs of closed circulations, the same on
 * every level.
 *
 * Given "flat" after the path, the same flow is written on a flat grid instead: x and y are the
 * longitudes and latitudes times 111 km (metres), in standard Cartesian coordinates.
 *
 * Usage: global_sample <data file path> [flat] */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "tolix/tolixc.h"

#define NX 128
#define NY 64
#define NZ 14
#define POINTS (NX * NY * NZ)
#define STEP 2.8125
#define METRES_PER_DEGREE 111000.0

/* The heights (m) of the pressure levels 1000, 925, 850, 700, 600, 500, 400, 300, 250, 200, 150,
 * 100, 70 and 50 hPa in the standard atmosphere. */
static const float heights[NZ] = {111.0f,   762.0f,   1457.0f,  3012.0f,  4206.0f,
                                  5574.0f,  7185.0f,  9164.0f,  10363.0f, 11784.0f,
                                  13608.0f, 16180.0f, 18442.0f, 20576.0f};

static int failed(const char* what) {
    fprintf(stderr, "global_sample: %s: %s\n", what, mGetError());
    return 1;
}

int main(int argc, char** argv) {
    static float x[POINTS], y[POINTS], z[POINTS], u[POINTS], v[POINTS];
    const double pi = 3.14159265358979323846;
    const double u0 = 10.0, a = 40.0;
    int file = -1, grid = -1, i, j, k, flat = 0;
    if (argc == 3 && strcmp(argv[2], "flat") == 0)
        flat = 1;
    else if (argc != 2) {
        fprintf(stderr, "usage: global_sample <data file path> [flat]\n");
        return 2;
    }
    if (mCreateDataFile(argv[1], "Global sample", 1, &file) != 1)
        return failed("cannot create the data file");
    if (mCreateGrid2(file, "Globe", NULL, "Air", NX, NY, NZ, "global_sample", "known flow",
                     &grid) != 1)
        return failed("cannot create the grid");
    if (mConfigureLocations(grid, TX_FIXED_LOCATIONS,
                            flat ? TX_STANDARD_CARTESIAN : TX_GLOBAL_SPHERICAL, "meters") != 1 ||
        mDefineScalar(grid, "U", "Eastward wind", "m/s", "", 1) < 0 ||
        mDefineScalar(grid, "V", "Northward wind", "m/s", "", 1) < 0 ||
        mDefineVector(grid, "Wind", "Wind", "U", "V", NULL) < 0 || mEndDefineMode(grid) != 1)
        return failed("cannot define the grid");
    for (k = 0; k < NZ; ++k)
        for (j = 0; j < NY; ++j)
            for (i = 0; i < NX; ++i) {
                const int at = (k * NY + j) * NX + i;
                const double lon = STEP * i, lat = -88.59375 + STEP * j;
                const double l = lon * pi / 180.0, p = lat * pi / 180.0;
                const double c = cos(p), s = sin(p);
                x[at] = (float)(flat ? lon * METRES_PER_DEGREE : lon);
                y[at] = (float)(flat ? lat * METRES_PER_DEGREE : lat);
                z[at] = heights[k];
                /* u = -d(psi)/d(lat), v = d(psi)/d(lon) / cos(lat). */
                u[at] = (float)(u0 * c - a * (pow(c, 5) - 4.0 * pow(c, 3) * s * s) * cos(4.0 * l));
                v[at] = (float)(-4.0 * a * pow(c, 3) * s * sin(4.0 * l));
            }
    if (mSetXYZLocations(grid, 0, -9, 0, -9, 0, -9, x, y, z) != 1)
        return failed("cannot write the locations");
    if (mStartFrameW(grid) != 1 || mSetTimeStamp(grid, 0.0) != 1 ||
        mWriteScalarArray(grid, "U", 0, -9, 0, -9, 0, -9, u) != 1 ||
        mWriteScalarArray(grid, "V", 0, -9, 0, -9, 0, -9, v) != 1 || mEndCurrentFrameW(grid) != 1)
        return failed("cannot write the frame");
    if (mEndModelling(grid) != 1 || mCloseScheme(grid) != 1 || mCloseDataFile(file) != 1)
        return failed("cannot close the data file");
    return 0;
}
