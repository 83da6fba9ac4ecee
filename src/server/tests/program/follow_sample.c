/* A model that the server follows while it runs, writing through the flat C functions: the data
 * file holds three schemes of class "Model":
 *   "Field", a grid of 21 x 11 x 2 points at x = i / 20, y = j / 20, z = k / 10 (metres),
 *            whose scalar T at column i of frame f is i - f;
 *   "Cube",  a grid of 6 x 5 x 4 points at x = i / 5, y = j / 8, z = 0.3 k - 1 (under "Field"),
 *            whose scalar Q at point p (x fastest) of frame f is 1000 f + p;
 *   "Wind",  five fixed points at x = p / 4, y = 0.25, z = 0, whose scalars U and V at point p
 *            of frame f are f + p and -f, the vector "Wind" (U, V).
 * Frame f of every scheme is at 3600 (f + 1) seconds.  The first frames are written at once;
 * each line read from the standard input then writes one more, and the end of the input ends
 * the run.  Once the schemes are defined "defined" goes to the standard output, and after each
 * frame "frame <f>".  Given "empty", the scheme "Wind" gets no frame of the first frames, as the
 * scheme of a model that has not reached it yet: its frames begin with the frames written from
 * the standard input.
 *
 * Usage: follow_sample <data file path> <first frames> [empty] */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tolix/tolixc.h"

#define FX 21
#define FY 11
#define FZ 2
#define CX 6
#define CY 5
#define CZ 4
#define WIND 5

static int failed(const char* what) {
    fprintf(stderr, "follow_sample: %s: %s\n", what, mGetError());
    return 1;
}

static int field = -1, cube = -1, wind = -1;

static int locate(void) {
    static float x[FX * FY * FZ], y[FX * FY * FZ], z[FX * FY * FZ];
    static float cx[CX * CY * CZ], cy[CX * CY * CZ], cz[CX * CY * CZ];
    float wx[WIND], wy[WIND], wz[WIND];
    int i, j, k, p;
    for (k = 0; k < FZ; ++k)
        for (j = 0; j < FY; ++j)
            for (i = 0; i < FX; ++i) {
                const int at = (k * FY + j) * FX + i;
                x[at] = (float)i / 20.0f;
                y[at] = (float)j / 20.0f;
                z[at] = (float)k / 10.0f;
            }
    for (k = 0; k < CZ; ++k)
        for (j = 0; j < CY; ++j)
            for (i = 0; i < CX; ++i) {
                const int at = (k * CY + j) * CX + i;
                cx[at] = (float)i / 5.0f;
                cy[at] = (float)j / 8.0f;
                cz[at] = 0.3f * (float)k - 1.0f;
            }
    for (p = 0; p < WIND; ++p) {
        wx[p] = (float)p / 4.0f;
        wy[p] = 0.25f;
        wz[p] = 0.0f;
    }
    return mSetXYZLocations(field, 0, -9, 0, -9, 0, -9, x, y, z) == 1 &&
           mSetXYZLocations(cube, 0, -9, 0, -9, 0, -9, cx, cy, cz) == 1 &&
           mdSetXYZLocations(wind, 0, WIND - 1, wx, wy, wz) == 1;
}

static int frame(int f, int windFrames) {
    static float t[FX * FY * FZ], q[CX * CY * CZ];
    float u[WIND], v[WIND];
    const double time = 3600.0 * (f + 1);
    int at;
    for (at = 0; at < FX * FY * FZ; ++at)
        t[at] = (float)(at % FX - f);
    for (at = 0; at < CX * CY * CZ; ++at)
        q[at] = (float)(1000 * f + at);
    for (at = 0; at < WIND; ++at) {
        u[at] = (float)(f + at);
        v[at] = (float)-f;
    }
    if (mStartFrameW(field) != 1 || mSetTimeStamp(field, time) != 1 ||
        mWriteScalarArray(field, "T", 0, -9, 0, -9, 0, -9, t) != 1 || mEndCurrentFrameW(field) != 1)
        return 0;
    if (mStartFrameW(cube) != 1 || mSetTimeStamp(cube, time) != 1 ||
        mWriteScalarArray(cube, "Q", 0, -9, 0, -9, 0, -9, q) != 1 || mEndCurrentFrameW(cube) != 1)
        return 0;
    if (windFrames &&
        (mStartFrameW(wind) != 1 || mSetTimeStamp(wind, time) != 1 ||
         mdWriteScalarArray(wind, "U", 0, WIND - 1, u) != 1 ||
         mdWriteScalarArray(wind, "V", 0, WIND - 1, v) != 1 || mEndCurrentFrameW(wind) != 1))
        return 0;
    printf("frame %d\n", f);
    fflush(stdout);
    return 1;
}

int main(int argc, char** argv) {
    int file = -1, f, first, windFrames = 1;
    char line[64];
    if (argc == 4 && strcmp(argv[3], "empty") == 0)
        windFrames = 0;
    else if (argc != 3) {
        fprintf(stderr, "usage: follow_sample <data file path> <first frames> [empty]\n");
        return 2;
    }
    first = atoi(argv[2]);
    if (mCreateDataFile(argv[1], "Follow sample", 1, &file) != 1)
        return failed("cannot create the data file");
    if (mCreateGrid2(file, "Field", NULL, "Model", FX, FY, FZ, "follow_sample", "field", &field) !=
            1 ||
        mCreateGrid2(file, "Cube", NULL, "Model", CX, CY, CZ, "follow_sample", "cube", &cube) !=
            1 ||
        mCreateDisc(file, "Wind", NULL, "Model", WIND, "follow_sample", "wind", &wind) != 1)
        return failed("cannot create the schemes");
    if (mConfigureLocations(field, TX_FIXED_LOCATIONS, TX_STANDARD_CARTESIAN, "meters") != 1 ||
        mDefineScalar(field, "T", "Temperature", "K", "", 1) < 0 || mEndDefineMode(field) != 1 ||
        mConfigureLocations(cube, TX_FIXED_LOCATIONS, TX_STANDARD_CARTESIAN, "meters") != 1 ||
        mDefineScalar(cube, "Q", "Tracer", "g/kg", "", 1) < 0 || mEndDefineMode(cube) != 1 ||
        mConfigureLocations(wind, TX_FIXED_LOCATIONS, TX_STANDARD_CARTESIAN, "meters") != 1 ||
        mDefineScalar(wind, "U", "Eastward wind", "m/s", "", 1) < 0 ||
        mDefineScalar(wind, "V", "Northward wind", "m/s", "", 1) < 0 ||
        mDefineVector(wind, "Wind", "Wind", "U", "V", NULL) < 0 || mEndDefineMode(wind) != 1)
        return failed("cannot define the schemes");
    if (!locate())
        return failed("cannot write the locations");
    printf("defined\n");
    fflush(stdout);
    for (f = 0; f < first; ++f)
        if (!frame(f, windFrames))
            return failed("cannot write a frame");
    while (fgets(line, sizeof line, stdin) != NULL) {
        windFrames = 1;
        if (!frame(f++, windFrames))
            return failed("cannot write a frame");
    }
    if (mEndModelling(field) != 1 || mEndModelling(cube) != 1 ||
        (windFrames && mEndModelling(wind) != 1) || mCloseDataFile(file) != 1)
        return failed("cannot end the run");
    return 0;
}
