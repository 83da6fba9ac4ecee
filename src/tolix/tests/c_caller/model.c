#define _POSIX_C_SOURCE 200809L
/* A model as an outside program is one: it writes a data file through the
 * data library's C entry points, one grid "Field" of NX x NY x NZ points with
 * one scalar "T", frame after frame.  Point p of frame f holds
 * offset + 100 f + p, and the frame's time is 60 f seconds, so that a reader
 * can tell every value, and which writer wrote it.
 *
 *   tolix_model create DATAFILE FRAMES OFFSET [STOP]
 *   tolix_model append DATAFILE FRAMES OFFSET [STOP]
 *   tolix_model check DATAFILE FRAMES OFFSET [FRAMES OFFSET ...]
 *   tolix_model names DATAFILE SCALAR VECTOR FRAMES
 *
 * create makes the data file anew and writes FRAMES frames; append opens it
 * for writing and adds FRAMES frames after those it holds.  Each frame
 * published is told on the standard output ("published 12"); with STOP the
 * program stops itself (SIGSTOP) once STOP frames are published, until it is
 * continued.  check reads the data file and tells whether it holds exactly
 * the frames given, in runs of FRAMES frames written with OFFSET.  names
 * makes a data file for names of up to 256 characters whose grid has a scalar
 * named with SCALAR letters 'S' ("SSS...") beside "T", and a vector of them
 * named with VECTOR letters 'V', and writes FRAMES frames (offset 0 for the
 * scalar, 1000 for "T").  A call
 * that fails is told with the library's error text ("failed: mOpenDataFile:
 * ...") and ends the program with 1. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tolix/tolixc.h"

#define NX 4
#define NY 3
#define NZ 2
#define POINTS (NX * NY * NZ)

static int failed(const char* call) {
    printf("failed: %s: %s\n", call, mGetError());
    fflush(stdout);
    return 1;
}

static float value(int offset, int frame, int point) {
    return (float)(offset + 100 * frame + point);
}

/* Writes frames of "T" and, when `other` is given, of the scalar of that name
 * with offset 0. */
static int writeScalarFrames(int grid, int frames, int offset, int stop, const char* other) {
    float values[POINTS];
    int first = mGetNumFrames(grid), f, p;
    for (f = first; f < first + frames; ++f) {
        if (mStartFrameW(grid) != 1)
            return failed("mStartFrameW");
        if (mSetTimeStamp(grid, 60.0 * f) != 1)
            return failed("mSetTimeStamp");
        for (p = 0; p < POINTS; ++p)
            values[p] = value(offset, f, p);
        if (mWriteScalarArray(grid, "T", 0, NX - 1, 0, NY - 1, 0, NZ - 1, values) != 1)
            return failed("mWriteScalarArray");
        for (p = 0; other != NULL && p < POINTS; ++p)
            values[p] = value(0, f, p);
        if (other != NULL &&
            mWriteScalarArray(grid, other, 0, NX - 1, 0, NY - 1, 0, NZ - 1, values) != 1)
            return failed("mWriteScalarArray");
        if (mEndCurrentFrameW(grid) != 1)
            return failed("mEndCurrentFrameW");
        printf("published %d\n", f);
        fflush(stdout);
        if (f - first + 1 == stop)
            raise(SIGSTOP);
    }
    return 0;
}

static int writeFrames(int grid, int frames, int offset, int stop) {
    return writeScalarFrames(grid, frames, offset, stop, NULL);
}

static int create(const char* path, int frames, int offset, int stop) {
    int file = -1, grid = -1, status;
    if (mCreateDataFile(path, "Model Lab", 1, &file) != 1)
        return failed("mCreateDataFile");
    if (mCreateGrid2(file, "Field", NULL, "Atmosphere", NX, NY, NZ, "model", "run", &grid) != 1)
        return failed("mCreateGrid2");
    if (mConfigureLocations(grid, TX_FIXED_LOCATIONS, TX_STANDARD_CARTESIAN, "meters") != 1)
        return failed("mConfigureLocations");
    if (mDefineScalar(grid, "T", "Temperature", "K", "", 1) < 0)
        return failed("mDefineScalar");
    if (mEndDefineMode(grid) != 1)
        return failed("mEndDefineMode");
    status = writeFrames(grid, frames, offset, stop);
    mCloseScheme(grid);
    mCloseDataFile(file);
    return status;
}

static int append(const char* path, int frames, int offset, int stop) {
    int file = -1, grid = -1, status;
    if (mOpenDataFile(path, 1, &file) != 1)
        return failed("mOpenDataFile");
    if (mOpenScheme(file, "Field", &grid) != 1)
        return failed("mOpenScheme");
    status = writeFrames(grid, frames, offset, stop);
    mCloseScheme(grid);
    mCloseDataFile(file);
    return status;
}

