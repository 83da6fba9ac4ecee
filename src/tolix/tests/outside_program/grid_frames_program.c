/* A C program outside the build that writes and reads a grid through the
 * installed data library's flat interface.  "write" creates the data file
 * cgrid with a grid scheme, a scalar and a vector, and writes three stamped
 * frames; "read", run as a second process, reopens it and checks that every
 * value and time comes back.  Each prints what it did and exits with 0 when
 * every call answered as expected. */
#include <stdio.h>
#include <string.h>

#include "tolix/tolixc.h"

#define NX 4
#define NY 3
#define NZ 2
#define POINTS (NX * NY * NZ)
#define FRAMES 3

static int failures = 0;

static int check(int ok, const char* what) {
    if (!ok) {
        printf("FAILED: %s - %s\n", what, mGetError());
        ++failures;
    }
    return ok;
}

/* The value of a component (0: the scalar) at a point of a frame. */
static float value(int component, int frame, int point) {
    return 100.0f * (float)frame + (float)point + 0.5f + 1000.0f * (float)component;
}

static int writeFile(void) {
    static const char* names[4] = {"T", "U", "V", "W"};
    int file = -1, grid = -1, frame, component, point;
    float values[POINTS];
    if (!check(mCreateDataFile("cgrid", "C Lab", 1, &file) == 1, "mCreateDataFile") ||
        !check(mCreateGrid2(file, "Air", NULL, "Atmosphere", NX, NY, NZ, "C model",
                            "grid writer", &grid) == 1,
               "mCreateGrid2"))
        return 1;
    check(mSetTimeBase(grid, "seconds", 2001, 2, 3, 0, 0, 0.0, 0, 0) == 1, "mSetTimeBase");
    check(mConfigureLocations(grid, 0, 1, "meters") == 1, "mConfigureLocations");
    check(mDefineScalar(grid, "T", "Temperature", "K", "air temperature", 1) >= 0,
          "mDefineScalar T");
    for (component = 1; component < 4; ++component)
        check(mDefineScalar(grid, names[component], names[component], "m/s", "wind", 1) >= 0,
              "mDefineScalar of a component");
    check(mDefineVector(grid, "Wind", "Wind", "U", "V", "W") >= 0, "mDefineVector");
    check(mEndDefineMode(grid) == 1, "mEndDefineMode");
    for (frame = 0; frame < FRAMES; ++frame) {
        check(mStartFrameW(grid) == 1, "mStartFrameW");
        check(mSetTimeStamp(grid, 1000.0 + 60.0 * frame) == 1, "mSetTimeStamp");
        for (component = 0; component < 4; ++component) {
            for (point = 0; point < POINTS; ++point)
                values[point] = value(component, frame, point);
            check(mWriteScalarArray(grid, names[component], 0, NX - 1, 0, NY - 1, 0, NZ - 1,
                                    values) == 1,
                  "mWriteScalarArray");
        }
        check(mEndCurrentFrameW(grid) == 1, "mEndCurrentFrameW");
    }
    check(mCloseScheme(grid) == 1, "mCloseScheme");
    check(mCloseDataFile(file) == 1, "mCloseDataFile");
    printf("wrote %d frames of T and Wind\n", FRAMES);
    return failures == 0 ? 0 : 1;
}

static int readFile(void) {
    static const char* names[4] = {"T", "U", "V", "W"};
    int file = -1, grid = -1, frame, component, point, wrong = 0;
    float values[POINTS];
    char xName[257], yName[257], zName[257], vector[257];
    double time = 0.0;
    if (!check(mOpenDataFile("cgrid", 0, &file) == 1, "mOpenDataFile") ||
        !check(mOpenScheme(file, "Air", &grid) == 1, "mOpenScheme"))
        return 1;
    check(mGetNumFrames(grid) == FRAMES, "mGetNumFrames");
    check(mVectorInqI(grid, 0, vector, xName, yName, zName) >= 0 && strcmp(vector, "Wind") == 0 &&
              strcmp(zName, "W") == 0,
          "mVectorInqI");
    for (frame = 0; frame < FRAMES; ++frame) {
        check(mSetReadFrame(grid, frame) == 1, "mSetReadFrame");
        check(mGetTimeStamp(grid, &time) == 1 && time == 1000.0 + 60.0 * frame, "mGetTimeStamp");
        for (component = 0; component < 4; ++component) {
            check(mGetScalar(grid, names[component], 0, NX - 1, 0, NY - 1, 0, NZ - 1, values) ==
                      1,
                  "mGetScalar");
            for (point = 0; point < POINTS; ++point)
                wrong += values[point] != value(component, frame, point);
        }
    }
    check(wrong == 0, "every value read back");
    check(mCloseDataFile(file) == 1, "mCloseDataFile");
    printf("read %d frames of T and Wind: %d values differ\n", FRAMES, wrong);
    return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "write") == 0)
        return writeFile();
    if (argc == 2 && strcmp(argv[1], "read") == 0)
        return readFile();
    printf("usage: grid_frames_program write|read\n");
    return 2;
}
