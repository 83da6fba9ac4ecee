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
 * Given "stations" after the path, it writes a discrete scheme "Stations" of
 * class "Air" instead: five fixed points at x = 0.1, 0.3, 0.5, 0.7, 0.9,
 * y = 0.1 x and z = 0, one frame, whose scalar T (fill value declared as
 * -9999) is 290 + 10 x at points 0, 2 and 4 and -9999 at points 1 and 3.
 *
 * Given "library" after the path, the missing values are written as the
 * library's own fill value, 9.96921e36, and no fill value is declared: the
 * same data as the library's own writers mark it.
 *
 * Usage: fill_sample <data file path> [stations] [library] */
#include <stdio.h>
#include <string.h>

#include "tolix/tolixc.h"

#define NX 21
#define NY 11
#define NZ 3
#define POINTS (NX * NY * NZ)
#define DECLARED_FILL (-9999.0f)
#define LIBRARY_FILL 9.96921e36f

/* The value written where a value is missing, and whether it is declared. */
static float missing = DECLARED_FILL;
static int declared = 1;

static int failed(const char* what) {
    fprintf(stderr, "fill_sample: %s: %s\n", what, mGetError());
    return 1;
}

#define STATIONS 5

static int stations(int file) {
    float x[STATIONS], y[STATIONS], z[STATIONS], t[STATIONS];
    int scheme = -1, p;
    if (mCreateDisc(file, "Stations", NULL, "Air", STATIONS, "fill_sample", "declared fill",
                    &scheme) != 1)
        return failed("cannot create the stations");
    if (mConfigureLocations(scheme, TX_FIXED_LOCATIONS, TX_STANDARD_CARTESIAN, "meters") != 1 ||
        (declared && mSetScalarFillVal(scheme, missing) != 1) ||
        mDefineScalar(scheme, "T", "Air temperature", "K", "", 1) < 0 ||
        mEndDefineMode(scheme) != 1)
        return failed("cannot define the stations");
    for (p = 0; p < STATIONS; ++p) {
        x[p] = 0.1f + 0.2f * (float)p;
        y[p] = 0.1f * x[p];
        z[p] = 0.0f;
        t[p] = p % 2 == 0 ? 290.0f + 10.0f * x[p] : missing;
    }
    if (mdSetXYZLocations(scheme, 0, STATIONS - 1, x, y, z) != 1)
        return failed("cannot write the stations' locations");
    if (mStartFrameW(scheme) != 1 || mSetTimeStamp(scheme, 0.0) != 1 ||
        mdWriteScalarArray(scheme, "T", 0, STATIONS - 1, t) != 1 ||
        mEndCurrentFrameW(scheme) != 1)
        return failed("cannot write the stations' frame");
    if (mEndModelling(scheme) != 1 || mCloseScheme(scheme) != 1 || mCloseDataFile(file) != 1)
        return failed("cannot close the data file");
    return 0;
}

int main(int argc, char** argv) {
    static float x[POINTS], y[POINTS], z[POINTS], t[POINTS], u[POINTS], v[POINTS];
    int file = -1, grid = -1, i, j, k, frame, points = 0, word;
    for (word = 2; word < argc; ++word) {
        if (strcmp(argv[word], "stations") == 0) {
            points = 1;
        } else if (strcmp(argv[word], "library") == 0) {
            missing = LIBRARY_FILL;
            declared = 0;
        } else {
            argc = 0;
        }
    }
    if (argc < 2) {
        fprintf(stderr, "usage: fill_sample <data file path> [stations] [library]\n");
        return 2;
    }
    if (mCreateDataFile(argv[1], "Fill sample", 1, &file) != 1)
        return failed("cannot create the data file");
    if (points)
        return stations(file);
    if (mCreateGrid2(file, "Storm", NULL, "Air", NX, NY, NZ, "fill_sample", "declared fill",
                     &grid) != 1)
        return failed("cannot create the grid");
    if (mConfigureLocations(grid, TX_FIXED_LOCATIONS, TX_STANDARD_CARTESIAN, "meters") != 1 ||
        (declared && mSetScalarFillVal(grid, missing) != 1) ||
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
                    t[at] = data && i <= 13 ? 290.0f + 10.0f * x[at] : missing;
                    u[at] = data && i <= 13 ? 1.0f : missing;
                    v[at] = data && i <= 12 ? 0.0f : missing;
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
