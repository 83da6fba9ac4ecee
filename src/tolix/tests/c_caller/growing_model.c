#define _POSIX_C_SOURCE 200809L
/* A model whose data file's header grows while it runs, and readers beside
 * it, written in C against the data library's C entry points.  The model
 * starts an output (a grid "Out<s>" of NX x NY points with one scalar "T")
 * every STEPS steps, as a model starts an output when it reaches it, and
 * writes a frame of every output started so far at each step: each output
 * started makes the header grow, and netCDF moves the record section that
 * holds the frame tables of the outputs written before.  Point p of frame f
 * of output s holds 400000 s + 200 f + p, and the frame's time is 60 f
 * seconds, so that a reader can tell every value it reads.
 *
 *   tolix_grower write DATAFILE OUTPUTS STEPS PAUSE_MS [stop]
 *   tolix_grower open DATAFILE OUTPUTS STEPS [stop]
 *   tolix_grower follow DATAFILE OUTPUTS STEPS [stop]
 *
 * write makes the data file anew and runs the model, pausing PAUSE_MS
 * milliseconds after each step; it tells each output started ("started 3")
 * and ends with "done".  With stop it stops itself (SIGSTOP) each time it has
 * written an output's STEPS steps, before it starts the next output.
 *
 * open reads the data file again and again, opening it anew each round, and
 * follow keeps it open and takes in what the model published since with
 * mSync (opening it again every fourth round, for the outputs started
 * since).  Each round opens the outputs the data file lists, reads every
 * frame of every output and checks each value and time.  A reader ends once
 * a round has seen every output whole (output s with (OUTPUTS - s) STEPS
 * frames), with "rounds N".  With stop it stops itself (SIGSTOP) in each
 * round once it has opened or synced the data file, before it opens and reads
 * the outputs.  A call that fails is told with the library's error text
 * ("failed: mOpenSchemeI (output 2): ..."), a value or time that is not the
 * one written with "fault: ...", and the reader then ends with 1. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "tolix/tolixc.h"

#define NX 20
#define NY 10
#define POINTS (NX * NY)
#define MOST_OUTPUTS 30

static float value(int output, int frame, int point) {
    return (float)(400000 * output + 200 * frame + point);
}

static int failed(const char* call, int output) {
    printf("failed: %s (output %d): %s\n", call, output, mGetError());
    fflush(stdout);
    return 1;
}

static void pauseFor(int milliseconds) {
    struct timespec wait;
    wait.tv_sec = milliseconds / 1000;
    wait.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    while (milliseconds > 0 && nanosleep(&wait, &wait) != 0)
        ;
}

static int startOutput(int file, int s, int* grid) {
    char name[16];
    snprintf(name, sizeof name, "Out%d", s);
    if (mCreateGrid2(file, name, NULL, "Atmosphere", NX, NY, 1, "model", "run", grid) != 1)
        return failed("mCreateGrid2", s);
    if (mConfigureLocations(*grid, TX_FIXED_LOCATIONS, TX_STANDARD_CARTESIAN, "meters") != 1)
        return failed("mConfigureLocations", s);
    if (mDefineScalar(*grid, "T", "Temperature", "K", "", 1) < 0)
        return failed("mDefineScalar", s);
    if (mEndDefineMode(*grid) != 1)
        return failed("mEndDefineMode", s);
    printf("started %d\n", s);
    fflush(stdout);
    return 0;
}

static int writeFrame(int grid, int s) {
    float values[POINTS];
    const int f = mGetNumFrames(grid);
    int p;
    if (mStartFrameW(grid) != 1)
        return failed("mStartFrameW", s);
    if (mSetTimeStamp(grid, 60.0 * f) != 1)
        return failed("mSetTimeStamp", s);
    for (p = 0; p < POINTS; ++p)
        values[p] = value(s, f, p);
    if (mWriteScalarArray(grid, "T", 0, NX - 1, 0, NY - 1, 0, 0, values) != 1)
        return failed("mWriteScalarArray", s);
    if (mEndCurrentFrameW(grid) != 1)
        return failed("mEndCurrentFrameW", s);
    return 0;
}

static int runModel(const char* path, int outputs, int steps, int pauseMs, int stop) {
    int file = -1, grids[MOST_OUTPUTS], started = 0, step, s, status = 0;
    if (mCreateDataFile(path, "Model Lab", 1, &file) != 1)
        return failed("mCreateDataFile", -1);
    for (step = 0; status == 0 && step < outputs * steps; ++step) {
        if (step % steps == 0) {
            if (stop && step > 0)
                raise(SIGSTOP);
            status = startOutput(file, started, &grids[started]);
            ++started;
        }
        for (s = 0; status == 0 && s < started; ++s)
            status = writeFrame(grids[s], s);
        pauseFor(pauseMs);
    }
    for (s = 0; s < started; ++s)
        mCloseScheme(grids[s]);
    mCloseDataFile(file);
    if (status == 0)
        printf("done\n");
    fflush(stdout);
    return status;
}

/* Reads every frame of the output open as `grid`: each value and time must
 * be those the model wrote.  0 when all are, else 1 with the fault told. */
