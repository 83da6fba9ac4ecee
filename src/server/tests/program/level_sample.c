/* Writes a small data file for the server's program tests through the flat C
 * functions, as a converter of pressure-level data whose missing values are
 * -9999 does: a gridded scheme "Levels" of class "Air" on a 12 x 10 x 10 grid
 * (x = 1000 i, y = 800 j, z = 100 k metres) whose scalars' fill value is
 * declared as -9999, with two scalars of the same values
 * 1000 + 100 k + 10 i, in two frames:
 *   frame 0: every value given;
 *   frame 1: level k = 1 of "Z" is -9999 throughout, and level k = 1 of
 *            "H" is -9999 in its half i < 6.
 *
 * Usage: level_sample <data file path> */
#include <stdio.h>

#include "tolix/tolixc.h"

#define NX 12
#define NY 10
#define NZ 10
#define POINTS (NX * NY * NZ)
#define FILL (-9999.0f)

static int failed(const char* what) {
    fprintf(stderr, "level_sample: %s: %s\n", what, mGetError());
    return 1;
}

int main(int argc, char** argv) {
    static float x[POINTS], y[POINTS], z[POINTS], whole[POINTS], half[POINTS];
    int file = -1, grid = -1, i, j, k, frame;
    if (argc != 2) {
        fprintf(stderr, "usage: level_sample <data file path>\n");
        return 2;
    }
    if (mCreateDataFile(argv[1], "Level sample", 1, &file) != 1)
        return failed("cannot create the data file");
    if (mCreateGrid2(file, "Levels", NULL, "Air", NX, NY, NZ, "level_sample", "missing level",
                     &grid) != 1)
        return failed("cannot create the grid");
    if (mConfigureLocations(grid, TX_FIXED_LOCATIONS, TX_STANDARD_CARTESIAN, "meters") != 1 ||
        mSetScalarFillVal(grid, FILL) != 1 ||
        mDefineScalar(grid, "Z", "Height", "gpm", "", 1) < 0 ||
        mDefineScalar(grid, "H", "Height, half a level missing", "gpm", "", 1) < 0 ||
        mEndDefineMode(grid) != 1)
        return failed("cannot define the grid");
    for (k = 0; k < NZ; ++k)
        for (j = 0; j < NY; ++j)
            for (i = 0; i < NX; ++i) {
                const int at = (k * NY + j) * NX + i;
                x[at] = 1000.0f * (float)i;
                y[at] = 800.0f * (float)j;
                z[at] = 100.0f * (float)k;
            }
    if (mSetXYZLocations(grid, 0, -9, 0, -9, 0, -9, x, y, z) != 1)
        return failed("cannot write the locations");
    for (frame = 0; frame < 2; ++frame) {
        for (k = 0; k < NZ; ++k)
            for (j = 0; j < NY; ++j)
                for (i = 0; i < NX; ++i) {
                    const int at = (k * NY + j) * NX + i;
                    const float value = 1000.0f + 100.0f * (float)k + 10.0f * (float)i;
                    const int gone = frame == 1 && k == 1;
                    whole[at] = gone ? FILL : value;
                    half[at] = gone && i < NX / 2 ? FILL : value;
                }
        if (mStartFrameW(grid) != 1 || mSetTimeStamp(grid, 3600.0 * frame) != 1 ||
            mWriteScalarArray(grid, "Z", 0, -9, 0, -9, 0, -9, whole) != 1 ||
            mWriteScalarArray(grid, "H", 0, -9, 0, -9, 0, -9, half) != 1 ||
            mEndCurrentFrameW(grid) != 1)
            return failed("cannot write a frame");
    }
    if (mEndModelling(grid) != 1 || mCloseScheme(grid) != 1 || mCloseDataFile(file) != 1)
        return failed("cannot close the data file");
    return 0;
}
