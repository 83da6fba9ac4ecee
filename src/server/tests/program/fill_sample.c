/* Writes a small data file for the server's program tests through the flat C
 * functions, as a converter of a file whose missing values are -9999 does: a
 * gridded scheme "Storm" of class "Air" on a 21 x 11 x 3 grid spanning
 * x 0.05..1.05, y 0..0.5 and z 0..0.2 (metres), whose scalars' fill value is
 * declared as -9999. Two frames:
 *   frame 0: T = 290 + 10 x where x < 0.75 (columns 0..13), -9999 beyond;
 *            U = 1 and V = 0 in columns 0..12; in column 13 only V is -9999,
 *            beyond it both are; the vector "Wind" is (U, V);
 *   frame 1: every value -9999.
 *
 * Usage: fill_sample <data file path> */
#include <stdio.h>

#include "tolix/tolixc.h"

#define NX 21
#define NY 11
#define NZ 3
#define POINTS (NX * NY * NZ)
#define MISSING (-9999.0f)

static int failed(const char* what) {
    fprintf(stderr, "fill_sample: %s: %s\n", what, mGetError());
    return 1;
}

int main(int argc, char** argv) {
    static float x[POINTS], y[POINTS], z[POINTS], t[POINTS], u[POINTS], v[POINTS];
    int file = -1, grid = -1, i, j, k, frame;
    if (argc < 2) {
        fprintf(stderr, "usage: fill_sample <data file path>\n");
        return 2;
    }
    if (mCreateDataFile(argv[1], "Fill sample", 1, &file) != 1)
        return failed("cannot create the data file");
    if (mCreateGrid2(file, "Storm", NULL, "Air", NX, NY, NZ, "fill_sample", "declared fill",
                     &grid) != 1)
        return failed("cannot create the grid");
    if (mConfigureLocations(grid, TX_FIXED_LOCATIONS, TX_STANDARD_CARTESIAN, "meters") != 1 ||
        mSetScalarFillVal(grid, MISSING) != 1 ||
        mDefineScalar(grid, "T", "Air temperature", "K", "", 1) < 0 ||
        mDefineScalar(grid, "U", "Eastward wind", "m/s", "", 1) < 0 ||
        mDefineScalar(grid, "V", "Northward wind", "m/s", "", 1) < 0 ||
        mDefineVector(grid, "Wind", "Wind", "U", "V", NULL) < 0 || mEndDefineMode(grid) != 1)
        return failed("cannot define the grid");
    for (k = 0; k < NZ; ++k)
        for (j = 0; j < NY; ++j)
            for (i = 0; i < NX; ++i) {
                const int at = (k * NY + j) * NX + i;
                x[at] = 0.05f + (float)i / (NX - 1);
                y[at] = 0.5f * (float)j / (NY - 1);
                z[at] = 0.1f * (float)k;
            }
    if (mSetXYZLocations(grid, 0, -9, 0, -9, 0, -9, x, y, z) != 1)
        return failed("cannot write the locations");
    for (frame = 0; frame < 2; ++frame) {
        for (k = 0; k < NZ; ++k)
            for (j = 0; j < NY; ++j)
                for (i = 0; i < NX; ++i) {
                    const int at = (k * NY + j) * NX + i;
                    const int data = frame == 0;
                    t[at] = data && i <= 13 ? 290.0f + 10.0f * x[at] : MISSING;
                    u[at] = data && i <= 13 ? 1.0f : MISSING;
                    v[at] = data && i <= 12 ? 0.0f : MISSING;
                }
        if (mStartFrameW(grid) != 1 || mSetTimeStamp(grid, 3600.0 * frame) != 1 ||
            mWriteScalarArray(grid, "T", 0, -9, 0, -9, 0, -9, t) != 1 ||
            mWriteScalarArray(grid, "U", 0, -9, 0, -9, 0, -9, u) != 1 ||
            mWriteScalarArray(grid, "V", 0, -9, 0, -9, 0, -9, v) != 1 ||
            mEndCurrentFrameW(grid) != 1)
            return failed("cannot write a frame");
    }
    if (mEndModelling(grid) != 1 || mCloseScheme(grid) != 1 || mCloseDataFile(file) != 1)
        return failed("cannot close the data file");
    return 0;
}
