/* A model that writes the sample's data set as it runs, through the flat C functions: the
 * schemes "Anomaly", "Plume" and "Winds" of class "Atmosphere", defined and placed as the sample's
 * maker defines them, each step a frame of the sample's values at the sample's time of that step.
 * The first frames are written at once; each line read from the standard input then writes one
 * more step, and the end of the input ends the run.  Once the schemes are defined "defined" goes
 * to the standard output, and after each step "frame <f>".  Given "late <n>", "Plume" and "Winds"
 * get no frame of the first n steps, as the schemes of a model that reaches them later: their
 * first frame is that of step n, at its time.  Given "late-anomaly <n>", "Anomaly", the data
 * file's first scheme, is the one that gets no frame of the first n steps.
 *
 * Usage: sample_model <data file path> <first frames> [late|late-anomaly <n>] */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sample_fields.h"
#include "tolix/tolixc.h"

#define NX SAMPLE_NX
#define NY SAMPLE_NY
#define NZ SAMPLE_NZ
#define WX SAMPLE_WX
#define WY SAMPLE_WY

static int failed(const char* what) {
    fprintf(stderr, "sample_model: %s: %s\n", what, mGetError());
    return 1;
}

static int anomaly = -1, plume = -1, winds = -1;
/* The plume's levels, written as its "Height" in every frame. */
static float heights[NX * NY * NZ];

static int define(int file) {
    return mCreateGrid2(file, "Anomaly", "Anomaly", "Atmosphere", NX, NY, 1, "tolix_sample",
                        "drifting anomaly", &anomaly) == 1 &&
           mConfigureLocations(anomaly, TX_FIXED_LOCATIONS, TX_STANDARD_CARTESIAN, "meters") == 1 &&
           mDefineScalar(anomaly, "Temperature", "Air temperature", "K", "", 1) >= 0 &&
           mDefineScalar(anomaly, "U", "Eastward wind", "m/s", "", 1) >= 0 &&
           mDefineScalar(anomaly, "V", "Northward wind", "m/s", "", 1) >= 0 &&
           mDefineVector(anomaly, "Wind", "Wind", "U", "V", NULL) >= 0 &&
           /* About five frames per data file, as in the sample. */
           mSetMaxFileSize(anomaly, 80.0f) == 1 && mEndDefineMode(anomaly) == 1 &&
           mCreateGrid2(file, "Plume", "Plume", "Atmosphere", NX, NY, NZ, "tolix_sample",
                        "rising tracer plume", &plume) == 1 &&
           mConfigureLocations(plume, TX_FIXED_LOCATIONS, TX_STANDARD_CARTESIAN, "meters") == 1 &&
           mDefineScalar(plume, "Tracer", "Tracer concentration", "g/kg", "", 1) >= 0 &&
           mDefineScalar(plume, "Pressure", "Air pressure", "Pa", "", 1) >= 0 &&
           mDefineScalar(plume, "Temperature", "Air temperature", "K", "", 1) >= 0 &&
           mDefineScalar(plume, "RH", "Relative humidity", "%", "", 1) >= 0 &&
           mDefineScalar(plume, "Height", "Height above ground", "m", "", 1) >= 0 &&
           mDefineScalar(plume, "U", "Eastward wind", "m/s", "", 1) >= 0 &&
           mDefineScalar(plume, "V", "Northward wind", "m/s", "", 1) >= 0 &&
           mDefineVector(plume, "Wind", "Wind", "U", "V", NULL) >= 0 &&
           mEndDefineMode(plume) == 1 &&
           mCreateGrid2(file, "Winds", "Winds", "Atmosphere", WX, WY, 1, "tolix_sample",
                        "coarse wind", &winds) == 1 &&
           mConfigureLocations(winds, TX_FIXED_LOCATIONS, TX_STANDARD_CARTESIAN, "meters") == 1 &&
           mDefineScalar(winds, "U", "Eastward wind", "m/s", "", 1) >= 0 &&
           mDefineScalar(winds, "V", "Northward wind", "m/s", "", 1) >= 0 &&
           mDefineVector(winds, "Wind", "Wind", "U", "V", NULL) >= 0 && mEndDefineMode(winds) == 1;
}

static int locate(void) {
    static float px[NX * NY * NZ], py[NX * NY * NZ];
    float x[NX * NY], y[NX * NY], z[NX * NY], wx[WX * WY], wy[WX * WY], wz[WX * WY];
    int i, j, k;
    for (k = 0; k < NZ; ++k)
        for (j = 0; j < NY; ++j)
            for (i = 0; i < NX; ++i) {
                const int n = (k * NY + j) * NX + i;
                px[n] = SAMPLE_SPACING * i;
                py[n] = SAMPLE_SPACING * j;
                heights[n] = SAMPLE_LEVEL_HEIGHT * k;
            }
    for (j = 0; j < NY; ++j)
        for (i = 0; i < NX; ++i) {
            x[j * NX + i] = SAMPLE_SPACING * i;
            y[j * NX + i] = SAMPLE_SPACING * j;
            z[j * NX + i] = 0.0f;
        }
    for (j = 0; j < WY; ++j)
        for (i = 0; i < WX; ++i) {
            wx[j * WX + i] = (float)sample_coarse_x(i);
            wy[j * WX + i] = (float)sample_coarse_y(j);
            wz[j * WX + i] = 0.0f;
        }
    return mSetXYZLocations(plume, 0, -9, 0, -9, 0, -9, px, py, heights) == 1 &&
           mSetXYZLocations(anomaly, 0, -9, 0, -9, 0, 0, x, y, z) == 1 &&
           mSetXYZLocations(winds, 0, -9, 0, -9, 0, 0, wx, wy, wz) == 1;
}

