#pragma once

// Sleeps for microseconds / 1000 whole milliseconds; always 0.
int SleepMicroseconds(unsigned long microseconds);

// 0 when the first n characters of a and b agree without regard to case, -1
// as soon as one differs or either text ends first; n <= 0 gives 0.
int CompareNoCaseN(const char* a, const char* b, int n);
