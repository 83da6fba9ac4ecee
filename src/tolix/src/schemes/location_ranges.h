#pragma once

// The header entry's overall location ranges, shared by the scheme's location
// set-up and the mesh kind's own.

class TXScheme;

// Writes "Global-X-Loc-max" .. "Global-Z-Loc-min" of the scheme's header entry
// as not yet known (max -fill, min +fill), under the data set's lock; 1 at
// once for a data set without a header file, -1 with the reason reported
// from `unit`.
int WriteUnsetLocationRanges(TXScheme& scheme, const char* unit);