static int write_anomaly(int f, double time) {
    static float t[NX * NY], u[NX * NY], v[NX * NY];
    int i, j;
    for (j = 0; j < NY; ++j)
        for (i = 0; i < NX; ++i) {
            t[j * NX + i] = sample_temperature(f, i, j);
            sample_wind(f, i, j, &u[j * NX + i], &v[j * NX + i]);
        }
    return mStartFrameW(anomaly) == 1 &&
           mWriteScalarArray(anomaly, "Temperature", 0, -9, 0, -9, 0, 0, t) == 1 &&
           mWriteScalarArray(anomaly, "U", 0, -9, 0, -9, 0, 0, u) == 1 &&
           mWriteScalarArray(anomaly, "V", 0, -9, 0, -9, 0, 0, v) == 1 &&
           mSetTimeStamp(anomaly, time) == 1 && mEndCurrentFrameW(anomaly) == 1;
}

static int write_plume(int f, double time) {
    static float c[NX * NY * NZ], p[NX * NY * NZ], t[NX * NY * NZ], h[NX * NY * NZ],
        u[NX * NY * NZ], v[NX * NY * NZ];
    int i, j, k;
    for (k = 0; k < NZ; ++k)
        for (j = 0; j < NY; ++j)
            for (i = 0; i < NX; ++i) {
                const int n = (k * NY + j) * NX + i;
                const struct sample_air air = sample_atmosphere(f, i, j, k);
                c[n] = sample_tracer(f, i, j, k);
                p[n] = air.pressure;
                t[n] = air.temperature;
                h[n] = air.humidity;
                u[n] = air.u;
                v[n] = air.v;
            }
    return mStartFrameW(plume) == 1 &&
           mWriteScalarArray(plume, "Tracer", 0, -9, 0, -9, 0, -9, c) == 1 &&
           mWriteScalarArray(plume, "Pressure", 0, -9, 0, -9, 0, -9, p) == 1 &&
           mWriteScalarArray(plume, "Temperature", 0, -9, 0, -9, 0, -9, t) == 1 &&
           mWriteScalarArray(plume, "RH", 0, -9, 0, -9, 0, -9, h) == 1 &&
           mWriteScalarArray(plume, "Height", 0, -9, 0, -9, 0, -9, heights) == 1 &&
           mWriteScalarArray(plume, "U", 0, -9, 0, -9, 0, -9, u) == 1 &&
           mWriteScalarArray(plume, "V", 0, -9, 0, -9, 0, -9, v) == 1 &&
           mSetTimeStamp(plume, time) == 1 && mEndCurrentFrameW(plume) == 1;
}

static int write_winds(int f, double time) {
    float u[WX * WY], v[WX * WY];
    int i, j;
    for (j = 0; j < WY; ++j)
        for (i = 0; i < WX; ++i)
            sample_wind(f, sample_coarse_x(i) / SAMPLE_SPACING, sample_coarse_y(j) / SAMPLE_SPACING,
                        &u[j * WX + i], &v[j * WX + i]);
    return mStartFrameW(winds) == 1 && mWriteScalarArray(winds, "U", 0, -9, 0, -9, 0, 0, u) == 1 &&
           mWriteScalarArray(winds, "V", 0, -9, 0, -9, 0, 0, v) == 1 &&
           mSetTimeStamp(winds, time) == 1 && mEndCurrentFrameW(winds) == 1;
}

/* The first step with a frame of "Anomaly", and of "Plume" and "Winds". */
static int anomaly_from = 0, others_from = 0;

/* Step f: the frame of every scheme the model has reached. */
static int step(int f) {
    const double time = SAMPLE_FIRST_FRAME_TIME + SAMPLE_FRAME_STEP * f;
    if ((f >= anomaly_from && !write_anomaly(f, time)) ||
        (f >= others_from && (!write_plume(f, time) || !write_winds(f, time))))
        return 0;
    printf("frame %d\n", f);
    fflush(stdout);
    return 1;
}

int main(int argc, char** argv) {
    int file = -1, f, first;
    char line[64];
    if (argc == 5 && strcmp(argv[3], "late") == 0)
        others_from = atoi(argv[4]);
    else if (argc == 5 && strcmp(argv[3], "late-anomaly") == 0)
        anomaly_from = atoi(argv[4]);
    else if (argc != 3) {
        fprintf(stderr,
                "usage: sample_model <data file path> <first frames> [late|late-anomaly <n>]\n");
        return 2;
    }
    first = atoi(argv[2]);
    if (mCreateDataFile(argv[1], "Sample maker", 1, &file) != 1)
        return failed("cannot create the data file");
    if (!define(file))
        return failed("cannot define the schemes");
    if (!locate())
        return failed("cannot write the locations");
    printf("defined\n");
    fflush(stdout);
    for (f = 0; f < first; ++f)
        if (!step(f))
            return failed("cannot write a frame");
    while (fgets(line, sizeof line, stdin) != NULL)
        if (!step(f++))
            return failed("cannot write a frame");
    if ((f > anomaly_from && mEndModelling(anomaly) != 1) ||
        (f > others_from && mEndModelling(plume) != 1) ||
        (f > others_from && mEndModelling(winds) != 1) || mCloseDataFile(file) != 1)
        return failed("cannot end the run");
    return 0;
}