static int readOutput(int grid, int s, int round, int* frames) {
    float values[POINTS];
    double time = 0.0;
    int f, p;
    *frames = mGetNumFrames(grid);
    if (*frames < 0)
        return failed("mGetNumFrames", s);
    for (f = 0; f < *frames; ++f) {
        if (mSetReadFrame(grid, f) != 1)
            return failed("mSetReadFrame", s);
        if (mGetTimeStamp(grid, &time) != 1)
            return failed("mGetTimeStamp", s);
        if (time != 60.0 * f) {
            printf("fault: round %d output %d frame %d: time %g, not %g\n", round, s, f, time,
                   60.0 * f);
            return 1;
        }
        if (mGetScalar(grid, "T", 0, NX - 1, 0, NY - 1, 0, 0, values) != 1)
            return failed("mGetScalar", s);
        for (p = 0; p < POINTS; ++p)
            if (values[p] != value(s, f, p)) {
                printf("fault: round %d output %d frame %d point %d: %.9g, not %.9g\n", round, s, f,
                       p, values[p], value(s, f, p));
                return 1;
            }
    }
    return 0;
}

/* Reads the data file until a round has seen it whole.  `follow`: one open
 * data file synced between rounds, else opened anew each round. */
static int readData(const char* path, int outputs, int steps, int follow, int stop) {
    int file = -1, grids[MOST_OUTPUTS], opened = 0, round, s, whole = 0, faults = 0;
    for (round = 0; !whole && faults == 0; ++round) {
        int count, frames = 0;
        if (file < 0) {
            if (mOpenDataFile(path, 0, &file) != 1) {
                file = -1;
                faults += failed("mOpenDataFile", -1);
                continue;
            }
        } else if (mSync(file) != 1) {
            faults += failed("mSync", -1);
            continue;
        }
        if (stop)
            raise(SIGSTOP);
        count = mGetNumSchemes(file);
        whole = count == outputs;
        for (s = opened; s < count && s < MOST_OUTPUTS && faults == 0; ++s, ++opened)
            if (mOpenSchemeI(file, s, &grids[s]) != 1)
                faults += failed("mOpenSchemeI", s);
        for (s = 0; s < opened && faults == 0; ++s) {
            if (readOutput(grids[s], s, round, &frames) != 0)
                ++faults;
            else if (frames != (outputs - s) * steps)
                whole = 0;
        }
        /* A follower opens the data file again now and then to take in the outputs started
         * since: syncing follows the outputs it has open. */
        if (!follow || (!whole && round % 4 == 3)) {
            mCloseDataFile(file);
            file = -1;
            opened = 0;
        }
    }
    if (file >= 0)
        mCloseDataFile(file);
    printf("rounds %d\n", round);
    return faults > 0;
}

int main(int argc, char** argv) {
    const int stop = argc >= 6 && strcmp(argv[argc - 1], "stop") == 0;
    const int outputs = argc >= 5 ? atoi(argv[3]) : 0;
    const int steps = argc >= 5 ? atoi(argv[4]) : 0;
    if (outputs > 0 && outputs <= MOST_OUTPUTS && steps > 0) {
        if (strcmp(argv[1], "write") == 0 && argc == 6 + stop)
            return runModel(argv[2], outputs, steps, atoi(argv[5]), stop);
        if (strcmp(argv[1], "open") == 0 && argc == 5 + stop)
            return readData(argv[2], outputs, steps, 0, stop);
        if (strcmp(argv[1], "follow") == 0 && argc == 5 + stop)
            return readData(argv[2], outputs, steps, 1, stop);
    }
    printf("usage: tolix_grower write DATAFILE OUTPUTS STEPS PAUSE_MS [stop]\n"
           "       tolix_grower open|follow DATAFILE OUTPUTS STEPS [stop]\n");
    return 2;
}
