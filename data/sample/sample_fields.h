/* The sample's grids and the values of its frames, for the programs that write the sample (in C++)
 * and for test models that write it as a model does, frame by frame through the data library's
 * C functions: both give the same numbers.
 *
 * "Anomaly", a 40 x 30 grid 2 km apart on the ground: a warm anomaly that drifts across it on a
 * slowly rising background, with a wind circling it.  "Plume", the same ground with twelve levels
 * 500 m apart: a tracer plume that follows the anomaly and rises, and an atmosphere.  "Winds", the
 * wind on a coarser 14 x 10 grid over the same ground.  Frame f is at SAMPLE_FIRST_FRAME_TIME +
 * f * SAMPLE_FRAME_STEP. */
#pragma once

#include <math.h>

#define SAMPLE_NX 40
#define SAMPLE_NY 30
#define SAMPLE_NZ 12
#define SAMPLE_LEVEL_HEIGHT 500.0f
/* The grid's spacing, in metres. */
#define SAMPLE_SPACING 2000.0f
/* The coarse wind grid: 14 x 10 points over the anomaly's 78 x 58 km. */
#define SAMPLE_WX 14
#define SAMPLE_WY 10
/* The first frame's time, 06:00 UTC on 1 June 2024, in seconds since 1 January 1970 as every
 * time stamp is kept; the frames are an hour apart. */
#define SAMPLE_FIRST_FRAME_TIME 1717221600.0
#define SAMPLE_FRAME_STEP 3600.0

/* The anomaly's ground temperature at a grid point. */
static inline float sample_temperature(int frame, int i, int j) {
    const double cx = 8.0 + 2.0 * frame;
    const double cy = 10.0 + 0.8 * frame;
    const double d2 = (i - cx) * (i - cx) + (j - cy) * (j - cy);
    return (float)(270.0 + 0.3 * frame + 12.0 * exp(-d2 / 30.0));
}

/* The wind at a point given in the anomaly grid's index units. */
static inline void sample_wind(int frame, double i, double j, float* u, float* v) {
    const double cx = 8.0 + 2.0 * frame;
    const double cy = 10.0 + 0.8 * frame;
    *u = (float)(-(j - cy) * 0.4);
    *v = (float)((i - cx) * 0.4);
}

/* The places of the coarse wind grid's points, in metres. */
static inline double sample_coarse_x(int i) {
    return SAMPLE_SPACING * (SAMPLE_NX - 1) * i / (SAMPLE_WX - 1);
}
static inline double sample_coarse_y(int j) {
    return SAMPLE_SPACING * (SAMPLE_NY - 1) * j / (SAMPLE_WY - 1);
}

/* The plume's tracer concentration: a blob round the anomaly's centre that rises and spreads as
 * the frames go by, leaning downwind with height. */
static inline float sample_tracer(int frame, int i, int j, int k) {
    const double cx = 8.0 + 2.0 * frame + 0.6 * k;
    const double cy = 10.0 + 0.8 * frame;
    const double cz = 2.0 + 0.5 * frame;
    const double spread = 30.0 + 3.0 * frame;
    const double d2 =
        ((i - cx) * (i - cx) + (j - cy) * (j - cy)) / spread + (k - cz) * (k - cz) / 8.0;
    return (float)(100.0 * exp(-d2));
}

/* The plume's atmosphere at one point and level: a warm, moist ground layer under a conditionally
 * unstable lapse rate, drying with height, with the anomaly's wind strengthening aloft. */
struct sample_air {
    float pressure, temperature, humidity, u, v;
};
static inline struct sample_air sample_atmosphere(int frame, int i, int j, int k) {
    const double z = SAMPLE_LEVEL_HEIGHT * k;
    const double humidity = 85.0 - 0.011 * z;
    struct sample_air air;
    air.pressure = (float)(100000.0 * exp(-z / 8000.0));
    air.temperature = (float)(sample_temperature(frame, i, j) + 18.0 - 0.0065 * z);
    air.humidity = (float)(humidity > 5.0 ? humidity : 5.0);
    sample_wind(frame, i, j, &air.u, &air.v);
    air.u *= (float)(1.0 + 0.35 * k);
    air.v *= (float)(1.0 + 0.35 * k);
    return air;
}