static int check(const char* path, int runs, char** run) {
    int file = -1, grid = -1, expected = 0, r, n, f = 0, p, wrong = 0;
    float values[POINTS];
    double time = 0.0;
    for (r = 0; r < runs; ++r)
        expected += atoi(run[2 * r]);
    if (mOpenDataFile(path, 0, &file) != 1)
        return failed("mOpenDataFile");
    if (mOpenScheme(file, "Field", &grid) != 1)
        return failed("mOpenScheme");
    printf("frames %d of %d\n", mGetNumFrames(grid), expected);
    if (mGetNumFrames(grid) != expected)
        wrong = 1;
    for (r = 0; r < runs && !wrong; ++r) {
        const int offset = atoi(run[2 * r + 1]);
        for (n = 0; n < atoi(run[2 * r]); ++n, ++f) {
            if (mSetReadFrame(grid, f) != 1)
                return failed("mSetReadFrame");
            if (mGetTimeStamp(grid, &time) != 1 || time != 60.0 * f)
                printf("frame %d: time %g\n", f, time), wrong = 1;
            if (mGetScalar(grid, "T", 0, NX - 1, 0, NY - 1, 0, NZ - 1, values) != 1)
                return failed("mGetScalar");
            for (p = 0; p < POINTS; ++p)
                if (values[p] != value(offset, f, p)) {
                    printf("frame %d point %d: %g, not %g\n", f, p, values[p], value(offset, f, p));
                    wrong = 1;
                    break;
                }
        }
    }
    mCloseDataFile(file);
    printf(wrong ? "wrong\n" : "whole\n");
    return wrong;
}

/* A name of `length` copies of the letter, or null when it would not fit. */
static const char* letters(char* name, size_t size, int length, char letter) {
    if (length < 1 || (size_t)length >= size)
        return NULL;
    memset(name, letter, (size_t)length);
    name[length] = '\0';
    return name;
}

/* The grid of names in the data file, defined and written; a refused call is
 * told, and the data file's closing closes the grid too. */
static int namesGrid(int file, const char* scalar, const char* vector, int frames) {
    int grid = -1;
    if (mCreateGrid2(file, "Field", NULL, "Atmosphere", NX, NY, NZ, "model", "run", &grid) != 1)
        return failed("mCreateGrid2");
    if (mConfigureLocations(grid, TX_FIXED_LOCATIONS, TX_STANDARD_CARTESIAN, "meters") != 1)
        return failed("mConfigureLocations");
    if (mDefineScalar(grid, "T", "Temperature", "K", "", 1) < 0)
        return failed("mDefineScalar");
    if (mDefineScalar(grid, scalar, "", "K", "", 1) < 0)
        return failed("mDefineScalar");
    if (mDefineVector(grid, vector, "", scalar, "T", NULL) < 0)
        return failed("mDefineVector");
    if (mEndDefineMode(grid) != 1)
        return failed("mEndDefineMode");
    return writeScalarFrames(grid, frames, 1000, 0, scalar);
}

static int names(const char* path, int scalarLength, int vectorLength, int frames) {
    char scalar[300], vector[300];
    int file = -1, status;
    if (letters(scalar, sizeof scalar, scalarLength, 'S') == NULL ||
        letters(vector, sizeof vector, vectorLength, 'V') == NULL) {
        printf("names of 1 to %d letters\n", (int)sizeof scalar - 1);
        return 2;
    }
    if (mCreateDataFileCust(path, NULL, "Model Lab", 4, 4, 20, 10, 128, 256, 1, &file) != 1)
        return failed("mCreateDataFileCust");
    status = namesGrid(file, scalar, vector, frames);
    mCloseDataFile(file);
    return status;
}

int main(int argc, char** argv) {
    if (argc >= 5 && argc % 2 == 1 && strcmp(argv[1], "check") == 0)
        return check(argv[2], (argc - 3) / 2, argv + 3);
    if ((argc == 5 || argc == 6) && strcmp(argv[1], "create") == 0)
        return create(argv[2], atoi(argv[3]), atoi(argv[4]), argc == 6 ? atoi(argv[5]) : 0);
    if ((argc == 5 || argc == 6) && strcmp(argv[1], "append") == 0)
        return append(argv[2], atoi(argv[3]), atoi(argv[4]), argc == 6 ? atoi(argv[5]) : 0);
    if (argc == 6 && strcmp(argv[1], "names") == 0)
        return names(argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    printf("usage: tolix_model create|append DATAFILE FRAMES OFFSET [STOP]\n"
           "       tolix_model check DATAFILE FRAMES OFFSET [FRAMES OFFSET ...]\n"
           "       tolix_model names DATAFILE SCALAR VECTOR FRAMES\n");
    return 2;
}
