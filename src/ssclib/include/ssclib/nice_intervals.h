#pragma once

// Rounds the range of x and y (taken in either order) to limits and a step
// that are round numbers (1, 2, 2.5 or 5 times a power of ten) for about the
// given number of intervals (0: the whole range is one step).  With enclose
// non-zero the limits enclose the range, otherwise they lie inside it.  Null
// outputs leave the call without effect; a negative interval count counts as
// 0.
void ssNiceIntervals(double x, double y, double* niceMax, double* niceMin, double* step,
                     int intervals, int enclose);
